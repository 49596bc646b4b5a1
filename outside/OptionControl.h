// What the option-editor stand-ins answer, from a control file in place of an operator: the
// library's own profile ($XDG_CONFIG_HOME/Velmora/<library>.ini) holds one section per chip
// the library knows, with "result" (the answer, default 1), "word" (the code-option word the
// editor chose, decimal or "0x" hexadecimal) and "key" (the name the word is stored under,
// default the chip's). A chip without a section is one the library does not know (-1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

namespace outside {

struct OPTION_ANSWER {
  int32_t result = 1;
  std::optional<int32_t> word;
  std::string key;
};

// The answer of the section, for the chip whose word it stores by default; nothing when the
// control file has no such section.
std::optional<OPTION_ANSWER> ReadOptionAnswer(const char* library, const char* section, const char* chipName);

// Leaves the answer's word (when it has one) in "codeoption.ini" of the program folder under its
// key, where the callers take the chosen code-option word from. False when the file could not
// be written.
[[nodiscard]] bool StoreCodeOptionWord(const OPTION_ANSWER& answer);

}  // namespace outside

}  // namespace velmora
