/*
 * Prepares what a download needs from a program file: part sizes and checksums read from JSON, the
 * binary image decoded from hex text, and the choice of which bytes represent the program.
 * ShownProgram prefers the decoded image over the stored buffer, and HasBootInProgram builds on
 * that choice.
 */
#include "mcu8/Mcu8DownloadContext.h"

#include <algorithm>
#include <span>

#include "common/JsonHelpers.h"
#include "program/HexImage.h"

namespace velmora::mcu8v0 {

namespace {

uint32_t Number(const Json::Value& hex, const char* name) {
  // The isObject test comes first because isMember is meant for objects. A missing name gives 0,
  // so absent and zero look alike to the caller.
  return hex.isObject() && hex.isMember(name) ? static_cast<uint32_t>(JsonToInt64(hex[name])) : 0;
}

}  // namespace

void ReadPartSums(const Json::Value& hex, HEX_DATA_INFO& hexData) {
  hexData.apromprogramsize = Number(hex, "apromprogramsize");
  hexData.bootprogramsize = Number(hex, "bootprogramsize");
  // The signed fields survive the detour through uint32_t: -1 travels as 0xFFFFFFFF and is -1
  // again after the cast.
  hexData.apromprogram = static_cast<int32_t>(Number(hex, "apromprogram"));
  hexData.bootprogram = static_cast<int32_t>(Number(hex, "bootprogram"));
  hexData.optionprogram = static_cast<int32_t>(Number(hex, "optionprogram"));
  hexData.aprom_checksum = Number(hex, "aprom_checksum");
  hexData.aprom_checksum_v1 = Number(hex, "aprom_checksum_v1");
  hexData.boot_checksum = Number(hex, "boot_checksum");
  hexData.boot_checksum_v1 = Number(hex, "boot_checksum_v1");
  hexData.codeoption = Number(hex, "option_value");
  hexData.option_checksum = Number(hex, "option_checksum");
  hexData.option_checksum_v1 = Number(hex, "option_checksum_v1");
}

std::vector<uint8_t> HexProgramImage(const PROGRAM_INFO& program) {
  std::vector<uint8_t> image;
  const PROGRAM_BUFFER* text = program.FindBuffer("program");
  if (text == nullptr) return image;
  // The recorded size may exceed the bytes actually held, so the smaller of the two bounds the
  // span.
  const std::span<const uint8_t> data(text->data.data(), std::min<size_t>(text->size, text->data.size()));
  // The decoder's result is dropped: callers get whatever it left in image, and an empty image
  // when there is no "program" buffer.
  static_cast<void>(HexTextImage(data, image));
  return image;
}

const std::vector<uint8_t>* MCU8_DOWNLOAD_CTX::ShownProgram(bool wide, uint32_t& size) const {
  size = 0;
  // The decoded image stands in only for the normal program; the wide one is always taken from its
  // own buffer. The returned pointer refers to this context's data and is not the caller's to
  // free.
  if (!wide && !programImage.empty()) {
    size = static_cast<uint32_t>(programImage.size());
    return &programImage;
  }
  const PROGRAM_BUFFER* shown = program.FindBuffer(wide ? "32bit_program" : "program");
  if (shown == nullptr) return nullptr;
  size = shown->size;
  return &shown->data;
}

bool MCU8_DOWNLOAD_CTX::HasBootInProgram() const {
  uint32_t size = 0;
  const std::vector<uint8_t>* image = ShownProgram(false, size);
  // An image that fits within dataSize has no room for a boot part, so its contents are not
  // examined.
  if (image == nullptr || image->size() <= dataSize) return false;
  const auto end = image->begin() + static_cast<std::ptrdiff_t>(std::min(image->size(), kBootProbeBytes));
  // Looks at no more than the first kBootProbeBytes of the image; if they are all 0xFF the answer
  // is false.
  return std::any_of(image->begin(), end, [](uint8_t byte) { return byte != 0xFF; });
}

}  // namespace velmora::mcu8v0
