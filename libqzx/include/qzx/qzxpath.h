// The program's own folder and path, the current and temporary folders, path forms, folder
// creation and deletion, and loading a library from a folder. Paths are written with '/';
// where a path is taken apart, '\' separates as well. File names on disk are case-sensitive.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velmora {

// The running program's file (1), or an empty text (0).
[[nodiscard]] int GetModuleFilePath(std::string& out);
// The program folder (TAVISTO_HOME, else the executable's folder), without a trailing
// separator. It serves every path formed from the program's folder, in the libraries too.
[[nodiscard]] int GetModuleFolder(std::string& out);
[[nodiscard]] int GetAppFolder(std::string& out);
[[nodiscard]] int GetCurrentFolder(std::string& out);
// The user's private temporary folder; empty when it cannot be used.
[[nodiscard]] int GetTempFolder(std::string& out);

// There are no short (8.3) or long forms here: both give the path itself (empty for none).
void GetShortPath(std::string& out, const char* path);
void GetLongPath(std::string& out, const char* path);
// The absolute form: relative paths are completed from the current folder, "." and ".."
// steps removed, '\' written as '/'. Empty for a null or empty path.
void GetFullPath(std::string& out, const char* path);
// The text before the last '/' or '\'; empty when there is none or it is the first character.
void GetFolderOfPath(std::string& out, const char* path);
// A new unique file name in the temporary folder: "<temp>/{GUID}.temp"; empty when there is
// no temporary folder.
void MakeTempFileName(std::string& out);
// Nothing is hidden by an attribute here: nonzero when the file exists.
[[nodiscard]] int UnhideFile(const char* path);
// 1 when the paths are equal with '\' and '/' counted the same (letter case counts).
int IsSamePath(const char* a, const char* b);
// 1 for a text beginning "./", ".\", "../" or "..\".
int IsRelativePath(const char* text);
// The full form (GetFullPath) of the path in place; empty texts, URLs and network paths
// ("//host/...") stay as they are.
void NormalizePath(std::string& path);
// Creates the folder and every missing parent (trailing blanks, TABs and separators cut);
// nonzero when the folder exists afterwards.
[[nodiscard]] int CreateFolderPath(const char* path);
// Deletes the folder's files and sub-folders, then the folder. Entries whose names begin with
// '.' are left alone (so the folder then stays); symbolic links are removed, never followed.
// Entry names are used as listed: a '\' in one is part of the name.
// 1 once the folder could be listed.
[[nodiscard]] int DeleteFolderTree(const char* folder);
// As DeleteFolderTree, but the folder itself stays.
[[nodiscard]] int EmptyFolder(const char* folder);
// Loads the library named by the path's file name (see platform/library.h) from the path's
// folder, or from the library folder when the path has no folder or names the program
// folder. The current directory is never changed.
HMODULE LoadLibraryFromFolder(const char* path);

}  // namespace velmora
