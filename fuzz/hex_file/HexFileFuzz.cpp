// The HEX reader and the record-checksum check on any text: a text the check passes loads,
// the one-pass checked load answers what the two answer apart and gives the same blocks,
// blocks come out sorted and whole,
// the flat image starts with the first block and keeps to its size limit, and the binary
// image holds exactly the image size, of which the program's conversion keeps the start.
#include <algorithm>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "program/HexDecoder.h"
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

// The decoder fed the text in pieces that cut lines anywhere answers what it answers for the
// whole text.
void CheckPieces(std::span<const uint8_t> text) {
  std::vector<velmora::HexBlock> whole;
  const velmora::hexrecord::DECODE_RESULT expected = velmora::hexrecord::DecodeHexText(text, whole);
  std::vector<velmora::HexBlock> pieces;
  velmora::hexrecord::CHexDecoder decoder(pieces, text.size());
  const size_t piece = text.empty() ? 1 : text[0] % 61 + 1;
  for (size_t at = 0; at < text.size(); at += piece) decoder.Feed(text.subspan(at, std::min(piece, text.size() - at)));
  const velmora::hexrecord::DECODE_RESULT result = decoder.Finish();
  FUZZ_CHECK(result.readable == expected.readable && result.checksumsHold == expected.checksumsHold);
  if (!expected.readable) return;
  FUZZ_CHECK(pieces.size() == whole.size());
  for (size_t i = 0; i < whole.size(); ++i)
    FUZZ_CHECK(pieces[i].address == whole[i].address && pieces[i].bytes == whole[i].bytes);
}

void CheckOnePassLoad(const velmora::HexFile& hex, bool loaded, bool valid, std::span<const uint8_t> text) {
  CheckPieces(text);
  velmora::HexFile checked;
  const velmora::HexLoadResult result = checked.LoadAndCheck(text);
  FUZZ_CHECK(result == (!loaded  ? velmora::HexLoadResult::kUnreadable
                        : !valid ? velmora::HexLoadResult::kChecksumFailed
                                 : velmora::HexLoadResult::kLoaded));
  FUZZ_CHECK(checked.blocks().size() == hex.blocks().size());
  for (size_t i = 0; i < hex.blocks().size(); ++i) {
    FUZZ_CHECK(checked.blocks()[i].address == hex.blocks()[i].address);
    FUZZ_CHECK(checked.blocks()[i].bytes == hex.blocks()[i].bytes);
  }
  if (hex.blocks().empty()) return;
  std::vector<uint8_t> copied;
  std::vector<uint8_t> taken;
  FUZZ_CHECK(hex.ToImage(copied) == checked.TakeImage(taken) && copied == taken);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> text(data, size);
  const bool valid = velmora::ValidateHexFile(text);
  const auto placement = static_cast<int32_t>(size % 2 == 0 ? 0x100000 : velmora::kNoPlacement);
  velmora::HexFile hex(placement);
  const bool loaded = hex.Load(text);
  CheckOnePassLoad(hex, loaded, valid, text);
  if (!loaded) {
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
