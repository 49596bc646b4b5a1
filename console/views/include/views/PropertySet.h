// The editor property files: INI-style text of two sections, "Pattern" (the properties) and
// "User" (overrides of properties "Pattern" defined). In "Pattern", ".include" (any case)
// reads another property file in place (a name beginning "./", ".\", "../" or "..\" is taken
// from the including file's folder); since reading a file starts from an empty set, what came
// before the include is dropped. A key ending in '+' appends its text, after a blank, to the
// value the key has so far. Values are trimmed and their "$(name)" references expanded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/ui/msg/winmsg.h"
#include "views/StyleSpec.h"

namespace velmora {

// Keys are compared exactly; the entries come in key order.
class CPropertySet {
 public:
  void RemoveAll() { m_entries.clear(); }
  bool Lookup(std::string_view key, std::string* value = nullptr) const;
  void SetAt(const std::string& key, std::string value) { m_entries[key] = std::move(value); }
  const std::map<std::string, std::string, std::less<>>& Entries() const { return m_entries; }

  // Each answers whether the key is there; without it the default is given.
  // "TRUE" 1, "FALSE" 0 (any case), else the number (hexadecimal after "0x").
  [[nodiscard]] bool GetInt(std::string_view key, int32_t* value, int32_t defaultValue = 0) const;
  [[nodiscard]] bool GetBool(std::string_view key, int32_t* value, int32_t defaultValue = 0) const;
  // "#RRGGBB" as a colour 0x00BBGGRR.
  [[nodiscard]] bool GetColour(std::string_view key, COLORREF* value, COLORREF defaultValue = 0) const;
  [[nodiscard]] bool GetString(std::string_view key, std::string* value,
                               const std::string& defaultValue = {}) const;
  // The style text parsed; its flags (0 also for a text that gave nothing).
  uint32_t GetStyle(std::string_view key, STYLESPEC* spec) const;
  // The margin text parsed; there only when the value is not empty.
  [[nodiscard]] bool GetMargin(std::string_view key, MARGINSPEC* spec) const;

 private:
  std::map<std::string, std::string, std::less<>> m_entries;
};

// Includes nest at most this deep; a file already being read is not read again.
constexpr int kMaxPropertyIncludeDepth = 8;

// Empties the set and reads the file into it: 1, or 0 for a null or empty path (the set kept)
// and for a file that cannot be opened.
[[nodiscard]] int ReadPropertySource(CPropertySet& set, const char* path);

// Replaces each "$(name)" of the value (the name trimmed) by what it names: a key of the set,
// nothing for a name beginning '?', one of the colours COLOR_WINDOW, COLOR_WINDOWTEXT,
// COLOR_3DLIGHT, COLOR_3DSHADOW, COLOR_GRAYTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT from the
// application palette as "#rrggbb", GUI_LANG_FONT (the family of the platform's general font,
// "Arial" when it has none), else nothing. Text put in is not searched again; "$(" without a
// ')' after it stays.
void ExpandPropertyVariables(std::string& value, const CPropertySet& set);

}  // namespace velmora
