// The configuration reader over any file's bytes, with settings taken from the first byte:
// every walk ends, and what a walk finds, the look-ups find too.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "qzx/qzxconfigreader.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

constexpr uint32_t kTextSize = 4096;

// Each low bit switches one setting: 0x0B turns on continuation with ',' and the delimiters but
// leaves the comment characters alone. Bit 0x2 matters only together with 0x1.
void ApplySettings(IQZConfigReader* reader, uint8_t settings) {
  if ((settings & 0x1) != 0) reader->SetLineContinuation(1, (settings & 0x2) != 0 ? ',' : '\0');
  if ((settings & 0x4) != 0) reader->SetCommentChars("#");
  if ((settings & 0x8) != 0) reader->SetDelimiters('<', '>', ':');
}

// Collects all names before any is used, since the key walks and look-ups run on the same reader.
// Passing the limit means the walk is not ending, and the check stops the run.
std::vector<std::string> SectionNames(IQZConfigReader* reader, size_t limit) {
  std::vector<std::string> names;
  char name[kTextSize];
  for (HRESULT hr = reader->GetFirstSection(name, sizeof name); hr == S_OK;
       hr = reader->GetNextSection(name, sizeof name)) {
    names.emplace_back(name);
    FUZZ_CHECK(names.size() <= limit);
  }
  return names;
}

void CheckKeysOf(IQZConfigReader* reader, const std::string& section, size_t limit) {
  std::vector<std::string> keys;
  char key[kTextSize];
  char value[kTextSize];
  for (HRESULT hr = reader->GetFirstKey(section.c_str(), key, sizeof key, value, sizeof value); hr == S_OK;
       hr = reader->GetNextKey(key, sizeof key, value, sizeof value)) {
    // A section may have an empty name here, but a key may not.
    FUZZ_CHECK(key[0] != '\0');
    keys.emplace_back(key);
    FUZZ_CHECK(keys.size() <= limit);
  }
  // The look-ups start only after the walk is over, so they cannot disturb its position.
  for (const std::string& name : keys) {
    FUZZ_CHECK(reader->HasKey(section.c_str(), name.c_str(), 1) == 1);
    FUZZ_CHECK(reader->HasKey(section.c_str(), name.c_str(), 0) == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IQZConfigReader* opened = nullptr;
  if (FAILED(CreateConfigReader(std::span(data, size), &opened))) return 0;
  CRefPtr<IQZConfigReader> reader(opened);
  // The first byte serves twice, as settings and as part of the file; an empty input uses 0.
  ApplySettings(reader.Get(), size > 0 ? data[0] : 0);
  // No walk can find more entries than the file has lines.
  const size_t lines = 2 + static_cast<size_t>(std::count(data, data + size, '\n'));
  for (const std::string& name : SectionNames(reader.Get(), lines)) {
    FUZZ_CHECK(reader->HasSection(name.c_str(), 1) == 1);
    FUZZ_CHECK(reader->HasSection(name.c_str(), 0) == 1);
    CheckKeysOf(reader.Get(), name, lines);
  }
  char key[16];
  char value[16];
  // Goes on from wherever the reader stands, without a GetFirstKey, and with buffers of only 16
  // bytes; this walk has to end too.
  for (int i = 0; reader->GetNextKey(key, sizeof key, value, sizeof value) == S_OK; ++i) {
    FUZZ_CHECK(static_cast<size_t>(i) <= lines);
  }
  return 0;
}

}  // namespace velmora
