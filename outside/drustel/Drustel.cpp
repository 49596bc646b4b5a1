// Stand-in for the maker's code-option editor library Drustel.
#include <string>

#include "OptionControl.h"

namespace velmora {

extern "C" __attribute__((visibility("default"))) int32_t showcodeoption(const char* chipName, int32_t mode,
                                                                         int32_t flag) {
  outside::RecordCall("Drustel", chipName, std::to_string(mode) + "," + std::to_string(flag));
  const std::optional<outside::OPTION_ANSWER> answer =
      outside::ReadOptionAnswer("Drustel", chipName, chipName);
  if (!answer) return -1;
  // 0 and 2 leave the words as they were. A word that could not be stored is no answer: the
  // caller would take the old word for the chosen one.
  if (answer->result != -1 && answer->result != 0 && answer->result != 2 &&
      !outside::StoreCodeOptionWord(*answer))
    return -1;
  return answer->result;
}

}  // namespace velmora
