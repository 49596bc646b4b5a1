// The line-keeping HEX reader on any text: a refused text leaves the reader as it was, every
// segment it takes holds lines, and sorting puts the lowest start first.
#include <algorithm>
#include <span>

#include "FuzzSupport.h"
#include "program/HexTextReader.h"

namespace velmora {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> text(data, size);
  velmora::HexTextReader reader;
  if (!reader.Load(text, "fuzz.hex")) {
    FUZZ_CHECK(reader.segments().empty() && reader.otherLines().empty() && !reader.hasSegments());
    return 0;
  }
  const auto& segments = reader.segments();
  FUZZ_CHECK(reader.hasSegments() == !segments.empty());
  FUZZ_CHECK(std::none_of(segments.begin(), segments.end(), [](const auto& s) { return s.lines.empty(); }));
  const uint32_t first = reader.SortByAddress();
  FUZZ_CHECK(std::is_sorted(segments.begin(), segments.end(),
                            [](const auto& a, const auto& b) { return a.startAddress < b.startAddress; }));
  FUZZ_CHECK(first == (segments.empty() ? 0 : segments.front().startAddress));
  FUZZ_CHECK(reader.Load(text, "fuzz.hex"));
  return 0;
}

}  // namespace velmora
