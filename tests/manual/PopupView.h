// The editor's call hint and completion list, for a person to look at.
#pragma once

#include <QDir>

namespace velmora {

// Writes editor-popups-light.png and editor-popups-dark.png; false when one could not be made.
bool RenderEditorPopups(const QDir& dir);

}  // namespace velmora
