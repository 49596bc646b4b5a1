/*
 * Stores per-user settings in one ini file per profile, under the user's configuration folder.
 * Each call resolves the profile name to a path through ProfileFilePath; reads then fall back to
 * the caller's default, and writes first make sure the folder exists. The functions without a
 * profile argument forward to the same calls with kWriterProfile. Failures to find a path are
 * reported as an empty string plus the last error.
 */
#include "platform/settings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/numbers.h"

namespace velmora {

namespace {

// A variable that is set but empty counts as unset, so the next fallback applies.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The name becomes a file name inside the settings folder; a slash, "." or ".." could make the
// path point elsewhere.
bool IsPlainName(const char* name) {
  return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr &&
         std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Creates the settings folder (private to the user) before the first write.
bool EnsureFolder(const std::string& file) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  const bool created = std::filesystem::create_directories(folder, error);
  // create_directories also returns false when the folder already exists, so only the error code
  // tells a failure apart.
  if (error) {
    SetLastError(Win32ErrorFromErrno(error.value()));
    return false;
  }
  // Only a folder made by this call is restricted to its owner; an existing one keeps the
  // permissions the user gave it.
  if (created) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  return true;
}

}  // namespace

// XDG_CONFIG_HOME wins over HOME. With only HOME=/home/u set, the result is
// /home/u/.config/Velmora.
std::string SettingsFolder() {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  const char* config = Environment("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/Velmora";
  const char* home = Environment("HOME");
  if (home != nullptr) return std::string(home) + "/.config/Velmora";
  SetLastError(ERROR_PATH_NOT_FOUND);
  return {};
}

std::string ProfileFilePath(const char* profile) {
  if (!IsPlainName(profile)) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  const std::string folder = SettingsFolder();
  // An empty folder is passed on as an empty path, with the last error that SettingsFolder set.
  // Otherwise profile P ends up as P.ini in the folder.
  return folder.empty() ? folder : folder + "/" + profile + ".ini";
}

int GetProfileSettingInt(const char* profile, const char* section, const char* key, int defaultValue) {
  const std::string file = ProfileFilePath(profile);
  if (file.empty()) return defaultValue;
  return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, file.c_str()));
}

// Stores the number as decimal text, so it shares the path and folder handling of the string
// version.
bool WriteProfileSettingInt(const char* profile, const char* section, const char* key, int value) {
  return WriteProfileSettingString(profile, section, key, std::to_string(value).c_str());
}

std::string GetProfileSettingString(const char* profile, const char* section, const char* key,
                                    const char* defaultValue) {
  const std::string file = ProfileFilePath(profile);
  std::optional<std::string> value;
  if (!file.empty()) value = ReadProfileValue(section, key, file);
  // The optional keeps a stored empty string apart from a missing key: the first is returned as it
  // is, the second yields the default.
  if (value) return *value;
  return defaultValue != nullptr ? defaultValue : "";
}

bool WriteProfileSettingString(const char* profile, const char* section, const char* key, const char* value) {
  const std::string file = ProfileFilePath(profile);
  // The path is tested first, because EnsureFolder derives the folder to create from it.
  if (file.empty() || !EnsureFolder(file)) return false;
  return WritePrivateProfileString(section, key, value, file.c_str()) != FALSE;
}

int GetSettingInt(const char* section, const char* key, int defaultValue) {
  return GetProfileSettingInt(kWriterProfile, section, key, defaultValue);
}

bool WriteSettingInt(const char* section, const char* key, int value) {
  return WriteProfileSettingInt(kWriterProfile, section, key, value);
}

std::string GetSettingString(const char* section, const char* key, const char* defaultValue) {
  return GetProfileSettingString(kWriterProfile, section, key, defaultValue);
}

bool WriteSettingString(const char* section, const char* key, const char* value) {
  return WriteProfileSettingString(kWriterProfile, section, key, value);
}

}  // namespace velmora
