// Serial-number files on any bytes: unscrambling reads the header fields where the header
// reader looks for them, and writing a file for the unscrambled image and reading it back
// gives the serial number and limit written and leaves every other byte as it was.
#include <vector>

#include "FuzzSupport.h"
#include "program/SerialNumberFile.h"

namespace velmora {

namespace {

using velmora::kHeaderLimitOffset;
using velmora::kHeaderSerialOffset;

bool IsField(size_t offset, size_t header) {
  return (offset >= header + kHeaderSerialOffset && offset < header + kHeaderSerialOffset + 4) ||
         (offset >= header + kHeaderLimitOffset && offset < header + kHeaderLimitOffset + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  velmora::UnscrambleSerialNumberFile(image);
  const size_t header = size / velmora::kProgramHeaderBlock * velmora::kProgramHeaderBlock;
  for (const size_t at : {header, header + 256}) {
    if (at + velmora::kHeaderWithSerialLength <= size)
      velmora::ReadHeaderSerialNumber(&image[at + kHeaderSerialOffset]);
  }

  const uint32_t serial = size * 2654435761u;
  const auto limit = static_cast<uint16_t>(size * 40503u);
  std::vector<uint8_t> file = velmora::BuildSerialNumberFile(image, serial, limit);
  FUZZ_CHECK(file.size() == size);
  velmora::UnscrambleSerialNumberFile(file);
  const bool fields = size - header >= velmora::kHeaderWithSerialLength;
  for (size_t i = 0; i < size; ++i) {
    if (!fields || !IsField(i, header)) FUZZ_CHECK(file[i] == image[i]);
  }
  if (fields) {
    FUZZ_CHECK(velmora::ReadHeaderSerialNumber(&file[header + kHeaderSerialOffset]) == serial);
    FUZZ_CHECK((file[header + kHeaderLimitOffset] << 8 | file[header + kHeaderLimitOffset + 1]) == limit);
  }
  return 0;
}

}  // namespace velmora
