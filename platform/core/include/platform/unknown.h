// The three operations every reference-counted interface begins with, and how identifiers
// compare.
#pragma once

#include <cstring>

#include "platform/wintypes.h"

namespace velmora {

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

class IUnknown {
 public:
  // 0 and the interface with a reference added, or E_NOINTERFACE leaving *out untouched.
  [[nodiscard]] virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

}  // namespace velmora
