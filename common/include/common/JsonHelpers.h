// Reading request fields and writing replies with jsoncpp values. Texts are 8-bit texts in the
// system code page.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// JSON text into a value, as jsoncpp's default reader takes it. False, with a null value, for
// text that is not JSON; nothing jsoncpp throws (a nesting deeper than its limit, no memory)
// leaves the call.
[[nodiscard]] bool ParseJsonText(std::string_view text, Json::Value& value);
// The same with comments refused (script command arguments); text after the value is still
// ignored.
[[nodiscard]] bool ParseJsonTextNoComments(std::string_view text, Json::Value& value);

// Integers and reals as decimal text (reals "%f"-style, locale-free), cut to the buffer; a
// text value's own text; a bool "1" or "0"; null, arrays and objects the empty text. Never
// null.
const char* JsonToText(const Json::Value& value, char (&buffer)[64]);
// The same, always into the buffer: at most 32 characters, a text cut on a character boundary.
char* JsonToTextBuffer(const Json::Value& value, char (&buffer)[33]);
// A text value whole (embedded zeros included); null the empty text; anything else JsonToText.
std::string JsonToString(const Json::Value& value);
// Numbers and bools as 64-bit integers (reals truncated, and held to the 64-bit range); a
// text read as ParseInt64 reads it ("0x" hexadecimal, else signed decimal); null, arrays and
// objects 0.
int64_t JsonToInt64(const Json::Value& value);

// Makes every text in the tree valid text of the system code page; byte sequences that are
// not UTF-8 become the replacement character.
void JsonUtf8ToAnsi(Json::Value& value);

// The object's member of that name; null when the value is not an object or has no such member.
const Json::Value& JsonMember(const Json::Value& object, const char* name);

// The value's "ProgramConfig" member, or a shared object {"xxxx": ""} when it has none.
const Json::Value& GetProgramConfig(const Json::Value& value);

// The compact one-line form that every reply uses, ending with a line feed ("null\n" for the
// null value). 8-bit texts are written as they are, not escaped.
std::string JsonToCompactText(const Json::Value& value);

}  // namespace velmora
