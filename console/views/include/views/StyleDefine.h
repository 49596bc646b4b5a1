// The colouring rules of the output pane and the script console, and the view styles of their
// view files. A rule colours a whole line (when its pattern matches from the line's first
// byte) or the bytes of its first match; colours are style numbers written into the low byte
// of the editor's 32-bit style cells, the upper bytes left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "views/RegexPattern.h"

namespace velmora {

class CSourceEditorProxy;
class IQZXmlNode;

struct STYLEDEFINE {
  int32_t wholeLine = 0;
  int32_t style = 0;
  std::string pattern;
  // Compiled when the rule is read; a pattern that does not compile never matches.
  RegexPattern regex;
};

// Appends the rules of a "StyleDefine" element's entries in file order: an entry named "L"
// and a number is a whole-line rule, one named by a number a match rule (numbers as ParseBool
// reads them), its value the pattern. Entries with a negative number or an empty value are
// skipped.
void ReadStyleDefines(IQZXmlNode* element, std::vector<STYLEDEFINE>& rules);

// Restores the default style, then gives style N the style text of each "style.N" entry of a
// "ViewStyle" element (the prefix in any case; N read as a decimal number, 0 when it is
// none), copying the default style to all styles right after style 0. A null element restores
// the default style only.
void ApplyViewStyles(IQZXmlNode* element, const CSourceEditorProxy& editor);

// The style of the first whole-line rule whose first match begins at the line's first byte,
// else 0.
int FindLineStyle(std::vector<STYLEDEFINE>& rules, const char* line, size_t length);
// Each match rule in order colours the bytes of its first match; later rules win.
void ApplyMatchRules(std::vector<STYLEDEFINE>& rules, const char* line, size_t length, uint32_t* cells);
void SetCellStyles(uint32_t* cells, size_t count, int style);

}  // namespace velmora
