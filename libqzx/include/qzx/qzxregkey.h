// One key of the settings store (platform/registry.h), whose values read as text.
#pragma once

#include <string>

#include "platform/registry.h"

namespace velmora {

class CQZXRegKey {
 public:
  CQZXRegKey() = default;
  // Wraps a key that is already open; an owned key is closed by the wrapper.
  static CQZXRegKey Attach(HKEY key, int owns) { return CQZXRegKey(key, owns); }
  CQZXRegKey(CQZXRegKey&& other) noexcept;
  CQZXRegKey(const CQZXRegKey&) = delete;
  CQZXRegKey& operator=(const CQZXRegKey&) = delete;
  virtual ~CQZXRegKey();

  // Opens or creates the sub-key in place of the held one; 1 or 0 (then no key is held).
  [[nodiscard]] int Create(HKEY parent, const char* subKey);

  // 1 and the value (or the default when it is missing); 0 and an empty text when it is
  // missing without a default. E_INVALIDARG as last error and 0 without a key or name.
  [[nodiscard]] int QueryString(const char* name, std::string& out, const char* defaultValue) const;

  // The value into a buffer of `length` bytes. Returns the stored size with its terminator
  // (a larger result than `length` means the text was cut to fit); 0 for an empty value or a
  // buffer shorter than 2; with a null buffer the text length. A missing value gives the
  // default as StrCopyN copies it (characters stored; its length without a buffer), or -1
  // without a default. -1 with E_INVALIDARG without a key or name.
  [[nodiscard]] int32_t QueryStringBuf(const char* name, char* buffer, int32_t length,
                                       const char* defaultValue) const;

 private:
  CQZXRegKey(HKEY key, int owns) : m_key(key), m_owns(owns) {}
  void Close();

  HKEY m_key = nullptr;
  int m_owns = 1;
};

}  // namespace velmora
