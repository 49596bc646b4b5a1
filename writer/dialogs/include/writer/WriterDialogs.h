// The writer library's own dialogs, which its commands ask for by name through the prompt.
// Qt-free, so the module's entry can register them without seeing a widget.
#pragma once

namespace velmora {

// In a process with a QApplication, registers (or replaces) the library's named dialogs and
// windows with the Qt prompt: kSelectChipDialog and kSelectPackageDialog of the program loader
// and those of writer/LibraryDialogs.h. A process without one has no Qt prompt to show them,
// so nothing is registered there.
void RegisterWriterDialogs();

}  // namespace velmora
