// The option tables of a program's data document from any body description (its code-option
// entries given as an XML description file or picked from the chip groups), any program
// header and any saved user configuration: the tables keep their shape, the defaults' word
// is the series' word of its entries, and the program reads back what the tables hold.
#include <json/value.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "program/BodyFiles.h"
#include "program/OptionTables.h"

namespace velmora {

namespace {

// A name of the chip groups' tables: placement series "VLX8R01A"..., code-word series
// "VLX8W01"..., user-configuration bodies "VLX8U01A"..., or the sample families.
std::string GroupName(CFuzzInput& input) {
  const unsigned number = 1 + input.Byte() % 40;
  const char letter = static_cast<char>('A' + input.Byte() % 6);
  switch (input.Pick(6)) {
    case 0:
      return FormatText("VLX8R%02u%c", number, letter);
    case 1:
      return FormatText("VLX8W%02u", number);
    case 2:
      return FormatText("VLX8U%02u%c", number, letter);
    case 3:
      return input.Flag() ? "VLX8A" : "VLX8B";
    case 4:
      return input.Flag() ? "VLX8A04" : "VLX8B16";
    default:
      return input.Text();
  }
}

BODY_XML BodyOf(CFuzzInput& input) {
  BODY_XML body;
  if (input.Flag()) {
    const size_t length = input.Byte() << 8 | input.Byte();
    if (!ChipDescriptionToJson(input.Take(length), body.bodyFile.json)) return body;
    const Json::Value& properties = body.bodyFile.json["Properties"];
    if (properties.isObject()) body.bodyName = properties["BodyName"].asString();
    return body;
  }
  Json::Value& properties = body.bodyFile.json["Properties"];
  properties["BodyName"] = body.bodyName = GroupName(input);
  properties["BaseBodyName"] = GroupName(input);
  properties["BodySeries"] = GroupName(input);
  properties["BaseBodySeries"] = GroupName(input);
  properties["CodeOptionNum"] = std::to_string(input.Byte());
  properties["CodeOptionValue"] = input.Text();
  return body;
}

Json::Value HeaderOf(CFuzzInput& input) {
  const std::string text = input.Text();
  Json::Value header;
  if (!ParseJsonText(text, header)) header = Json::Value();
  // Members added below need an object; other values stay for the tables to meet.
  const auto member = [&header](const char* name) -> Json::Value& {
    if (!header.isObject()) header = Json::Value(Json::objectValue);
    return header[name];
  };
  if (input.Flag()) member("codeoption") = Json::UInt(input.Word());
  if (input.Flag()) member("3byte_codeoption") = input.Text();
  if (input.Flag()) {
    Json::Value& words = member("arrayCodeoption") = Json::Value(Json::arrayValue);
    for (int i = input.Pick(6); i > 0; --i) words.append(Json::UInt(input.Word() & 0xFFFF));
  }
  return header;
}

bool IsEntryList(const Json::Value& list) {
  if (!list.isArray()) return false;
  for (const Json::Value& entry : list) {
    if (!entry.isObject() || !entry["addr"].isString() || !entry["value"].isString()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  const BODY_XML body = BodyOf(input);
  const Json::Value header = HeaderOf(input);
  const std::span<const uint8_t> saved = input.Rest();

  PROGRAM_INFO program;
  Json::Value& codeOption = program.programData["CodeOption"];
  BuildCodeOptionJson(body, header, codeOption);
  FUZZ_CHECK(codeOption.isObject() && codeOption["OldValue"].isUInt());
  FUZZ_CHECK(codeOption["Option"].isNull() || IsEntryList(codeOption["Option"]));

  Json::Value defaults(Json::objectValue);
  ReadCodeOptionDefaults(body, defaults);
  if (!defaults.empty()) {
    FUZZ_CHECK(IsEntryList(defaults["Option"]) && !defaults["Option"].empty());
    FUZZ_CHECK(defaults["OldValue"].asUInt() == GetCodeOptionWords(body, defaults["Option"]));
  }

  Json::Value& userCfg = program.programData["UserCfg"];
  FUZZ_CHECK(BuildUserConfigJson(body,
                                 std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size()),
                                 userCfg) == 1);
  FUZZ_CHECK(userCfg.isNull() || IsEntryList(userCfg));
  InitRollCodeSettings(program.programData["RollCode"]);

  PROGRAM_CODE_OPTIONS options;
  FUZZ_CHECK(ReadBodyCodeOptions(program, options) == 1);
  const Json::Value& list = codeOption["Option"];
  FUZZ_CHECK(options.options.count == static_cast<int32_t>(std::min<size_t>(list.size(), 256)));
  FUZZ_CHECK(options.oldValue == codeOption["OldValue"].asUInt());
  return 0;
}

}  // namespace velmora
