/*
 * Reads a property file into a set and sends what it finds to a source editor window, in a fixed
 * order. Simple settings are driven by tables that pair a key with a setter of the editor proxy;
 * styles, margins, markers and indicators have numbered keys and their own functions. A key that
 * is absent sends nothing, so the editor keeps its current value for it. LoadEditorProperties runs
 * the groups in turn, and the order matters where a reset or a copy comes before individual
 * values.
 */
#include "views/EditorProperties.h"

#include <string>

#include "views/PropertySet.h"
#include "views/SourceEditorProxy.h"

namespace velmora {

namespace {

constexpr int kLastStyle = 254;
constexpr int kLastMargin = 2;
constexpr int kLastMarker = 31;
constexpr int kLastIndicator = 31;
// Bits 25 to 31 are the folder markers and bits 0 to 24 the others. The two masks share no bit and
// together cover all 32 markers, so a margin shows one group or the other.
constexpr uintptr_t kFolderMarkers = 0xFE000000;
constexpr uintptr_t kOtherMarkers = 0x01FFFFFF;
constexpr const char* kPropertyPrefix = "prop.";

using Setter = LRESULT (CSourceEditorProxy::*)(intptr_t) const;
using TextSetter = LRESULT (CSourceEditorProxy::*)(const char*) const;

enum class Reading { kNumber, kColour };

// One row of a table: the reading picks GetColour or GetInt for the key, and the setter receives
// the result widened to intptr_t. Rows are sent in table order.
struct NumberProperty {
  const char* key;
  Reading reading;
  Setter setter;
};

struct TextProperty {
  const char* key;
  TextSetter setter;
};

// Steps 1 to 12: before the selection colours.
constexpr NumberProperty kCaretAndEdge[] = {
    {"code.page", Reading::kNumber, &CSourceEditorProxy::SetDocumentEncoding},
    {"caret.period", Reading::kNumber, &CSourceEditorProxy::SetCaretBlinkInterval},
    {"caret.fore", Reading::kColour, &CSourceEditorProxy::SetCaretColour},
    {"caret.width", Reading::kNumber, &CSourceEditorProxy::SetCaretThickness},
    {"caret.line.hilight", Reading::kNumber, &CSourceEditorProxy::SetCurrentLineHighlight},
    {"caret.line.back", Reading::kColour, &CSourceEditorProxy::SetCurrentLineColour},
    {"caret.line.back.alpha", Reading::kNumber, &CSourceEditorProxy::SetCurrentLineTranslucency},
    {"control.char.symbol", Reading::kNumber, &CSourceEditorProxy::SetControlCharGlyph},
    {"edge.column", Reading::kNumber, &CSourceEditorProxy::SetLongLineColumn},
    {"edge.mode", Reading::kNumber, &CSourceEditorProxy::SetLongLineMarking},
    {"edge.color", Reading::kColour, &CSourceEditorProxy::SetLongLineColour},
};

// Steps 18 to 24: after the whitespace colours.
constexpr NumberProperty kViewAndWrap[] = {
    {"view.indent", Reading::kNumber, &CSourceEditorProxy::SetIndentGuideMode},
    {"view.eol", Reading::kNumber, &CSourceEditorProxy::SetLineBreakMarking},
    {"wrap.mode", Reading::kNumber, &CSourceEditorProxy::SetLineWrapping},
    {"wrap.visual.flags", Reading::kNumber, &CSourceEditorProxy::SetWrapSigns},
    {"wrap.visual.flags.location", Reading::kNumber, &CSourceEditorProxy::SetWrapSignPlaces},
    {"wrap.visual.startindent", Reading::kNumber, &CSourceEditorProxy::SetContinuationIndent},
};

// Steps 30 to 32.
constexpr TextProperty kCharacterClasses[] = {
    {"chars.word", &CSourceEditorProxy::ClassifyAsWord},
    {"chars.whitespace", &CSourceEditorProxy::ClassifyAsBlank},
    {"autoc.fillup", &CSourceEditorProxy::SetCompletionAcceptors},
};

// Steps 33 to 42.
constexpr NumberProperty kIndentAndScrolling[] = {
    {"tab.indents", Reading::kNumber, &CSourceEditorProxy::SetTabAddsIndent},
    {"backspace.unindents", Reading::kNumber, &CSourceEditorProxy::SetBackspaceRemovesIndent},
    {"indent.size", Reading::kNumber, &CSourceEditorProxy::SetIndentStep},
    {"hscroll.width", Reading::kNumber, &CSourceEditorProxy::SetScrollableWidth},
    {"hscroll.width.tracking", Reading::kNumber, &CSourceEditorProxy::SetScrollableWidthGrows},
    {"hscroll.visible", Reading::kNumber, &CSourceEditorProxy::SetHorizontalBarShown},
    {"vscroll.visible", Reading::kNumber, &CSourceEditorProxy::SetVerticalBarShown},
    {"tab.size", Reading::kNumber, &CSourceEditorProxy::SetTabColumns},
    {"use.tabs", Reading::kNumber, &CSourceEditorProxy::SetIndentWithTabs},
    {"use.palette", Reading::kNumber, &CSourceEditorProxy::SetPaletteMode},
};

// Takes the table by reference so that its length is deduced and a new row needs no change here.
// The value variables are local to each row, so nothing carries over from one key to the next.
template <size_t N>
void SendNumbers(const CSourceEditorProxy& editor, const CPropertySet& set,
                 const NumberProperty (&table)[N]) {
  for (const NumberProperty& property : table) {
    if (property.reading == Reading::kColour) {
      COLORREF colour = 0;
      if (set.GetColour(property.key, &colour)) (editor.*property.setter)(colour);
    } else {
      int32_t number = 0;
      if (set.GetInt(property.key, &number)) (editor.*property.setter)(number);
    }
  }
}

// Builds the numbered keys: "marknum." with 3 and ".mark" gives "marknum.3.mark", and without a
// suffix "style." with 12 gives "style.12".
std::string Numbered(const char* prefix, int number, const char* suffix = "") {
  return prefix + std::to_string(number) + suffix;
}

// Steps 13 to 17.
void SendSelectionAndWhitespace(const CSourceEditorProxy& editor, const CPropertySet& set) {
  COLORREF colour = 0;
  int32_t use = 0;
  if (set.GetColour("selection.fore", &colour)) {
    static_cast<void>(set.GetBool("selection.fore.set", &use));
    editor.SetSelectionTextColour(use, colour);
  }
  if (set.GetColour("selection.back", &colour)) {
    static_cast<void>(set.GetBool("selection.back.set", &use));
    editor.SetSelectionFillColour(use, colour);
  }
  int32_t alpha = 0;
  if (set.GetInt("selection.alpha", &alpha)) editor.SetSelectionTranslucency(alpha);
  // A blank colour is sent only when its flag is present and not zero, so a flag of zero leaves
  // the editor as it is. The selection colours above differ: they go out whenever the colour
  // exists, with the flag as an argument.
  if (set.GetColour("whitespace.fore", &colour) && set.GetBool("whitespace.fore.set", &use) && use != 0) {
    editor.SetBlankMarkColour(1, colour);
  }
  if (set.GetColour("whitespace.back", &colour) && set.GetBool("whitespace.back.set", &use) && use != 0) {
    editor.SetBlankFillColour(1, colour);
  }
  int32_t shown = 0;
  if (set.GetBool("view.whitespace", &shown)) editor.SetBlankMarking(shown != 0 ? 1 : 0);
}

// Steps 25 to 28.
void SendStyles(const CSourceEditorProxy& editor, const CPropertySet& set, int32_t characterSet) {
  editor.RestoreDefaultStyle();
  STYLESPEC spec{};
  if (set.GetStyle("style.0", &spec) != 0) ApplyStyleRecord(editor, 0, spec);
  editor.SetStyleCharset(0, characterSet);
  editor.CopyDefaultToAllStyles();
  // The individual records come after the copy to all styles, because the copy would otherwise
  // overwrite them. The character set is sent for each number, whether or not the set has a record
  // for it.
  for (int style = 1; style <= kLastStyle; ++style) {
    if (set.GetStyle(Numbered("style.", style), &spec) != 0) ApplyStyleRecord(editor, style, spec);
    editor.SetStyleCharset(style, characterSet);
  }
}

// Step 43.
void SendMargins(const CSourceEditorProxy& editor, const CPropertySet& set) {
  for (int margin = 0; margin <= kLastMargin; ++margin) {
    MARGINSPEC spec{};
    // A margin without a record is left entirely alone. Once a record exists, kind and marker mask
    // are sent even if no flag asks for them, as 0, while width and clicking are sent only when
    // flagged.
    if (!set.GetMargin(Numbered("margin.", margin), &spec)) continue;
    if (spec.flags & MARGINSPEC_WIDTH) editor.SetMarginPixels(margin, spec.width);
    if (spec.flags & MARGINSPEC_SENSITIVE) editor.SetMarginClickable(margin, 1);
    // The number flag wins over the fill flag, and below the folder flag wins over the marker
    // flag. A record with both number and fill therefore gets kind 1, and its fill value is
    // ignored.
    const int kind = (spec.flags & MARGINSPEC_NUMBER) ? 1 : (spec.flags & MARGINSPEC_FILL) ? spec.fill : 0;
    editor.SetMarginKind(margin, kind);
    const uintptr_t mask = (spec.flags & MARGINSPEC_FOLDER)   ? kFolderMarkers
                           : (spec.flags & MARGINSPEC_MARKER) ? kOtherMarkers
                                                              : 0;
    editor.SetMarginMarkerMask(margin, mask);
  }
}

// Steps 44 to 46.
void SendMarkersAndIndicators(const CSourceEditorProxy& editor, const CPropertySet& set) {
  for (int marker = 0; marker <= kLastMarker; ++marker) {
    int32_t symbol = 0;
    if (set.GetInt(Numbered("marknum.", marker, ".mark"), &symbol)) editor.SetMarkerSymbol(marker, symbol);
  }
  STYLESPEC spec{};
  for (int marker = 0; marker <= kLastMarker; ++marker) {
    if (set.GetStyle(Numbered("mark.", marker), &spec) != 0) ApplyMarkerRecord(editor, marker, spec);
  }
  for (int indicator = 0; indicator <= kLastIndicator; ++indicator) {
    // Each attribute of an indicator has its own flag, so a record may change the colour alone and
    // keep the look.
    if (set.GetStyle(Numbered("indic.", indicator), &spec) == 0) continue;
    if (spec.flags & STYLESPEC_MARK) editor.SetIndicatorLook(indicator, spec.mark);
    if (spec.flags & STYLESPEC_FORE) editor.SetIndicatorColour(indicator, spec.fore);
    if (spec.flags & STYLESPEC_UNDERLINE) editor.SetIndicatorBehindText(indicator, 1);
  }
}

// Step 47, in key order.
void SendEditorProperties(const CSourceEditorProxy& editor, const CPropertySet& set) {
  const std::string prefix = kPropertyPrefix;
  for (const auto& [key, value] : set.Entries()) {
    // Only keys that begin with the prefix pass, and the prefix is cut off: "prop.fold" reaches
    // the editor as "fold".
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string name = key.substr(prefix.size());
    editor.SetProperty(name.c_str(), value.c_str());
  }
}

}  // namespace

// The result of reading the file is ignored on purpose of the flow: with an empty set the tables
// send nothing, yet the style reset, character set 0 and the character class reset still take
// place.
void LoadEditorProperties(HWND window, const char* path) {
  const CSourceEditorProxy editor(window);
  CPropertySet set;
  static_cast<void>(ReadPropertySource(set, path));
  SendNumbers(editor, set, kCaretAndEdge);
  SendSelectionAndWhitespace(editor, set);
  SendNumbers(editor, set, kViewAndWrap);
  int32_t characterSet = 0;
  static_cast<void>(set.GetInt("character.set", &characterSet));
  SendStyles(editor, set, characterSet);
  // The classes go back to their defaults first, so that the word and whitespace lists below are
  // applied on top of them and not wiped out.
  editor.RestoreCharClasses();
  for (const TextProperty& property : kCharacterClasses) {
    std::string text;
    if (set.GetString(property.key, &text)) (editor.*property.setter)(text.c_str());
  }
  SendNumbers(editor, set, kIndentAndScrolling);
  SendMargins(editor, set);
  SendMarkersAndIndicators(editor, set);
  SendEditorProperties(editor, set);
  editor.CallHintUseOwnStyle(0);
  // Styling is requested last, so that it runs with the styles, character classes and lexer
  // properties sent above.
  editor.RequestStyling(0, -1);
}

}  // namespace velmora
