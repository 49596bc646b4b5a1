/*
 * Gathers the address segments of several Intel HEX inputs and joins them in address order into
 * one text or file. Each input is parsed apart and added only when none of its records is bad, so
 * a refused one leaves the set as it was. Segments hold positions in their source texts, which are
 * read again when the result is built. Adding just marks the order stale; the methods that need it
 * call Sort first.
 */
#include "console/HexMerge.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "HexMergeReading.h"
#include "HexMergeWriting.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace velmora {

namespace {

constexpr uint32_t kOptionArea = 0x1FFFF800;

}  // namespace

// A failed read gives an empty string even after earlier runs succeeded, so the caller gets no
// partial segment.
std::string HEX_SEGMENT::Lines() const {
  std::string lines;
  std::vector<uint8_t> buffer(kHexReadPiece);
  const auto append = [&lines](std::string_view piece) { lines += piece; };
  for (const HEX_LINE_RUN& run : runs) {
    if (!text->Read(run.offset, run.length, buffer, append)) return {};
    if (run.addLineEnd) lines += "\r\n";
  }
  return lines;
}

// True also covers a file that cannot be read or is not Intel HEX: it adds nothing. False means an
// empty path or a bad record.
bool CHexMergeSet::MergeHexFile(const std::string& path) {
  if (path.empty()) return false;
  auto file = std::make_shared<const CFileText>(path);
  CFileRecords records(path, m_trailingTaken);
  if (!file->IsReadable() || !file->ReadRecords(records)) return true;
  if (records.IsBad()) return false;
  if (records.IsHex()) Add(records.Segments(file), records.Trailing());
  return true;
}

bool CHexMergeSet::MergeHexText(std::span<const uint8_t> text, const std::string& source) {
  if (source.empty()) return false;
  // The segments share ownership of this copy, so the caller's bytes may go once the call returns.
  auto copy = std::make_shared<const CMemoryText>(text);
  CFileRecords records(source, m_trailingTaken);
  records.Take(copy->Bytes(), 0, true);
  if (records.IsBad()) return false;
  if (records.IsHex()) Add(records.Segments(copy), records.Trailing());
  return true;
}

void CHexMergeSet::MergeFileSet(const CHexMergeSet& file) { Add(file.m_segments, file.m_trailing); }

void CHexMergeSet::Add(std::vector<HEX_SEGMENT> segments, std::vector<std::string> trailing) {
  m_segments.insert(m_segments.end(), std::make_move_iterator(segments.begin()),
                    std::make_move_iterator(segments.end()));
  m_sorted = false;
  // The first input with trailing records supplies them for the whole set; one without any leaves
  // the place open for the next.
  if (!m_trailingTaken) m_trailing = std::move(trailing);
  m_trailingTaken = !m_trailing.empty();
}

std::string CHexMergeSet::MergedText() {
  Sort();
  const std::vector<MERGED_PIECE> pieces = MergedPieces(m_segments, m_trailing);
  std::string text;
  text.reserve(TotalLength(pieces));
  if (!EmitRange(pieces, 0, UINT64_MAX, [&text](std::string_view piece) { text += piece; })) return {};
  return text;
}

int CHexMergeSet::WriteMergedFile() { return WriteMergedFile(MergedFilePath()); }

int CHexMergeSet::WriteMergedFile(const std::string& path) {
  Sort();
  const std::vector<MERGED_PIECE> pieces = MergedPieces(m_segments, m_trailing);
  // A new file takes the old one's place when complete: an input may be the earlier merged
  // file, which must be read as it was while the new text is written.
  CReplacementFile file(path);
  if (!file.IsOpen()) return 0;
  const bool written = ftruncate(file.Descriptor(), static_cast<off_t>(TotalLength(pieces))) == 0 &&
                       WriteMergedPieces(pieces, file.Descriptor());
  return written && file.Commit() ? 1 : 0;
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
  // Ends are inclusive: with segments 0x08000000 to 0x08000FFF and one at 0x1FFFF800 the result is
  // 0xFFF, one less than the byte count.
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
  // Stable, because MergedPieces keeps only the first of segments with equal starts: the input
  // added first wins.
  std::stable_sort(m_segments.begin(), m_segments.end(),
                   [](const HEX_SEGMENT& a, const HEX_SEGMENT& b) { return a.start < b.start; });
  m_sorted = true;
}

}  // namespace velmora
