/*
 * Turns XML entries into editor styles and into regex rules that colour lines of text.
 * ReadStyleDefines builds the rules in document order, and that order matters: FindLineStyle takes
 * the first whole-line rule that fits, whereas in ApplyMatchRules a later rule paints over an
 * earlier one.
 */
#include "views/StyleDefine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/codepage.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxxml.h"
#include "qzx/utilstr.h"
#include "views/SourceEditorProxy.h"
#include "views/StyleSpec.h"

namespace velmora {

namespace {

constexpr const char* kStylePrefix = "style.";

// Calls visit(name, value) for each child of the element, in document order.
template <class Visit>
void ForEachEntry(IQZXmlNode* element, Visit visit) {
  int32_t count = 0;
  if (element == nullptr || FAILED(element->GetChildCount(&count))) return;
  for (int32_t i = 0; i < count; ++i) {
    CRefPtr<IQZXmlNode> child;
    if (FAILED(element->GetChild(i, child.Put())) || !child) continue;
    const char* name = child->GetNamePtr();
    const char* value = child->GetValuePtr();
    visit(name != nullptr ? name : "", value != nullptr ? value : "");
  }
}

// Text without leading digits gives 0. Where long is wider than int, a large number is clamped:
// 3000000000 becomes 2147483647.
int StyleNumber(const char* text) {
  const long number = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

}  // namespace

// A leading 'L' marks a whole-line rule and is cut off before the number is read, so "L7" hands
// "7" to ParseBool. Entries with a negative style or an empty value are skipped.
void ReadStyleDefines(IQZXmlNode* element, std::vector<STYLEDEFINE>& rules) {
  ForEachEntry(element, [&](const char* name, const char* value) {
    const bool wholeLine = name[0] == 'L';
    const int32_t style = ParseBool(wholeLine ? name + 1 : name);
    if (style < 0 || *value == '\0') return;
    STYLEDEFINE rule;
    rule.wholeLine = wholeLine ? 1 : 0;
    rule.style = style;
    rule.pattern = value;
    // One that does not compile stays a rule that never matches.
    static_cast<void>(rule.regex.Compile(rule.pattern));
    rules.push_back(std::move(rule));
  });
}

void ApplyViewStyles(IQZXmlNode* element, const CSourceEditorProxy& editor) {
  editor.RestoreDefaultStyle();
  const size_t prefixLength = std::char_traits<char>::length(kStylePrefix);
  ForEachEntry(element, [&](const char* name, const char* value) {
    if (CompareNoCaseN(name, kStylePrefix, prefixLength) != 0) return;
    const int style = StyleNumber(name + prefixLength);
    STYLESPEC spec{};
    ParseStyleSpec(value, &spec);
    ApplyStyleRecord(editor, style, spec);
    // Style 0 is the base for the others and is copied as soon as it is met, so it has to precede
    // the entries that refine it.
    if (style == 0) editor.CopyDefaultToAllStyles();
  });
}

// The match must begin at the first character but need not reach the end of the line. Returns 0
// when no rule fits.
int FindLineStyle(std::vector<STYLEDEFINE>& rules, const char* line, size_t length) {
  for (STYLEDEFINE& rule : rules) {
    int first = 0;
    int last = 0;
    if (rule.wholeLine != 0 && rule.regex.Search(line, length, &first, &last) == 1 && first == 0) {
      return rule.style;
    }
  }
  return 0;
}

// Colours only the first match of each rule. The cells must cover the full length of the line.
void ApplyMatchRules(std::vector<STYLEDEFINE>& rules, const char* line, size_t length, uint32_t* cells) {
  for (STYLEDEFINE& rule : rules) {
    int first = 0;
    int last = 0;
    if (rule.wholeLine != 0 || rule.regex.Search(line, length, &first, &last) != 1) continue;
    // Both ends are inclusive, so 1 to 2 covers two cells. An empty match has last below first and
    // paints nothing.
    if (last >= first) SetCellStyles(cells + first, static_cast<size_t>(last - first + 1), rule.style);
  }
}

// Replaces only the low byte: a cell of 0x1234 with style 5 becomes 0x1205. A style above 255
// loses its higher bits.
void SetCellStyles(uint32_t* cells, size_t count, int style) {
  const uint32_t low = static_cast<uint32_t>(style) & 0xFF;
  for (size_t i = 0; i < count; ++i) cells[i] = (cells[i] & 0xFFFFFF00u) | low;
}

}  // namespace velmora
