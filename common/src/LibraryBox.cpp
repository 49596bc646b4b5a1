/*
 * Shows a system-modal message box through the current prompt, with null text shown as empty.
 */
#include "common/LibraryBox.h"

namespace velmora {

int ShowLibraryBox(const char* text, UINT type) {
  return CurrentPrompt().MessageBox(text != nullptr ? text : "", kLibraryTitle, type | MB_SYSTEMMODAL);
}

}  // namespace velmora
