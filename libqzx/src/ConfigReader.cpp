/*
 * Creates configuration readers from bytes or from a file and forwards their interface calls to
 * the CEnumConfig inside. A path is checked, its bytes are loaded, and the byte overload of
 * OpenConfigReader then builds and opens the object. The Open functions report failure as null
 * plus the last error; the Create functions turn that pair into an HRESULT. The caller owns the
 * returned reader and gives it up with Release.
 */
#include "ConfigReader.h"

#include <unistd.h>

#include <new>
#include <vector>

#include "qzx/qzxfilearchive.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxresult.h"

namespace velmora {

HRESULT CConfigReader::QueryInterface(const IID& iid, void** out) {
  return QueryInterfaceFrom(*this, iid, out, {{&IID_IQZConfigReader, static_cast<IQZConfigReader*>(this)}});
}

void CConfigReader::SetCommentChars(const char* characters) { m_enum.SetCommentChars(characters); }

void CConfigReader::SetDelimiters(char open, char close, char separator) {
  m_enum.SetDelimiters(open, close, separator);
}

void CConfigReader::SetLineContinuation(int32_t enable, char replacement) {
  m_enum.SetLineContinuation(enable, replacement);
}

HRESULT CConfigReader::GetFirstKey(const char* section, char* key, uint32_t keyLength, char* value,
                                   uint32_t valueLength) {
  return m_enum.GetFirstKey(section, key, keyLength, value, valueLength);
}

HRESULT CConfigReader::GetNextKey(char* key, uint32_t keyLength, char* value, uint32_t valueLength) {
  return m_enum.GetNextKey(key, keyLength, value, valueLength);
}

HRESULT CConfigReader::GetFirstSection(char* name, uint32_t length) {
  return m_enum.GetFirstSection(name, length);
}

HRESULT CConfigReader::GetNextSection(char* name, uint32_t length) {
  return m_enum.GetNextSection(name, length);
}

int32_t CConfigReader::HasSection(const char* section, int32_t matchCase) {
  return m_enum.HasSection(section, matchCase);
}

int32_t CConfigReader::HasKey(const char* section, const char* key, int32_t matchCase) {
  return m_enum.HasKey(section, key, matchCase);
}

IQZConfigReader* OpenConfigReader(std::span<const uint8_t> bytes) {
  auto* reader = new (std::nothrow) CConfigReader();
  if (reader == nullptr) {
    SetLastResult(E_OUTOFMEMORY);
    return nullptr;
  }
  if (FAILED(reader->Open(bytes))) {
    reader->Release();
    // Set after Release, so that nothing done while the object is torn down can replace the code
    // the caller reads.
    SetLastResult(QZ_E_OPENFAILED);
    return nullptr;
  }
  return reader;
}

IQZConfigReader* OpenConfigReader(const char* path) {
  if (path == nullptr || *path == '\0') {
    SetLastResult(E_INVALIDARG);
    return nullptr;
  }
  // Tested apart from the read so that a missing file gives QZ_E_FILENOTFOUND, while one that
  // exists but cannot be loaded gives QZ_E_OPENFAILED.
  if (access(path, F_OK) != 0) {
    SetLastResult(QZ_E_FILENOTFOUND);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (FAILED(ReadFileArchiveBytes(path, bytes))) {
    SetLastResult(QZ_E_OPENFAILED);
    return nullptr;
  }
  return OpenConfigReader(bytes);
}

HRESULT CreateConfigReader(std::span<const uint8_t> bytes, IQZConfigReader** reader) {
  if (reader == nullptr) return SetLastResult(E_INVALIDARG);
  IQZConfigReader* created = OpenConfigReader(bytes);
  // Relies on OpenConfigReader setting the last error on each path that returns null; a new
  // failure path there must do so too. The caller's pointer is left unchanged on failure.
  if (created == nullptr) return static_cast<HRESULT>(GetLastError());
  *reader = created;
  return S_OK;
}

HRESULT CreateConfigReader(const char* path, IQZConfigReader** reader) {
  // An empty path passes this test and is refused with the same code by OpenConfigReader.
  if (path == nullptr || reader == nullptr) return SetLastResult(E_INVALIDARG);
  IQZConfigReader* created = OpenConfigReader(path);
  if (created == nullptr) return static_cast<HRESULT>(GetLastError());
  *reader = created;
  return S_OK;
}

}  // namespace velmora
