/*
 * Finds the folder of the program, the folder of the binary that holds this code, and a private
 * folder for temporary files, and joins paths. A failed lookup returns an empty string and stores
 * a Win32 code in the thread's last error. For the first two, a non-empty environment variable
 * takes precedence over what the system reports.
 */
#include "platform/folders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/errors.h"

namespace velmora {

namespace {

// An empty variable counts as unset, so callers need to test only for null.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// "/usr/lib//" becomes "/usr/lib"; the size test keeps "/" from becoming empty.
std::string WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  return std::string(path);
}

std::string FolderOfFile(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : file.substr(0, slash);
}

// $XDG_STATE_HOME (only when absolute), else ~/.local/state.
std::string StateHome() {
  const char* state = Environment("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  const char* home = Environment("HOME");
  return home != nullptr ? std::string(home) + "/.local/state" : std::string();
}

// The user's own folder, not a link, left to the user alone: a folder that others could write
// or enter is narrowed to 0700 (through its descriptor, so a link swapped in meanwhile is not
// followed).
bool MakePrivate(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info {};
  // The owner is checked separately because fchmod alone would succeed for root on another user's
  // folder.
  bool usable = fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
  if (usable && (info.st_mode & 0777) != 0700) usable = fchmod(descriptor, 0700) == 0;
  close(descriptor);
  return usable;
}

}  // namespace

std::string ProgramFolder() {
  if (const char* home = Environment("TAVISTO_HOME")) return WithoutTrailingSeparators(home);
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return {};
  }
  // readlink writes no terminating null, so the length has to set the end of the string.
  return FolderOfFile(std::string(path, static_cast<size_t>(length)));
}

std::string BinaryFolder() {
  if (const char* libdir = Environment("TAVISTO_LIBDIR")) return WithoutTrailingSeparators(libdir);
  Dl_info info{};
  // The address of this very function makes the loader name the file that contains it, be it a
  // shared library or the program.
  if (dladdr(reinterpret_cast<void*>(&BinaryFolder), &info) == 0 || info.dli_fname == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return {};
  }
  char resolved[PATH_MAX];
  // Follows links, so the result is the folder of the real file and not that of a link to it.
  if (realpath(info.dli_fname, resolved) == nullptr) {
    SetLastError(Win32ErrorFromErrno(errno));
    return {};
  }
  return FolderOfFile(resolved);
}

std::string PrivateTempFolder() {
  const std::string stateHome = StateHome();
  if (stateHome.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  const std::string velmora = stateHome + "/Velmora";
  const std::string folder = velmora + "/tmp";
  std::error_code error;
  // The error is not looked at: if the parent is still missing, mkdir below fails and its errno is
  // reported.
  std::filesystem::create_directories(velmora, error);
  // EEXIST also covers a plain file or a link of that name; MakePrivate then refuses both.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(Win32ErrorFromErrno(errno));
    return {};
  }
  if (!MakePrivate(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return folder;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  while (!name.empty() && IsPathSeparator(name.front())) name.remove_prefix(1);
  std::string joined = WithoutTrailingSeparators(folder);
  // "/a" and "b\c" give "/a/b/c". An empty folder adds no slash, so the name stays relative, and
  // "/" gets no second one.
  if (!joined.empty() && !name.empty() && !IsPathSeparator(joined.back())) joined += '/';
  for (const char c : name) joined += c == '\\' ? '/' : c;
  return joined;
}

}  // namespace velmora
