// Every reader of HEX text on any text, compared with one another: the block load, the checked
// load (whole and in pieces that cut lines anywhere), the record check, the line-keeping
// reader, the writers' image (the library's and the simulators') and the main program's
// address scan take a text or refuse it alike and agree on its data. Blocks come out sorted,
// whole and apart; the flat image holds the blocks it does not say it leaves out; the binary
// image holds exactly the image size, of which the program's conversion keeps the start.
#include <algorithm>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "console/HexRecord.h"
#include "program/HexDecoder.h"
#include "program/HexFile.h"
#include "program/HexImage.h"
#include "program/HexTextReader.h"
#include "writersim/SimProgramImage.h"

namespace velmora {

namespace {

// Larger images are valid but would make each run slow.
constexpr uint64_t kLargestWholeImage = 1 << 20;

uint64_t EndOf(const HexBlock& block) { return uint64_t{block.address} + block.bytes.size(); }

bool SameBlocks(const std::vector<HexBlock>& a, const std::vector<HexBlock>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HexBlock& x, const HexBlock& y) {
    return x.address == y.address && x.bytes == y.bytes;
  });
}

// The image holds every block but those it says it leaves out, at its place from the first.
void CheckImage(const HexFile& hex) {
  std::vector<uint8_t> image;
  const size_t size = hex.ToImage(image);
  FUZZ_CHECK(size == image.size() && size <= kMaxProgramImageSize);
  const std::vector<HEX_SPAN> left = hex.LeftOutOfImage();
  uint64_t leftBytes = 0;
  for (const HEX_SPAN& span : left) leftBytes += span.size;
  uint64_t held = 0;
  const uint64_t first = hex.blocks().front().address;
  for (const HexBlock& block : hex.blocks()) {
    const uint64_t offset = block.address - first;
    if (offset >= image.size()) continue;
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(block.bytes.size(), image.size() - offset));
    FUZZ_CHECK(std::equal(block.bytes.begin(), block.bytes.begin() + static_cast<ptrdiff_t>(kept),
                          image.begin() + static_cast<ptrdiff_t>(offset)));
    held += kept;
  }
  uint64_t total = 0;
  for (const HexBlock& block : hex.blocks()) total += block.bytes.size();
  FUZZ_CHECK(held + leftBytes == total);
}

// The conversion takes a text whose checksums hold.
void CheckBinary(const HexFile& hex, bool valid, std::span<const uint8_t> text, int32_t placement) {
  const uint64_t size = hex.GetImageSize();
  std::vector<uint8_t> program;
  FUZZ_CHECK(ConvertHexToBin(text, placement, program) == valid);
  if (!valid) return;
  FUZZ_CHECK(program.size() == std::min<uint64_t>(size, kMaxProgramImageSize));
  if (size > kLargestWholeImage) return;
  std::vector<uint8_t> whole;
  FUZZ_CHECK(hex.BuildBinary(whole) && whole.size() == size);
  FUZZ_CHECK(std::equal(program.begin(), program.end(), whole.begin()));
}

// The decoder fed the text in pieces that cut lines anywhere answers what it answers for the
// whole text.
void CheckPieces(std::span<const uint8_t> text) {
  std::vector<HexBlock> whole;
  const hexrecord::DECODE_RESULT expected = hexrecord::DecodeHexText(text, whole);
  std::vector<HexBlock> pieces;
  hexrecord::CHexDecoder decoder(pieces, text.size());
  // Taken from the middle: a text's first byte, mostly ':', would give one size only.
  const size_t piece = text.empty() ? 1 : text[text.size() / 2] % 61 + 1;
  for (size_t at = 0; at < text.size(); at += piece)
    decoder.Feed(text.subspan(at, std::min(piece, text.size() - at)));
  const hexrecord::DECODE_RESULT result = decoder.Finish();
  FUZZ_CHECK(result.readable == expected.readable && result.checksumsHold == expected.checksumsHold);
  FUZZ_CHECK(result.fault.kind == expected.fault.kind && result.fault.line == expected.fault.line);
  FUZZ_CHECK(result.badChecksumLine == expected.badChecksumLine);
  if (expected.readable) FUZZ_CHECK(SameBlocks(pieces, whole));
}

// The line-keeping reader takes what the block load takes, and its start is data.
void CheckTextReader(const HexFile& hex, bool loaded, std::span<const uint8_t> text) {
  HexTextReader reader;
  const bool read = reader.Load(text, "fuzz.hex");
  FUZZ_CHECK(read == (loaded || !IsHexText(text)));
  if (!read || !IsHexText(text)) return;
  const uint32_t start = reader.SortByAddress();
  FUZZ_CHECK(reader.segments().empty() == hex.blocks().empty());
  if (hex.blocks().empty()) return;
  FUZZ_CHECK(std::any_of(hex.blocks().begin(), hex.blocks().end(), [start](const HexBlock& block) {
    return start >= block.address && start < EndOf(block);
  }));
}

// The writers' images, the library's and the simulators', from address 0.
void CheckWriterImages(const HexFile& checked, bool whole, std::span<const uint8_t> text) {
  std::vector<uint8_t> image;
  const bool made = HexTextImage(text, image);
  const bool blocks = whole && !checked.blocks().empty();
  const uint64_t end = blocks ? EndOf(checked.blocks().back()) : 0;
  FUZZ_CHECK(made == (blocks && end <= kMaxProgramImageSize));
  std::vector<uint8_t> simulated;
  const bool decoded = writersim::DecodeHexText(text, simulated);
  FUZZ_CHECK(decoded == (whole && IsHexText(text) && end <= writersim::kMaxDecodedImage));
  if (made) FUZZ_CHECK(simulated == image);
}

// The main program's scan agrees on the range wherever it takes the text too.
void CheckScan(const HexFile& checked, bool whole, std::span<const uint8_t> text) {
  FUZZ_CHECK(!IsIntelHexText(text) || IsHexText(text));
  uint32_t lowest = 0;
  uint64_t highest = 0;
  const int scanned = ScanHexAddressRange(text, lowest, highest);
  if (!whole || checked.blocks().empty() || scanned != kHexOk) return;
  uint64_t first = UINT64_MAX;
  uint64_t end = 0;
  for (const HexBlock& block : checked.blocks()) {
    first = std::min<uint64_t>(first, block.address);
    end = std::max(end, EndOf(block));
  }
  FUZZ_CHECK(lowest == std::min<uint64_t>(first, 0x0FFFFFFF));
  FUZZ_CHECK(highest == end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> text(data, size);
  const bool valid = ValidateHexFile(text);
  const auto placement = static_cast<int32_t>(size % 2 == 0 ? 0x100000 : kNoPlacement);
  HexFile hex(placement);
  const bool loaded = hex.Load(text);
  HexFile checked;
  const HexLoadResult result = checked.LoadAndCheck(text);
  FUZZ_CHECK(result == (!loaded  ? HexLoadResult::kUnreadable
                        : !valid ? HexLoadResult::kChecksumFailed
                                 : HexLoadResult::kLoaded));
  const HexFault fault = hex.fault().kind;
  if (loaded) {
    FUZZ_CHECK(fault == (valid ? HexFault::kNone : HexFault::kBadChecksum));
  } else {
    FUZZ_CHECK(fault != HexFault::kNone && fault != HexFault::kBadChecksum && hex.fault().line > 0);
  }
  FUZZ_CHECK(SameBlocks(checked.blocks(), hex.blocks()));
  CheckPieces(text);
  CheckTextReader(hex, loaded, text);
  CheckWriterImages(checked, valid, text);
  CheckScan(checked, valid, text);
  if (!loaded) {
    FUZZ_CHECK(!valid);
    FUZZ_CHECK(hex.blocks().empty());
    return 0;
  }
  const auto& blocks = hex.blocks();
  for (size_t i = 0; i < blocks.size(); ++i) {
    FUZZ_CHECK(!blocks[i].bytes.empty());
    FUZZ_CHECK(i == 0 || EndOf(blocks[i - 1]) <= blocks[i].address);
  }
  if (blocks.empty()) return 0;
  CheckImage(hex);
  std::vector<uint8_t> copied;
  std::vector<uint8_t> taken;
  FUZZ_CHECK(hex.ToImage(copied) == checked.TakeImage(taken) && copied == taken);
  CheckBinary(hex, valid, text, placement);
  return 0;
}

}  // namespace velmora
