/*
 * Reads property files into a CPropertySet and hands the stored text back as typed values.
 * ReadPropertySource starts a CPropertyReader, which takes the "Pattern" section before the "User"
 * section, since user entries may replace only keys that are already in the set. An include
 * re-enters the same Read with the same set and a stack of the files still open. Variables are
 * expanded while an entry is stored, so an entry sees only what was stored before it, and the
 * getters parse finished text.
 */
#include "views/PropertySet.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/TextHelpers.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "qzx/qzxconfigreader.h"
#include "qzx/qzxpath.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

// The reader's buffers: keys of at most 255 bytes, values of at most 4095.
constexpr uint32_t kKeySize = 256;
constexpr uint32_t kValueSize = 4096;
// Stands in for GUI_LANG_FONT when there is no application object to ask or the system font has no
// family name.
constexpr const char* kFallbackFont = "Arial";

// Ties a variable name to the palette entry that supplies its colour. Names are compared exactly,
// case included.
struct SystemColour {
  const char* name;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// The theme's colours under the names the property files use.
constexpr SystemColour kSystemColours[] = {
    {"COLOR_WINDOW", QPalette::Active, QPalette::Base},
    {"COLOR_WINDOWTEXT", QPalette::Active, QPalette::Text},
    {"COLOR_3DLIGHT", QPalette::Active, QPalette::Light},
    {"COLOR_3DSHADOW", QPalette::Active, QPalette::Dark},
    {"COLOR_GRAYTEXT", QPalette::Disabled, QPalette::Text},
    {"COLOR_HIGHLIGHT", QPalette::Active, QPalette::Highlight},
    {"COLOR_HIGHLIGHTTEXT", QPalette::Active, QPalette::HighlightedText},
};

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The set is asked first, so a file can override a system colour or the font by defining a key of
// that name. An unknown name gives empty text, which makes the reference vanish from the value.
std::string ResolveVariable(const std::string& name, const CPropertySet& set) {
  std::string value;
  if (set.Lookup(name, &value)) return value;
  if (name.empty() || name.front() == '?') return {};
  const bool hasApp = QGuiApplication::instance() != nullptr;
  for (const SystemColour& colour : kSystemColours) {
    if (name != colour.name) continue;
    // Without an application object the palette is not asked, and the colour expands to nothing.
    if (!hasApp) return {};
    const QColor c = QGuiApplication::palette().color(colour.group, colour.role);
    // Holds "#", six hex digits and the NUL. Red 255, green 128 and blue 0 give "#ff8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red(), c.green(), c.blue());
    return text;
  }
  if (name == "GUI_LANG_FONT") {
    const std::string family =
        hasApp ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString() : std::string();
    return family.empty() ? kFallbackFont : family;
  }
  return {};
}

// The same file reached by another path is the same file.
std::string FileIdentity(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

// Fills one set from a file and the files it includes. The set is borrowed and must outlive the
// reader.
class CPropertyReader {
 public:
  explicit CPropertyReader(CPropertySet& set) : m_set(set) {}

  // Returns 1 once the file could be opened and 0 otherwise. An empty path leaves the set alone,
  // but the clearing comes before the open, so a file that cannot be opened leaves no entries
  // behind. Includes pass through here too and clear the set again, so keys stored ahead of an
  // include do not survive it.
  int Read(const std::string& path) {
    if (path.empty()) return 0;
    m_set.RemoveAll();
    IQZConfigReader* reader = nullptr;
    if (FAILED(CreateConfigReader(path.c_str(), &reader))) return 0;
    // Pushed only after the open succeeded and popped before the return, so the stack holds
    // exactly the files being read, innermost last.
    m_reading.push_back(FileIdentity(path));
    ReadSection(*reader, "Pattern", path, &CPropertyReader::TakePattern);
    ReadSection(*reader, "User", path, &CPropertyReader::TakeUser);
    m_reading.pop_back();
    reader->Release();
    return 1;
  }

 private:
  using Take = void (CPropertyReader::*)(const std::string& path, std::string key, std::string_view value);

  // Walks a section until the reader reports failure and passes each named entry to the given
  // method. The buffers live on the stack, over 4 KB for each nested file, which is one more
  // reason to bound the include depth.
  void ReadSection(IQZConfigReader& reader, const char* section, const std::string& path, Take take) {
    char key[kKeySize] = "";
    char value[kValueSize] = "";
    for (HRESULT hr = reader.GetFirstKey(section, key, kKeySize, value, kValueSize); SUCCEEDED(hr);
         hr = reader.GetNextKey(key, kKeySize, value, kValueSize)) {
      if (key[0] != '\0') (this->*take)(path, key, value);
      // Emptied before the next call, so a call that writes nothing cannot deliver the previous
      // entry twice.
      key[0] = '\0';
      value[0] = '\0';
    }
  }

  // Stores a key, or extends it when its name ends in '+'. With "words" holding "if", an entry
  // "words +" with the text "else" leaves "if else" under "words". The key is never empty here
  // because ReadSection drops such entries, so back() is valid.
  void TakePattern(const std::string& path, std::string key, std::string_view text) {
    if (CompareNoCase(key.c_str(), ".include") == 0) {
      Include(path, std::string(text));
      return;
    }
    const bool append = key.back() == '+';
    if (append) {
      key.pop_back();
      // Trimming on the right yields a prefix of the key, so shortening the string is enough. A
      // key that was only '+' ends up empty and is dropped.
      key.resize(TrimRight(key).size());
      if (key.empty()) return;
    }
    std::string value;
    std::string earlier;
    if (append && m_set.Lookup(key, &earlier)) {
      value = earlier + ' ' + std::string(text);
    } else {
      value = TrimLeft(text);
    }
    value.resize(TrimRight(value).size());
    ExpandPropertyVariables(value, m_set);
    m_set.SetAt(key, std::move(value));
  }

  // Replaces the value of a key the pattern section has defined and ignores others. A trailing '+'
  // and ".include" have no special meaning here.
  void TakeUser(const std::string&, std::string key, std::string_view text) {
    if (!m_set.Lookup(key)) return;
    std::string value(TrimBlanks(text));
    ExpandPropertyVariables(value, m_set);
    m_set.SetAt(key, std::move(value));
  }

  // A file including itself, directly or through others, or includes nested too deep would
  // never end: such an include is passed over.
  void Include(const std::string& path, const std::string& name) {
    std::string included = name;
    // A relative name is resolved against the folder of the including file, not the working
    // directory.
    if (IsRelativePath(name.c_str()) != 0) {
      std::string folder;
      GetFolderOfPath(folder, path.c_str());
      included = JoinPath(folder, name);
    }
    // The outermost file is on the stack as well, so a chain may hold that file and
    // kMaxPropertyIncludeDepth includes below it.
    if (static_cast<int>(m_reading.size()) > kMaxPropertyIncludeDepth) return;
    if (std::find(m_reading.begin(), m_reading.end(), FileIdentity(included)) != m_reading.end()) return;
    Read(included);
  }

  CPropertySet& m_set;
  // Identities from FileIdentity rather than paths as written, so that a cycle is found even when
  // its files are named differently.
  std::vector<std::string> m_reading;
};

}  // namespace

// Leaves *value untouched when the key is absent. A null value only tests for presence.
bool CPropertySet::Lookup(std::string_view key, std::string* value) const {
  const auto it = m_entries.find(key);
  if (it == m_entries.end()) return false;
  if (value != nullptr) *value = it->second;
  return true;
}

// The result tells whether the key exists, not whether its text was usable. The default applies
// only to an absent key.
bool CPropertySet::GetInt(std::string_view key, int32_t* value, int32_t defaultValue) const {
  std::string text;
  const bool found = Lookup(key, &text);
  if (value != nullptr) *value = found ? TextToBool(text.c_str()) : defaultValue;
  return found;
}

bool CPropertySet::GetBool(std::string_view key, int32_t* value, int32_t defaultValue) const {
  return GetInt(key, value, defaultValue);
}

bool CPropertySet::GetColour(std::string_view key, COLORREF* value, COLORREF defaultValue) const {
  std::string text;
  const bool found = Lookup(key, &text);
  if (value != nullptr) *value = found ? ParseHtmlColor(text.c_str()) : defaultValue;
  return found;
}

bool CPropertySet::GetString(std::string_view key, std::string* value,
                             const std::string& defaultValue) const {
  std::string text;
  const bool found = Lookup(key, &text);
  if (value != nullptr) *value = found ? text : defaultValue;
  return found;
}

// An absent key resets the spec to its initial state and returns 0, so a caller never keeps the
// fields of an earlier style.
uint32_t CPropertySet::GetStyle(std::string_view key, STYLESPEC* spec) const {
  std::string text;
  if (!Lookup(key, &text)) {
    if (spec != nullptr) *spec = STYLESPEC{};
    return 0;
  }
  return ParseStyleSpec(text.c_str(), spec);
}

// A value of blanks counts as absent. The parser is called in either case, with null for an absent
// value.
bool CPropertySet::GetMargin(std::string_view key, MARGINSPEC* spec) const {
  std::string text;
  const bool found = Lookup(key, &text) && !TrimBlanks(text).empty();
  ParseMarginSpec(found ? text.c_str() : nullptr, spec);
  return found;
}

int ReadPropertySource(CPropertySet& set, const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  CPropertyReader reader(set);
  return reader.Read(path);
}

// Replaces each "$(name)" in place. In "a$(x)b" with x set to "12", open is 1 and close is 4, four
// characters are replaced, and the search resumes at 3 in "a12b". A "$(" without a closing bracket
// ends the work and stays as text.
void ExpandPropertyVariables(std::string& value, const CPropertySet& set) {
  size_t from = 0;
  for (;;) {
    const size_t open = value.find("$(", from);
    if (open == std::string::npos) return;
    const size_t close = value.find(')', open + 2);
    if (close == std::string::npos) return;
    const std::string name(TrimBlanks(std::string_view(value).substr(open + 2, close - open - 2)));
    const std::string replacement = ResolveVariable(name, set);
    value.replace(open, close - open + 1, replacement);
    // Continues behind the inserted text, so a replacement that itself contains "$(" is not
    // expanded again and a self-reference cannot loop.
    from = open + replacement.size();
  }
}

}  // namespace velmora
