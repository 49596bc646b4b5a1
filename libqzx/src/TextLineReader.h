// The line reader over a text held in memory: the text a file's bytes decode to, split at
// its line feeds once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzx/qzxlinereader.h"
#include "qzx/qzxunkimpl.h"

namespace velmora {

class CTextLineReader : public TUnknownImpl<IQZLineReader> {
 public:
  // The text in the code page; indexed here.
  explicit CTextLineReader(std::string text);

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
  struct LINE_ENTRY {
    size_t start;
    // Without the line end, and without a CR right before it or at the very end.
    size_t length;
  };

  bool IsValidLine(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < m_lines.size(); }

  std::string m_text;
  std::vector<LINE_ENTRY> m_lines;
  int32_t m_current = -1;
};

}  // namespace velmora
