// The editor's view painted in its window, for a person to look at.
#pragma once

#include <QDir>

namespace velmora {

// Writes editor-view-light.png and editor-view-dark.png; false when one could not be made.
bool RenderEditorViews(const QDir& dir);
// Writes editor-rectangle.png (a rectangular selection and a brace pair), editor-carets.png
// (the overtype and block carets) and editor-printed-page.png (a page printed into an image).
bool RenderEditorEditing(const QDir& dir);
// Writes editor-window-theme-9.png and editor-window-theme-5.png (the console's themes 9 and
// 5): the component's own window with the completion list and a call hint over it, composed
// as on the screen.
bool RenderEditorWindows(const QDir& dir);

}  // namespace velmora
