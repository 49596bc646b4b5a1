// The HEX file reader and the record-checksum check on any file: blocks come out sorted and
// whole, the flat image starts with the first block and keeps to its size limit, and the
// binary file holds exactly the image size.
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "common/FileHelpers.h"
#include "program/HexFile.h"

namespace velmora {

namespace {

// Larger images are valid but would make each run slow.
constexpr uint64_t kLargestSavedImage = 1 << 20;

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

void CheckBinary(const velmora::HexFile& hex, const char* path) {
  const uint64_t size = hex.GetImageSize();
  if (size > kLargestSavedImage) return;
  FUZZ_CHECK(hex.SaveBinary(path));
  std::vector<uint8_t> bytes;
  FUZZ_CHECK(velmora::LoadFileBytes(path, bytes) == 1 && bytes.size() == size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzFile(data, size);
  // Either answer will do; the check must only get through any input.
  static_cast<void>(velmora::ValidateHexFile(path));
  velmora::HexFile hex(static_cast<int32_t>(size % 2 == 0 ? 0x100000 : velmora::kNoPlacement));
  if (!hex.Load(path)) {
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
  CheckBinary(hex, path);
  return 0;
}

}  // namespace velmora
