#include "writersim/SimProgramImage.h"

#include <algorithm>
#include <optional>

#include "platform/numbers.h"

namespace velmora {

namespace writersim {

namespace {

enum : uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kSegmentBase = 0x02,
  kStartSegment = 0x03,
  kLinearBase = 0x04,
  kStartLinear = 0x05,
};

// The data byte count each record type must carry; data records any.
constexpr std::optional<size_t> kTypeCounts[] = {std::nullopt, 0, 2, 4, 2, 4};

// The record's bytes (count, offset, type, data, checksum) from its digits after the ':'.
class CRecordReader {
 public:
  explicit CRecordReader(std::span<const uint8_t> text) : text_(text) {}

  // Reads the record starting at `at` (its ':'); false when it is not a whole record whose
  // checksum is right. `at` moves behind it.
  [[nodiscard]] bool Read(size_t& at, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (at >= text_.size() || text_[at] != ':') return false;
    size_t digits = at + 1;
    if (!ReadByte(digits, bytes)) return false;
    const size_t total = 5 + static_cast<size_t>(bytes[0]);
    while (bytes.size() < total) {
      if (!ReadByte(digits, bytes)) return false;
    }
    at = digits;
    uint8_t sum = 0;
    for (const uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
    return sum == 0;
  }

 private:
  [[nodiscard]] bool ReadByte(size_t& at, std::vector<uint8_t>& bytes) const {
    if (at + 2 > text_.size()) return false;
    const int high = HexDigit(static_cast<char>(text_[at]));
    const int low = HexDigit(static_cast<char>(text_[at + 1]));
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    at += 2;
    return true;
  }

  std::span<const uint8_t> text_;
};

// One record's effect on the image; false when the writer cannot take it.
[[nodiscard]] bool Apply(const std::vector<uint8_t>& record, uint32_t& base, std::vector<uint8_t>& image) {
  const size_t count = record[0];
  const uint8_t type = record[3];
  if (type >= std::size(kTypeCounts) || (kTypeCounts[type] && *kTypeCounts[type] != count)) return false;
  const uint32_t value = count >= 2 ? static_cast<uint32_t>(record[4] << 8 | record[5]) : 0;
  if (type == kSegmentBase) base = value << 4;
  if (type == kLinearBase) base = value << 16;
  if (type != kData) return true;
  const uint64_t address = uint64_t{base} + static_cast<uint32_t>(record[1] << 8 | record[2]);
  if (address + count > kMaxDecodedImage) return false;
  if (image.size() < address + count) image.resize(static_cast<size_t>(address + count), 0xFF);
  std::copy_n(record.begin() + 4, count, image.begin() + static_cast<long>(address));
  return true;
}

}  // namespace

bool IsHexText(std::span<const uint8_t> data) { return !data.empty() && data.front() == ':'; }

bool DecodeHexText(std::span<const uint8_t> text, std::vector<uint8_t>& image) {
  image.clear();
  const CRecordReader reader(text);
  std::vector<uint8_t> record;
  uint32_t base = 0;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\r' || text[at] == '\n') {
      ++at;
      continue;
    }
    if (!reader.Read(at, record) || !Apply(record, base, image)) break;
    if (record[3] == kEndOfFile) return true;
    // A record ends its line.
    if (at < text.size() && text[at] != '\r' && text[at] != '\n') break;
  }
  image.clear();
  return false;
}

bool ProgramImage(std::span<const uint8_t> data, std::vector<uint8_t>& image) {
  if (IsHexText(data)) return DecodeHexText(data, image);
  image.assign(data.begin(), data.end());
  return true;
}

}  // namespace writersim

}  // namespace velmora
