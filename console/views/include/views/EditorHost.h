// The main program's side of the editor component: loading and freeing it with a count of its
// users, creating its windows by class name, and the hook every editor window runs before it
// handles a message. UI thread only, apart from the count.
#pragma once

#include <map>

#include "platform/ui/msg/window.h"
#include "velmora/SourceEditor.h"
#include "views/MyEditorCtrl.h"

namespace velmora {

// Counts one more user. The library is loaded while nobody has it loaded yet: from the path
// when it is not null or empty (its file name mapped as the platform loader maps names, in its
// folder), else "Scribex" from the library folder. Loading it registers the editor's window
// classes. 1 while the library is loaded, 0 when it could not be (the count still goes up, so
// every call pairs with a ReleaseEditorLibrary, and a later call tries again).
[[nodiscard]] int LoadEditorLibrary(const char* path = nullptr);
// Counts one user less; the last frees the library, which unregisters its window classes.
void ReleaseEditorLibrary();
// The loaded library, or null.
HMODULE EditorLibraryModule();

// A window of SOURCE_EDITOR_CLASS with the style (WS_CHILD added) over the rectangle, its
// control id set afterwards. 1 and the window, or 0 and null.
[[nodiscard]] int CreateEditorWindow(HWND* window, const char* name, DWORD style, const RECT& rect,
                                     HWND parent, int controlId, HINSTANCE instance);

// The editor windows the views host and their wrappers.
extern std::map<HWND, CMyEditorCtrl*> g_editorWindowMap;

// The host's hook: for a window of the map it records the editor's own procedure in the
// wrapper and returns what the wrapper's filter answers (setting handled where it takes a
// message over); for any other window 0, the record untouched.
LRESULT EditorHostHook(HWND window, UINT message, WPARAM wParam, SourceEditorHookInfo* info);

// Binding a view's editor window: the wrapper attached, the pair entered in the map, the hook
// stored in the window's user data. Unbinding detaches the wrapper and removes the entry; the
// view then destroys the window.
void BindEditorWindow(HWND window, CMyEditorCtrl& wrapper);
void UnbindEditorWindow(CMyEditorCtrl& wrapper);

}  // namespace velmora
