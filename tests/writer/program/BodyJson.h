// A chip body described in memory, for tests that need no body files.
#pragma once

#include <json/value.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "program/ProgramRecords.h"

namespace velmora {

inline velmora::BODY_XML BodyWith(const std::string& name,
                                  std::initializer_list<std::pair<const char*, const char*>> properties) {
  velmora::BODY_XML body;
  body.bodyName = name;
  Json::Value& props = body.bodyFile.json["Properties"];
  props["BodyName"] = name;
  for (const auto& [key, value] : properties) props[key] = value;
  return body;
}

}  // namespace velmora
