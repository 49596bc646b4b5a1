// A chip in one channel of a simulated writer: an application area, and the option and boot
// areas apart from it, where the chip's body puts them. Its bits only clear when it is written
// without an erase; an optional identity is checked against the model the writer was told,
// and the writer reports a checksum after a write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

namespace writersim {

using CHIP_ID = std::array<uint8_t, 3>;

// Where an area's first byte lies in the program's addresses, and its size in bytes (0: the
// chip has no such area).
struct SIM_CHIP_AREA {
  uint32_t address = 0;
  size_t size = 0;
};

// The areas of a chip: the application area that a chip read gives, then the option and boot
// areas, which only a program whose image reaches their addresses writes.
struct SIM_CHIP_LAYOUT {
  SIM_CHIP_AREA application;
  SIM_CHIP_AREA option;
  SIM_CHIP_AREA boot;
};

class CSimChip {
 public:
  // A chip of no body, with room for every sample program of the program folder: one
  // application area from 0 that reaches the 32-bit sample's option bytes at 0x300000.
  static constexpr size_t kDefaultSize = 4 * 1024 * 1024;
  // The most of a chip that a writer reads: what the largest sample chip's body reads (the
  // 32-bit sample's 128 KiB), so that a read of the default chip stays as short as that.
  static constexpr size_t kLargestRead = 128 * 1024;

  // Blank (all 0xFF), with only an application area of that size from address 0; without an
  // identity the chip passes every identity check.
  explicit CSimChip(size_t size = kDefaultSize, std::optional<CHIP_ID> id = std::nullopt);
  explicit CSimChip(const SIM_CHIP_LAYOUT& layout, std::optional<CHIP_ID> id = std::nullopt);

  void Erase();
  // Writes an image whose byte n belongs at address n into the areas, without erasing: a bit
  // only goes from 1 to 0. True when the chip now holds it; false also when the image has a
  // byte other than 0xFF where the chip has no area (nothing is written then).
  [[nodiscard]] bool Program(const std::vector<uint8_t>& image);
  bool IsBlank() const;
  // Whether the areas hold the image's bytes at their addresses, and the image is 0xFF
  // wherever the chip has no area.
  bool Holds(const std::vector<uint8_t>& image) const;
  // The sum of the application area's first count bytes (at most its size).
  uint32_t Checksum(size_t count) const;

  // The application area's bytes, from its first address.
  const std::vector<uint8_t>& Memory() const { return areas_[kApplication].bytes; }
  const std::vector<uint8_t>& Option() const { return areas_[kOption].bytes; }
  const std::vector<uint8_t>& Boot() const { return areas_[kBoot].bytes; }
  SIM_CHIP_LAYOUT Layout() const;
  const std::optional<CHIP_ID>& Id() const { return id_; }

 private:
  struct AREA {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
  };
  enum : size_t { kApplication, kOption, kBoot };

  // Whether the image is 0xFF wherever the chip has no area.
  bool BlankOutsideAreas(const std::vector<uint8_t>& image) const;
  // The image's bytes at the area's addresses.
  static std::span<const uint8_t> InArea(const AREA& area, const std::vector<uint8_t>& image);

  std::array<AREA, 3> areas_;
  std::optional<CHIP_ID> id_;
};

// The layout that the chip's body in the program folder ("MCU8/body/<group>/<name>") describes:
// its application area (AppMinAddress, and ChipRomSpace in 16-bit words), boot area
// (BootMinAddress, BootMaxSize) and option area (OptionMinAddress, OptionMaxSize). None when the
// body is not found.
std::optional<SIM_CHIP_LAYOUT> BodyChipLayout(const std::string& bodyName);

}  // namespace writersim

}  // namespace velmora
