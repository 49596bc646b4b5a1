/*
 * Reads a prepared answer from a profile section and carries it out. ReadOptionAnswer parses the
 * section into an OPTION_ANSWER, StoreCodeOptionWord writes its words to an ini file, and the two
 * Fill functions copy its address and value pairs into a caller's record. Optional fields keep an
 * absent key apart from a zero, so that only words the section names are stored.
 */
#include "OptionControl.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/settings.h"

namespace velmora {

namespace outside {

namespace {

// Base 0 lets the prefix decide: "0x1F" is 31, "31" is 31 and "010" is octal 8. Text without a
// number gives 0.
int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 0); }

// Empty parts inside the text are kept, but a trailing separator adds none: "1;;2;" gives "1", ""
// and "2".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The value is cut to 32 signed bits, so "0xFFFFFFFF" reads as -1.
std::optional<int32_t> OptionalNumber(const char* section, const char* key, const std::string& control) {
  const std::optional<std::string> text = ReadProfileValue(section, key, control);
  if (!text) return std::nullopt;
  return static_cast<int32_t>(Number(*text));
}

// Numbers are written in decimal, whatever form they were read in: 0x1F is stored as "31".
bool Store(const std::string& key, int64_t value) {
  const std::string file = JoinPath(ProgramFolder(), "codeoption.ini");
  return WritePrivateProfileString("CODE_OP", key.c_str(), std::to_string(value).c_str(), file.c_str()) !=
         FALSE;
}

}  // namespace

std::optional<OPTION_ANSWER> ReadOptionAnswer(const char* library, const char* section,
                                              const char* chipName) {
  // The chip name is needed even when the section is another one, as it is the default key.
  if (section == nullptr || *section == '\0' || chipName == nullptr) return std::nullopt;
  const std::string control = ProfileFilePath(library);
  if (control.empty() || !ProfileSectionExists(section, control)) return std::nullopt;
  OPTION_ANSWER answer;
  answer.result = GetProfileSettingInt(library, section, "result", 1);
  answer.word = OptionalNumber(section, "word", control);
  answer.key = ReadProfileValue(section, "key", control).value_or(chipName);
  answer.icd = OptionalNumber(section, "icd", control);
  answer.flash = OptionalNumber(section, "flash", control);
  for (const std::string& item : Split(ReadProfileValue(section, "items", control).value_or(""), ';'))
    answer.items.push_back(static_cast<uint32_t>(Number(item)));
  // A part without a colon is dropped and not counted: "0x10:0x1F;7" gives the single pair (16,
  // 31) and a default count of 1.
  for (const std::string& pair : Split(ReadProfileValue(section, "options", control).value_or(""), ';')) {
    const size_t colon = pair.find(':');
    if (colon == std::string::npos) continue;
    answer.options.emplace_back(static_cast<uint32_t>(Number(pair.substr(0, colon))),
                                static_cast<uint32_t>(Number(pair.substr(colon + 1))));
  }
  // A given count is taken as it stands, even if it differs from the number of pairs.
  answer.count =
      OptionalNumber(section, "count", control).value_or(static_cast<int32_t>(answer.options.size()));
  return answer;
}

// Write failures are ignored, so the answer to the call does not depend on them.
void RecordCall(const char* library, const char* chipName, const std::string& argument) {
  static_cast<void>(
      WriteProfileSettingString(library, "LastCall", "chip", chipName != nullptr ? chipName : ""));
  static_cast<void>(WriteProfileSettingString(library, "LastCall", "argument", argument.c_str()));
}

bool StoreCodeOptionWord(const OPTION_ANSWER& answer) {
  bool stored = true;
  // Store stands to the left of && so that it still runs after an earlier failure; the other way
  // round, the first failure would skip the remaining words.
  if (answer.word) stored = Store(answer.key, *answer.word) && stored;
  if (answer.icd) stored = Store(answer.key + "ICD", *answer.icd) && stored;
  if (answer.flash) stored = Store(answer.key + "FLASH", *answer.flash) && stored;
  for (size_t i = 0; i < answer.items.size(); ++i)
    stored = Store(answer.key + "_" + std::to_string(i), answer.items[i]) && stored;
  return stored;
}

void FillCodeOptionBuffer(const OPTION_ANSWER& answer, CODE_OPTION_BUFFER& buffer) {
  buffer.count = answer.count;
  // Entries beyond the answer's pairs keep what the caller had there, even when count is larger.
  for (size_t i = 0; i < answer.options.size() && i < std::size(buffer.addresses); ++i) {
    buffer.addresses[i] = answer.options[i].first;
    buffer.values[i] = answer.options[i].second;
  }
}

void FillUserConfigRecord(const OPTION_ANSWER& answer, USER_CONFIG_RECORD& record) {
  // The record has narrower fields: a count of 300 arrives as 44, and addresses and values keep
  // their low 16 bits.
  record.count = static_cast<uint8_t>(answer.count);
  for (size_t i = 0; i < answer.options.size() && i < kUserConfigRecordEntries; ++i) {
    SetUserConfigEntry(record, i, static_cast<uint16_t>(answer.options[i].first),
                       static_cast<uint16_t>(answer.options[i].second));
  }
}

}  // namespace outside

}  // namespace velmora
