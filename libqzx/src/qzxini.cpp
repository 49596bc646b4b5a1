#include "qzx/qzxini.h"

#include "platform/ini.h"

namespace velmora {

namespace {

constexpr DWORD kIniBufferStep = 256;

}  // namespace

void ReadIniString(std::string& out, const char* section, const char* key, const char* defaultValue,
                   const char* file) {
  // A value that fills the buffer may have been cut: grow and read again.
  for (DWORD size = kIniBufferStep;; size += kIniBufferStep) {
    out.assign(size, '\0');
    const DWORD copied = GetPrivateProfileString(section, key, defaultValue, out.data(), size, file);
    if (copied < size - 2) {
      out.resize(copied);
      return;
    }
  }
}

std::string GetIniString(const char* section, const char* key, const char* defaultValue, const char* file) {
  std::string value;
  ReadIniString(value, section, key, defaultValue, file);
  return value;
}

}  // namespace velmora
