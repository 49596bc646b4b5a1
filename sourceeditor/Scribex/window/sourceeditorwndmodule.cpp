// libScribex.so: loading it registers the editor's window classes, freeing it removes them.
// It exports nothing; hosts create its windows by class name.
#include "platform/library.h"
#include "window/sourceeditorwnd.h"

namespace {

[[maybe_unused]] const bool g_entries = (velmora::RegisterModuleEntries(&velmora::CSEEditorApp::InitInstance,
                                                                        &velmora::CSEEditorApp::ExitInstance),
                                         true);

}  // namespace
