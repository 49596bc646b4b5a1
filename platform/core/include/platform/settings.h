// The settings store in place of the registry: one INI file per profile in the user's
// configuration folder, $XDG_CONFIG_HOME/Velmora/<profile>.ini. The application key
// "Velmora\Writer" is the profile "Writer"; a library's own profile is named after the
// library. The environment is read on every call.
#pragma once

#include <string>

namespace velmora {

constexpr const char* kWriterProfile = "Writer";

// The application's settings (profile "Writer").
int GetSettingInt(const char* section, const char* key, int defaultValue);
[[nodiscard]] bool WriteSettingInt(const char* section, const char* key, int value);
std::string GetSettingString(const char* section, const char* key, const char* defaultValue);
[[nodiscard]] bool WriteSettingString(const char* section, const char* key, const char* value);

// Any profile by name (a plain file name without its ".ini").
int GetProfileSettingInt(const char* profile, const char* section, const char* key, int defaultValue);
[[nodiscard]] bool WriteProfileSettingInt(const char* profile, const char* section, const char* key,
                                          int value);
std::string GetProfileSettingString(const char* profile, const char* section, const char* key,
                                    const char* defaultValue);
[[nodiscard]] bool WriteProfileSettingString(const char* profile, const char* section, const char* key,
                                             const char* value);

// The profile's file; empty (ERROR_INVALID_NAME or ERROR_PATH_NOT_FOUND) when the name is not
// a plain file name or no configuration folder is known.
std::string ProfileFilePath(const char* profile);
// $XDG_CONFIG_HOME/Velmora (else ~/.config/Velmora); empty when neither is known.
std::string SettingsFolder();

}  // namespace velmora
