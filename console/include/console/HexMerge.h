// Several Intel HEX files gathered as address segments and written, ordered by address, as
// one file: the operator's application, boot and EFUSE images become one program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Record lines that follow each other in a file's text, each with its CR LF there, or one
// line that needs its CR LF added.
struct HEX_LINE_RUN {
  uint64_t offset = 0;
  size_t length = 0;
  bool addLineEnd = false;
};

// Where a segment's record lines are read from when the merged text is made.
class IHexText {
 public:
  using TAKE = std::function<void(std::string_view piece)>;
  virtual ~IHexText() = default;
  // Hands the bytes [offset, offset + length) to take in pieces of at most the buffer's size:
  // false when they can no longer be read as they were when the set read them.
  [[nodiscard]] virtual bool Read(uint64_t offset, size_t length, std::span<uint8_t> buffer,
                                  const TAKE& take) const = 0;
};

// One run of data records of one file.
struct HEX_SEGMENT {
  uint32_t start = 0;  // absolute address of the first data record
  uint32_t end = 0;    // absolute address of the last byte of the last data record
  // Its record lines as read, in the text of the file they came from: the 02 or 04 record
  // that opened it (if any), then its data records.
  std::shared_ptr<const IHexText> text;
  std::vector<HEX_LINE_RUN> runs;
  size_t lineCount = 0;
  std::string source;  // the file it came from
  // The address base the opening record set (0 for the data before a file's first one), and
  // the record type that set it (0 when none did).
  uint32_t base = 0;
  uint8_t baseType = 0;

  // The lines, each followed by CR LF; empty when they can no longer be read.
  std::string Lines() const;
};

class CHexMergeSet {
 public:
  CHexMergeSet() = default;
  CHexMergeSet(const CHexMergeSet&) = delete;
  CHexMergeSet& operator=(const CHexMergeSet&) = delete;

  // Adds the file's segments (those with data) and, unless an earlier file gave them, its
  // end-of-file and start-address records. A file that is not Intel HEX, or cannot be read,
  // adds nothing and is accepted. The file is read through one small buffer and kept open: its
  // lines are read again when the merged text is made, and a file changed since then fails it. False, adding
  // nothing, for an empty path and for a file with a 02 or 04 record that is not 15 characters, a record
  // whose fields are not hexadecimal, or a token longer than a record can be.
  [[nodiscard]] bool MergeHexFile(const std::string& path);
  // The same for a HEX text read from source (the set keeps a copy).
  [[nodiscard]] bool MergeHexText(std::span<const uint8_t> text, const std::string& source);

  // Adds the segments and trailing records of a set that holds one file, as MergeHexFile adds
  // that file.
  void MergeFileSet(const CHexMergeSet& file);

  // Writes the segments in address order (of segments with one start only the first) and then
  // the trailing records to "config/TempMerge.hex" in the program folder, as a new file that
  // replaces the earlier one only when complete: 1, or 0 when the file cannot be created or
  // written or a file read has changed since (the earlier file is then left as it was).
  [[nodiscard]] int WriteMergedFile();
  // The same to another file.
  [[nodiscard]] int WriteMergedFile(const std::string& path);
  // The merged text as WriteMergedFile writes it; empty when a file read has changed since.
  std::string MergedText();

  // Start of the lowest segment; 0 for an empty set.
  uint32_t GetLowestAddress();
  // From the lowest start to the end of the last segment below the option area
  // (0x1FFFF800); 0 when no segment lies at or above that address.
  uint32_t GetSpanBelowOptionArea();

  void Clear();

  // In address order (stable: equal starts keep the order they were added in).
  const std::vector<HEX_SEGMENT>& Segments();
  const std::vector<std::string>& TrailingLines() const { return m_trailing; }

  // "config/TempMerge.hex" in the program folder.
  static std::string MergedFilePath();

 private:
  // Adds one file's segments, and its trailing records unless an earlier file gave them.
  void Add(std::vector<HEX_SEGMENT> segments, std::vector<std::string> trailing);
  void Sort();

  std::vector<HEX_SEGMENT> m_segments;
  std::vector<std::string> m_trailing;
  bool m_trailingTaken = false;
  bool m_sorted = true;
};

}  // namespace velmora
