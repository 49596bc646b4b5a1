// Small pieces the program loader's sources share: reading members of description documents,
// the file-name part of a path, and adding a named buffer to a program.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/JsonHelpers.h"
#include "program/ProgramRecords.h"

namespace velmora::loader {

inline constexpr char kOpenFailedText[] = "打开文件失败!";

// A text of the body file's "Properties", empty when missing.
inline std::string PropertyText(const BODY_XML& body, const char* name) {
  return JsonToString(JsonMember(JsonMember(body.bodyFile.json, "Properties"), name));
}

inline uint32_t PropertyNumber(const BODY_XML& body, const char* name) {
  return static_cast<uint32_t>(JsonToInt64(JsonMember(JsonMember(body.bodyFile.json, "Properties"), name)));
}

// The part behind the last '\' or '/' (the whole path without either).
inline std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Appends the buffer, replacing earlier buffers of its name so a reload never leaves a stale
// one to be found first.
inline void PutBuffer(PROGRAM_INFO& program, std::unique_ptr<PROGRAM_BUFFER> buffer) {
  std::erase_if(program.buffers,
                [&](const std::unique_ptr<PROGRAM_BUFFER>& held) { return held->name == buffer->name; });
  program.buffers.push_back(std::move(buffer));
}

// An object to write members into: a member of another kind is replaced by an empty object.
inline Json::Value& AsObject(Json::Value& value) {
  if (!value.isObject()) value = Json::Value(Json::objectValue);
  return value;
}

}  // namespace velmora::loader
