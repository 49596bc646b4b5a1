/*
 * Reads the program's own settings from one configuration file in the program folder. The text,
 * number and bool readers go through ReadConfigValue, which returns an empty optional when there
 * is no value, and only then does the caller's default apply.
 */
#include "platform/programconfig.h"

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/numbers.h"

namespace velmora {

namespace {

// Accepts words in any letter case before numbers. "0x10" gives 16, but "010" gives 10, because
// base 10 is passed explicitly and a leading zero does not mean octal. Text without leading
// digits, such as "NO", gives 0.
uint32_t ParseConfigNumber(const std::string& text) {
  if (CompareNoCase(text.c_str(), "TRUE") == 0 || CompareNoCase(text.c_str(), "YES") == 0) return 1;
  if (CompareNoCase(text.c_str(), "FALSE") == 0) return 0;
  const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return StrToUL32(text.c_str(), nullptr, hex ? 16 : 10);
}

}  // namespace

std::string ProgramConfigPath() { return JoinPath(ProgramFolder(), "config/config.txt"); }

std::optional<std::string> ReadConfigValue(const char* section, const char* key) {
  return ReadProfileValue(section, key, ProgramConfigPath());
}

std::string ReadConfigText(const char* section, const char* key, const char* defaultValue) {
  // A null default becomes an empty string, since std::string must not be built from a null
  // pointer.
  return ReadConfigValue(section, key).value_or(defaultValue != nullptr ? defaultValue : "");
}

uint32_t ReadConfigNumber(const char* section, const char* key, uint32_t defaultValue) {
  const std::optional<std::string> value = ReadConfigValue(section, key);
  // The default covers a missing value only: one that is present but holds no number yields 0.
  return value ? ParseConfigNumber(*value) : defaultValue;
}

bool ReadConfigBool(const char* section, const char* key, bool defaultValue) {
  const std::optional<std::string> value = ReadConfigValue(section, key);
  // Any number but 0 counts as true, so "2" and "YES" both switch the option on.
  return value ? ParseConfigNumber(*value) != 0 : defaultValue;
}

bool ConfigSectionExists(const char* section) { return ProfileSectionExists(section, ProgramConfigPath()); }

}  // namespace velmora
