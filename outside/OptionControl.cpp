#include "OptionControl.h"

#include <cstdlib>
#include <string>

#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/settings.h"

namespace velmora {

namespace outside {

std::optional<OPTION_ANSWER> ReadOptionAnswer(const char* library, const char* section,
                                              const char* chipName) {
  if (section == nullptr || *section == '\0' || chipName == nullptr) return std::nullopt;
  const std::string control = ProfileFilePath(library);
  if (control.empty() || !ProfileSectionExists(section, control)) return std::nullopt;
  OPTION_ANSWER answer;
  answer.result = GetProfileSettingInt(library, section, "result", 1);
  if (const std::optional<std::string> word = ReadProfileValue(section, "word", control)) {
    answer.word = static_cast<int32_t>(std::strtoll(word->c_str(), nullptr, 0));
  }
  answer.key = ReadProfileValue(section, "key", control).value_or(chipName);
  return answer;
}

bool StoreCodeOptionWord(const OPTION_ANSWER& answer) {
  if (!answer.word) return true;
  const std::string file = JoinPath(ProgramFolder(), "codeoption.ini");
  return WritePrivateProfileString("CODE_OP", answer.key.c_str(), std::to_string(*answer.word).c_str(),
                                   file.c_str()) != FALSE;
}

}  // namespace outside

}  // namespace velmora
