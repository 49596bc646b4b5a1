/*
 * Turns the body of an API call into its JSON request and writes replies back as text.
 * DecodeEnvelope parses the outer object, strips the marker, undoes the changes made to the Base64
 * text, then decodes and parses the inner object. A failure at any step yields null.
 */
#include "PmEnvelope.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

#include "testkit/PmTypes.h"

namespace velmora {

namespace testkit {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

bool ParseJson(std::string_view text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  // Without this the reader would stop after the first value and accept whatever follows it.
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), value, nullptr);
}

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool DecodeBase64(std::string_view text, std::string* bytes) {
  // An empty text passes as zero groups and decodes to nothing.
  if (text.size() % 4 != 0) return false;
  for (size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    uint32_t bits = 0;
    int padding = 0;
    for (size_t i = 0; i < 4; ++i) {
      const char c = text[group + i];
      const size_t digit = kAlphabet.find(c);
      // Padding may stand only in the last two places of the last group, and no digit may follow
      // it.
      if (c == '=' && last && i >= 2) {
        ++padding;
      } else if (digit == std::string_view::npos || padding > 0) {
        return false;
      }
      bits = bits << 6 | (digit == std::string_view::npos ? 0 : static_cast<uint32_t>(digit));
    }
    // "TWE=" collects the bits 0x4D6100, and with one padding character the first two bytes, "Ma",
    // are kept.
    const char decoded[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                             static_cast<char>(bits)};
    bytes->append(decoded, 3 - padding);
  }
  return true;
}

Json::Value DecodeEnvelope(std::string_view body) {
  Json::Value outer;
  if (!ParseJson(body, &outer) || !outer.isObject() || outer.size() != 1 || !outer["data"].isString())
    return {};
  const std::string data = outer["data"].asString();
  const std::string_view marker = kPmEnvelopeMarker;
  // Data shorter than the marker compares unequal too, so the loop below starts within the text or
  // at its end.
  if (data.compare(0, marker.size(), marker) != 0) return {};
  std::string base64;
  for (size_t i = marker.size(); i < data.size(); ++i) {
    const char c = data[i];
    // A blank is dropped only as the very last character; elsewhere it is kept and makes the
    // decoding fail.
    if (c == '#') {
      base64 += '=';
    } else if (c != '\r' && c != '\n' && !(c == ' ' && i + 1 == data.size())) {
      base64 += c;
    }
  }
  std::string text;
  Json::Value call;
  if (!DecodeBase64(base64, &text) || !ParseJson(text, &call) || !call.isObject()) return {};
  return call;
}

}  // namespace testkit

}  // namespace velmora
