// The program's own icons and image strips, looked up by their resource numbers.
#pragma once

#include <QIcon>
#include <QList>

namespace velmora {

// The icon of this number, or a null icon when the set has none.
QIcon ResourceIcon(int id);
// The images of an image-strip resource in order (the tab images are strip 166); empty when
// the set has no such strip.
QList<QIcon> ResourceImageList(int id);

}  // namespace velmora
