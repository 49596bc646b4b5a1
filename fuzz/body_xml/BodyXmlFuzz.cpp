// A chip body's description files on any text: whatever the file holds, the description,
// the Pro options and the code-option word read without fault, and the lists keep their
// shape.
#include <utility>

#include "FuzzSupport.h"
#include "program/BodyFiles.h"

namespace velmora {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzFile(data, size);
  velmora::BODY_XML body;
  velmora::ChipDescriptionToJson(path, body.bodyFile);
  body.proFile = body.bodyFile;
  FUZZ_CHECK(body.bodyFile.json.isNull() || body.bodyFile.json.isObject());

  velmora::BODY_INFO info;
  const Json::Value& properties = std::as_const(body.bodyFile.json)["Properties"];
  FUZZ_CHECK(velmora::FillBodyInfo(body, info) == (properties.isObject() ? 1 : 0));
  FUZZ_CHECK(info.CodeOptionValue.size() % 2 == 0 && info.CodeOptionRead.size() % 2 == 0);
  FUZZ_CHECK(info.BaseBodyName.empty() == info.BodyName.empty());

  velmora::PRO_OPTION pro;
  FUZZ_CHECK(velmora::ReadBodyProOption(body, pro) ==
             (std::as_const(body.proFile.json)["ProOption"].isObject() ? 1 : 0));
  Json::Value options;
  for (size_t i = 0; i + 1 < info.CodeOptionValue.size(); i += 2) {
    velmora::AddAddrValueNumber(options, info.CodeOptionValue[i], info.CodeOptionValue[i + 1]);
  }
  velmora::GetCodeOptionWords(body, options);
  return 0;
}

}  // namespace velmora
