/*
 * Provides reference counting for COM-style objects, interface lookup over a table of entries, and
 * an identity test for two interface pointers. A successful lookup adds a reference that the
 * receiver must give back with Release.
 */
#include "qzx/qzxunkimpl.h"

namespace velmora {

ULONG CUnknownRefImpl::AddRef() { return static_cast<ULONG>(m_refCount.fetch_add(1) + 1); }

ULONG CUnknownRefImpl::Release() {
  // The new count is kept in a local because no member may be touched after the delete.
  const int32_t count = m_refCount.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT QueryInterfaceFrom(CUnknownRefImpl& object, const IID& iid, void** out,
                           std::initializer_list<QZ_INTERFACE_ENTRY> entries) {
  if (out == nullptr) return E_INVALIDARG;
  void* found = nullptr;
  for (const QZ_INTERFACE_ENTRY& entry : entries) {
    if (IsEqualGUID(*entry.iid, iid)) {
      found = entry.pointer;
      break;
    }
  }
  // Without an entry of its own, IID_IUnknown is answered by the first entry. A table in fixed
  // order thus yields one stable pointer, which IsSameComObject relies on.
  if (found == nullptr && entries.size() > 0 && IsEqualGUID(iid, IID_IUnknown))
    found = entries.begin()->pointer;
  if (found == nullptr) return E_NOINTERFACE;
  object.AddRef();
  *out = found;
  return S_OK;
}

int IsSameComObject(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  void* identityA = nullptr;
  void* identityB = nullptr;
  const bool answered = SUCCEEDED(a->QueryInterface(IID_IUnknown, &identityA)) &&
                        SUCCEEDED(b->QueryInterface(IID_IUnknown, &identityB));
  if (identityA != nullptr) static_cast<IUnknown*>(identityA)->Release();
  if (identityB != nullptr) static_cast<IUnknown*>(identityB)->Release();
  return answered && identityA == identityB ? 1 : 0;
}

}  // namespace velmora
