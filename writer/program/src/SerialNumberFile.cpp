/*
 * Turns a program image into a serial number file: the serial number and write limit go into the
 * header at the image's end, then the whole content is scrambled with XOR. The serial number is
 * also scrambled on its own, so a reader calls UnscrambleSerialNumberFile first and
 * ReadHeaderSerialNumber second. GenerateSerialNumberFile takes its values from a JSON request and
 * shows the saving result in a box.
 */
#include "program/SerialNumberFile.h"

#include <cstring>
#include <string>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/LibraryBox.h"

namespace velmora {

namespace {

constexpr char kSavedText[] = "保存vln文件成功!";
constexpr char kFailedText[] = "保存vln文件失败!";
constexpr char kSerialFileExtension[] = ".vln";

// Most significant byte first: 0x1234 with count 2 and scramble 0 gives 0x12, 0x34.
void PutBigEndian(uint8_t* bytes, uint32_t value, int count, uint8_t scramble) {
  for (int i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i))) ^ scramble;
  }
}

void XorAll(std::span<uint8_t> bytes, uint8_t value) {
  for (uint8_t& byte : bytes) byte ^= value;
}

// JsonCpp refuses a lookup by name on an array or a number. The null value is static because a
// reference to it is returned.
const Json::Value& Field(const Json::Value& request, const char* name) {
  static const Json::Value kNone;
  return request.isObject() ? request[name] : kNone;
}

int Tell(const char* text, int result) {
  ShowLibraryBox(text, MB_ICONWARNING);
  return result;
}

}  // namespace

bool IsSerialNumberFilePath(const char* path) {
  if (path == nullptr) return false;
  const size_t length = std::strlen(path);
  const size_t suffix = sizeof(kSerialFileExtension) - 1;
  return length >= suffix && std::memcmp(path + length - suffix, kSerialFileExtension, suffix) == 0;
}

std::vector<uint8_t> BuildSerialNumberFile(std::span<const uint8_t> image, uint32_t serialNumber,
                                           uint16_t writeLimit) {
  std::vector<uint8_t> file(image.begin(), image.end());
  // Rounds down to the start of the unfinished last block: an image of two and a half blocks has
  // its header at the offset of two.
  const size_t header = file.size() / kProgramHeaderBlock * kProgramHeaderBlock;
  if (file.size() - header >= kHeaderWithSerialLength) {
    PutBigEndian(&file[header + kHeaderSerialOffset], serialNumber, 4, kSerialScramble);
    PutBigEndian(&file[header + kHeaderLimitOffset], writeLimit, 2, 0);
  }
  XorAll(file, kFileScramble);
  return file;
}

void UnscrambleSerialNumberFile(std::span<uint8_t> bytes) { XorAll(bytes, kFileScramble); }

// Expects the four serial bytes themselves, with the file scramble already removed.
uint32_t ReadHeaderSerialNumber(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[i] ^ kSerialScramble);
  return value;
}

int GenerateSerialNumberFile(const PROGRAM_INFO& program, const Json::Value& request) {
  const auto serialNumber = static_cast<uint32_t>(JsonToInt64(Field(request, "snnumber")));
  // The cast keeps the low 16 bits, so 65537 becomes 1.
  const auto writeLimit = static_cast<uint16_t>(JsonToInt64(Field(request, "limitnumber")));
  const std::string destination = JsonToString(Field(request, "destfile"));
  const PROGRAM_BUFFER* buffer = program.FindBuffer("program");
  if (buffer == nullptr) return 1;
  const std::vector<uint8_t> file = BuildSerialNumberFile(buffer->data, serialNumber, writeLimit);
  if (destination.empty() || WriteFileBytes(destination.c_str(), file) == 0) return Tell(kFailedText, 0);
  return Tell(kSavedText, 1);
}

}  // namespace velmora
