// The address range of any HEX text, and BIN bytes placed anywhere: the conversion's every
// line parses, keeps to its 64 KiB page, and the scan finds exactly the placed range.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "console/HexRecord.h"

namespace velmora {

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void ScanAnyText(std::span<const uint8_t> text) {
  uint32_t lowest = 0;
  uint64_t highest = 0;
  const int result = ScanHexAddressRange(text, lowest, highest);
  FUZZ_CHECK(result >= kHexOk && result <= kHexBadChecksum);
  if (result != kHexOk) return;
  FUZZ_CHECK(lowest <= 0x0FFFFFFF);
  FUZZ_CHECK(highest <= 0xFFFFFFFFull + 0xFFFF + 1 + 250);
}

void ConvertAndScan(uint32_t start, std::span<const uint8_t> bytes) {
  std::string text;
  if (!BinToHexText(bytes, start, text)) {
    FUZZ_CHECK(uint64_t{start} + bytes.size() > 0x100000000ull);
    return;
  }
  uint64_t base = 0;
  uint64_t next = start;
  size_t at = 0;
  HEX_RECORD record;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(ParseHexRecord(std::string_view(text).substr(at, end - at), record) == kHexOk);
    if (record.type == 0x04) base = static_cast<uint64_t>(record.data[0] << 8 | record.data[1]) << 16;
    if (record.type == 0x00) {
      // The bytes follow each other, and no record crosses a 64 KiB page.
      FUZZ_CHECK(base + record.address == next && uint32_t{record.address} + record.count <= 0x10000);
      next += record.count;
    }
    at = end + 2;
  }
  FUZZ_CHECK(next == uint64_t{start} + bytes.size());
  uint32_t lowest = 0;
  uint64_t highest = 0;
  FUZZ_CHECK(ScanHexAddressRange(Bytes(text), lowest, highest) == kHexOk);
  if (bytes.empty()) return;
  FUZZ_CHECK(lowest == std::min<uint32_t>(start, 0x0FFFFFFF));
  FUZZ_CHECK(highest == uint64_t{start} + bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  if (input.Flag()) {
    ScanAnyText(input.Rest());
  } else {
    const uint32_t start = input.Word();
    ConvertAndScan(start, input.Rest());
  }
  return 0;
}

}  // namespace velmora
