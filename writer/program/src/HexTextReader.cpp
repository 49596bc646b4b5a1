#include "program/HexTextReader.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string_view>

#include "HexRecord.h"
#include "common/FileHelpers.h"

namespace velmora {

using hexrecord::HexRecord;
using hexrecord::LineCursor;

namespace {

// Data records of this reader: the standard type and the extended 0x10.
constexpr uint32_t kExtendedDataType = 0x10;
constexpr size_t kMinimumRecordLine = 11;
constexpr size_t kLinearBaseLineLength = 15;
constexpr size_t kMinimumFirstLine = 10;

bool IsKeptLineType(uint32_t type) {
  return type == kHexRecordEndOfFile || type == kHexRecordSegmentBase || type == kHexRecordStartSegment ||
         type == kHexRecordStartLinear;
}

// What one load collects before it is added to the reader.
struct LoadResult {
  std::vector<HexSegment> segments;
  std::vector<std::string> otherLines;
};

class SegmentBuilder {
 public:
  SegmentBuilder(const char* fileName, bool keepOtherLines)
      : fileName_(fileName != nullptr ? fileName : ""), keepOtherLines_(keepOtherLines) {}

  // False for a line that refuses the whole read.
  bool Take(std::string_view line) {
    if (line.size() < kMinimumRecordLine || line[0] != ':') return true;
    HexRecord record;
    if (!hexrecord::ParseHeader(line, record)) return false;
    if (record.type == kHexRecordData || record.type == kExtendedDataType) return TakeData(line, record);
    if (record.type == kHexRecordLinearBase) return TakeLinearBase(line);
    if (keepOtherLines_ && IsKeptLineType(record.type)) result_.otherLines.emplace_back(line);
    return true;
  }

  LoadResult& result() { return result_; }

 private:
  bool TakeData(std::string_view line, const HexRecord& record) {
    if (!hexrecord::HasData(line, record)) return false;
    if (result_.segments.empty()) result_.segments.emplace_back();
    HexSegment& segment = result_.segments.back();
    const uint32_t address = base_ + record.offset;
    if (!lastHasData_) {
      segment.startAddress = address;
      segment.endAddress = address;
      segment.fileName = fileName_;
      lastHasData_ = true;
    }
    segment.lines.emplace_back(line);
    segment.endAddress = record.count == 0 ? address : address + record.count - 1;
    return true;
  }

  bool TakeLinearBase(std::string_view line) {
    if (line.size() != kLinearBaseLineLength) return false;
    const int32_t value = hexrecord::WordAt(line.data() + hexrecord::kDataStart);
    if (value < 0) return false;
    base_ = static_cast<uint32_t>(value) << 16;
    lastHasData_ = false;
    HexSegment& segment = result_.segments.emplace_back();
    segment.lines.emplace_back(line);
    return true;
  }

  const char* fileName_;
  bool keepOtherLines_;
  uint32_t base_ = 0;
  // Whether the last segment took a data record yet.
  bool lastHasData_ = false;
  LoadResult result_;
};

bool StartsWithRecordLine(std::span<const uint8_t> text) {
  LineCursor lines(text);
  std::string_view line;
  return lines.Next(line) && line.size() >= kMinimumFirstLine && line[0] == ':';
}

}  // namespace

bool HexTextReader::Load(std::span<const uint8_t> text, const char* fileName) {
  try {
    if (!StartsWithRecordLine(text)) return true;
    SegmentBuilder builder(fileName, !hasSegments_);
    LineCursor lines(text);
    std::string_view line;
    while (lines.Next(line) && !line.empty()) {
      if (!builder.Take(line)) return false;
    }
    if (lines.Overlong()) return false;
    LoadResult& result = builder.result();
    std::move(result.otherLines.begin(), result.otherLines.end(), std::back_inserter(otherLines_));
    std::move(result.segments.begin(), result.segments.end(), std::back_inserter(segments_));
  } catch (const std::bad_alloc&) {
    return false;
  }
  hasSegments_ = !segments_.empty();
  return true;
}

bool HexTextReader::Load(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::vector<uint8_t> text;
  try {
    if (LoadFileBytes(path, text) == 0) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Load(text, path);
}

uint32_t HexTextReader::SortByAddress() {
  std::stable_sort(segments_.begin(), segments_.end(),
                   [](const HexSegment& a, const HexSegment& b) { return a.startAddress < b.startAddress; });
  return segments_.empty() ? 0 : segments_.front().startAddress;
}

void HexTextReader::Clear() {
  segments_.clear();
  otherLines_.clear();
  hasSegments_ = false;
}

}  // namespace velmora
