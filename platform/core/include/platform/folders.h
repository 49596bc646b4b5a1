// The folders the system works in, and the one way paths are joined. Each call reads the
// environment afresh. Folders come without a trailing separator.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The program folder: TAVISTO_HOME when set, else the executable's folder. It serves every
// path the system forms from its own folder ("config/config.txt", "MCU8/...").
std::string ProgramFolder();

// Where the system's libraries are: TAVISTO_LIBDIR when set, else the folder of the library
// file of this platform layer, which every deliverable's library sits beside.
std::string BinaryFolder();

// The user's private temporary folder $XDG_STATE_HOME/Velmora/tmp (else
// ~/.local/state/Velmora/tmp), the same on every run, created with mode 0700 (an existing one
// of other modes is narrowed to it). Empty with ERROR_ACCESS_DENIED when it is a symbolic link
// or not the user's own folder.
std::string PrivateTempFolder();

// folder + '/' + name, without doubled separators; a '\' in the name becomes '/'.
std::string JoinPath(std::string_view folder, std::string_view name);

// True for '/' and for '\', which paths written by the system may still contain.
constexpr bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace velmora
