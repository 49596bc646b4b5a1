/*
 * Serves the lines of a text in memory, one current line at a time. The constructor records where
 * each line starts and how long it is, the moves go through GoTo, and ReadLine copies the current
 * line. No line is current until the first successful move.
 */
#include "TextLineReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/codepage.h"
#include "qzx/CharEncoder.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxresult.h"

namespace velmora {

// The text "a\r\nb" gives the entries {0,1} and {3,1}. An empty text gives one empty line, and a
// final line feed is followed by an empty last line.
CTextLineReader::CTextLineReader(std::string text) : m_text(std::move(text)) {
  size_t start = 0;
  for (;;) {
    const size_t feed = m_text.find('\n', start);
    const size_t end = feed == std::string::npos ? m_text.size() : feed;
    const size_t length = end > start && m_text[end - 1] == '\r' ? end - start - 1 : end - start;
    m_lines.push_back({start, length});
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
}

HRESULT CTextLineReader::QueryInterface(const IID& iid, void** out) {
  return QueryInterfaceFrom(*this, iid, out, {{&IID_IQZLineReader, static_cast<IQZLineReader*>(this)}});
}

HRESULT CTextLineReader::MoveFirst() { return GoTo(0); }

HRESULT CTextLineReader::MoveNext() { return GoTo(m_current + 1); }

HRESULT CTextLineReader::MovePrev() {
  if (m_current == -1) return QZ_E_BEFORESTART;
  return GoTo(m_current - 1);
}

HRESULT CTextLineReader::MoveLast() { return GoTo(static_cast<int32_t>(m_lines.size()) - 1); }

HRESULT CTextLineReader::GoTo(int32_t index) {
  if (index < 0) return SetLastResult(E_INVALIDARG);
  if (!IsValidLine(index)) return QZ_E_ENDOFFILE;
  m_current = index;
  return S_OK;
}

HRESULT CTextLineReader::GetIndex(int32_t* index) {
  if (index == nullptr) return SetLastResult(E_INVALIDARG);
  *index = m_current;
  return S_OK;
}

HRESULT CTextLineReader::GetLineCount(uint32_t* count) {
  if (count == nullptr) return SetLastResult(E_INVALIDARG);
  *count = static_cast<uint32_t>(m_lines.size());
  return S_OK;
}

// On entry the length is the buffer size with room for the zero; on return it is the length
// without it. A null buffer asks for the length alone.
HRESULT CTextLineReader::ReadLine(char* buffer, uint32_t* length) {
  if (length == nullptr || !IsValidLine(m_current)) return SetLastResult(E_INVALIDARG);
  const LINE_ENTRY& line = m_lines[static_cast<size_t>(m_current)];
  if (line.length >= std::numeric_limits<uint32_t>::max()) return QZ_E_LINETOOLONG;
  if (buffer == nullptr) {
    *length = static_cast<uint32_t>(line.length);
    return S_OK;
  }
  if (*length == 0) return SetLastResult(E_INVALIDARG);
  const char* text = m_text.data() + line.start;
  size_t kept = line.length;
  // A line longer than the buffer is cut on a character boundary.
  if (line.length >= *length) {
    // A few bytes beyond the cut are passed along so that a character crossing it can be
    // recognised.
    const size_t room = *length - 1;
    kept = Utf8CutLength(text, std::min(line.length, room + kLongestCharacter), room);
  }
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
  *length = static_cast<uint32_t>(kept);
  return S_OK;
}

IQZLineReader* OpenLineReader(std::span<const uint8_t> bytes) {
  std::string text;
  const HRESULT hr = DecodeFileText(bytes, text);
  if (FAILED(hr)) {
    SetLastResult(hr);
    return nullptr;
  }
  try {
    return new CTextLineReader(std::move(text));
  } catch (const std::bad_alloc&) {
    SetLastResult(E_OUTOFMEMORY);
    return nullptr;
  }
}

}  // namespace velmora
