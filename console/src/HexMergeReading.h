// Reading a HEX file's records for the merge: its data records gathered as address segments
// whose lines point into the text, and the texts the lines are read from again when the merged
// file is written.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ReadOnlyFile.h"
#include "console/HexMerge.h"

namespace velmora {

// Small enough that a piece is still in the processor's cache when its records are read.
inline constexpr size_t kHexReadPiece = 256 * 1024;

// One file's records, read window by window as its text arrives and kept apart until the whole
// file has been read.
class CFileRecords {
 public:
  CFileRecords(const std::string& source, bool trailingTaken)
      : m_source(source), m_trailingTaken(trailingTaken) {}

  // Reads the records of the window's whole tokens: those before its last blank, or all when it
  // ends the text. The window starts at offset of the text, the first one at its start. Gives
  // the length read; what follows starts the next window.
  size_t Take(std::span<const uint8_t> window, uint64_t offset, bool last);

  // False once the text is known not to be Intel HEX, or a record is bad.
  bool Wanted() const { return !m_probed || (m_hex && !m_bad); }
  bool IsHex() const { return m_hex; }
  bool IsBad() const { return m_bad; }

  // The segments with data, now reading their lines from the text.
  std::vector<HEX_SEGMENT> Segments(const std::shared_ptr<const IHexText>& text);
  std::vector<std::string> Trailing() { return std::move(m_trailing); }

 private:
  bool ReadRecord(std::span<const uint8_t> window, uint64_t offset, size_t position, std::string_view token);

  const std::string& m_source;
  const bool m_trailingTaken;
  std::vector<HEX_SEGMENT> m_segments;
  std::vector<std::string> m_trailing;
  bool m_probed = false;
  bool m_hex = false;
  bool m_bad = false;
};

// A text the set keeps a copy of.
class CMemoryText final : public IHexText {
 public:
  explicit CMemoryText(std::span<const uint8_t> text) : m_bytes(text.begin(), text.end()) {}

  std::span<const uint8_t> Bytes() const { return m_bytes; }
  bool Read(uint64_t offset, size_t length, std::span<uint8_t> buffer, const TAKE& take) const override;

 private:
  std::vector<uint8_t> m_bytes;
};

// A file kept open from its reading on, so its lines are read again from the file that was read
// even when another file has taken its name since; one changed since is refused.
class CFileText final : public IHexText {
 public:
  explicit CFileText(const std::string& path);

  bool IsReadable() const { return m_readable; }
  // Reads its records through one buffer: false when the file cannot be read.
  bool ReadRecords(CFileRecords& records) const;
  bool Read(uint64_t offset, size_t length, std::span<uint8_t> buffer, const TAKE& take) const override;

 private:
  // What tells the file as it was read from the same file changed.
  struct STAMP {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    timespec modified{};
    timespec changed{};
    nlink_t links = 0;
  };

  bool TakeStamp(STAMP& stamp) const;
  bool Unchanged() const;

  CReadOnlyFile m_file;
  bool m_readable = false;
  STAMP m_stamp;
};

}  // namespace velmora
