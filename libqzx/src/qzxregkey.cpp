/*
 * Creates or opens a registry key and reads string values from it, into a std::string or a
 * caller's buffer. Create stores the handle that both queries need; Close or the destructor gives
 * it up. The queries share ReadValue, and when it yields nothing the caller's default text steps
 * in.
 */
#include "qzx/qzxregkey.h"

#include <cstring>
#include <optional>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

std::optional<std::string> ReadValue(HKEY key, const char* name) {
  DWORD size = 0;
  if (RegQueryValueEx(key, name, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::string value(size, '\0');
  if (size > 0 &&
      RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Stored data may carry its own terminator, so the text ends at the first zero byte: six bytes
  // holding abcde and a zero give a size of 5.
  value.resize(strnlen(value.c_str(), value.size()));
  return value;
}

}  // namespace

CQZXRegKey::CQZXRegKey(CQZXRegKey&& other) noexcept : m_key(other.m_key), m_owns(other.m_owns) {
  // Clearing the source stops its destructor from closing the handle that now belongs here.
  other.m_key = nullptr;
}

CQZXRegKey::~CQZXRegKey() { Close(); }

int CQZXRegKey::Create(HKEY parent, const char* subKey) {
  Close();
  HKEY key = nullptr;
  if (RegCreateKeyEx(parent, subKey, &key) != ERROR_SUCCESS) return 0;
  m_key = key;
  return 1;
}

int CQZXRegKey::QueryString(const char* name, std::string& out, const char* defaultValue) const {
  if (m_key == nullptr || name == nullptr) return InvalidArgument(0);
  const std::optional<std::string> value = ReadValue(m_key, name);
  if (value) {
    out = *value;
    return 1;
  }
  out = defaultValue != nullptr ? defaultValue : "";
  return defaultValue != nullptr ? 1 : 0;
}

int32_t CQZXRegKey::QueryStringBuf(const char* name, char* buffer, int32_t length,
                                   const char* defaultValue) const {
  if (m_key == nullptr || name == nullptr) return InvalidArgument(-1);
  if (buffer != nullptr && length > 0) buffer[0] = '\0';
  const std::optional<std::string> value = ReadValue(m_key, name);
  if (!value) {
    if (defaultValue == nullptr) return -1;
    if (buffer == nullptr) return static_cast<int32_t>(std::strlen(defaultValue));
    return static_cast<int32_t>(
        StrCopyN(buffer, static_cast<uint32_t>(length > 0 ? length : 0), defaultValue, kWholeText));
  }
  if (value->empty()) return 0;
  if (buffer == nullptr) return static_cast<int32_t>(value->size());
  if (length < 2) return 0;
  // A value longer than the buffer still leaves usable text: cut to fit, never inside a character.
  const size_t kept = Utf8CutLength(value->c_str(), value->size(), static_cast<size_t>(length - 1));
  std::memcpy(buffer, value->c_str(), kept);
  buffer[kept] = '\0';
  // The count covers the whole value plus terminator even after a cut: abcdef with a length of 4
  // stores abc and returns 7.
  return static_cast<int32_t>(value->size() + 1);
}

void CQZXRegKey::Close() {
  if (m_key != nullptr && m_owns != 0) RegCloseKey(m_key);
  m_key = nullptr;
}

}  // namespace velmora
