/*
 * Serves the positions of short text runs from a table of slots, measuring on the surface only
 * when neither of a run's two slots holds it. A hit copies the stored positions out; a miss
 * measures and overwrites the slot that was stored longer ago. Entries are keyed by style number,
 * length and bytes, not by font, so a style whose font changes needs a Flush before its runs are
 * measured again.
 */
#include "view/positioncache.h"

#include <cstring>
#include <limits>

#include "view/gdiclass.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

constexpr int kDefaultSlots = 1024;
// The clock must fit the upper 16 bits of a key, so it restarts well below 65536.
constexpr uint32_t kClockLimit = 60000;

uint32_t StyleOf(uint32_t key) { return key & 0xFF; }
int LengthOf(uint32_t key) { return static_cast<int>((key >> 8) & 0xFF); }
uint32_t ClockOf(uint32_t key) { return key >> 16; }
// The positions take two bytes each and the text is rounded up to an even size: length 5 gives 2 *
// (5 + 3) = 16 bytes, 10 for positions and 6 for text.
size_t BlockSize(int length) {
  return 2 * (static_cast<size_t>(length) + (static_cast<size_t>(length) + 1) / 2);
}

}  // namespace

CPositionCache::CPositionCache() { Resize(kDefaultSlots); }

CPositionCache::~CPositionCache() = default;

uint32_t CPositionCache::Hash(int styleNumber, const char* text, int length) {
  // Sign extension is forced, so a byte such as 0xE9 hashes alike whether plain char is signed or
  // not.
  const auto byte = [](char b) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b)));
  };
  uint32_t h = byte(text[0]) * 128u;
  for (int i = 0; i < length; ++i) {
    h *= 1000003u;
    h ^= byte(text[i]);
  }
  h *= 1000003u;
  h ^= static_cast<uint32_t>(length);
  h *= 1000003u;
  h ^= static_cast<uint32_t>(styleNumber);
  return h;
}

bool CPositionCache::Matches(const Slot& slot, int styleNumber, const char* text, int length) const {
  // An empty slot has no block, so the key is tested before the bytes are compared.
  if (slot.key == 0 || StyleOf(slot.key) != static_cast<uint32_t>(styleNumber & 0xFF) ||
      LengthOf(slot.key) != length) {
    return false;
  }
  return std::memcmp(slot.block.get() + 2 * length, text, static_cast<size_t>(length)) == 0;
}

void CPositionCache::Store(Slot& slot, int styleNumber, const char* text, int length, const int* positions) {
  // At the limit every filled slot drops to age 1 and the clock to 2, so this store still counts
  // as newer; empty slots stay at 0.
  if (++clock_ > kClockLimit) {
    for (Slot& other : slots_) {
      if (ClockOf(other.key) != 0) other.key = (other.key & 0xFFFF) | (1u << 16);
    }
    clock_ = 2;
  }
  slot.block = std::make_unique<char[]>(BlockSize(length));
  for (int i = 0; i < length; ++i) {
    const auto value = static_cast<int16_t>(positions[i]);
    std::memcpy(slot.block.get() + 2 * i, &value, sizeof value);
  }
  std::memcpy(slot.block.get() + 2 * length, text, static_cast<size_t>(length));
  slot.key =
      static_cast<uint32_t>(styleNumber & 0xFF) | (static_cast<uint32_t>(length) << 8) | (clock_ << 16);
}

void CPositionCache::MeasureSegment(CSEDC& surface, const CViewStyle& style, int styleNumber,
                                    const char* text, int length, int* positions) {
  if (length <= 0 || text == nullptr) return;
  allClear_ = false;
  const auto count = static_cast<uint32_t>(slots_.size());
  Slot* probe1 = nullptr;
  Slot* probe2 = nullptr;
  if (count != 0 && length <= kLongestCachedRun) {
    const uint32_t hash = Hash(styleNumber, text, length);
    probe1 = &slots_[hash % count];
    probe2 = &slots_[(hash * 37u) % count];
    for (const Slot* slot : {probe1, probe2}) {
      if (!Matches(*slot, styleNumber, text, length)) continue;
      for (int i = 0; i < length; ++i) {
        int16_t value = 0;
        std::memcpy(&value, slot->block.get() + 2 * i, sizeof value);
        positions[i] = value;
      }
      return;
    }
  }
  const CTextStyle* textStyle = style.StyleAt(styleNumber);
  CSEFont none;
  surface.MeasurePositions(textStyle != nullptr ? textStyle->font : none, text, length, positions);
  ++measurements_;
  // Positions are kept in 16 bits: a run that ends beyond them is measured every time.
  if (probe1 == nullptr || positions[length - 1] > std::numeric_limits<int16_t>::max()) return;
  // An empty slot has clock 0 and so goes before a filled one; a hit does not renew the clock, and
  // a tie takes the first probe.
  Slot* victim = ClockOf(probe1->key) > ClockOf(probe2->key) ? probe2 : probe1;
  Store(*victim, styleNumber, text, length, positions);
}

void CPositionCache::Flush() {
  if (allClear_) return;
  for (Slot& slot : slots_) {
    slot.key = 0;
    slot.block.reset();
  }
  clock_ = 1;
  allClear_ = true;
}

void CPositionCache::Resize(int slotCount) {
  Flush();
  slots_.clear();
  slots_.shrink_to_fit();
  // With no slots the probes stay null and each run is measured.
  if (slotCount > 0) slots_.resize(static_cast<size_t>(slotCount));
}

}  // namespace velmora
