/*
 * Loads and frees one shared editor library by a user count, creates editor child windows and
 * routes their messages to wrapper objects. BindEditorWindow attaches a wrapper, records it under
 * its window handle and stores the address of EditorHostHook in the window's user data; the hook
 * then finds the wrapper through that map. The map holds plain pointers, so UnbindEditorWindow has
 * to run before a wrapper is destroyed. A mutex guards the library state, but not the map.
 */
#include "views/EditorHost.h"

#include <mutex>

#include "platform/errors.h"
#include "platform/library.h"
#include "qzx/qzxpath.h"

namespace velmora {

std::map<HWND, CMyEditorCtrl*> g_editorWindowMap;

namespace {

constexpr const char* kEditorLibrary = "Scribex";

struct EditorLibrary {
  std::mutex mutex;
  int users = 0;
  HMODULE module = nullptr;
};

EditorLibrary& TheLibrary() {
  static EditorLibrary library;
  return library;
}

}  // namespace

int LoadEditorLibrary(const char* path) {
  EditorLibrary& library = TheLibrary();
  std::lock_guard lock(library.mutex);
  // The caller is counted before the load, even if it fails, so a failed call also needs its
  // ReleaseEditorLibrary; a later call tries the load again.
  ++library.users;
  if (library.module == nullptr) {
    library.module =
        path != nullptr && *path != '\0' ? LoadLibraryFromFolder(path) : LoadLibraryByName(kEditorLibrary);
  }
  return library.module != nullptr ? 1 : 0;
}

void ReleaseEditorLibrary() {
  EditorLibrary& library = TheLibrary();
  std::lock_guard lock(library.mutex);
  if (library.users == 0) return;
  if (--library.users > 0 || library.module == nullptr) return;
  [[maybe_unused]] const BOOL freed = FreeLibrary(library.module);
  library.module = nullptr;
}

HMODULE EditorLibraryModule() {
  EditorLibrary& library = TheLibrary();
  std::lock_guard lock(library.mutex);
  return library.module;
}

int CreateEditorWindow(HWND* window, const char* name, DWORD style, const RECT& rect, HWND parent,
                       int controlId, HINSTANCE instance) {
  if (window == nullptr) return InvalidArgument(0);
  *window =
      CreateWindowEx(0, SOURCE_EDITOR_CLASS, name, style | WS_CHILD, rect.left, rect.top,
                     rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, instance, nullptr);
  if (*window == nullptr) return 0;
  SetWindowLongPtr(*window, GWLP_ID, controlId);
  return 1;
}

LRESULT EditorHostHook(HWND window, UINT message, WPARAM, SourceEditorHookInfo* info) {
  const auto it = g_editorWindowMap.find(window);
  if (it == g_editorWindowMap.end() || info == nullptr) return 0;
  CMyEditorCtrl& wrapper = *it->second;
  wrapper.SetDefaultProcedure(info->defaultProcedure);
  return wrapper.FilterMessage(message, info->wParam, info->lParam, &info->handled);
}

void BindEditorWindow(HWND window, CMyEditorCtrl& wrapper) {
  wrapper.Attach(window);
  g_editorWindowMap[window] = &wrapper;
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&EditorHostHook));
}

void UnbindEditorWindow(CMyEditorCtrl& wrapper) {
  // The handle is the map key, so it is read from the wrapper before Detach.
  g_editorWindowMap.erase(wrapper.GetSafeHwnd());
  wrapper.Detach();
}

}  // namespace velmora
