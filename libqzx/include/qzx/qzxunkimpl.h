// Base of every reference-counted object of the library. An implementation class derives from
// TUnknownImpl<its interfaces...>, so all of its interfaces share the one count, and answers
// QueryInterface through QueryInterfaceFrom.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "platform/errors.h"
#include "platform/unknown.h"

namespace velmora {

class CUnknownRefImpl {
 public:
  CUnknownRefImpl() = default;
  CUnknownRefImpl(const CUnknownRefImpl&) = delete;
  CUnknownRefImpl& operator=(const CUnknownRefImpl&) = delete;
  virtual ~CUnknownRefImpl() = default;

  // The new count; Release deletes the object when it reaches 0.
  ULONG AddRef();
  ULONG Release();

 private:
  std::atomic<int32_t> m_refCount{1};
};

template <class... Interfaces>
class TUnknownImpl : public CUnknownRefImpl, public Interfaces... {
 public:
  ULONG AddRef() override { return CUnknownRefImpl::AddRef(); }
  ULONG Release() override { return CUnknownRefImpl::Release(); }
};

struct QZ_INTERFACE_ENTRY {
  const IID* iid;
  void* pointer;
};

// Answers the first entry whose identifier matches, then IID_IUnknown with the first entry;
// adds a reference on success. E_NOINTERFACE leaves *out untouched; a null out is E_INVALIDARG.
[[nodiscard]] HRESULT QueryInterfaceFrom(CUnknownRefImpl& object, const IID& iid, void** out,
                                         std::initializer_list<QZ_INTERFACE_ENTRY> entries);

// 1 when both are null or both lead to the same object (their IUnknown pointers match).
int IsSameComObject(IUnknown* a, IUnknown* b);

}  // namespace velmora
