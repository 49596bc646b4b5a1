/*
 * Loads and frees libraries by their Windows-style names on top of dlopen. A load maps the name to
 * a file, checks owner and permissions, and opens it; while its static initialisation runs,
 * RegisterModuleEntries collects callbacks in the list on top of a per-thread stack. They are then
 * kept by handle in a map shared under a mutex, with a load count. Startup callbacks run on the
 * first load and shutdown callbacks when the count returns to zero.
 */
#include "platform/library.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"

namespace velmora {

namespace {

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  return text.size() >= length && CompareNoCase(text.c_str() + text.size() - length, suffix) == 0;
}

// The entry of the folder whose name equals the file name without regard to case.
std::string FindFileNoCase(const std::string& folder, const std::string& fileName) {
  // An exact match wins and saves reading the folder; otherwise the first entry that readdir
  // yields with a matching name is taken.
  if (access(JoinPath(folder, fileName).c_str(), F_OK) == 0) return fileName;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (CompareNoCase(entry->d_name, fileName.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Owned by the user or root, and writable by neither group nor others.
bool IsTrusted(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  const bool owner = info.st_uid == geteuid() || info.st_uid == 0;
  return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string FolderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

struct ModuleEntries {
  void (*startup)();
  void (*shutdown)();
};

// A record stays in the map when its count drops to zero. The library remains mapped, so a later
// load does not repeat its static initialisation, and the saved entries are what starts it again.
struct LoadedModule {
  int count = 0;
  std::vector<ModuleEntries> entries;
};

struct Modules {
  std::mutex mutex;
  std::map<void*, LoadedModule> loaded;
};

Modules& TheModules() {
  static Modules modules;
  return modules;
}

// The entries a library registers while the loader opens it; a stack, for libraries that load
// others from their static initialisation.
thread_local std::vector<std::vector<ModuleEntries>*> t_registering;

// Shutdown goes backwards: entries started as A, B stop as B, A, so a later one can still rely on
// an earlier one. Either pointer may be null.
void Run(const std::vector<ModuleEntries>& entries, bool start) {
  if (start) {
    for (const ModuleEntries& entry : entries) {
      if (entry.startup != nullptr) entry.startup();
    }
    return;
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->shutdown != nullptr) it->shutdown();
  }
}

}  // namespace

std::string LibraryFileName(const char* name) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
      std::strchr(name, '\\') != nullptr) {
    return {};
  }
  std::string base = name;
  if (EndsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
  // "Foo.DLL" yields "libFoo.so", while ".dll" alone leaves nothing and is refused. With
  // separators refused above, the name cannot lead out of the folder.
  if (base.empty() || base == "." || base == "..") return {};
  return "lib" + base + ".so";
}

HMODULE LoadLibraryFrom(const std::string& folder, const char* name) {
  const std::string fileName = LibraryFileName(name);
  if (fileName.empty() || folder.empty()) return Fail(ERROR_INVALID_NAME);
  const std::string onDisk = FindFileNoCase(folder, fileName);
  if (onDisk.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  char resolved[PATH_MAX];
  if (realpath(JoinPath(folder, onDisk).c_str(), resolved) == nullptr) return Fail(ERROR_MOD_NOT_FOUND);
  // The entry may be a link, so both its folder and the real file with its folder are checked;
  // write access to any of them could change what gets loaded.
  if (!IsTrusted(folder) || !IsTrusted(resolved) || !IsTrusted(FolderOf(resolved))) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  std::vector<ModuleEntries> registered;
  // Has to precede dlopen, which runs the library's static constructors, and be popped right
  // after, because the list is a local variable.
  t_registering.push_back(&registered);
  void* handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  t_registering.pop_back();
  if (handle == nullptr) return Fail(ERROR_BAD_EXE_FORMAT);
  // Copied under the lock but run after its release: a callback that loads or frees a library
  // would otherwise lock the same mutex twice.
  std::vector<ModuleEntries> starting;
  {
    Modules& modules = TheModules();
    std::lock_guard lock(modules.mutex);
    LoadedModule& module = modules.loaded[handle];
    module.entries.insert(module.entries.end(), registered.begin(), registered.end());
    if (module.count++ == 0) starting = module.entries;
  }
  Run(starting, true);
  return static_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) {
  std::vector<ModuleEntries> stopping;
  {
    Modules& modules = TheModules();
    std::lock_guard lock(modules.mutex);
    auto it = modules.loaded.find(module);
    // A known handle whose count is already zero is refused like an unknown one, so shutdown
    // callbacks run once per final free.
    if (it == modules.loaded.end() || it->second.count == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second.count == 0) stopping = it->second.entries;
  }
  Run(stopping, false);
  // Balances the dlopen; the library stays mapped (RTLD_NODELETE).
  dlclose(module);
  return TRUE;
}

void RegisterModuleEntries(void (*startup)(), void (*shutdown)()) {
  if (!t_registering.empty()) {
    t_registering.back()->push_back({startup, shutdown});
  } else if (startup != nullptr) {
    // No load is in progress on this thread, so there is no list to join and startup runs at once.
    startup();
  }
}

HMODULE LoadLibraryByName(const char* name) { return LoadLibraryFrom(BinaryFolder(), name); }

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return symbol;
}

}  // namespace velmora
