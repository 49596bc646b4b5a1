// A chip body's description files on any bytes: whatever the file holds, the description,
// the Pro options and the code-option word read without fault, and the lists keep their
// shape.
#include <span>
#include <utility>

#include "FuzzSupport.h"
#include "program/BodyFiles.h"

namespace velmora {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::BODY_XML body;
  FUZZ_CHECK(velmora::ChipDescriptionToJson(std::span(data, size), body.bodyFile.json) ==
             body.bodyFile.json.isObject());
  body.proFile = body.bodyFile;

  velmora::BODY_INFO info;
  const Json::Value& properties = std::as_const(body.bodyFile.json)["Properties"];
  FUZZ_CHECK(velmora::FillBodyInfo(body, info) == (properties.isObject() ? 1 : 0));
  FUZZ_CHECK(info.CodeOptionValue.size() % 2 == 0 && info.CodeOptionRead.size() % 2 == 0);
  // The base body defaults to the body; a file may name a base body and no body.
  FUZZ_CHECK(!info.BaseBodyName.empty() || info.BodyName.empty());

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
