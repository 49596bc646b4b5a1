/*
 * Finds the folders the program works with, rewrites paths and creates or deletes folder trees.
 * Both '/' and '\' are taken as separators; resolving or creating a path first turns them into '/'
 * with WithSlashes, while deletion takes names literally. Text results come back in out, which is
 * left empty on failure, and the int results are 1 or 0.
 */
#include "qzx/qzxpath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/guid.h"
#include "platform/library.h"
#include "qzx/guidtext.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

int SetOut(std::string& out, std::string value) {
  // The text alone decides the result, so a helper that yields an empty string is reported as a
  // failure.
  out = std::move(value);
  return out.empty() ? 0 : 1;
}

std::string WithSlashes(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// Removes "." and empty steps and resolves ".." lexically in an absolute path.
std::string Collapse(const std::string& absolute) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string step = absolute.substr(start, end - start);
    if (step == "..") {
      // At the root there is nothing to remove and the step is ignored: "/../a" gives "/a".
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& step : steps) path += "/" + step;
  if (path.empty()) return "/";
  // A closing slash is kept: "/a/./b/../c/" becomes "/a/c/".
  if (absolute.back() == '/') path += '/';
  return path;
}

bool IsUrl(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  // A scheme needs at least two characters, so "C:/x" is a path while "http:" starts a URL.
  return i >= 2 && i < text.size() && text[i] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

bool IsNetworkPath(const std::string& text) {
  return text.size() >= 2 && IsPathSeparator(text[0]) && IsPathSeparator(text[1]);
}

int ClearFolder(const char* folder, bool removeFolder) {
  if (IsBadText(folder)) return 0;
  DIR* dir = opendir(folder);
  if (dir == nullptr) return 0;
  // The names are collected first, because deleting entries while the listing is open could
  // disturb it.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    // Passes over "." and "..", and also other names with a leading dot. If one of those remains,
    // rmdir fails and the folder stays, with the result still 1.
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // The folder as it was listed and each name as the listing gave it: a '\' in either is part
  // of a name here, not a step.
  std::string prefix = folder;
  if (prefix.back() != '/') prefix += '/';
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    struct stat info {};
    // lstat does not follow links, so a link to a folder is itself unlinked and the folder it
    // points to keeps its contents.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      // Single deletions that fail are not reported; the listing's start is the result.
      static_cast<void>(DeleteFolderTree(path.c_str()));
    } else {
      unlink(path.c_str());
    }
  }
  if (removeFolder) rmdir(folder);
  return 1;
}

}  // namespace

int GetModuleFilePath(std::string& out) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no terminator and cuts without an error, so a length that fills the buffer is
  // treated as a cut path.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
    SetLastError(length < 0 ? Win32ErrorFromErrno(errno) : ERROR_INSUFFICIENT_BUFFER);
    out.clear();
    return 0;
  }
  return SetOut(out, std::string(path, static_cast<size_t>(length)));
}

int GetModuleFolder(std::string& out) { return SetOut(out, ProgramFolder()); }

int GetAppFolder(std::string& out) { return GetModuleFolder(out); }

int GetCurrentFolder(std::string& out) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return SetOut(out, error ? std::string() : current.string());
}

int GetTempFolder(std::string& out) { return SetOut(out, PrivateTempFolder()); }

// Copies the text unchanged, as GetLongPath does; text that IsBadText refuses gives an empty
// result.
void GetShortPath(std::string& out, const char* path) { out = IsBadText(path) ? "" : path; }

void GetLongPath(std::string& out, const char* path) { out = IsBadText(path) ? "" : path; }

void GetFullPath(std::string& out, const char* path) {
  out.clear();
  if (IsBadText(path)) return;
  std::string full = WithSlashes(path);
  // Back-slashes are already turned, so a path that starts with one counts as absolute too.
  if (full[0] != '/') {
    std::string current;
    if (GetCurrentFolder(current) == 0) return;
    full = current + "/" + full;
  }
  out = Collapse(full);
}

void GetFolderOfPath(std::string& out, const char* path) {
  out.clear();
  if (IsBadText(path)) return;
  const size_t length = std::strlen(path);
  // Index 0 is not looked at, so "/a" gives an empty folder, while "a/b/c" gives "a/b".
  for (size_t i = length; i-- > 1;) {
    if (IsPathSeparator(path[i])) {
      out.assign(path, i);
      return;
    }
  }
}

// Builds a name without creating the file. With no temporary folder, out stays empty, and callers
// must test for that.
void MakeTempFileName(std::string& out) {
  out.clear();
  std::string folder;
  if (GetTempFolder(folder) == 0) return;
  GUID guid{};
  const HRESULT created = CoCreateGuid(&guid);
  if (FAILED(created)) SetLastError(static_cast<DWORD>(created));
  char text[kGuidTextSize];
  GuidToText(guid, text, sizeof text);
  out = JoinPath(folder, std::string(text) + ".temp");
}

int UnhideFile(const char* path) {
  if (IsBadText(path)) return 0;
  // Tells whether the path exists and changes nothing on disk.
  return access(path, F_OK) == 0 ? 1 : 0;
}

int IsSamePath(const char* a, const char* b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    // Case matters, and the two separators are equal to each other. A closing separator makes a
    // difference: "a/b" and "a/b/" are not the same.
    if (*a != *b && !(IsPathSeparator(*a) && IsPathSeparator(*b))) return 0;
  }
  return *a == *b ? 1 : 0;
}

int IsRelativePath(const char* text) {
  if (text == nullptr) return 0;
  // Just a leading "./" or "../" counts, so "a/b" gives 0. Testing from left to right keeps short
  // text from being read past its terminator.
  if (text[0] == '.' && IsPathSeparator(text[1])) return 1;
  return text[0] == '.' && text[1] == '.' && IsPathSeparator(text[2]) ? 1 : 0;
}

void NormalizePath(std::string& path) {
  if (path.empty() || IsUrl(path) || IsNetworkPath(path)) return;
  // GetFullPath clears its output before reading the input, so path cannot serve as both.
  std::string full;
  GetFullPath(full, path.c_str());
  path = full;
}

int CreateFolderPath(const char* path) {
  if (path == nullptr) return 0;
  std::string folder = path;
  while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t')) folder.pop_back();
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Text made of separators alone, such as "/", is empty by now and returns 0.
  if (folder.empty()) return 0;
  folder = WithSlashes(folder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) SetLastError(Win32ErrorFromErrno(error.value()));
  // create_directories creates nothing for a folder that already exists; asking for the folder
  // itself makes that a success as well.
  return std::filesystem::is_directory(folder, error) ? 1 : 0;
}

int DeleteFolderTree(const char* folder) { return ClearFolder(folder, true); }

int EmptyFolder(const char* folder) { return ClearFolder(folder, false); }

HMODULE LoadLibraryFromFolder(const char* path) {
  if (IsBadText(path)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string folder;
  GetFolderOfPath(folder, path);
  const char* name = path + std::strlen(path);
  while (name > path && !IsPathSeparator(name[-1])) --name;
  // A bare name, a file directly under the root and a path into the program's own folder all load
  // from BinaryFolder().
  if (folder.empty() || IsSamePath(folder.c_str(), ProgramFolder().c_str()) != 0) folder = BinaryFolder();
  return LoadLibraryFrom(WithSlashes(folder), name);
}

}  // namespace velmora
