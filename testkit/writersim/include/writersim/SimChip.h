// A chip in one channel of a simulated writer: memory whose bits only clear when it is written
// without an erase, an optional identity that the writer checks against the model it was
// told, and the checksum the writer reports after a write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

namespace writersim {

using CHIP_ID = std::array<uint8_t, 3>;

class CSimChip {
 public:
  // Room for every sample program of the program folder: the 32-bit sample's HEX text puts
  // its option bytes at 0x300000.
  static constexpr size_t kDefaultSize = 4 * 1024 * 1024;
  // The most of a chip that a writer reads: what the largest sample chip's body reads (the
  // 32-bit sample's 128 KiB), so that a read of the default chip stays as short as that.
  static constexpr size_t kLargestRead = 128 * 1024;

  // Blank (all 0xFF); without an identity the chip passes every identity check.
  explicit CSimChip(size_t size = kDefaultSize, std::optional<CHIP_ID> id = std::nullopt);

  void Erase();
  // Writes the bytes from the start without erasing: a bit only goes from 1 to 0. True when
  // the chip now holds them; false also when they do not fit (nothing is written then).
  [[nodiscard]] bool Program(const std::vector<uint8_t>& bytes);
  bool IsBlank() const;
  // Whether the chip starts with the bytes.
  bool Holds(const std::vector<uint8_t>& bytes) const;
  // The sum of the first count bytes (at most the chip's size).
  uint32_t Checksum(size_t count) const;

  const std::vector<uint8_t>& Memory() const { return memory_; }
  const std::optional<CHIP_ID>& Id() const { return id_; }

 private:
  std::vector<uint8_t> memory_;
  std::optional<CHIP_ID> id_;
};

}  // namespace writersim

}  // namespace velmora
