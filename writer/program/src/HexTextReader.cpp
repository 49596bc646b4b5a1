/*
 * Gathers the record lines of one or more HEX texts into segments with start and end addresses.
 * Load passes each record to a SegmentBuilder, which opens a segment at every address record, and
 * adds the result to the reader's lists only once the whole text has been accepted. Later loads
 * append to earlier ones until Clear, and SortByAddress puts the collected segments in order.
 */
#include "program/HexTextReader.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "HexRecordReader.h"
#include "common/FileHelpers.h"
#include "program/HexImage.h"

namespace velmora {

using hexrecord::HEX_LINE;

namespace {

// What one load collects before it is added to the reader.
struct LoadResult {
  std::vector<HexSegment> segments;
  std::vector<std::string> otherLines;
};

class SegmentBuilder {
 public:
  SegmentBuilder(const char* fileName, bool keepOtherLines)
      : fileName_(fileName != nullptr ? fileName : ""), keepOtherLines_(keepOtherLines) {}

  void Take(const HEX_LINE& record) {
    if (record.type == kHexRecordData) {
      TakeData(record);
    } else if (record.type == kHexRecordSegmentBase || record.type == kHexRecordLinearBase) {
      // An address record opens a segment, since the data behind it lies elsewhere.
      Open().lines.emplace_back(record.text);
    } else if (keepOtherLines_) {
      result_.otherLines.emplace_back(record.text);
    }
  }

  // The segments that took data: one without any has no start to give.
  LoadResult& Finish() {
    std::vector<HexSegment> segments;
    // withData_ runs parallel to the segments, so one index serves both.
    for (size_t i = 0; i < result_.segments.size(); ++i) {
      if (withData_[i]) segments.push_back(std::move(result_.segments[i]));
    }
    result_.segments = std::move(segments);
    return result_;
  }

 private:
  HexSegment& Open() {
    withData_.push_back(false);
    return result_.segments.emplace_back();
  }

  void TakeData(const HEX_LINE& record) {
    // Data ahead of the first address record still needs a segment to go into.
    if (result_.segments.empty()) Open();
    HexSegment& segment = result_.segments.back();
    segment.lines.emplace_back(record.text);
    const uint32_t address = record.Address();
    // A record without bytes holds no data to start at.
    if (record.count == 0) {
      if (withData_.back()) segment.endAddress = address;
      return;
    }
    if (!withData_.back()) {
      segment.startAddress = address;
      segment.fileName = fileName_;
      withData_.back() = true;
    }
    // The end address is inclusive: 16 bytes at 0x100 end at 0x10F.
    segment.endAddress = address + record.count - 1;
  }

  std::string fileName_;
  bool keepOtherLines_;
  LoadResult result_;
  // Whether each segment took a data record.
  std::vector<bool> withData_;
};

}  // namespace

bool HexTextReader::Load(std::span<const uint8_t> text, const char* fileName) {
  try {
    // A text that is not HEX counts as success and adds nothing.
    if (!IsHexText(text)) return true;
    // Other records, such as the end-of-file line, are kept only while no earlier load has
    // delivered segments, so joined texts do not repeat them.
    SegmentBuilder builder(fileName, !hasSegments_);
    hexrecord::CHexRecordReader reader;
    hexrecord::ReadRecords(text, reader, [&builder](const HEX_LINE& record) {
      builder.Take(record);
      return true;
    });
    // Leaving here keeps the segments and lines of earlier loads as they were.
    if (reader.refused()) return false;
    LoadResult& result = builder.Finish();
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
  // The stable sort keeps segments with equal start addresses in load order.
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
