// An editor component for the loading tests: it registers the recording editor's class under
// the editor's name when it is loaded and removes it when it is freed, as the editor does.
#include "platform/library.h"
#include "testkit/RecordingEditor.h"

namespace {

using namespace velmora;

void Startup() { [[maybe_unused]] const bool registered = CRecordingEditor::RegisterWindowClass(); }

void Shutdown() { [[maybe_unused]] const bool removed = CRecordingEditor::UnregisterWindowClass(); }

const bool g_entries = (RegisterModuleEntries(&Startup, &Shutdown), true);

}  // namespace

extern "C" __attribute__((visibility("default"))) int RecordingScribexEntries() { return g_entries ? 1 : 0; }
