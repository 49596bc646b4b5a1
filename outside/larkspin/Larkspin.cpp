// Stand-in for the maker's user-configuration editor library Larkspin.
#include "OptionControl.h"
#include "velmora/CodeOption.h"

namespace velmora {

extern "C" __attribute__((visibility("default"))) int32_t showcfg(const char* bodyName,
                                                                  const char* baseBodyName,
                                                                  velmora::USER_CONFIG_RECORD* record) {
  if (record == nullptr) return -1;
  outside::RecordCall("Larkspin", bodyName, baseBodyName != nullptr ? baseBodyName : "");
  std::optional<outside::OPTION_ANSWER> answer = outside::ReadOptionAnswer("Larkspin", bodyName, bodyName);
  if (!answer) answer = outside::ReadOptionAnswer("Larkspin", baseBodyName, bodyName);
  if (!answer) return -1;
  // Only an accepted edit hands entries back.
  if (answer->result == 1) outside::FillUserConfigRecord(*answer, *record);
  return answer->result;
}

}  // namespace velmora
