#include "program/HexDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "HexRecord.h"
#include "HexRecordReader.h"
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

// Decodes runs of whole lines: each run ends behind a line feed, or where the text ends. Lines
// go through the one reading; a well-formed data record, by far the most common line, is
// decoded straight into its block first, and any line that is not one goes to the reading.
class CHexDecoder::CLines {
 public:
  CLines(std::vector<HexBlock>& blocks, uint64_t textSize) : textSize_(textSize), sink_(blocks, textSize) {}

  void Run(const uint8_t* begin, const uint8_t* end, uint64_t offset) {
    runBegin_ = begin;
    end_ = end;
    runOffset_ = offset;
    for (const uint8_t* at = begin; at < end_ && !reader_.Done();) {
      const uint8_t* next = DataRecordLine(at);
      at = next != nullptr ? next : AnyLine(at);
    }
  }

  // Nothing read further can change the result: the text is refused, or its end record read.
  bool Stopped() const { return reader_.Done(); }

  DECODE_RESULT Finish() {
    reader_.Finish();
    DECODE_RESULT result;
    result.readable = !reader_.refused();
    result.fault = reader_.fault();
    result.badChecksumLine = reader_.badChecksumLine();
    result.checksumsHold = result.badChecksumLine == 0;
    if (result.readable) sink_.Finish();
    return result;
  }

 private:
  uint64_t TextLeft(const uint8_t* at) const {
    const uint64_t offset = runOffset_ + static_cast<uint64_t>(at - runBegin_);
    return offset < textSize_ ? textSize_ - offset : 0;
  }

  // A data record line that ends right behind its checksum, decoded before its end is looked
  // for (which such a line needs no search for); where the next line begins, or null when the
  // line is not such a record.
  const uint8_t* DataRecordLine(const uint8_t* line) {
    const auto left = static_cast<size_t>(end_ - line);
    if (left < 11 || line[0] != ':') return nullptr;
    const uint32_t count = PairValue(pairs_, line + 1);
    const uint32_t high = PairValue(pairs_, line + 3);
    const uint32_t low = PairValue(pairs_, line + 5);
    const uint32_t type = PairValue(pairs_, line + 7);
    if (((count | high | low | type) & kBadPair) != 0 || type != kHexRecordData || left < 11 + 2 * count)
      return nullptr;
    const uint8_t* after = line + 11 + 2 * count;
    const uint8_t* next = NextLineAt(after);
    if (next == nullptr) return nullptr;
    uint8_t* out = sink_.Room(reader_.base() + (high << 8 | low), count, TextLeft(line));
    const uint32_t data = DecodePairs(pairs_, line + kDataStart, count, out);
    const uint32_t stored = PairValue(pairs_, after - 2);
    // A digit that is not hexadecimal refuses the text, as the reading says why.
    if (((data | stored) & kBadPair) != 0) return nullptr;
    reader_.TookData(((count + high + low + data + stored) & 0xFF) == 0);
    return next;
  }

  // Where the next line begins when a line ends at `at`; null when more follows on it.
  const uint8_t* NextLineAt(const uint8_t* at) const {
    if (at == end_) return end_;
    if (*at == '\n') return at + 1;
    if (*at == '\r' && at + 1 < end_ && at[1] == '\n') return at + 2;
    return nullptr;
  }

  // Any line, through the reading; where the next begins.
  const uint8_t* AnyLine(const uint8_t* at) {
    const auto* feed = static_cast<const uint8_t*>(std::memchr(at, '\n', static_cast<size_t>(end_ - at)));
    const uint8_t* stop = feed != nullptr ? feed : end_;
    const HEX_LINE* record =
        reader_.Take(std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(stop - at)));
    if (record != nullptr && record->type == kHexRecordData) {
      uint8_t* out = sink_.Room(record->Address(), record->count, TextLeft(at));
      std::copy_n(record->data, record->count, out);
    }
    return feed != nullptr ? feed + 1 : end_;
  }

  const PairTable& pairs_ = PairValues();
  const uint64_t textSize_;
  CBlockSink sink_;
  CHexRecordReader reader_;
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
