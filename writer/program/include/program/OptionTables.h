// The option tables of a loaded program's data document: "CodeOption" (code-option words and
// where they go), "UserCfg" (the last saved user configuration) and "RollCode" (rolling-code
// settings). Entries are {"addr", "value"} objects of texts. Chip families are told apart by
// the body's series (code options) or names (user configuration) through the chip groups.
#pragma once

#include <json/value.h>

#include <string_view>

#include "program/ProgramRecords.h"

namespace velmora {

// Places the header's "codeoption" value (and for some series its "3byte_codeoption" text or
// "arrayCodeoption" words) at the addresses of the body's series. codeOption becomes
// {"OldValue": value, "Option": entries or null}, with "OldCodeValue" for the 48-bit rows.
void BuildCodeOptionJson(const BODY_XML& body, const Json::Value& header, Json::Value& codeOption);
// The body's default code options ("CodeOptionValue" pairs as texts) with their word as
// "OldValue"; codeOption is left as it is when "CodeOptionNum" is 0 or there are no pairs.
void ReadCodeOptionDefaults(const BODY_XML& body, Json::Value& codeOption);
// The body's saved user configuration from "lastUserConfig.ini" (section named after the body,
// missing values their defaults); userCfg is left as it is for a body of no group. Always 1.
int BuildUserConfigJson(const BODY_XML& body, Json::Value& userCfg);
// The same with that file given as its bytes.
int BuildUserConfigJson(const BODY_XML& body, std::string_view savedText, Json::Value& userCfg);
// {"StartAddr": 0, "RollSize": 0, "OrgValue": 0, "StepSize": 0}.
void InitRollCodeSettings(Json::Value& rollCode);

}  // namespace velmora
