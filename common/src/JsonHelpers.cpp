/*
 * Parses JSON text, turns single values into text or integers, and writes whole trees as one line.
 * The conversions choose by the value's type before calling a jsoncpp accessor, so a kind that
 * does not fit gives an empty text or 0 instead of an exception. Both parsers end in ParseWith and
 * differ only in the reader settings. JsonMember and GetProgramConfig return references, either
 * into their argument, which must then outlive the result, or to a shared object that lasts.
 */
#include "common/JsonHelpers.h"

#include <json/reader.h>
#include <json/writer.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include "platform/codepage.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

void FormatReal(double value, char* buffer, size_t size) {
  // Wide enough for the fixed form of any double.
  char text[400];
  // to_chars writes no terminator, so the length comes from result.ptr; 1.5 becomes "1.500000".
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
  StrCopyN(buffer, static_cast<uint32_t>(size), text, static_cast<uint32_t>(result.ptr - text));
}

// Writes a number into the buffer; false for any other kind of value.
bool FormatNumber(const Json::Value& value, char* buffer, size_t size) {
  switch (value.type()) {
    case Json::intValue:
      snprintf(buffer, size, "%lld", static_cast<long long>(value.asLargestInt()));
      return true;
    case Json::uintValue:
      snprintf(buffer, size, "%llu", static_cast<unsigned long long>(value.asLargestUInt()));
      return true;
    case Json::realValue:
      FormatReal(value.asDouble(), buffer, size);
      return true;
    default:
      return false;
  }
}

// A plain cast of a real outside the 64-bit range is undefined.
int64_t TruncateReal(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // NaN fails both comparisons below and would otherwise reach the cast.
  if (std::isnan(value)) return 0;
  // 2^63 is one more than the largest 64-bit integer, hence >= here; -2^63 itself still fits,
  // hence < on the next line.
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

std::string ReplaceInvalidUtf8(const char* begin, const char* end) {
  std::string text;
  text.reserve(static_cast<size_t>(end - begin));
  for (const char* p = begin; p < end;) {
    const size_t length = Utf8CharLength(p, static_cast<size_t>(end - p));
    // A byte from 0x80 up is no UTF-8 character by itself, so length 1 here means that no valid
    // sequence starts at it. That one byte becomes three and the scan resumes at the next, so the
    // text can outgrow the reserved size.
    if (length == 1 && static_cast<unsigned char>(*p) >= 0x80) {
      text += kReplacementCharacter;
    } else {
      text.append(p, length);
    }
    p += length;
  }
  return text;
}

}  // namespace

// The result may be the value's own text, a literal or the buffer, so callers must use the
// returned pointer and not the buffer. A text stays valid only while the value lives unchanged.
const char* JsonToText(const Json::Value& value, char (&buffer)[64]) {
  if (value.isString()) return value.asCString();
  if (value.isBool()) return value.asBool() ? "1" : "0";
  if (FormatNumber(value, buffer, sizeof(buffer))) return buffer;
  return "";
}

char* JsonToTextBuffer(const Json::Value& value, char (&buffer)[33]) {
  // Needed for null, arrays and objects, for which FormatNumber writes nothing.
  buffer[0] = '\0';
  if (value.isString()) {
    StrCopyN(buffer, sizeof(buffer), value.asCString(), kWholeText);
  } else if (value.isBool()) {
    strcpy(buffer, value.asBool() ? "1" : "0");
  } else {
    FormatNumber(value, buffer, sizeof(buffer));
  }
  return buffer;
}

std::string JsonToString(const Json::Value& value) {
  if (value.isString()) return value.asString();
  char buffer[64];
  return JsonToText(value, buffer);
}

int64_t JsonToInt64(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64();
    case Json::uintValue:
      // Not held to the range as reals are: 18446744073709551615 becomes -1.
      return static_cast<int64_t>(value.asUInt64());
    case Json::realValue:
      return TruncateReal(value.asDouble());
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    case Json::stringValue:
      return ParseInt64(value.asCString());
    default:
      return 0;
  }
}

void JsonUtf8ToAnsi(Json::Value& value) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    // begin and end point into the value's own storage, so the new text is complete before the
    // assignment replaces it.
    value = ReplaceInvalidUtf8(begin, end);
  } else if (value.isArray() || value.isObject()) {
    // Visits the member values only; member names stay as they are.
    for (Json::Value& member : value) JsonUtf8ToAnsi(member);
  }
}

const Json::Value& JsonMember(const Json::Value& object, const char* name) {
  if (!object.isObject()) return Json::Value::nullSingleton();
  // Looks up without inserting. A member that is present but null looks the same to the caller as
  // a missing one.
  const Json::Value* found = object.find(name, name + std::strlen(name));
  return found != nullptr ? *found : Json::Value::nullSingleton();
}

const Json::Value& GetProgramConfig(const Json::Value& value) {
  static const Json::Value fallback = [] {
    Json::Value config(Json::objectValue);
    config["xxxx"] = "";
    return config;
  }();
  // A "ProgramConfig" that is present is returned even when it is null; the fallback is for a
  // missing member or a value that is no object.
  if (value.isObject() && value.isMember("ProgramConfig")) return value["ProgramConfig"];
  return fallback;
}

std::string JsonToCompactText(const Json::Value& value) {
  static const Json::StreamWriterBuilder writer = [] {
    Json::StreamWriterBuilder builder;
    // An empty indentation makes jsoncpp leave out the line breaks as well.
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    return builder;
  }();
  return Json::writeString(writer, value) + "\n";
}

namespace {

bool ParseWith(const Json::CharReaderBuilder& builder, std::string_view text, Json::Value& value) {
  // The value is cleared before the text is read, so text must not be a view of a string held in
  // value.
  value = Json::Value();
  // An empty view may carry a null pointer; the reader gets a real address instead.
  const char* begin = text.empty() ? "" : text.data();
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader->parse(begin, begin + text.size(), &value, nullptr)) return true;
  } catch (const std::exception&) {
    // jsoncpp reports some malformed input by throwing; here it is just not JSON.
  }
  // A failed parse can leave part of a tree behind, so the value is cleared again.
  value = Json::Value();
  return false;
}

}  // namespace

bool ParseJsonText(std::string_view text, Json::Value& value) {
  return ParseWith(Json::CharReaderBuilder(), text, value);
}

bool ParseJsonTextNoComments(std::string_view text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = false;
  return ParseWith(builder, text, value);
}

}  // namespace velmora
