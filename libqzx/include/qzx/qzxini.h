// INI strings of any length (platform/ini.h semantics).
#pragma once

#include <string>

namespace velmora {

// Reads the value (or the default) whole, however long it is.
void ReadIniString(std::string& out, const char* section, const char* key, const char* defaultValue,
                   const char* file);
std::string GetIniString(const char* section, const char* key, const char* defaultValue, const char* file);

}  // namespace velmora
