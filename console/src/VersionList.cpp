/*
 * Keeps lists of update items as configuration text, one section per item, and works out which
 * downloaded items are newer than the local ones. ReadVersionList and WriteVersionList use the
 * same three keys, so a written list can be read back; IsSafeItem tells whether an item's fields
 * fit that format and name plain paths.
 */
#include "console/VersionList.h"

#include <algorithm>

#include "common/TextHelpers.h"
#include "console/SafeNames.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "qzx/qzxconfigreader.h"
#include "qzx/qzxrefptr.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

// Buffer sizes, terminators included: item names of at most 127 characters, values of 255.
constexpr uint32_t kNameSize = 128;
constexpr uint32_t kKeySize = 64;
constexpr uint32_t kValueSize = 256;

bool BreaksLine(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

UPDATEITEM ReadItem(IQZConfigReader& reader, const char* name) {
  UPDATEITEM item;
  item.name = name;
  char key[kKeySize];
  char value[kValueSize];
  // Keys match without regard to case, unknown ones are skipped, and a repeated key overwrites the
  // earlier value.
  while (SUCCEEDED(reader.GetNextKey(key, sizeof key, value, sizeof value))) {
    if (CompareNoCase(key, "version") == 0) item.version = value;
    if (CompareNoCase(key, "path") == 0) item.path = value;
    if (CompareNoCase(key, "obsolete") == 0) item.obsolete = ParseBool(value) != 0 ? 1 : 0;
  }
  return item;
}

}  // namespace

bool ReadVersionList(const std::string& path, std::vector<UPDATEITEM>& list) {
  CRefPtr<IQZConfigReader> reader(OpenConfigReader(path.c_str()));
  char name[kNameSize];
  // A list without a single section counts as a failure. Items are appended, so whatever the
  // caller's list already holds stays.
  if (!reader || FAILED(reader->GetFirstSection(name, sizeof name))) return false;
  do {
    list.push_back(ReadItem(*reader.Get(), name));
  } while (SUCCEEDED(reader->GetNextSection(name, sizeof name)));
  return true;
}

void FindNewerItems(const std::vector<UPDATEITEM>& local, const std::vector<UPDATEITEM>& downloaded,
                    std::vector<UPDATEITEM>& newer) {
  for (const UPDATEITEM& item : downloaded) {
    // An item missing locally counts as newer; with 1.2 installed, a downloaded 1.3 is added but
    // another 1.2 is not.
    const auto installed =
        std::find_if(local.begin(), local.end(), [&](const UPDATEITEM& l) { return l.name == item.name; });
    // std::string compares its bytes as unsigned values.
    if (installed == local.end() || installed->version < item.version) newer.push_back(item);
  }
}

bool IsSafeItem(const UPDATEITEM& item) {
  // A line break in the version would end its line in the written list, and the rest would be read
  // as further keys or sections.
  return IsPlainName(item.name) && IsPlainRelativePath(item.path) && !BreaksLine(item.version);
}

bool WriteVersionList(const std::string& path, const std::vector<UPDATEITEM>& list) {
  std::string text;
  for (const UPDATEITEM& item : list) {
    text += FormatText("[%s]\nversion = %s\npath = %s\nobsolete = %d\n", item.name.c_str(),
                       item.version.c_str(), item.path.c_str(), item.obsolete != 0 ? 1 : 0);
  }
  return ReplaceFileContents(path, text);
}

}  // namespace velmora
