// Measured short runs of text, so that a run of the same bytes in the same style is measured
// once: two probes into a table of slots, the older of the two replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

class CSEDC;
class CViewStyle;

class CPositionCache {
 public:
  // Runs this long or longer are always measured.
  static constexpr int kLongestCachedRun = 29;

  CPositionCache();
  ~CPositionCache();
  CPositionCache(const CPositionCache&) = delete;
  CPositionCache& operator=(const CPositionCache&) = delete;

  // positions[i]: x after byte i of the run, in the style's font, as CSEDC::MeasurePositions.
  void MeasureSegment(CSEDC& surface, const CViewStyle& style, int styleNumber, const char* text, int length,
                      int* positions);
  void Flush();
  // 0 turns the cache off.
  void Resize(int slotCount);
  int SlotCount() const { return static_cast<int>(slots_.size()); }
  // Runs measured on the surface, cached or not (tests).
  int Measurements() const { return measurements_; }

  static uint32_t Hash(int styleNumber, const char* text, int length);

 private:
  struct Slot {
    // Bits 0-7 style, 8-15 length, 16-31 clock of the last store; 0 for an empty slot.
    uint32_t key = 0;
    // The 16-bit positions, then the bytes.
    std::unique_ptr<char[]> block;
  };

  bool Matches(const Slot& slot, int styleNumber, const char* text, int length) const;
  void Store(Slot& slot, int styleNumber, const char* text, int length, const int* positions);

  std::vector<Slot> slots_;
  uint32_t clock_ = 1;
  bool allClear_ = true;
  int measurements_ = 0;
};

}  // namespace velmora
