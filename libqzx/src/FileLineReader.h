// The line reader behind IQZLineReader: an index of the lines of a text archive.
#pragma once

#include <cstdint>
#include <vector>

#include "qzx/qzxfilearchive.h"
#include "qzx/qzxlinereader.h"
#include "qzx/qzxunkimpl.h"

namespace velmora {

class CFileLineReader : public TUnknownImpl<IQZLineReader> {
 public:
  // Holds a reference to the archive until destroyed.
  explicit CFileLineReader(IQZFileArchive* archive);
  ~CFileLineReader() override;

  // Indexes the archive from its current position and returns there; the failure leaves an
  // empty index.
  [[nodiscard]] HRESULT BuildIndex();

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT MoveFirst() override;
  [[nodiscard]] HRESULT MoveNext() override;
  [[nodiscard]] HRESULT MovePrev() override;
  [[nodiscard]] HRESULT MoveLast() override;
  [[nodiscard]] HRESULT GoTo(int32_t index) override;
  [[nodiscard]] HRESULT GetIndex(int32_t* index) override;
  [[nodiscard]] HRESULT ReadLine(char* buffer, uint32_t* length) override;
  [[nodiscard]] HRESULT GetLineCount(uint32_t* count) override;

 private:
  static constexpr uint8_t kEndsWithCr = 0x1;
  static constexpr uint8_t kEndsWithLf = 0x2;

  struct LINE_ENTRY {
    // Archive position of the line's first character.
    uint64_t start;
    // Code-page characters up to the line end, the line-end characters not counted. For
    // 8-bit files this is the byte count; for UTF-16 files it counts the converted text.
    uint64_t length;
    uint8_t ends;
  };

  [[nodiscard]] HRESULT ScanLines();
  void AddLine(uint64_t start, uint64_t length, char last, bool atLf);
  [[nodiscard]] HRESULT ReadCut(const LINE_ENTRY& line, char* buffer, uint32_t* length);
  bool IsValidLine(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < m_index.size(); }

  IQZFileArchive* m_archive;
  std::vector<LINE_ENTRY> m_index;
  int32_t m_current = -1;
};

}  // namespace velmora
