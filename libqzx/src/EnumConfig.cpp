/*
 * Walks the sections and keys of a configuration text on top of a line reader. ReadPhysicalLine
 * skips empty and comment lines, ReadLine joins continued ones, and GetNextSection and ReadKey
 * interpret the result. All of them share the position of m_lines and the m_rewind flag, so a
 * search such as HasKey also moves a running walk. Open must have succeeded first, because the
 * walks use m_lines without a test.
 */
#include "EnumConfig.h"

#include <cstring>

#include "platform/codepage.h"
#include "qzx/qzxresult.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

// A null or zero-sized buffer is skipped, so GetFirstKey can be called by someone who wants only
// the key or only the value.
void Store(char* buffer, uint32_t length, std::string_view text) {
  if (buffer != nullptr && length != 0)
    StrCopyN(buffer, length, text.data(), static_cast<uint32_t>(text.size()));
}

// A name as the reader compares it: cut like the names it reads from the file.
template <size_t N>
void CopyName(char (&out)[N], const char* name) {
  StrCopyN(out, N, name, kWholeText);
}

}  // namespace

CEnumConfig::~CEnumConfig() {
  if (m_lines != nullptr) m_lines->Release();
}

HRESULT CEnumConfig::Open(std::span<const uint8_t> bytes) {
  if (m_lines != nullptr) m_lines->Release();
  // A rewind left pending from the previous text must not carry over to the new one.
  m_rewind = 0;
  m_lines = OpenLineReader(bytes);
  if (m_lines == nullptr) return SetLastResult(QZ_E_OPENFAILED);
  return S_OK;
}

void CEnumConfig::SetCommentChars(const char* characters) {
  // Null or empty keeps the present set, so comments cannot be switched off this way.
  if (characters == nullptr || *characters == '\0') return;
  StrCopyN(m_commentChars, sizeof m_commentChars, characters, kWholeText);
}

void CEnumConfig::SetDelimiters(char open, char close, char separator) {
  m_open = open;
  m_close = close;
  m_separator = separator;
}

void CEnumConfig::SetLineContinuation(int32_t enable, char replacement) {
  m_continuation = enable;
  m_replacement = replacement;
}

int32_t CEnumConfig::ReadPhysicalLine(char* line, int32_t* index) {
  for (;;) {
    HRESULT hr = S_OK;
    // MoveNext would step past the first line, so after a rewind the first read has to use
    // MoveFirst instead.
    if (m_rewind != 0) {
      m_rewind = 0;
      hr = m_lines->MoveFirst();
    } else {
      hr = m_lines->MoveNext();
    }
    // The end of the text returns 0 without setting the last error; a real failure returns -1 and
    // sets it. Callers testing for > 0 stop on both.
    if (hr == QZ_E_ENDOFFILE) return 0;
    uint32_t length = kLineSize;
    if (SUCCEEDED(hr)) hr = m_lines->ReadLine(line, &length);
    if (FAILED(hr)) {
      SetLastResult(hr);
      return -1;
    }
    // Only the first column counts: a comment character behind leading blanks does not make the
    // line a comment.
    if (line[0] == '\0' || std::strchr(m_commentChars, line[0]) != nullptr) continue;
    hr = m_lines->GetIndex(index);
    if (FAILED(hr)) {
      SetLastResult(hr);
      return -1;
    }
    return static_cast<int32_t>(length);
  }
}

// Strips or replaces the trailing back-slash and tells whether the next line belongs to this one.
// With a replacement of ' ', "a\" and "b" join to "a b"; with NUL they join to "ab".
bool CEnumConfig::TakeContinuation(char* line, int32_t* length) const {
  if (m_continuation == 0 || *length == 0 || line[*length - 1] != '\\') return false;
  if (m_replacement != '\0') {
    line[*length - 1] = m_replacement;
  } else {
    line[--*length] = '\0';
  }
  return true;
}

// Pieces of a continued line are judged one by one (empty, comment, back-slash) as read, and
// what does not fit any more is dropped, so a long joined line never eats the lines after it.
int32_t CEnumConfig::ReadLine(char* line, int32_t* first) {
  char piece[kLineSize];
  int32_t pieceLength = ReadPhysicalLine(piece, first);
  if (pieceLength <= 0) return pieceLength;
  size_t length = 0;
  for (;;) {
    const bool continues = TakeContinuation(piece, &pieceLength);
    // One byte is kept for the terminator, and the cut falls between characters. When the line is
    // full, fit becomes 0 but the loop still reads the remaining pieces.
    const size_t fit = Utf8CutLength(piece, static_cast<size_t>(pieceLength), kLineSize - 1 - length);
    std::memcpy(line + length, piece, fit);
    length += fit;
    line[length] = '\0';
    int32_t index = 0;
    // The index of a later piece goes into a local variable, so *first stays at the line where the
    // joined text began, which StepBackTo needs. An end or error here still returns what was
    // joined so far.
    if (!continues || (pieceLength = ReadPhysicalLine(piece, &index)) <= 0) break;
  }
  return static_cast<int32_t>(length);
}

// Blanks around the delimiters are ignored, but those inside stay in the name: " [ a ] " yields "
// a ". The size test keeps a single character from serving as both delimiters.
bool CEnumConfig::IsHeader(std::string_view line, std::string_view* name) const {
  const std::string_view text = TrimBlanks(line);
  if (text.size() < 2 || text.front() != m_open || text.back() != m_close) return false;
  *name = text.substr(1, text.size() - 2);
  return true;
}

HRESULT CEnumConfig::Rewind() {
  const HRESULT hr = m_lines->MoveFirst();
  if (FAILED(hr)) return SetLastResult(hr);
  // The flag makes the next read fetch the first line itself; without it that line would be
  // skipped.
  m_rewind = 1;
  return S_OK;
}

void CEnumConfig::StepBackTo(int32_t index) {
  if (index <= 0) {
    m_rewind = 1;
  } else {
    // The line before one just read exists.
    static_cast<void>(m_lines->GoTo(index - 1));
  }
}

HRESULT CEnumConfig::GetNextSection(char* name, uint32_t length) {
  if (name == nullptr || length == 0) return SetLastResult(E_INVALIDARG);
  char line[kLineSize];
  int32_t first = 0;
  while (ReadLine(line, &first) > 0) {
    std::string_view section;
    if (!IsHeader(line, &section)) continue;
    // A header with an empty name ends the walk, so sections behind it are not reported.
    if (section.empty()) return QZ_E_NOSECTION;
    Store(name, length, section);
    return S_OK;
  }
  return QZ_E_NOSECTION;
}

HRESULT CEnumConfig::GetFirstSection(char* name, uint32_t length) {
  if (name == nullptr || length == 0) return SetLastResult(E_INVALIDARG);
  if (FAILED(Rewind())) return QZ_E_NOSECTION;
  return GetNextSection(name, length);
}

HRESULT CEnumConfig::ReadKey(char* key, uint32_t keyLength, char* value, uint32_t valueLength) {
  // Both buffers are emptied first, so the caller finds no text of an earlier key when the section
  // ends.
  Store(key, keyLength, {});
  Store(value, valueLength, {});
  char line[kLineSize];
  int32_t first = 0;
  while (ReadLine(line, &first) > 0) {
    std::string_view section;
    if (IsHeader(line, &section)) {
      // The next section walk must find this header again.
      StepBackTo(first);
      return QZ_E_NOKEY;
    }
    const std::string_view text = TrimBlanks(line);
    if (line[0] == m_separator || text.empty()) continue;
    const size_t separator = text.find(m_separator);
    // Without a separator the find result is npos and the whole text becomes the key, with an
    // empty value. "a = b = c" is split at the first separator into "a" and "b = c".
    const std::string_view name = TrimBlanks(text.substr(0, separator));
    Store(key, keyLength, name);
    if (separator != std::string_view::npos)
      Store(value, valueLength, TrimBlanks(text.substr(separator + 1)));
    return name.empty() ? QZ_E_NOKEY : S_OK;
  }
  return QZ_E_NOKEY;
}

HRESULT CEnumConfig::GetNextKey(char* key, uint32_t keyLength, char* value, uint32_t valueLength) {
  if (key == nullptr || value == nullptr) return SetLastResult(E_INVALIDARG);
  return ReadKey(key, keyLength, value, valueLength);
}

HRESULT CEnumConfig::FindSection(const char* section) {
  char wanted[kNameSize];
  // The wanted name is cut to the same size as the names read, so an overlong one can still match;
  // names that differ only behind the cut count as equal.
  CopyName(wanted, section);
  if (FAILED(Rewind())) return QZ_E_NOKEY;
  char name[kNameSize];
  while (GetNextSection(name, sizeof name) == S_OK) {
    if (std::strcmp(name, wanted) == 0) return S_OK;
  }
  return QZ_E_NOKEY;
}

HRESULT CEnumConfig::GetFirstKey(const char* section, char* key, uint32_t keyLength, char* value,
                                 uint32_t valueLength) {
  if (section == nullptr || *section == '\0') return SetLastResult(E_INVALIDARG);
  const HRESULT hr = FindSection(section);
  if (FAILED(hr)) return hr;
  // FindSection leaves the position right behind the header, so this reads the first key of that
  // section. GetNextKey depends on the same position.
  return ReadKey(key, keyLength, value, valueLength);
}

int32_t CEnumConfig::HasSection(const char* section, int32_t matchCase) {
  if (section == nullptr) SetLastResult(E_INVALIDARG);
  if (section == nullptr || *section == '\0' || FAILED(Rewind())) return 0;
  char wanted[kNameSize];
  CopyName(wanted, section);
  char name[kNameSize];
  while (GetNextSection(name, sizeof name) == S_OK) {
    const int differs = matchCase != 0 ? std::strcmp(name, wanted) : CompareNoCase(name, wanted);
    if (differs == 0) return 1;
  }
  return 0;
}

// matchCase applies to the key alone; the section is found through FindSection, which compares
// exactly.
int32_t CEnumConfig::HasKey(const char* section, const char* key, int32_t matchCase) {
  if (section == nullptr || key == nullptr) SetLastResult(E_INVALIDARG);
  if (section == nullptr || key == nullptr || *section == '\0' || *key == '\0') return 0;
  char wanted[kNameSize];
  CopyName(wanted, key);
  char name[kNameSize];
  // Room for just the terminator: the value is not needed, but GetNextKey refuses a null buffer.
  char value[1];
  for (HRESULT hr = GetFirstKey(section, name, sizeof name, value, sizeof value); hr == S_OK;
       hr = GetNextKey(name, sizeof name, value, sizeof value)) {
    const int differs = matchCase != 0 ? std::strcmp(name, wanted) : CompareNoCase(name, wanted);
    if (differs == 0) return 1;
  }
  return 0;
}

}  // namespace velmora
