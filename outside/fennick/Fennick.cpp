// Stand-in for the maker's code-option editor library Fennick.
#include "OptionControl.h"
#include "velmora/CodeOption.h"

namespace velmora {

extern "C" __attribute__((visibility("default"))) int32_t showcodeoption(
    const char* chipName, const char* baseBodyName, velmora::CODE_OPTION_BUFFER* buffer) {
  if (buffer == nullptr) return -1;
  outside::RecordCall("Fennick", chipName, baseBodyName != nullptr ? baseBodyName : "");
  std::optional<outside::OPTION_ANSWER> answer = outside::ReadOptionAnswer("Fennick", chipName, chipName);
  if (!answer) answer = outside::ReadOptionAnswer("Fennick", baseBodyName, chipName);
  if (!answer) return -1;
  // 0 leaves the words as they were. A word that could not be stored is no answer: the caller
  // would take the old word for the chosen one.
  if (answer->result == -1 || answer->result == 0) return answer->result;
  if (!outside::StoreCodeOptionWord(*answer)) return -1;
  outside::FillCodeOptionBuffer(*answer, *buffer);
  return answer->result;
}

}  // namespace velmora
