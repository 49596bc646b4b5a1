// The line reader over any file's bytes: every line reads back as the bytes between the line
// ends (for files without a byte-order mark), short buffers cut without overrunning, and
// moves keep the reader consistent.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "qzx/qzxlinereader.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

bool StartsWithMark(const uint8_t* data, size_t size) {
  return (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) ||
         (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF);
}

// The lines of an 8-bit file: split at LF, a CR right before the LF or the end dropped.
std::vector<std::string> SplitLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

std::string ReadCurrent(IQZLineReader* reader, uint32_t size) {
  std::string buffer(size, '\x7F');
  uint32_t length = size;
  FUZZ_CHECK(reader->ReadLine(buffer.data(), &length) == S_OK);
  FUZZ_CHECK(length < size && buffer[length] == '\0');
  return buffer.substr(0, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CRefPtr<IQZLineReader> reader(OpenLineReader(std::span(data, size)));
  // Files with a byte-order mark whose text does not convert cannot be indexed.
  if (!reader) return 0;
  uint32_t count = 0;
  FUZZ_CHECK(reader->GetLineCount(&count) == S_OK && count >= 1);
  const bool plain = !StartsWithMark(data, size);
  const std::vector<std::string> expected = plain ? SplitLines(data, size) : std::vector<std::string>();
  FUZZ_CHECK(!plain || expected.size() == count);
  for (uint32_t i = 0; i < count; ++i) {
    FUZZ_CHECK(reader->GoTo(static_cast<int32_t>(i)) == S_OK);
    uint32_t length = 0;
    FUZZ_CHECK(reader->ReadLine(nullptr, &length) == S_OK);
    const std::string line = ReadCurrent(reader.Get(), length + 1);
    FUZZ_CHECK(line.size() == length);
    FUZZ_CHECK(!plain || line == expected[i]);
    for (uint32_t room = 1; room <= 5 && room <= length; ++room) {
      FUZZ_CHECK(line.rfind(ReadCurrent(reader.Get(), room), 0) == 0);
    }
  }
  FUZZ_CHECK(reader->MoveLast() == S_OK);
  FUZZ_CHECK(reader->MoveNext() == QZ_E_ENDOFFILE);
  int32_t index = -1;
  FUZZ_CHECK(reader->GetIndex(&index) == S_OK && index == static_cast<int32_t>(count) - 1);
  while (reader->MovePrev() == S_OK) {
  }
  FUZZ_CHECK(reader->GetIndex(&index) == S_OK && index == 0);
  return 0;
}

}  // namespace velmora
