/*
 * Decodes Intel HEX text, from memory or from a file, into blocks and lays those out as flat
 * binary images. Loading clears the old state, decodes, then puts the blocks in address order with
 * overlaps resolved; the size, cut and image methods all rely on that order. An image starts at
 * the first block or at address zero, and its gaps hold 0xFF. A checksum failure keeps the blocks,
 * while unreadable text or a lack of memory leaves none.
 */
#include "program/HexFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string_view>

#include "HexRecord.h"
#include "HexRecordReader.h"
#include "common/FileHelpers.h"
#include "common/TextHelpers.h"
#include "program/HexDecoder.h"

namespace velmora {

namespace {

constexpr uint32_t kRamRegionStart = 0x20000000;
constexpr uint32_t kRamRegionSize = 0x10000000;
constexpr uint32_t kBootBlockAddress = 0x100000;
constexpr size_t kBootBlockOffset = 0xF000;
constexpr uint32_t kLow24Bits = 0xFFFFFF;

// Reads a file whole; false also when memory runs out.
bool ReadWhole(const char* path, std::vector<uint8_t>& bytes) {
  try {
    return LoadFileBytes(path, bytes) != 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The sum is 64 bits wide because a block may reach the top of the address space: 16 bytes at
// 0xFFFFFFF0 end at 0x100000000, which 32 bits would wrap to 0.
uint64_t EndOf(const HexBlock& block) { return uint64_t{block.address} + block.bytes.size(); }

// One block for blocks in text order that overlap one another: each written over the ones
// before it, as objcopy makes the image.
HexBlock Overlay(std::vector<HexBlock>& blocks, std::vector<size_t> members) {
  if (members.size() == 1) return std::move(blocks[members.front()]);
  // Members arrive in address order; sorting the indices restores text order, so that the copies
  // below let later text win.
  std::sort(members.begin(), members.end());
  uint64_t first = UINT64_MAX;
  uint64_t end = 0;
  for (const size_t member : members) {
    first = std::min<uint64_t>(first, blocks[member].address);
    end = std::max(end, EndOf(blocks[member]));
  }
  // Two 16-byte blocks at 0x100 and 0x108 give first 0x100, end 0x118 and 24 bytes. A group has no
  // gaps, so the copies overwrite every 0xFF.
  HexBlock joined{static_cast<uint32_t>(first), std::vector<uint8_t>(static_cast<size_t>(end - first), 0xFF)};
  for (const size_t member : members) {
    const HexBlock& block = blocks[member];
    std::copy(block.bytes.begin(), block.bytes.end(),
              joined.bytes.begin() + static_cast<ptrdiff_t>(block.address - first));
  }
  return joined;
}

// Blocks in text order made blocks in address order that never overlap, a later block winning
// where they do; the lowest address that more than one wrote.
std::optional<uint32_t> SortAndOverlay(std::vector<HexBlock>& blocks) {
  // Compares neighbours in text order, so it holds only when the blocks already ascend without
  // overlap; blocks that merely touch pass. Such texts skip the sorting and copying.
  const auto disjoint = [&blocks] {
    for (size_t i = 1; i < blocks.size(); ++i) {
      if (blocks[i].address < EndOf(blocks[i - 1])) return false;
    }
    return true;
  };
  if (disjoint()) return std::nullopt;
  std::vector<size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&blocks](size_t a, size_t b) { return blocks[a].address < blocks[b].address; });
  std::optional<uint32_t> overlap;
  std::vector<HexBlock> sorted;
  std::vector<size_t> members;
  uint64_t end = 0;
  for (const size_t index : order) {
    // A block at or beyond the furthest end so far cannot overlap the group, so the group is
    // complete and can be joined.
    if (!members.empty() && blocks[index].address >= end) {
      sorted.push_back(Overlay(blocks, std::move(members)));
      members.clear();
    }
    // Addresses ascend here, so the first block to join an open group starts at the lowest address
    // written more than once.
    if (!members.empty() && !overlap) overlap = blocks[index].address;
    // The furthest end counts, not the latest: after 0x100-0x1FF and 0x110-0x11F, a block at 0x180
    // still overlaps the first.
    end = members.empty() ? EndOf(blocks[index]) : std::max(end, EndOf(blocks[index]));
    members.push_back(index);
  }
  // The loop leaves its last group open. That group has members, since fewer than two blocks count
  // as disjoint and returned early.
  sorted.push_back(Overlay(blocks, std::move(members)));
  blocks = std::move(sorted);
  return overlap;
}

// What is wrong on the fault's line.
std::string FaultText(const HEX_FAULT& fault) {
  switch (fault.kind) {
    case HexFault::kNone:
      return {};
    case HexFault::kNotRecord:
      return "不是HEX记录";
    case HexFault::kBadDigit:
      return "含有非十六进制字符";
    case HexFault::kBadLength:
      return "长度与记录的字节数不符";
    case HexFault::kBadType:
      return FormatText("不支持的记录类型%02X", fault.type);
    case HexFault::kBadCount:
      return FormatText("类型%02X的记录字节数应为%d", fault.type, hexrecord::FixedCount(fault.type));
    case HexFault::kTooLong:
      return FormatText("超过%zu个字符", kHexMaxLineLength);
    case HexFault::kNoEnd:
      return "缺少结束记录, 文件可能不完整";
    case HexFault::kBadChecksum:
      return "校验和错误";
  }
  return {};
}

}  // namespace

std::string DescribeHexFault(const HEX_FAULT& fault) {
  if (fault.kind == HexFault::kNone) return {};
  return FormatText("第%llu行: %s", static_cast<unsigned long long>(fault.line), FaultText(fault).c_str());
}

// Finds the colon that opens the text, past a byte order mark and blanks; npos when another
// character comes first or nothing follows. A text of "\r\n:00" gives 2.
size_t HexTextStart(std::span<const uint8_t> text) {
  const std::string_view chars(reinterpret_cast<const char*>(text.data()), text.size());
  const size_t from = chars.starts_with(hexrecord::kByteOrderMark) ? hexrecord::kByteOrderMark.size() : 0;
  const size_t at = chars.find_first_not_of(" \t\r\n", from);
  return at != std::string_view::npos && chars[at] == ':' ? at : std::string_view::npos;
}

void HexFile::Clear() {
  blocks_.clear();
  path_.clear();
  fault_ = HEX_FAULT{};
  overlap_.reset();
}

// True for a text with wrong checksums too; LoadAndCheck tells that case apart.
bool HexFile::Load(std::span<const uint8_t> text) {
  Clear();
  return Decode(text) != HexLoadResult::kUnreadable;
}

bool HexFile::Load(const char* path) { return LoadAndCheck(path) != HexLoadResult::kUnreadable; }

HexLoadResult HexFile::LoadAndCheck(std::span<const uint8_t> text) {
  Clear();
  return Decode(text);
}

HexLoadResult HexFile::LoadAndCheck(const char* path, size_t pieceSize) {
  Clear();
  if (path == nullptr) return HexLoadResult::kUnreadable;
  // Set after Clear, which empties it, and kept even when decoding fails.
  path_ = path;
  // The text passes through one small buffer: a program file is never held whole.
  return Decode([path, pieceSize](std::vector<HexBlock>& blocks) {
    std::unique_ptr<hexrecord::CHexDecoder> decoder;
    const bool read = ReadFilePieces(path, pieceSize, [&](std::span<const uint8_t> piece, uint64_t size) {
                        // The text's size arrives with the pieces, and the decoder needs it to
                        // bound its reservations, so the first piece creates it.
                        if (!decoder) decoder = std::make_unique<hexrecord::CHexDecoder>(blocks, size);
                        decoder->Feed(piece);
                        return !decoder->Done();
                      }) != 0;
    hexrecord::DECODE_RESULT unread;
    unread.readable = false;
    // Blocks decoded before the read failed are dropped by Decode, which clears them on an
    // unreadable result.
    if (!read) return unread;
    return decoder ? decoder->Finish() : hexrecord::DECODE_RESULT{};
  });
}

HexLoadResult HexFile::Decode(std::span<const uint8_t> text) {
  return Decode([text](std::vector<HexBlock>& blocks) { return hexrecord::DecodeHexText(text, blocks); });
}

template <typename Decoding>
HexLoadResult HexFile::Decode(Decoding&& decoding) {
  hexrecord::DECODE_RESULT result;
  try {
    // Decoding appends to blocks_, so callers run Clear first.
    result = decoding(blocks_);
    if (result.readable) overlap_ = SortAndOverlay(blocks_);
  } catch (const std::bad_alloc&) {
    result.readable = false;
  }
  fault_ = result.fault;
  if (!result.readable) {
    blocks_.clear();
    return HexLoadResult::kUnreadable;
  }
  if (result.checksumsHold) return HexLoadResult::kLoaded;
  // The blocks and the overlap stay in place, so an image can still be made despite the bad
  // checksum.
  fault_ = HEX_FAULT{HexFault::kBadChecksum, result.badChecksumLine};
  return HexLoadResult::kChecksumFailed;
}

// Counts from the first block's address through the last block's final byte, gaps included: 16
// bytes at 0x1000 and 16 at 0x1100 give 0x110F - 0x1000 + 1 = 0x110.
uint64_t HexFile::GetImageSize() const {
  if (blocks_.empty()) return 0;
  if (blocks_.size() == 1) return blocks_[0].bytes.size();
  const HexBlock& last = blocks_.back();
  const uint64_t end = last.bytes.empty() ? last.address : uint64_t{last.address} + last.bytes.size() - 1;
  const uint64_t first = blocks_.front().address;
  return end < first ? 0 : end - first + 1;
}

bool HexFile::SaveBinary(const char* path) const {
  std::vector<uint8_t> image;
  return BuildBinary(image) && WriteFileBytes(path, image) != 0;
}

bool HexFile::BuildBinary(std::vector<uint8_t>& image, uint64_t limit) const {
  // Blocks are placed as in the whole image, which only the kept part is made of.
  const uint64_t size = GetImageSize();
  try {
    image.assign(std::min(size, limit), 0xFF);
  } catch (const std::exception&) {
    return false;
  }
  const uint64_t first = blocks_.empty() ? 0 : blocks_.front().address;
  uint64_t previousEnd = 0;
  for (const HexBlock& block : blocks_) {
    uint64_t offset;
    // Only the low 24 bits of a block's address are matched: placement 0x2000 also picks a block
    // at 0x01002000. A picked block goes right behind the last block placed by address, or to
    // 0xF000 if it lies at 0x100000.
    if (placementAddress_ == kNoPlacement ||
        static_cast<uint32_t>(placementAddress_) != (block.address & kLow24Bits)) {
      offset = block.address - first;
      previousEnd = offset + block.bytes.size();
    } else {
      offset = block.address == kBootBlockAddress ? kBootBlockOffset : previousEnd;
    }
    if (offset + block.bytes.size() > size || offset >= image.size()) continue;
    // A block that straddles the limit is cut: 32 bytes at offset 0xFF0 of a 0x1000-byte image
    // keep 16.
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(block.bytes.size(), image.size() - offset));
    std::copy_n(block.bytes.begin(), kept, image.begin() + static_cast<ptrdiff_t>(offset));
  }
  return true;
}

// Here an index equals the address, so the space below the first block is filled as well. The
// limit is checked before allocating, because 16 bytes at 0x08000000 would need 0x08000010; a
// refusal leaves the image empty.
bool HexFile::ImageFromZero(std::vector<uint8_t>& image, uint64_t limit) const {
  image.clear();
  if (blocks_.empty()) return true;
  const uint64_t end = EndOf(blocks_.back());
  if (end > limit) return false;
  image.assign(static_cast<size_t>(end), 0xFF);
  for (const HexBlock& block : blocks_)
    std::copy(block.bytes.begin(), block.bytes.end(), image.begin() + static_cast<ptrdiff_t>(block.address));
  return true;
}

size_t HexFile::ToImage(std::vector<uint8_t>& image) const {
  image.clear();
  return AppendToImage(image, 0, ImageCut());
}

size_t HexFile::TakeImage(std::vector<uint8_t>& image) {
  image.clear();
  // Must be worked out before the move below, which takes away the bytes whose count it depends
  // on. Call LeftOutOfImage before this method too, as the blocks are gone afterwards.
  const IMAGE_CUT cut = ImageCut();
  size_t size = 0;
  if (cut.wholeBlocks > 0) {
    image = std::move(blocks_.front().bytes);
    size = AppendToImage(image, 1, cut);
  } else {
    size = AppendToImage(image, 0, cut);
  }
  blocks_.clear();
  return size;
}

std::vector<HEX_SPAN> HexFile::LeftOutOfImage() const {
  std::vector<HEX_SPAN> left;
  const IMAGE_CUT cut = ImageCut();
  size_t from = cut.wholeBlocks;
  // A cut first block is reported from its first dropped byte on, and the blocks behind it follow
  // whole.
  if (cut.partBytes > 0) {
    const HexBlock& first = blocks_.front();
    left.push_back(
        {static_cast<uint32_t>(first.address + cut.partBytes), first.bytes.size() - cut.partBytes});
    from = 1;
  }
  for (size_t i = from; i < blocks_.size(); ++i)
    left.push_back({blocks_[i].address, blocks_[i].bytes.size()});
  return left;
}

HexFile::IMAGE_CUT HexFile::ImageCut() const {
  IMAGE_CUT cut;
  if (blocks_.empty()) return cut;
  const uint64_t first = blocks_.front().address;
  for (const HexBlock& block : blocks_) {
    // Unsigned subtraction tests both ends at once: 0x08000000 wraps to 0xE8000000 and is outside,
    // 0x20000100 gives 0x100 and is inside. Blocks above the region are left out as well, since
    // the loop ends here.
    if (block.address - kRamRegionStart < kRamRegionSize) break;
    if (block.address - first + block.bytes.size() > kMaxProgramImageSize) {
      // Only a first block is cut; any other that does not fit is left out whole.
      if (cut.wholeBlocks == 0) cut.partBytes = kMaxProgramImageSize;
      break;
    }
    ++cut.wholeBlocks;
  }
  return cut;
}

size_t HexFile::AppendToImage(std::vector<uint8_t>& image, size_t from, const IMAGE_CUT& cut) const {
  if (cut.partBytes > 0) {
    const std::vector<uint8_t>& bytes = blocks_.front().bytes;
    image.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut.partBytes));
    return image.size();
  }
  if (blocks_.empty()) return 0;
  const uint64_t first = blocks_.front().address;
  for (size_t i = from; i < cut.wholeBlocks; ++i) {
    const HexBlock& block = blocks_[i];
    // Pads up to the block's place: with 16 bytes from 0x100 present, a block at 0x120 first grows
    // the image to 0x20. Were the blocks unordered or overlapping, this would cut off bytes
    // already written.
    image.resize(block.address - first, 0xFF);
    image.insert(image.end(), block.bytes.begin(), block.bytes.end());
  }
  return image.size();
}

// Returns the offset of the next line, or 0 at the end of the buffer and for an overlong line,
// both with an empty line. For "ab\ncd", offset 0 yields "ab" and 3, then 3 yields "cd" and 5,
// then 5 yields 0.
size_t ReadBufferLine(const uint8_t* buffer, size_t offset, char (&line)[kHexMaxLineLength + 1],
                      size_t length) {
  line[0] = '\0';
  if (buffer == nullptr || offset >= length) return 0;
  const void* feed = std::memchr(buffer + offset, '\n', length - offset);
  const size_t end =
      feed != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(feed) - buffer) : length;
  const size_t count = end - offset;
  if (count > kHexMaxLineLength) return 0;
  std::memcpy(line, buffer + offset, count);
  line[count] = '\0';
  return feed != nullptr ? end + 1 : end;
}

bool CheckHexLineChecksum(const char* line, uint32_t recordLength) {
  // The shortest record is a colon and five digit pairs, 11 characters. The strnlen test keeps the
  // reads below inside the string.
  if (line == nullptr || recordLength < 11 || strnlen(line, recordLength) < recordLength) return false;
  uint32_t sum = 0;
  // Stops before the last pair, which is the stored checksum: with 11 characters, i takes 1, 3, 5
  // and 7.
  for (uint32_t i = 1; i + 4 <= recordLength; i += 2) {
    const int value = hexrecord::PairAt(line + i);
    if (value < 0) return false;
    sum += static_cast<uint32_t>(value);
  }
  const int stored = hexrecord::PairAt(line + recordLength - 2);
  const uint32_t low = sum & 0xFF;
  // For ":00000001FF" the sum is 1 and 256 - 1 matches 0xFF. A low byte of 0 needs its own case,
  // as 256 does not fit in a pair.
  return stored >= 0 && static_cast<uint32_t>(stored) == (low == 0 ? 0 : 256 - low);
}

// Reads the records without storing their bytes, and unlike Load fails on a wrong checksum.
bool ValidateHexFile(std::span<const uint8_t> text) {
  hexrecord::CHexRecordReader reader;
  hexrecord::ReadRecords(text, reader, [](const hexrecord::HEX_LINE&) { return true; });
  return !reader.refused() && reader.badChecksumLine() == 0;
}

bool ValidateHexFile(const char* path) {
  std::vector<uint8_t> text;
  return ReadWhole(path, text) && ValidateHexFile(text);
}

// The image is filled on kChecksumFailed as well, so callers must look at the result before using
// it.
HexLoadResult LoadHexImage(const char* path, std::vector<uint8_t>& image) {
  image.clear();
  HexFile hex;
  const HexLoadResult result = hex.LoadAndCheck(path);
  if (result != HexLoadResult::kUnreadable) hex.TakeImage(image);
  return result;
}

bool ConvertHexToBin(std::span<const uint8_t> text, int32_t placementAddress, std::vector<uint8_t>& image) {
  HexFile hex(placementAddress);
  // A wrong checksum fails here, leaving the image untouched; one that is too large is cut at the
  // limit, not refused.
  return hex.LoadAndCheck(text) == HexLoadResult::kLoaded && hex.BuildBinary(image, kMaxProgramImageSize);
}

bool ConvertHexToBinBySize(std::span<const uint8_t> text, uint32_t programSize, std::vector<uint8_t>& image) {
  // Only the low 16 bits become the placement: 0x12000 gives 0x2000.
  return ConvertHexToBin(text, static_cast<int32_t>(programSize & 0xFFFF), image);
}

}  // namespace velmora
