#include "console/HexMerge.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "HexTokens.h"
#include "common/FileHelpers.h"
#include "console/HexRecord.h"
#include "platform/folders.h"

namespace velmora {

namespace {

constexpr size_t kShortestMergedToken = 11;
constexpr size_t kBaseRecordLength = 15;
constexpr uint32_t kOptionArea = 0x1FFFF800;
// Resets of the other base, so a segment's own base record alone decides its addresses for
// readers that add the two bases as well as for those where the last one counts.
constexpr char kSegmentBaseZero[] = ":020000020000FC\r\n";
constexpr char kLinearBaseZero[] = ":020000040000FA\r\n";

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

// Adds the token at offset to the segment: to the run before it when it follows that run in the
// text with its own CR LF, which keeps a well-formed file's segment one slice of its text.
void AddLine(HEX_SEGMENT& segment, size_t offset, size_t length) {
  const std::vector<uint8_t>& text = *segment.text;
  const bool crlf = offset + length + 2 <= text.size() && text[offset + length] == '\r' &&
                    text[offset + length + 1] == '\n';
  ++segment.lineCount;
  if (crlf && !segment.runs.empty()) {
    HEX_LINE_RUN& last = segment.runs.back();
    if (!last.addLineEnd && last.offset + last.length == offset) {
      last.length += length + 2;
      return;
    }
  }
  segment.runs.push_back({offset, crlf ? length + 2 : length, !crlf});
}

// What one file holds, kept apart until the whole file has been read.
struct FILE_PART {
  std::vector<HEX_SEGMENT> segments;
  std::vector<std::string> trailing;
};

bool ReadRecord(const std::shared_ptr<const std::vector<uint8_t>>& text, size_t offset,
                std::string_view token, const std::string& source, bool trailingTaken, FILE_PART& part) {
  const std::optional<uint32_t> count = HexField(token, 1, 2);
  const std::optional<uint32_t> address = HexField(token, 3, 4);
  const std::optional<uint32_t> type = HexField(token, 7, 2);
  if (!count || !address || !type) return false;
  switch (*type) {
    case 0x00:
    case 0x10: {
      if (part.segments.empty()) part.segments.emplace_back().text = text;
      HEX_SEGMENT& segment = part.segments.back();
      const uint32_t at = segment.base + *address;
      if (!HasData(segment)) {
        segment.start = at;
        segment.source = source;
      }
      segment.end =
          static_cast<uint32_t>(std::min<uint64_t>(uint64_t{at} + std::max(*count, 1u) - 1, UINT32_MAX));
      AddLine(segment, offset, token.size());
      return true;
    }
    case 0x02:
    case 0x04: {
      if (token.size() != kBaseRecordLength) return false;
      const std::optional<uint32_t> value = HexField(token, 9, 4);
      if (!value) return false;
      HEX_SEGMENT& segment = part.segments.emplace_back();
      segment.text = text;
      segment.base = *type == 0x02 ? *value * 16 : *value << 16;
      segment.baseType = static_cast<uint8_t>(*type);
      AddLine(segment, offset, token.size());
      return true;
    }
    case 0x01:
    case 0x03:
    case 0x05:
      if (!trailingTaken) part.trailing.emplace_back(token);
      return true;
    default:
      return true;
  }
}

}  // namespace

std::string HEX_SEGMENT::Lines() const {
  std::string lines;
  lines.reserve(LinesSize());
  AppendLinesTo(lines);
  return lines;
}

void HEX_SEGMENT::AppendLinesTo(std::string& out) const {
  for (const HEX_LINE_RUN& run : runs) {
    out.append(reinterpret_cast<const char*>(text->data()) + run.offset, run.length);
    if (run.addLineEnd) out += "\r\n";
  }
}

size_t HEX_SEGMENT::LinesSize() const {
  size_t size = 0;
  for (const HEX_LINE_RUN& run : runs) size += run.length + (run.addLineEnd ? 2 : 0);
  return size;
}

bool CHexMergeSet::MergeHexFile(const std::string& path) {
  if (path.empty()) return false;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (!LoadFileBytes(path.c_str(), *bytes)) return true;
  return MergeHexText(std::move(bytes), path);
}

bool CHexMergeSet::MergeHexText(std::span<const uint8_t> text, const std::string& source) {
  return MergeHexText(std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end()), source);
}

bool CHexMergeSet::MergeHexText(std::shared_ptr<const std::vector<uint8_t>> text, const std::string& source) {
  if (source.empty()) return false;
  const std::span<const uint8_t> bytes(*text);
  if (!IsIntelHexText(bytes)) return true;
  FILE_PART part;
  size_t at = 0;
  for (std::string_view token = NextHexToken(bytes, at); !token.empty(); token = NextHexToken(bytes, at)) {
    if (token.size() > kHexMaxRecordLength) return false;
    if (token.size() < kShortestMergedToken || token[0] != ':') continue;
    const size_t offset = static_cast<size_t>(token.data() - reinterpret_cast<const char*>(bytes.data()));
    if (!ReadRecord(text, offset, token, source, m_trailingTaken, part)) return false;
  }
  for (HEX_SEGMENT& segment : part.segments) {
    // A base record without data carries nothing, and its start of 0 would hide a real
    // segment at 0 from the merged file.
    if (HasData(segment)) m_segments.push_back(std::move(segment));
  }
  m_sorted = false;
  if (!m_trailingTaken) m_trailing = std::move(part.trailing);
  m_trailingTaken = !m_trailing.empty();
  return true;
}

void CHexMergeSet::MergeFileSet(const CHexMergeSet& file) {
  m_segments.insert(m_segments.end(), file.m_segments.begin(), file.m_segments.end());
  m_sorted = false;
  if (!m_trailingTaken) m_trailing = file.m_trailing;
  m_trailingTaken = !m_trailing.empty();
}

void CHexMergeSet::EmitMerged(const std::function<void(std::string_view)>& emit) {
  Sort();
  uint32_t linear = 0;
  uint32_t segmentBase = 0;
  for (size_t i = 0; i < m_segments.size(); ++i) {
    const HEX_SEGMENT& segment = m_segments[i];
    if (i > 0 && segment.start == m_segments[i - 1].start) continue;
    if (segment.baseType != 0x02 && segmentBase != 0) {
      emit(kSegmentBaseZero);
      segmentBase = 0;
    }
    if (segment.baseType != 0x04 && linear != 0) {
      emit(kLinearBaseZero);
      linear = 0;
    }
    if (segment.baseType == 0x02) segmentBase = segment.base;
    if (segment.baseType == 0x04) linear = segment.base;
    for (const HEX_LINE_RUN& run : segment.runs) {
      emit({reinterpret_cast<const char*>(segment.text->data()) + run.offset, run.length});
      if (run.addLineEnd) emit("\r\n");
    }
  }
  for (const std::string& line : m_trailing) {
    emit(line);
    emit("\r\n");
  }
}

std::string CHexMergeSet::MergedText() {
  std::string text;
  EmitMerged([&text](std::string_view piece) { text += piece; });
  return text;
}

int CHexMergeSet::WriteMergedFile() { return WriteMergedFile(MergedFilePath()); }

int CHexMergeSet::WriteMergedFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  bool written = true;
  EmitMerged([&](std::string_view piece) {
    written = written && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
  });
  written = std::fclose(file) == 0 && written;
  if (written) return 1;
  std::remove(path.c_str());
  return 0;
}

uint32_t CHexMergeSet::GetLowestAddress() {
  Sort();
  return m_segments.empty() ? 0 : m_segments.front().start;
}

uint32_t CHexMergeSet::GetSpanBelowOptionArea() {
  Sort();
  const auto option = std::find_if(m_segments.begin(), m_segments.end(),
                                   [](const HEX_SEGMENT& segment) { return segment.start >= kOptionArea; });
  if (option == m_segments.end()) return 0;
  const HEX_SEGMENT& below = option == m_segments.begin() ? *option : *(option - 1);
  return below.end - m_segments.front().start;
}

void CHexMergeSet::Clear() {
  m_segments.clear();
  m_trailing.clear();
  m_trailingTaken = false;
  m_sorted = true;
}

const std::vector<HEX_SEGMENT>& CHexMergeSet::Segments() {
  Sort();
  return m_segments;
}

std::string CHexMergeSet::MergedFilePath() { return JoinPath(ProgramFolder(), "config/TempMerge.hex"); }

void CHexMergeSet::Sort() {
  if (m_sorted) return;
  std::stable_sort(m_segments.begin(), m_segments.end(),
                   [](const HEX_SEGMENT& a, const HEX_SEGMENT& b) { return a.start < b.start; });
  m_sorted = true;
}

}  // namespace velmora
