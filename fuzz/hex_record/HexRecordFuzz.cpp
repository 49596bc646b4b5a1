// One record line of the operator's HEX files: the parser keeps to its codes and its buffer,
// and a line it takes is exactly the record it decoded.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "console/HexRecord.h"

namespace velmora {

namespace {

std::string Encoded(const HEX_RECORD& record) {
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X%02X", record.count, record.address, record.type);
  std::string line = text;
  for (size_t i = 0; i < record.dataSize; ++i) {
    std::snprintf(text, sizeof text, "%02X", record.data[i]);
    line += text;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  HEX_RECORD record;
  const int result = ParseHexRecord(line, record);
  FUZZ_CHECK(result == kHexOk || result == kHexLineTooLong || result == kHexLineTooShort ||
             result == kHexNoColon || result == kHexBadLength || result == kHexBadChecksum);
  if (result != kHexOk && result != kHexBadChecksum) return 0;
  FUZZ_CHECK(size <= kHexMaxRecordLength && record.count <= 250);
  FUZZ_CHECK(record.dataSize == record.count + 1u && size == 11 + 2u * record.count);
  std::string upper(line);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FUZZ_CHECK(Encoded(record) == upper);
  return 0;
}

}  // namespace velmora
