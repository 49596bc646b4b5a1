#include "HexRecordReader.h"

#include <algorithm>

#include "HexRecord.h"

namespace velmora::hexrecord {

namespace {

constexpr size_t kShortestRecord = 11;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool AllDigits(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return kDigitValue[static_cast<uint8_t>(c)] == kNotHex; });
}

// An end-of-file record line up to its checksum: nothing behind the record is read (a
// transfer pads a text that ends without a line feed), as objcopy reads none of it.
std::string_view UpToTheEnd(std::string_view line) {
  if (line.size() < kShortestRecord || line.front() != ':' || PairAt(line.data() + 7) != kHexRecordEndOfFile)
    return line;
  const int count = PairAt(line.data() + 1);
  return count < 0 ? line : line.substr(0, kShortestRecord + 2 * static_cast<size_t>(count));
}

}  // namespace

const HEX_LINE* CHexRecordReader::Take(std::string_view line) {
  ++lines_;
  if (Done()) return nullptr;
  if (lines_ == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  line = UpToTheEnd(line);
  if (line.size() > kHexMaxLineLength) return Refuse(HexFault::kTooLong);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.empty()) return nullptr;
  if (line.front() != ':') return Refuse(HexFault::kNotRecord);
  sawRecord_ = true;
  return Record(line);
}

const HEX_LINE* CHexRecordReader::Record(std::string_view line) {
  if (!AllDigits(line.substr(1, kHeaderLength - 1))) return Refuse(HexFault::kBadDigit);
  if (line.size() < kShortestRecord) return Refuse(HexFault::kBadLength);
  const auto count = static_cast<uint32_t>(PairAt(line.data() + 1));
  const auto type = static_cast<uint32_t>(PairAt(line.data() + 7));
  if (type > kHexRecordStartLinear) return Refuse(HexFault::kBadType, type);
  const int fixed = FixedCount(type);
  if (fixed >= 0 && count != static_cast<uint32_t>(fixed)) return Refuse(HexFault::kBadCount, type);
  // The record's own characters decide between a wrong digit and a wrong length.
  const size_t length = kShortestRecord + 2 * size_t{count};
  if (!AllDigits(line.substr(kDataStart, length - kDataStart))) return Refuse(HexFault::kBadDigit);
  if (line.size() != length) return Refuse(HexFault::kBadLength);
  const std::string_view digits = line.substr(1);
  uint32_t sum = 0;
  for (size_t i = 0; i < digits.size() / 2; ++i) {
    bytes_[i] = static_cast<uint8_t>(PairAt(digits.data() + 2 * i));
    sum += bytes_[i];
  }
  NoteChecksum((sum & 0xFF) == 0);
  record_ =
      HEX_LINE{lines_, line, count, uint32_t{bytes_[1]} << 8 | bytes_[2], type, base(), bytes_.data() + 4};
  if (type == kHexRecordEndOfFile) ended_ = true;
  // As objcopy reads them, the two address records set two parts of the base, which add up.
  const uint32_t value = uint32_t{bytes_[4]} << 8 | bytes_[5];
  if (type == kHexRecordSegmentBase) segmentBase_ = value << 4;
  if (type == kHexRecordLinearBase) linearBase_ = value << 16;
  record_.base = base();
  return &record_;
}

void CHexRecordReader::TookData(bool checksumHolds) {
  ++lines_;
  sawRecord_ = true;
  NoteChecksum(checksumHolds);
}

void CHexRecordReader::Finish() {
  if (!Done() && sawRecord_) {
    ++lines_;
    static_cast<void>(Refuse(HexFault::kNoEnd));
  }
}

const HEX_LINE* CHexRecordReader::Refuse(HexFault kind, uint32_t type) {
  fault_ = HEX_FAULT{kind, lines_, type};
  return nullptr;
}

void CHexRecordReader::NoteChecksum(bool holds) {
  if (!holds && badChecksumLine_ == 0) badChecksumLine_ = lines_;
}

}  // namespace velmora::hexrecord
