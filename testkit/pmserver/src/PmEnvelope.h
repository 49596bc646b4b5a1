// Unwrapping the body of an API call: {"data": marker + Base64 of the request's UTF-8 JSON,
// line breaks kept, "=" sent as "#", a final line break possibly sent as a blank}.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace velmora {

namespace testkit {

// The request object, or null when the body is not such an envelope.
Json::Value DecodeEnvelope(std::string_view body);

// Strict Base64 (RFC 4648 alphabet, "=" padding, no other characters): false on anything else.
[[nodiscard]] bool DecodeBase64(std::string_view text, std::string* bytes);

// Parses JSON text that must hold one value and nothing after it.
[[nodiscard]] bool ParseJson(std::string_view text, Json::Value* value);

// The compact one-line form, UTF-8 texts written as they are.
std::string WriteJson(const Json::Value& value);

}  // namespace testkit

}  // namespace velmora
