// The program's configuration "config/config.txt" in the program folder: the one place that
// knows where it is and how its values read. Each call reads the file afresh, so an operator's
// edit counts at the next read; nothing here writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The section and keys of the program's own settings.
inline constexpr char kConfigGlobal[] = "Global";
inline constexpr char kConfigAppTitle[] = "AppTitle";
inline constexpr char kConfigInitScript[] = "InitScript";
inline constexpr char kConfigHomeUrl[] = "HomeURL";
inline constexpr char kConfigComPortNum[] = "ComPortNum";
inline constexpr char kConfigOpenComPort[] = "OpenComPort";
// Lets a network program's scripts run when the server is reached over plain http.
inline constexpr char kConfigAllowHttpScripts[] = "AllowHttpScripts";
// A section of its own: each key is a tools-menu text, its value the script it runs.
inline constexpr char kConfigScriptList[] = "ScriptList";

// ProgramFolder() + "/config/config.txt".
std::string ProgramConfigPath();

// The value as stored (trimmed, quotes removed); nothing when the file, section or key is absent.
std::optional<std::string> ReadConfigValue(const char* section, const char* key);

// The value, or the default when the key is absent (a key with an empty value reads empty).
std::string ReadConfigText(const char* section, const char* key, const char* defaultValue);

// The value as a number: "TRUE" and "YES" are 1 and "FALSE" 0 (any case), "0x…" is
// hexadecimal, anything else is read as decimal up to its first non-digit (no digit: 0). The
// default when the key is absent.
uint32_t ReadConfigNumber(const char* section, const char* key, uint32_t defaultValue);

// The number above, non-zero being true; the default when the key is absent.
bool ReadConfigBool(const char* section, const char* key, bool defaultValue);

// True when the file has the section (matched without regard to case), even an empty one.
bool ConfigSectionExists(const char* section);

}  // namespace velmora
