// The HEX reader and the record-checksum check on any text: a text the check passes loads,
// blocks come out sorted and whole,
// the flat image starts with the first block and keeps to its size limit, and the binary
// image holds exactly the image size, of which the program's conversion keeps the start.
#include <algorithm>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "program/HexFile.h"

namespace velmora {

namespace {

// Larger images are valid but would make each run slow.
constexpr uint64_t kLargestWholeImage = 1 << 20;

void CheckImage(const velmora::HexFile& hex) {
  std::vector<uint8_t> image;
  const size_t size = hex.ToImage(image);
  FUZZ_CHECK(size == image.size() && size <= velmora::kMaxProgramImageSize);
  const velmora::HexBlock& first = hex.blocks().front();
  if (first.address - 0x20000000u >= 0x10000000u) {
    const size_t shared = std::min(first.bytes.size(), image.size());
    FUZZ_CHECK(std::equal(first.bytes.begin(), first.bytes.begin() + shared, image.begin()));
  }
}

void CheckBinary(const velmora::HexFile& hex, std::span<const uint8_t> text, int32_t placement) {
  const uint64_t size = hex.GetImageSize();
  std::vector<uint8_t> program;
  FUZZ_CHECK(velmora::ConvertHexToBin(text, placement, program));
  FUZZ_CHECK(program.size() == std::min<uint64_t>(size, velmora::kMaxProgramImageSize));
  if (size > kLargestWholeImage) return;
  std::vector<uint8_t> whole;
  FUZZ_CHECK(hex.BuildBinary(whole) && whole.size() == size);
  FUZZ_CHECK(std::equal(program.begin(), program.end(), whole.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> text(data, size);
  const bool valid = velmora::ValidateHexFile(text);
  const auto placement = static_cast<int32_t>(size % 2 == 0 ? 0x100000 : velmora::kNoPlacement);
  velmora::HexFile hex(placement);
  if (!hex.Load(text)) {
    // Record lines whose checksums hold are whole, hexadecimal and of a bearable length.
    FUZZ_CHECK(!valid);
    FUZZ_CHECK(hex.blocks().empty());
    return 0;
  }
  const auto& blocks = hex.blocks();
  FUZZ_CHECK(std::is_sorted(blocks.begin(), blocks.end(),
                            [](const auto& a, const auto& b) { return a.address < b.address; }));
  FUZZ_CHECK(
      std::none_of(blocks.begin(), blocks.end(), [](const auto& block) { return block.bytes.empty(); }));
  if (blocks.empty()) return 0;
  CheckImage(hex);
  CheckBinary(hex, text, placement);
  return 0;
}

}  // namespace velmora
