// Up to three HEX files that anyone may have edited, merged: a refused file changes nothing,
// segments come out in address order, and the merged text puts every written data record at
// the address its own segment gave it, whether a reader lets the last base record count or
// adds the segment base to the linear one.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "console/HexMerge.h"

namespace velmora {

namespace {

using Placed = std::vector<std::pair<uint64_t, std::string>>;

uint32_t Field(std::string_view line, size_t at, size_t size) {
  return static_cast<uint32_t>(std::stoul(std::string(line.substr(at, size)), nullptr, 16));
}

uint32_t TypeOf(std::string_view line) { return Field(line, 7, 2); }

// Every data record of the written segments with its absolute address.
Placed Expected(const std::vector<HEX_SEGMENT>& segments) {
  Placed placed;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0 && segments[i].start == segments[i - 1].start) continue;
    const std::string text = segments[i].Lines();
    std::string_view lines = text;
    for (size_t end = lines.find("\r\n"); end != std::string_view::npos; end = lines.find("\r\n")) {
      const std::string_view line = lines.substr(0, end);
      lines.remove_prefix(end + 2);
      const uint32_t type = TypeOf(line);
      if (type == 0x00 || type == 0x10) placed.emplace_back(segments[i].base + Field(line, 3, 4), line);
    }
  }
  return placed;
}

// The data records of the merged text as a reader places them.
Placed Read(const std::string& text, bool addBases) {
  Placed placed;
  uint64_t linear = 0;
  uint64_t segment = 0;
  std::string_view rest = text;
  for (size_t end = rest.find("\r\n"); end != std::string_view::npos; end = rest.find("\r\n")) {
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    const uint32_t type = TypeOf(line);
    if (type == 0x02 || type == 0x04) {
      (type == 0x02 ? segment : linear) = uint64_t{Field(line, 9, 4)} << (type == 0x02 ? 4 : 16);
      if (!addBases) (type == 0x02 ? linear : segment) = 0;
    } else if (type == 0x00 || type == 0x10) {
      placed.emplace_back(linear + segment + Field(line, 3, 4), line);
    }
  }
  FUZZ_CHECK(rest.empty());
  return placed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  CHexMergeSet set;
  const size_t files = 1 + input.Pick(3);
  for (size_t i = 0; i < files; ++i) {
    const std::span<const uint8_t> file = i + 1 == files ? input.Rest() : input.Take(input.Word() % 4096);
    const size_t segmentsBefore = set.Segments().size();
    const std::vector<std::string> trailingBefore = set.TrailingLines();
    if (!set.MergeHexText(file, "file" + std::to_string(i))) {
      FUZZ_CHECK(set.Segments().size() == segmentsBefore && set.TrailingLines() == trailingBefore);
    }
  }
  const std::vector<HEX_SEGMENT>& segments = set.Segments();
  for (size_t i = 1; i < segments.size(); ++i) FUZZ_CHECK(segments[i - 1].start <= segments[i].start);
  FUZZ_CHECK(set.GetLowestAddress() == (segments.empty() ? 0 : segments.front().start));
  const std::string text = set.MergedText();
  const Placed expected = Expected(segments);
  FUZZ_CHECK(Read(text, false) == expected);
  FUZZ_CHECK(Read(text, true) == expected);
  return 0;
}

}  // namespace velmora
