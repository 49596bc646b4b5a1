#include "HexMergeReading.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "HexTokens.h"
#include "console/HexRecord.h"

namespace velmora {

namespace {

constexpr size_t kShortestMergedToken = 11;
constexpr size_t kBaseRecordLength = 15;

// The hexadecimal field of the token; none when a character is not a hexadecimal digit.
std::optional<uint32_t> HexField(std::string_view token, size_t at, size_t size) {
  uint32_t value = 0;
  int invalid = 0;
  for (size_t i = at; i < at + size; ++i) {
    const int digit = HexNibble(token[i]);
    invalid |= digit;
    value = value << 4 | static_cast<uint32_t>(digit & 0xF);
  }
  if (invalid < 0) return std::nullopt;
  return value;
}

bool HasData(const HEX_SEGMENT& segment) { return segment.lineCount > (segment.baseType != 0 ? 1u : 0u); }

// Adds the token at position of the window, which starts at offset of its text, to the segment:
// to the run before it when it follows that run in the text with its own CR LF, which keeps a
// well-formed file's segment one run of its text.
void AddLine(HEX_SEGMENT& segment, std::span<const uint8_t> window, uint64_t offset, size_t position,
             size_t length) {
  const bool crlf = position + length + 2 <= window.size() && window[position + length] == '\r' &&
                    window[position + length + 1] == '\n';
  const uint64_t at = offset + position;
  ++segment.lineCount;
  if (crlf && !segment.runs.empty()) {
    HEX_LINE_RUN& last = segment.runs.back();
    if (!last.addLineEnd && last.offset + last.length == at) {
      last.length += length + 2;
      return;
    }
  }
  segment.runs.push_back({at, crlf ? length + 2 : length, !crlf});
}

// The length of the window up to and with its last blank; 0 without any.
size_t CompleteLength(std::span<const uint8_t> window) {
  size_t length = window.size();
  while (length > 0 && hextokens::kBlank[window[length - 1]] == 0) --length;
  return length;
}

}  // namespace

// Inline: Take calls it for every record.
inline bool CFileRecords::ReadRecord(std::span<const uint8_t> window, uint64_t offset, size_t position,
                                     std::string_view token) {
  const std::optional<uint32_t> count = HexField(token, 1, 2);
  const std::optional<uint32_t> address = HexField(token, 3, 4);
  const std::optional<uint32_t> type = HexField(token, 7, 2);
  if (!count || !address || !type) return false;
  switch (*type) {
    case 0x00:
    case 0x10: {
      if (m_segments.empty()) m_segments.emplace_back();
      HEX_SEGMENT& segment = m_segments.back();
      const uint32_t at = segment.base + *address;
      if (!HasData(segment)) {
        segment.start = at;
        segment.source = m_source;
      }
      segment.end =
          static_cast<uint32_t>(std::min<uint64_t>(uint64_t{at} + std::max(*count, 1u) - 1, UINT32_MAX));
      AddLine(segment, window, offset, position, token.size());
      return true;
    }
    case 0x02:
    case 0x04: {
      if (token.size() != kBaseRecordLength) return false;
      const std::optional<uint32_t> value = HexField(token, 9, 4);
      if (!value) return false;
      HEX_SEGMENT& segment = m_segments.emplace_back();
      segment.base = *type == 0x02 ? *value * 16 : *value << 16;
      segment.baseType = static_cast<uint8_t>(*type);
      AddLine(segment, window, offset, position, token.size());
      return true;
    }
    case 0x01:
    case 0x03:
    case 0x05:
      if (!m_trailingTaken) m_trailing.emplace_back(token);
      return true;
    default:
      return true;
  }
}

size_t CFileRecords::Take(std::span<const uint8_t> window, uint64_t offset, bool last) {
  if (!m_probed) {
    m_probed = true;
    m_hex = IsIntelHexText(window);
  }
  if (!Wanted()) return window.size();
  const size_t complete = last ? window.size() : CompleteLength(window);
  // What is left is the start of one token, which must fit a record.
  m_bad = window.size() - complete > kHexMaxRecordLength;
  const std::span<const uint8_t> tokens = window.first(complete);
  size_t at = 0;
  size_t recordLength = 0;
  for (std::string_view token = NextHexToken(tokens, at, recordLength); !m_bad && !token.empty();
       token = NextHexToken(tokens, at, recordLength)) {
    m_bad = token.size() > kHexMaxRecordLength;
    if (m_bad || token.size() < kShortestMergedToken || token[0] != ':') continue;
    const auto position = static_cast<size_t>(token.data() - reinterpret_cast<const char*>(window.data()));
    m_bad = !ReadRecord(window, offset, position, token);
  }
  return complete;
}

std::vector<HEX_SEGMENT> CFileRecords::Segments(const std::shared_ptr<const IHexText>& text) {
  std::vector<HEX_SEGMENT> segments;
  for (HEX_SEGMENT& segment : m_segments) {
    // A base record without data carries nothing, and its start of 0 would hide a real
    // segment at 0 from the merged file.
    if (!HasData(segment)) continue;
    segment.text = text;
    segments.push_back(std::move(segment));
  }
  return segments;
}

bool CMemoryText::Read(uint64_t offset, size_t length, std::span<uint8_t>, const TAKE& take) const {
  if (offset > m_bytes.size() || length > m_bytes.size() - offset) return false;
  take({reinterpret_cast<const char*>(m_bytes.data()) + offset, length});
  return true;
}

CFileText::CFileText(const std::string& path) : m_file(path.c_str()) { m_readable = TakeStamp(m_stamp); }

bool CFileText::ReadRecords(CFileRecords& records) const {
  std::vector<uint8_t> buffer(kHexReadPiece + kHexMaxRecordLength);
  size_t kept = 0;
  const uint64_t size = m_stamp.size;
  for (uint64_t offset = 0; records.Wanted() && offset + kept < size;) {
    const auto count = static_cast<size_t>(std::min<uint64_t>(kHexReadPiece, size - offset - kept));
    if (!m_file.ReadExactlyAt(offset + kept, buffer.data() + kept, count)) return false;
    const size_t have = kept + count;
    const size_t taken = records.Take({buffer.data(), have}, offset, offset + have == size);
    kept = have - taken;
    std::memmove(buffer.data(), buffer.data() + taken, kept);
    offset += taken;
  }
  return true;
}

bool CFileText::Read(uint64_t offset, size_t length, std::span<uint8_t> buffer, const TAKE& take) const {
  if (!Unchanged() || offset > m_stamp.size || length > m_stamp.size - offset) return false;
  while (length > 0) {
    const size_t count = std::min(length, buffer.size());
    if (!m_file.ReadExactlyAt(offset, buffer.data(), count)) return false;
    take({reinterpret_cast<const char*>(buffer.data()), count});
    offset += count;
    length -= count;
  }
  return true;
}

bool CFileText::TakeStamp(STAMP& stamp) const {
  struct stat info {};
  if (!m_file.ReadableSize(stamp.size) || !m_file.Stat(&info)) return false;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.modified = info.st_mtim;
  stamp.changed = info.st_ctim;
  stamp.links = info.st_nlink;
  return true;
}

bool CFileText::Unchanged() const {
  STAMP now;
  if (!TakeStamp(now)) return false;
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  // The modification time can be set back, the change time cannot; but the last link's removal
  // (another file took the name) changes it too, and then no name reaches the file any more.
  const bool sameChange = same(now.changed, m_stamp.changed) || (now.links == 0 && m_stamp.links > 0);
  return now.device == m_stamp.device && now.inode == m_stamp.inode && now.size == m_stamp.size &&
         same(now.modified, m_stamp.modified) && sameChange;
}

}  // namespace velmora
