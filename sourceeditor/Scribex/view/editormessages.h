// The message set's handler tables, filled from lists of entries by topic.
#pragma once

#include <span>

#include "view/editor.h"
#include "view/hostnumbers.h"

namespace velmora {

using MessageHandler = LRESULT (*)(CSEEditor& editor, WPARAM wParam, LPARAM lParam);

struct MessageEntry {
  UINT message;
  MessageHandler handler;
};

// Text, undo, selection, clipboard, search, documents, keys and recording.
std::span<const MessageEntry> TextMessageEntries();
// Document settings, view settings, markers, margins, styles, indicators, folding, hover.
std::span<const MessageEntry> ViewMessageEntries();

// wParam and lParam as the 32-bit values the message set defines.
inline int IntOf(WPARAM value) { return static_cast<int>(static_cast<int32_t>(value)); }
inline int IntOf(LPARAM value) { return static_cast<int>(static_cast<int32_t>(value)); }
template <typename T>
T* PointerOf(uintptr_t value) {
  return reinterpret_cast<T*>(value);
}
template <typename T>
T* PointerOf(intptr_t value) {
  return reinterpret_cast<T*>(value);
}
inline LRESULT Flag(bool value) { return value ? 1 : 0; }

// A position or line of the text, or one step outside it (see JustOutside).
inline int PositionOf(const CSEEditor& e, int value) { return JustOutside(value, 0, e.Document().Length()); }
inline int LineOf(const CSEEditor& e, int value) {
  return JustOutside(value, 0, e.Document().NumberOfLines() - 1);
}

}  // namespace velmora
