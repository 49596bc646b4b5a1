/*
 * Offers an archive as an input and an output stream by checking the pointers and forwarding each
 * transfer to the archive, which keeps the position and does the work.
 */
#include "FileSteamImpl.h"

#include <new>

#include "platform/errors.h"
#include "qzx/qzxiids.h"

namespace velmora {

// The archive is used at once, so it must not be null; CreateFileStream checks that beforehand.
// The reference taken here is returned in the destructor.
CFileSteamImpl::CFileSteamImpl(IQZFileArchive* archive) : m_archive(archive) { m_archive->AddRef(); }

CFileSteamImpl::~CFileSteamImpl() { m_archive->Release(); }

HRESULT CFileSteamImpl::QueryInterface(const IID& iid, void** out) {
  // The casts matter: the two interfaces are separate bases of the object, each with its own
  // pointer value.
  return QueryInterfaceFrom(
      *this, iid, out,
      {{&IID_IStreamIn, static_cast<IStreamIn*>(this)}, {&IID_IStreamOut, static_cast<IStreamOut*>(this)}});
}

HRESULT CFileSteamImpl::Read(char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr) return InvalidArgument(E_INVALIDARG);
  return m_archive->ReadChars(buffer, size);
}

HRESULT CFileSteamImpl::ReadBytes(void* buffer, uint32_t* count) {
  if (buffer == nullptr || count == nullptr) return InvalidArgument(E_INVALIDARG);
  return m_archive->ReadBytes(buffer, count);
}

HRESULT CFileSteamImpl::Write(const char* text) {
  if (text == nullptr) return InvalidArgument(E_INVALIDARG);
  return m_archive->WriteString(text);
}

HRESULT CFileSteamImpl::WriteBytes(const void* data, uint32_t count) {
  if (data == nullptr) return InvalidArgument(E_INVALIDARG);
  return m_archive->WriteBytes(data, count);
}

IStreamIn* CreateFileStream(IQZFileArchive* archive) {
  if (archive == nullptr) return InvalidArgument(nullptr);
  auto* stream = new (std::nothrow) CFileSteamImpl(archive);
  if (stream == nullptr) SetLastError(static_cast<DWORD>(E_OUTOFMEMORY));
  return stream;
}

}  // namespace velmora
