/*
 * Holds the longer helpers of the editor proxy: text transfer that needs a length worked out
 * first, and the transfer of parsed style records to the editor.
 */
#include "views/SourceEditorProxy.h"

#include <cstring>
#include <vector>

namespace velmora {

// Gives up the window without destroying it and returns the handle to the caller.
HWND CSourceEditorProxy::Detach() {
  const HWND window = m_window;
  m_window = nullptr;
  return window;
}

// A length of -1 means NUL-terminated text, with null counted as empty.
LRESULT CSourceEditorProxy::AppendText(const char* text, intptr_t length) const {
  if (length == -1) length = text != nullptr ? static_cast<intptr_t>(std::strlen(text)) : 0;
  return Send(EDM_APPEND_TEXT, Param(length), Param(text));
}

// The first call asks for the size, the second fills the buffer. The extra zero byte ends the
// string, which also stops at a NUL inside the line.
std::string CSourceEditorProxy::GetLineString(intptr_t line) const {
  const LRESULT size = GetLine(line, nullptr);
  if (size <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  GetLine(line, buffer.data());
  return std::string(buffer.data());
}

// Only flagged fields are sent, so attributes the spec does not mention keep their present
// setting.
void ApplyStyleRecord(const CSourceEditorProxy& editor, int style, const STYLESPEC& spec) {
  if (spec.flags & STYLESPEC_FONT) editor.SetStyleFaceName(style, spec.fontName);
  if (spec.flags & STYLESPEC_SIZE) editor.SetStylePointSize(style, spec.size);
  if (spec.flags & STYLESPEC_BOLD) editor.SetStyleIsBold(style, spec.bold);
  if (spec.flags & STYLESPEC_UNDERLINE) editor.SetStyleIsUnderlined(style, spec.underline);
  if (spec.flags & STYLESPEC_ITALIC) editor.SetStyleIsItalic(style, spec.italic);
  if (spec.flags & STYLESPEC_FORE) editor.SetStyleTextColour(style, spec.fore);
  if (spec.flags & STYLESPEC_BACK) editor.SetStyleFillColour(style, spec.back);
  if (spec.flags & STYLESPEC_HOTSPOT) editor.SetStyleIsLink(style, spec.hotspot);
  // The editor takes visibility and the spec holds invisibility, hence the inversion.
  if (spec.flags & STYLESPEC_INVISIBLE) editor.SetStyleIsShown(style, spec.invisible == 0);
}

void ApplyMarkerRecord(const CSourceEditorProxy& editor, int marker, const STYLESPEC& spec) {
  if (spec.flags & STYLESPEC_FORE) editor.SetMarkerInk(marker, spec.fore);
  if (spec.flags & STYLESPEC_BACK) editor.SetMarkerFill(marker, spec.back);
  if (spec.flags & STYLESPEC_ALPHA) editor.SetMarkerTranslucency(marker, spec.alpha);
}

}  // namespace velmora
