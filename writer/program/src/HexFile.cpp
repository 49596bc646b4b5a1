#include "program/HexFile.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <new>
#include <string_view>

#include "program/HexDecoder.h"
#include "HexRecord.h"
#include "common/FileHelpers.h"

namespace velmora {

using hexrecord::HexRecord;
using hexrecord::LineCursor;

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

}  // namespace

void HexFile::Clear() {
  blocks_.clear();
  path_.clear();
}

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
  path_ = path;
  // The text passes through one small buffer: a program file is never held whole.
  return Decode([path, pieceSize](std::vector<HexBlock>& blocks) {
    std::unique_ptr<hexrecord::CHexDecoder> decoder;
    const bool read = ReadFilePieces(path, pieceSize, [&](std::span<const uint8_t> piece, uint64_t size) {
      if (!decoder) decoder = std::make_unique<hexrecord::CHexDecoder>(blocks, size);
      decoder->Feed(piece);
      return !decoder->Done();
    }) != 0;
    if (!read) return hexrecord::DECODE_RESULT{false, false};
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
    result = decoding(blocks_);
  } catch (const std::bad_alloc&) {
    result.readable = false;
  }
  if (!result.readable) {
    blocks_.clear();
    return HexLoadResult::kUnreadable;
  }
  const auto byAddress = [](const HexBlock& a, const HexBlock& b) { return a.address < b.address; };
  if (!std::is_sorted(blocks_.begin(), blocks_.end(), byAddress))
    std::stable_sort(blocks_.begin(), blocks_.end(), byAddress);
  return result.checksumsHold ? HexLoadResult::kLoaded : HexLoadResult::kChecksumFailed;
}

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
    if (placementAddress_ == kNoPlacement ||
        static_cast<uint32_t>(placementAddress_) != (block.address & kLow24Bits)) {
      offset = block.address - first;
      previousEnd = offset + block.bytes.size();
    } else {
      offset = block.address == kBootBlockAddress ? kBootBlockOffset : previousEnd;
    }
    if (offset + block.bytes.size() > size || offset >= image.size()) continue;
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(block.bytes.size(), image.size() - offset));
    std::copy_n(block.bytes.begin(), kept, image.begin() + static_cast<ptrdiff_t>(offset));
  }
  return true;
}

size_t HexFile::ToImage(std::vector<uint8_t>& image) const {
  image.clear();
  return AppendToImage(image, 0);
}

size_t HexFile::TakeImage(std::vector<uint8_t>& image) {
  image.clear();
  size_t size = 0;
  if (!blocks_.empty() && blocks_.front().address - kRamRegionStart >= kRamRegionSize &&
      blocks_.front().bytes.size() <= kMaxProgramImageSize) {
    image = std::move(blocks_.front().bytes);
    size = AppendToImage(image, 1);
  } else {
    size = AppendToImage(image, 0);
  }
  blocks_.clear();
  return size;
}

size_t HexFile::AppendToImage(std::vector<uint8_t>& image, size_t from) const {
  if (blocks_.empty()) return 0;
  const uint64_t first = blocks_.front().address;
  for (size_t i = from; i < blocks_.size(); ++i) {
    const HexBlock& block = blocks_[i];
    if (block.address - kRamRegionStart < kRamRegionSize) break;
    const uint64_t offset = block.address - first;
    if (!image.empty()) {
      if (offset < image.size() || offset + block.bytes.size() > kMaxProgramImageSize) break;
      image.resize(offset, 0xFF);
    }
    const size_t room = kMaxProgramImageSize - image.size();
    image.insert(image.end(), block.bytes.begin(),
                 block.bytes.begin() + static_cast<ptrdiff_t>(std::min(room, block.bytes.size())));
    if (image.size() == kMaxProgramImageSize) break;
  }
  return image.size();
}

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
  if (line == nullptr || recordLength < 11 || strnlen(line, recordLength) < recordLength) return false;
  uint32_t sum = 0;
  for (uint32_t i = 1; i + 4 <= recordLength; i += 2) {
    const int value = hexrecord::PairAt(line + i);
    if (value < 0) return false;
    sum += static_cast<uint32_t>(value);
  }
  const int stored = hexrecord::PairAt(line + recordLength - 2);
  const uint32_t low = sum & 0xFF;
  return stored >= 0 && static_cast<uint32_t>(stored) == (low == 0 ? 0 : 256 - low);
}

bool ValidateHexFile(std::span<const uint8_t> text) {
  LineCursor lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    if (line.empty() || line[0] != ':') continue;
    HexRecord record;
    if (!hexrecord::ParseHeader(line, record)) return false;
    const uint32_t count = record.type == kHexRecordEndOfFile ? 0 : record.count;
    if (!CheckHexLineChecksum(line.data(), 11 + 2 * count)) return false;
  }
  return !lines.Overlong();
}

bool ValidateHexFile(const char* path) {
  std::vector<uint8_t> text;
  return ReadWhole(path, text) && ValidateHexFile(text);
}

HexLoadResult LoadHexImage(const char* path, std::vector<uint8_t>& image) {
  image.clear();
  HexFile hex;
  const HexLoadResult result = hex.LoadAndCheck(path);
  if (result != HexLoadResult::kUnreadable) hex.TakeImage(image);
  return result;
}

bool ConvertHexToBin(std::span<const uint8_t> text, int32_t placementAddress, std::vector<uint8_t>& image) {
  HexFile hex(placementAddress);
  return hex.Load(text) && hex.BuildBinary(image, kMaxProgramImageSize);
}

bool ConvertHexToBinBySize(std::span<const uint8_t> text, uint32_t programSize, std::vector<uint8_t>& image) {
  return ConvertHexToBin(text, static_cast<int32_t>(programSize & 0xFFFF), image);
}

}  // namespace velmora
