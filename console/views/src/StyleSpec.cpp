/*
 * Turns a comma- or semicolon-separated text such as "bold; size:10" into a STYLESPEC or
 * MARGINSPEC. Both public functions hand their keyword table to ParseItems, which resets the
 * result, cuts the text into trimmed items and passes each non-empty one to ApplyItem. ApplyItem
 * finds the first keyword the item begins with, lets it store the value and sets its flag. The
 * flags, also returned, tell a field that was given from one left at its default.
 */
#include "views/StyleSpec.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/TextHelpers.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

// What a keyword does with its value (empty for keywords without one).
template <class Spec>
struct Keyword {
  const char* name;
  bool takesValue;
  uint32_t flag;
  void (*apply)(Spec& spec, const std::string& value);
};

int32_t Number(const std::string& value) { return TextToBool(value.c_str()); }

// Reads the leading digits and ignores what follows: "12px" gives 12, and a text without digits
// gives 0. The clamp keeps a wide long from wrapping, so "3000000000" becomes 2147483647.
int32_t Decimal(const std::string& value) {
  const long number = std::strtol(value.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
}

// The face name field holds 31 bytes; a longer name is cut where a character begins.
void CopyFontName(STYLESPEC& spec, const std::string& value) {
  size_t length = std::min(value.size(), sizeof spec.fontName - 1);
  // Eleven 3-byte characters make 33 bytes: the cut starts at 31, inside the last character, and
  // steps back to 30, which leaves ten whole characters.
  if (length < value.size()) {
    while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(spec.fontName, value.data(), length);
  spec.fontName[length] = '\0';
}

// The first keyword that matches wins. None here begins with another, so the order is free now,
// but a longer keyword that starts with "font" would have to stand before "font".
const Keyword<STYLESPEC> kStyleKeywords[] = {
    {"font", true, STYLESPEC_FONT, &CopyFontName},
    {"size", true, STYLESPEC_SIZE, [](STYLESPEC& s, const std::string& v) { s.size = Number(v); }},
    {"bold", false, STYLESPEC_BOLD, [](STYLESPEC& s, const std::string&) { s.bold = 1; }},
    {"underline", false, STYLESPEC_UNDERLINE, [](STYLESPEC& s, const std::string&) { s.underline = 1; }},
    {"strickout", false, STYLESPEC_STRIKEOUT, [](STYLESPEC& s, const std::string&) { s.strikeOut = 1; }},
    {"italic", false, STYLESPEC_ITALIC, [](STYLESPEC& s, const std::string&) { s.italic = 1; }},
    {"fore", true, STYLESPEC_FORE,
     [](STYLESPEC& s, const std::string& v) { s.fore = ParseHtmlColor(v.c_str()); }},
    {"back", true, STYLESPEC_BACK,
     [](STYLESPEC& s, const std::string& v) { s.back = ParseHtmlColor(v.c_str()); }},
    {"mark", true, STYLESPEC_MARK, [](STYLESPEC& s, const std::string& v) { s.mark = Decimal(v); }},
    {"alpha", true, STYLESPEC_ALPHA, [](STYLESPEC& s, const std::string& v) { s.alpha = Decimal(v); }},
    {"hotspot", false, STYLESPEC_HOTSPOT, [](STYLESPEC& s, const std::string&) { s.hotspot = 1; }},
    {"invisible", false, STYLESPEC_INVISIBLE, [](STYLESPEC& s, const std::string&) { s.invisible = 1; }},
};

const Keyword<MARGINSPEC> kMarginKeywords[] = {
    {"width", true, MARGINSPEC_WIDTH, [](MARGINSPEC& m, const std::string& v) { m.width = Number(v); }},
    {"fill", true, MARGINSPEC_FILL, [](MARGINSPEC& m, const std::string& v) { m.fill = Number(v); }},
    {"number", false, MARGINSPEC_NUMBER, [](MARGINSPEC& m, const std::string&) { m.number = 1; }},
    {"folder", false, MARGINSPEC_FOLDER, [](MARGINSPEC& m, const std::string&) { m.folder = 1; }},
    {"marker", false, MARGINSPEC_MARKER, [](MARGINSPEC& m, const std::string&) { m.marker = 1; }},
    {"sensitive", false, MARGINSPEC_SENSITIVE, [](MARGINSPEC& m, const std::string&) { m.sensitive = 1; }},
};

// Keywords are lower-case ASCII.
bool BeginsWithNoCase(std::string_view item, std::string_view keyword) {
  // Only the beginning is compared, so text after the keyword does not prevent a match: "Bolder"
  // matches "bold".
  if (item.size() < keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    const char c = item[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != keyword[i]) return false;
  }
  return true;
}

template <class Spec, size_t N>
void ApplyItem(std::string_view item, const Keyword<Spec> (&keywords)[N], Spec& spec) {
  for (const Keyword<Spec>& keyword : keywords) {
    if (!BeginsWithNoCase(item, keyword.name)) continue;
    const size_t colon = item.find(':');
    // A keyword with a value needs a colon and one without must have none; "size" and "bold:1" are
    // both dropped, leaving field and flag untouched.
    if (keyword.takesValue != (colon != std::string_view::npos)) return;
    const std::string value =
        keyword.takesValue ? std::string(TrimBlanks(item.substr(colon + 1))) : std::string();
    keyword.apply(spec, value);
    // A repeated keyword overwrites the earlier value, while its flag simply stays set.
    spec.flags |= keyword.flag;
    return;
  }
}

template <class Spec, size_t N>
uint32_t ParseItems(const char* text, const Keyword<Spec> (&keywords)[N], Spec* spec) {
  if (spec == nullptr) return 0;
  *spec = Spec{};
  if (text == nullptr) return 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find_first_of(",;");
    const std::string_view item = TrimBlanks(rest.substr(0, end));
    if (!item.empty()) ApplyItem(item, keywords, *spec);
    // Must come before the advance: npos + 1 wraps to 0, so nothing would be removed and the loop
    // would never end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return spec->flags;
}

}  // namespace

uint32_t ParseStyleSpec(const char* text, STYLESPEC* spec) { return ParseItems(text, kStyleKeywords, spec); }

uint32_t ParseMarginSpec(const char* text, MARGINSPEC* spec) {
  return ParseItems(text, kMarginKeywords, spec);
}

}  // namespace velmora
