// The editor's drawing sheet for a person to look at.
#pragma once

#include <QDir>

namespace velmora {

// Writes editor-sheet-light.png and editor-sheet-dark.png; false when one could not be made.
[[nodiscard]] bool RenderEditorSheets(const QDir& dir);

}  // namespace velmora
