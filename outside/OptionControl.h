// What the option-editor stand-ins answer, from a control file in place of an operator: the
// library's own profile ($XDG_CONFIG_HOME/Velmora/<library>.ini) holds one section per chip
// the library knows. A chip without a section is one the library does not know (-1). Keys:
//   result   the answer (default 1)
//   word     the code-option word the editor chose, decimal or "0x" hexadecimal
//   key      the name the words are stored under in "codeoption.ini" (default the chip's)
//   icd      an ICD word, stored under the key followed by "ICD"
//   flash    a flash word, stored under the key followed by "FLASH"
//   items    ';'-separated option words, stored under the key followed by "_0", "_1", ...
//   options  ';'-separated "address:value" pairs handed back in the caller's record
//   count    the count handed back with them (default the number of pairs)
// Every call is noted in the section "LastCall" ("chip" and "argument"), which tests read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmora/CodeOption.h"

namespace velmora {

namespace outside {

struct OPTION_ANSWER {
  int32_t result = 1;
  std::optional<int32_t> word;
  std::string key;
  std::optional<int32_t> icd;
  std::optional<int32_t> flash;
  std::vector<uint32_t> items;
  std::vector<std::pair<uint32_t, uint32_t>> options;
  int32_t count = 0;
};

// The answer of the section, for the chip whose words it stores by default; nothing when the
// control file has no such section.
std::optional<OPTION_ANSWER> ReadOptionAnswer(const char* library, const char* section, const char* chipName);

// Notes the call's chip name and its other argument (a number or a name) in "LastCall".
void RecordCall(const char* library, const char* chipName, const std::string& argument);

// Leaves the answer's words (those it has) in "codeoption.ini" of the program folder under its
// key, where the callers take the chosen code-option words from. False when a word could not
// be written.
[[nodiscard]] bool StoreCodeOptionWord(const OPTION_ANSWER& answer);

// The answer's count, addresses and values in the caller's record; the count is handed back
// as given, the entries only as far as they fit.
void FillCodeOptionBuffer(const OPTION_ANSWER& answer, CODE_OPTION_BUFFER& buffer);
void FillUserConfigRecord(const OPTION_ANSWER& answer, USER_CONFIG_RECORD& record);

}  // namespace outside

}  // namespace velmora
