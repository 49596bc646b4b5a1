#include "program/HexFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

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

// The base address a 02 or 04 record sets: its first four data digits times the factor, 0
// when it has fewer; -1 when they are cut short or not hexadecimal.
int64_t BaseOf(std::string_view line, const HexRecord& record, uint32_t factor) {
  if (record.count < 2) return 0;
  if (!hexrecord::HasData(line, record)) return -1;
  const int32_t value = hexrecord::WordAt(line.data() + hexrecord::kDataStart);
  return value < 0 ? -1 : int64_t{value} * factor;
}

// Appends the record's data bytes; false for a digit that is not hexadecimal.
bool AppendData(std::string_view line, const HexRecord& record, std::vector<uint8_t>& bytes) {
  const size_t start = bytes.size();
  bytes.resize(start + record.count);
  const char* digits = line.data() + hexrecord::kDataStart;
  for (uint32_t i = 0; i < record.count; ++i) {
    const int value = hexrecord::PairAt(digits + 2 * i);
    if (value < 0) return false;
    bytes[start + i] = static_cast<uint8_t>(value);
  }
  return true;
}

}  // namespace

void HexFile::Clear() {
  blocks_.clear();
  path_.clear();
}

bool HexFile::Load(std::span<const uint8_t> text) {
  Clear();
  bool parsed;
  try {
    parsed = ParseLines(text);
  } catch (const std::bad_alloc&) {
    parsed = false;
  }
  if (!parsed) {
    blocks_.clear();
    return false;
  }
  std::stable_sort(blocks_.begin(), blocks_.end(),
                   [](const HexBlock& a, const HexBlock& b) { return a.address < b.address; });
  return true;
}

bool HexFile::Load(const char* path) {
  Clear();
  if (path == nullptr) return false;
  std::vector<uint8_t> text;
  const bool loaded = ReadWhole(path, text) && Load(text);
  path_ = path;
  return loaded;
}

bool HexFile::ParseLines(std::span<const uint8_t> text) {
  LineCursor lines(text);
  std::string_view line;
  uint32_t base = 0;
  HexBlock block;
  while (lines.Next(line)) {
    if (line.empty() || line[0] != ':') continue;
    HexRecord record;
    if (!hexrecord::ParseHeader(line, record)) return false;
    if (record.type == kHexRecordEndOfFile) break;
    if (record.type == kHexRecordData) {
      if (!hexrecord::HasData(line, record)) return false;
      const uint32_t address = base + record.offset;
      if (!block.bytes.empty() && address != block.address + block.bytes.size()) {
        blocks_.push_back(std::move(block));
        block = HexBlock{};
      }
      if (block.bytes.empty()) block.address = address;
      if (!AppendData(line, record, block.bytes)) return false;
    } else if (record.type == kHexRecordSegmentBase || record.type == kHexRecordLinearBase) {
      const int64_t value = BaseOf(line, record, record.type == kHexRecordSegmentBase ? 16 : 65536);
      if (value < 0) return false;
      base = static_cast<uint32_t>(value);
    }
  }
  if (lines.Overlong()) return false;
  if (!block.bytes.empty()) blocks_.push_back(std::move(block));
  return true;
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
  if (blocks_.empty()) return 0;
  const uint64_t first = blocks_.front().address;
  for (const HexBlock& block : blocks_) {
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

bool ConvertHexToBin(std::span<const uint8_t> text, int32_t placementAddress, std::vector<uint8_t>& image) {
  HexFile hex(placementAddress);
  return hex.Load(text) && hex.BuildBinary(image, kMaxProgramImageSize);
}

bool ConvertHexToBinBySize(std::span<const uint8_t> text, uint32_t programSize, std::vector<uint8_t>& image) {
  return ConvertHexToBin(text, static_cast<int32_t>(programSize & 0xFFFF), image);
}

}  // namespace velmora
