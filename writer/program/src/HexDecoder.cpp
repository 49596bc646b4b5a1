#include "program/HexDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "HexRecord.h"
#include "platform/memory.h"

namespace velmora::hexrecord {

namespace {

// A pair of digits that is not a byte: above every byte, and adding nothing to a byte sum.
constexpr uint32_t kBadPair = 0x100;
// Blocks that may grow beyond this are given their room at once rather than by doubling,
// which would touch about twice the image.
constexpr size_t kSmallestReservation = 4096;

using PairTable = std::array<uint16_t, 65536>;

// The value of two digits, indexed by the first character plus 256 times the second; made on
// first use (too large a table for every compiler to make while compiling).
const PairTable& PairValues() {
  static const PairTable table = [] {
    PairTable values{};
    for (uint32_t i = 0; i < values.size(); ++i) {
      const uint8_t high = kDigitValue[i & 0xFF];
      const uint8_t low = kDigitValue[i >> 8];
      values[i] = high == kNotHex || low == kNotHex ? kBadPair : static_cast<uint16_t>(high << 4 | low);
    }
    return values;
  }();
  return table;
}

inline uint32_t PairValue(const PairTable& pairs, const uint8_t* digits) {
  return pairs[digits[0] | digits[1] << 8];
}
inline uint32_t PairValue(const PairTable& pairs, const char* digits) {
  return PairValue(pairs, reinterpret_cast<const uint8_t*>(digits));
}

// Decodes count digit pairs into out: the low byte of their sum, with kBadPair set when a
// digit is not hexadecimal.
inline uint32_t DecodePairs(const PairTable& pairs, const uint8_t* digits, uint32_t count, uint8_t* out) {
  uint32_t sum = 0;
  uint32_t bad = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t value = PairValue(pairs, digits + 2 * i);
    bad |= value;
    sum += value;
    out[i] = static_cast<uint8_t>(value);
  }
  return (sum & 0xFF) | (bad & kBadPair);
}

// Whether the first recordLength characters of the line are digit pairs whose bytes sum to 0.
bool SumHolds(const PairTable& pairs, std::string_view line, size_t recordLength) {
  if (line.size() < recordLength) return false;
  uint32_t sum = 0;
  uint32_t bad = 0;
  for (size_t i = 1; i + 2 <= recordLength; i += 2) {
    const uint32_t value = PairValue(pairs, line.data() + i);
    bad |= value;
    sum += value;
  }
  return (bad & kBadPair) == 0 && (sum & 0xFF) == 0;
}

// The base address a 02 or 04 record sets: its first four data digits times the factor, 0
// when it has fewer; -1 when they are cut short or not hexadecimal.
int64_t BaseOf(std::string_view line, const HexRecord& record, uint32_t factor) {
  if (record.count < 2) return 0;
  if (!HasData(line, record)) return -1;
  const int32_t value = WordAt(line.data() + kDataStart);
  return value < 0 ? -1 : int64_t{value} * factor;
}

}  // namespace

// Collects data bytes into blocks of contiguous addresses.
class CHexDecoder::CBlockSink {
 public:
  CBlockSink(std::vector<HexBlock>& blocks, uint64_t textSize)
      : blocks_(blocks), budget_(static_cast<size_t>(std::min<uint64_t>(textSize, SIZE_MAX))) {}

  // Where the count bytes at address go; textLeft bounds what the rest of the text can hold.
  uint8_t* Room(uint32_t address, uint32_t count, uint64_t textLeft) {
    if (!block_.bytes.empty() && address != block_.address + block_.bytes.size()) {
      blocks_.push_back(std::move(block_));
      block_ = HexBlock{};
    }
    if (block_.bytes.empty()) {
      block_.address = address;
      if (count > 0 && block_.bytes.capacity() == 0) Reserve(textLeft / 2 + count);
    }
    const size_t used = block_.bytes.size();
    block_.bytes.resize(used + count);
    return block_.bytes.data() + used;
  }

  void Finish() {
    if (!block_.bytes.empty()) blocks_.push_back(std::move(block_));
  }

 private:
  // Room untouched until written costs address space only; the budget keeps a text of many
  // small blocks from claiming it without end.
  void Reserve(uint64_t bound) {
    const size_t room = static_cast<size_t>(std::min<uint64_t>(bound, budget_));
    if (room < kSmallestReservation) return;
    block_.bytes.reserve(room);
    budget_ -= room;
    // A program's image fills at once.
    AdviseLargePages(block_.bytes.data(), room);
  }

  std::vector<HexBlock>& blocks_;
  size_t budget_;
  HexBlock block_;
};

// Decodes runs of whole lines: each run ends behind a line feed, or where the text ends.
class CHexDecoder::CLines {
 public:
  CLines(std::vector<HexBlock>& blocks, uint64_t textSize) : textSize_(textSize), sink_(blocks, textSize) {}

  void Run(const uint8_t* begin, const uint8_t* end, uint64_t offset) {
    runBegin_ = begin;
    end_ = end;
    runOffset_ = offset;
    for (const uint8_t* at = begin; at < end_ && !Stopped();) {
      const uint8_t* next = ended_ ? nullptr : DataRecordLine(at);
      at = next != nullptr ? next : AnyLine(at);
    }
  }

  // Nothing read further can change the result: the text is refused, or its end record is
  // behind and a check failed.
  bool Stopped() const { return !result_.readable || (ended_ && !result_.checksumsHold); }

  DECODE_RESULT Finish() {
    if (result_.readable) sink_.Finish();
    return result_;
  }

 private:
  uint64_t TextLeft(const uint8_t* at) const {
    const uint64_t offset = runOffset_ + static_cast<uint64_t>(at - runBegin_);
    return offset < textSize_ ? textSize_ - offset : 0;
  }

  // A data record line before the end record, decoded before its end is looked for (which a
  // record followed by its line end needs no search for); where the next line begins, or null
  // when the line is no whole data record.
  const uint8_t* DataRecordLine(const uint8_t* line) {
    const auto left = static_cast<size_t>(end_ - line);
    if (left < 11 || line[0] != ':') return nullptr;
    const uint32_t count = PairValue(pairs_, line + 1);
    const uint32_t high = PairValue(pairs_, line + 3);
    const uint32_t low = PairValue(pairs_, line + 5);
    const uint32_t type = PairValue(pairs_, line + 7);
    if (((count | high | low | type) & kBadPair) != 0 || type != kHexRecordData || left < 11 + 2 * count)
      return nullptr;
    uint8_t* out = sink_.Room(base_ + (high << 8 | low), count, TextLeft(line));
    const uint32_t data = DecodePairs(pairs_, line + kDataStart, count, out);
    if ((data & kBadPair) != 0) {
      result_.readable = false;
      return end_;
    }
    const uint8_t* check = line + kDataStart + 2 * count;
    const uint32_t stored = PairValue(pairs_, check);
    if ((stored & kBadPair) != 0 || ((count + high + low + data + stored) & 0xFF) != 0)
      result_.checksumsHold = false;
    const uint8_t* after = check + 2;
    if ((stored & kBadPair) == 0) {
      if (after == end_) return end_;
      if (*after == '\n') return after + 1;
      if (*after == '\r' && after + 1 < end_ && after[1] == '\n') return after + 2;
    }
    const uint8_t* next = LineEnd(line);
    if (next == nullptr) result_.readable = false;
    return next == nullptr ? end_ : next;
  }

  // Where the line that starts at line ends, past its feed; null for an overlong line.
  const uint8_t* LineEnd(const uint8_t* line) const {
    const auto* feed = static_cast<const uint8_t*>(std::memchr(line, '\n', static_cast<size_t>(end_ - line)));
    const uint8_t* stop = feed != nullptr ? feed : end_;
    if (static_cast<size_t>(stop - line) > kHexMaxLineLength) return nullptr;
    return feed != nullptr ? feed + 1 : end_;
  }

  // Any line as the line readers see it (up to its first NUL); where the next begins.
  const uint8_t* AnyLine(const uint8_t* at) {
    const uint8_t* next = LineEnd(at);
    if (next == nullptr) {
      Refuse();
      return end_;
    }
    const size_t raw = static_cast<size_t>(next - at) - (next[-1] == '\n' ? 1 : 0);
    const std::string_view line(reinterpret_cast<const char*>(at),
                                strnlen(reinterpret_cast<const char*>(at), raw));
    if (line.empty() || line[0] != ':') return next;
    HexRecord record;
    if (!ParseHeader(line, record)) {
      Refuse();
      return next;
    }
    const uint32_t summed = record.type == kHexRecordEndOfFile ? 0 : record.count;
    if (!SumHolds(pairs_, line, 11 + 2 * size_t{summed})) result_.checksumsHold = false;
    if (ended_) return next;
    if (record.type == kHexRecordEndOfFile) {
      ended_ = true;
    } else if (record.type == kHexRecordData) {
      TakeData(line, record, at);
    } else if (record.type == kHexRecordSegmentBase || record.type == kHexRecordLinearBase) {
      const int64_t value = BaseOf(line, record, record.type == kHexRecordSegmentBase ? 16 : 65536);
      if (value < 0) result_.readable = false;
      base_ = static_cast<uint32_t>(value);
    }
    return next;
  }

  void TakeData(std::string_view line, const HexRecord& record, const uint8_t* at) {
    if (!HasData(line, record)) {
      result_.readable = false;
      return;
    }
    uint8_t* out = sink_.Room(base_ + record.offset, record.count, TextLeft(at));
    if ((DecodePairs(pairs_, at + kDataStart, record.count, out) & kBadPair) != 0) result_.readable = false;
  }

  // Before the end record a line that cannot be read refuses the text; behind it, it only
  // fails the check, which ends the reading.
  void Refuse() {
    if (ended_) {
      result_.checksumsHold = false;
    } else {
      result_.readable = false;
    }
  }

  const PairTable& pairs_ = PairValues();
  const uint64_t textSize_;
  CBlockSink sink_;
  DECODE_RESULT result_;
  uint32_t base_ = 0;
  bool ended_ = false;
  const uint8_t* runBegin_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t runOffset_ = 0;
};

CHexDecoder::CHexDecoder(std::vector<HexBlock>& blocks, uint64_t textSize)
    : lines_(std::make_unique<CLines>(blocks, textSize)) {
  cut_.reserve(kHexMaxLineLength + 1);
}

CHexDecoder::~CHexDecoder() = default;

void CHexDecoder::Feed(std::span<const uint8_t> piece) {
  const uint8_t* const first = piece.data();
  const uint8_t* const end = first + piece.size();
  const uint8_t* at = cut_.empty() ? first : CompleteCutLine(first, end);
  if (at < end && !Done()) {
    const void* lastFeed = memrchr(at, '\n', static_cast<size_t>(end - at));
    const uint8_t* rest = lastFeed != nullptr ? static_cast<const uint8_t*>(lastFeed) + 1 : at;
    if (rest > at) lines_->Run(at, rest, fed_ + static_cast<uint64_t>(at - first));
    KeepCut(rest, end, fed_ + static_cast<uint64_t>(rest - first));
  }
  fed_ += piece.size();
}

bool CHexDecoder::Done() const { return lines_->Stopped(); }

DECODE_RESULT CHexDecoder::Finish() {
  if (!cut_.empty() && !Done()) lines_->Run(cut_.data(), cut_.data() + cut_.size(), cutOffset_);
  cut_.clear();
  return lines_->Finish();
}

const uint8_t* CHexDecoder::CompleteCutLine(const uint8_t* at, const uint8_t* end) {
  // Its feed is looked for as far as the line may reach; a line without one there is overlong.
  const size_t reach = kHexMaxLineLength + 1 - cut_.size();
  const size_t look = std::min(reach, static_cast<size_t>(end - at));
  const auto* feed = static_cast<const uint8_t*>(std::memchr(at, '\n', look));
  const uint8_t* stop = feed != nullptr ? feed + 1 : at + look;
  cut_.insert(cut_.end(), at, stop);
  if (feed != nullptr || look == reach) {
    lines_->Run(cut_.data(), cut_.data() + cut_.size(), cutOffset_);
    cut_.clear();
  }
  return stop;
}

void CHexDecoder::KeepCut(const uint8_t* rest, const uint8_t* end, uint64_t offset) {
  if (rest == end || Done()) return;
  // A cut longer than a line may be is overlong whatever follows: decided now.
  if (static_cast<size_t>(end - rest) > kHexMaxLineLength) {
    lines_->Run(rest, end, offset);
    return;
  }
  cut_.assign(rest, end);
  cutOffset_ = offset;
}

DECODE_RESULT DecodeHexText(std::span<const uint8_t> text, std::vector<HexBlock>& blocks) {
  CHexDecoder decoder(blocks, text.size());
  decoder.Feed(text);
  return decoder.Finish();
}

}  // namespace velmora::hexrecord
