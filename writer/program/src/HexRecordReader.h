// The one reading of a HEX text, line by line, that every HEX reader of this folder shares, so
// that none of them takes a text another refuses or reads a record another does not.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "program/HexFile.h"

namespace velmora::hexrecord {

// A record line as read.
struct HEX_LINE {
  uint64_t number = 0;
  std::string_view text;  // from ':' to the checksum
  uint32_t count = 0;
  uint32_t offset = 0;
  uint32_t type = 0;
  // The base address in force for the record; for an address record the one it sets.
  uint32_t base = 0;
  const uint8_t* data = nullptr;  // count bytes

  uint32_t Address() const { return base + offset; }
};

class CHexRecordReader {
 public:
  // The next line, without its line feed: the record it holds; null for a blank line, a line
  // behind the end-of-file record, or one that refuses the text.
  const HEX_LINE* Take(std::string_view line);
  // Counts a line as a data record that the caller read itself: one that begins with ':', has
  // valid fields, type 00 and ends right behind its checksum.
  void TookData(bool checksumHolds);
  // The text ends here: records without an end-of-file record refuse it.
  void Finish();

  // Nothing further is read: the text is refused or its end record was read.
  bool Done() const { return refused() || ended_; }
  bool refused() const { return fault_.kind != HexFault::kNone; }
  const HEX_FAULT& fault() const { return fault_; }
  // The first line whose record checksum fails; 0 when none did.
  uint64_t badChecksumLine() const { return badChecksumLine_; }
  // The base of the data records that follow.
  uint32_t base() const { return linearBase_ + segmentBase_; }

 private:
  const HEX_LINE* Refuse(HexFault kind, uint32_t type = 0);
  const HEX_LINE* Record(std::string_view line);
  void NoteChecksum(bool holds);

  HEX_FAULT fault_;
  HEX_LINE record_;
  uint64_t lines_ = 0;
  uint64_t badChecksumLine_ = 0;
  uint32_t linearBase_ = 0;
  uint32_t segmentBase_ = 0;
  bool sawRecord_ = false;
  bool ended_ = false;
  // Count, offset, type, up to 255 data bytes and the checksum.
  std::array<uint8_t, 260> bytes_{};
};

// Reads a whole text's lines into the reader, handing each record to take (which answers
// false to stop), and finishes it when the text is read to its end.
template <typename Take>
void ReadRecords(std::span<const uint8_t> text, CHexRecordReader& reader, Take&& take) {
  const auto* at = reinterpret_cast<const char*>(text.data());
  const char* const end = at + text.size();
  while (at < end && !reader.Done()) {
    const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    const char* stop = feed != nullptr ? feed : end;
    const HEX_LINE* record = reader.Take(std::string_view(at, static_cast<size_t>(stop - at)));
    if (record != nullptr && !take(*record)) return;
    at = feed != nullptr ? feed + 1 : end;
  }
  reader.Finish();
}

}  // namespace velmora::hexrecord
