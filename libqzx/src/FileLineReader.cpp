/*
 * Finds the lines of an archive once and then serves them by number. CreateLineReader builds the
 * index by scanning characters up to the end, after which moves seek to a stored start and
 * ReadLine fetches the current line's text without its line end. No line is current after
 * indexing, so a move must come before the first ReadLine. The archive's position is shared with
 * whoever else uses it, which is why reading a nonempty line seeks first instead of relying on
 * where the last call stopped.
 */
#include "FileLineReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

// Reads count characters of text into out (which has room for the terminator); *got
// receives the characters stored.
HRESULT ReadText(IQZFileArchive* archive, char* out, uint64_t count, uint64_t* got) {
  *got = 0;
  while (*got < count) {
    // One less than the int32_t maximum, so that adding 1 for the terminator below cannot
    // overflow. Each round overwrites the terminator of the one before.
    const uint64_t chunk = std::min<uint64_t>(count - *got, std::numeric_limits<int32_t>::max() - 1);
    int32_t size = static_cast<int32_t>(chunk) + 1;
    const HRESULT hr = archive->ReadChars(out + *got, &size);
    if (FAILED(hr)) return hr;
    // Nothing delivered without an error would otherwise loop forever.
    if (size == 0) break;
    *got += static_cast<uint64_t>(size);
  }
  out[*got] = '\0';
  return S_OK;
}

}  // namespace

CFileLineReader::CFileLineReader(IQZFileArchive* archive) : m_archive(archive) {
  if (m_archive != nullptr) m_archive->AddRef();
}

CFileLineReader::~CFileLineReader() {
  if (m_archive != nullptr) m_archive->Release();
}

HRESULT CFileLineReader::QueryInterface(const IID& iid, void** out) {
  return QueryInterfaceFrom(*this, iid, out, {{&IID_IQZLineReader, static_cast<IQZLineReader*>(this)}});
}

HRESULT CFileLineReader::BuildIndex() {
  if (m_archive == nullptr) return SetLastResult(E_INVALIDARG);
  m_index.clear();
  m_current = -1;
  HRESULT hr = S_OK;
  try {
    hr = ScanLines();
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    // Drops the lines found before the failure, so a partial index is never served.
    m_index.clear();
    SetLastResult(hr);
  }
  return hr;
}

// "ab\r\ncd" gives two entries: length 2 with both line-end flags, then length 2 with none. Text
// ending in a line feed gets a final empty line, and an empty archive still gets one entry.
HRESULT CFileLineReader::ScanLines() {
  uint64_t begin = 0;
  HRESULT hr = m_archive->GetPosition(&begin);
  if (FAILED(hr)) return hr;
  uint64_t start = begin;
  uint64_t length = 0;
  char last = '\0';
  for (;;) {
    char c = '\0';
    hr = m_archive->ReadChar(&c);
    if (hr == QZ_E_ENDOFFILE) break;
    if (FAILED(hr)) return hr;
    if (c != '\n') {
      last = c;
      ++length;
      continue;
    }
    uint64_t next = 0;
    // The next start is asked for, not computed from length, because converted characters need not
    // match bytes in the file.
    hr = m_archive->GetPosition(&next);
    if (FAILED(hr)) return hr;
    AddLine(start, length, last, true);
    start = next;
    length = 0;
    last = '\0';
  }
  AddLine(start, length, last, false);
  // Besides restoring the position, the seek clears the archive's end-of-file flag, without which
  // later reads would fail.
  return m_archive->Seek(static_cast<int64_t>(begin), kSeekBegin);
}

void CFileLineReader::AddLine(uint64_t start, uint64_t length, char last, bool atLf) {
  uint8_t ends = atLf ? kEndsWithLf : 0;
  // The carriage return was counted as a character, so length is at least 1 here. One in the
  // middle of a line stays part of its text.
  if (last == '\r') {
    --length;
    ends |= kEndsWithCr;
  }
  m_index.push_back({start, length, ends});
}

HRESULT CFileLineReader::MoveFirst() { return GoTo(0); }

HRESULT CFileLineReader::MoveNext() { return GoTo(m_current + 1); }

HRESULT CFileLineReader::MovePrev() {
  if (m_current == -1) return QZ_E_BEFORESTART;
  return GoTo(m_current - 1);
}

HRESULT CFileLineReader::MoveLast() { return GoTo(static_cast<int32_t>(m_index.size()) - 1); }

HRESULT CFileLineReader::GoTo(int32_t index) {
  if (m_archive == nullptr || index < 0) return SetLastResult(E_INVALIDARG);
  if (m_index.empty()) return QZ_E_NOLINES;
  // No seek happens here, so the archive may stand elsewhere than at the line's start.
  if (index == m_current) return S_OK;
  if (!IsValidLine(index)) return QZ_E_ENDOFFILE;
  const HRESULT hr =
      m_archive->Seek(static_cast<int64_t>(m_index[static_cast<size_t>(index)].start), kSeekBegin);
  // A failed move, including one past the last line, leaves the current line unchanged.
  if (SUCCEEDED(hr)) m_current = index;
  return hr;
}

HRESULT CFileLineReader::GetIndex(int32_t* index) {
  if (index == nullptr) return SetLastResult(E_INVALIDARG);
  if (m_index.empty()) return QZ_E_NOLINES;
  *index = m_current;
  return S_OK;
}

HRESULT CFileLineReader::GetLineCount(uint32_t* count) {
  if (count == nullptr || m_archive == nullptr) return SetLastResult(E_INVALIDARG);
  *count = static_cast<uint32_t>(m_index.size());
  return S_OK;
}

// *length is the room including the terminator on entry and the text length without it on return.
// With a null buffer only the length is answered, so a caller must allocate one byte more.
HRESULT CFileLineReader::ReadLine(char* buffer, uint32_t* length) {
  if (m_archive == nullptr || length == nullptr) return SetLastResult(E_INVALIDARG);
  if (m_index.empty()) return QZ_E_NOLINES;
  if (!IsValidLine(m_current)) return SetLastResult(E_INVALIDARG);
  const LINE_ENTRY& line = m_index[static_cast<size_t>(m_current)];
  if (line.length >= std::numeric_limits<uint32_t>::max()) return QZ_E_LINETOOLONG;
  if (buffer == nullptr) {
    *length = static_cast<uint32_t>(line.length);
    return S_OK;
  }
  if (*length == 0) return SetLastResult(E_INVALIDARG);
  buffer[0] = '\0';
  if (line.length == 0) {
    *length = 0;
    return S_OK;
  }
  HRESULT hr = m_archive->Seek(static_cast<int64_t>(line.start), kSeekBegin);
  if (FAILED(hr)) return hr;
  // A 5-character line needs room for 6; with 5 it is cut to at most 4 characters plus the
  // terminator.
  if (line.length >= *length) return ReadCut(line, buffer, length);
  uint64_t got = 0;
  hr = ReadText(m_archive, buffer, line.length, &got);
  if (FAILED(hr)) return hr;
  *length = static_cast<uint32_t>(got);
  // Leave the archive at the next line's start, as a reader going on from here expects.
  const int skip = ((line.ends & kEndsWithCr) != 0 ? 1 : 0) + ((line.ends & kEndsWithLf) != 0 ? 1 : 0);
  for (int i = 0; i < skip; ++i) {
    char ignored = '\0';
    hr = m_archive->ReadChar(&ignored);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// A line longer than the buffer: read a little beyond the room so the cut can fall on a
// character boundary.
HRESULT CFileLineReader::ReadCut(const LINE_ENTRY& line, char* buffer, uint32_t* length) {
  // ReadLine has already refused a length of 0, so this cannot wrap around.
  const uint64_t room = *length - 1;
  const uint64_t wanted = std::min<uint64_t>(line.length, room + kLongestCharacter);
  std::string text;
  try {
    text.resize(wanted + 1);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  uint64_t got = 0;
  const HRESULT hr = ReadText(m_archive, text.data(), wanted, &got);
  if (FAILED(hr)) return hr;
  // The copy and the terminator below rely on kept not exceeding room.
  const size_t kept = Utf8CutLength(text.data(), got, room);
  std::memcpy(buffer, text.data(), kept);
  buffer[kept] = '\0';
  *length = static_cast<uint32_t>(kept);
  return S_OK;
}

IQZLineReader* CreateLineReader(IQZFileArchive* archive) {
  if (archive == nullptr) {
    SetLastResult(E_INVALIDARG);
    return nullptr;
  }
  auto* reader = new (std::nothrow) CFileLineReader(archive);
  if (reader == nullptr) {
    SetLastResult(E_OUTOFMEMORY);
    return nullptr;
  }
  const HRESULT hr = reader->BuildIndex();
  if (FAILED(hr)) {
    reader->Release();
    // Set after the release, which may itself change the last error.
    SetLastResult(hr);
    return nullptr;
  }
  return reader;
}

IQZLineReader* OpenLineReader(const char* path) {
  if (path == nullptr || *path == '\0') {
    SetLastResult(E_INVALIDARG);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  // The file is loaded completely, so the reader works on these bytes and not on the open file.
  const HRESULT hr = ReadFileArchiveBytes(path, bytes);
  if (FAILED(hr)) {
    SetLastResult(hr);
    return nullptr;
  }
  return OpenLineReader(bytes);
}

}  // namespace velmora
