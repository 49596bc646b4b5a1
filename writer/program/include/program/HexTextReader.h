// A HEX reader that keeps the record lines as they are, grouped in segments of data records,
// to find where a program delivered as HEX text begins.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// One run of data records with the address record line that opened it.
struct HexSegment {
  uint32_t startAddress = 0;  // of the first data byte
  uint32_t endAddress = 0;    // of the last data byte
  std::vector<std::string> lines;
  std::string fileName;  // the file read; empty until the segment's first data record
};

class HexTextReader {
 public:
  // Reads a HEX text's record lines (without line ends) up to its end-of-file record: every
  // address record (02, 04) opens a segment and sets the base as HexFile::Load sets it, and
  // segments that take no data are dropped; its segments name fileName (null: none) as their
  // file. Data that is not HEX text (IsHexText) is taken as holding nothing (true). False,
  // with nothing taken, for a text the one reading refuses (HexFault); checksums are not
  // tested here.
  [[nodiscard]] bool Load(std::span<const uint8_t> text, const char* fileName);
  // The same for the file, named by its path; also false without a path or for a file that
  // cannot be read.
  [[nodiscard]] bool Load(const char* path);
  // Sorts the segments by start address (stable); the first one's start, 0 without segments.
  uint32_t SortByAddress();
  void Clear();

  const std::vector<HexSegment>& segments() const { return segments_; }
  bool hasSegments() const { return hasSegments_; }
  // Lines of types 01, 03 and 05, kept only while no load has produced a segment.
  const std::vector<std::string>& otherLines() const { return otherLines_; }

 private:
  std::vector<HexSegment> segments_;
  bool hasSegments_ = false;
  std::vector<std::string> otherLines_;
};

}  // namespace velmora
