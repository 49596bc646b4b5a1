// The version lists "ver.txt" of the tool updater: one section per item of a component,
// named after the item's file, with its "version", "path" and "obsolete" flag. The server
// keeps one per component, and so does the program folder for what it installed.
#pragma once

#include <string>
#include <vector>

namespace velmora {

struct UPDATEITEM {
  std::string name;     // the section's name, also the item's file name
  std::string version;  // compared byte by byte
  std::string path;     // the item's sub-folder, relative; may be empty
  int obsolete = 0;     // 1: the item's file is to be removed
};

// Appends one item per section, in file order: false when the file cannot be read or has no
// section. "obsolete" is true for "TRUE", "YES" (any case) or a non-zero number.
[[nodiscard]] bool ReadVersionList(const std::string& path, std::vector<UPDATEITEM>& list);

// The downloaded items to install, in their order: those without a local item of the same
// name (letter case counts), and those whose local version text compares lower byte by byte
// (so "1.10" is not newer than "1.9").
void FindNewerItems(const std::vector<UPDATEITEM>& local, const std::vector<UPDATEITEM>& downloaded,
                    std::vector<UPDATEITEM>& newer);

// True when the item can only name a file inside the folder it is installed to: its name is
// one plain name, its path relative with plain components, and no text breaks a line of the
// local list.
bool IsSafeItem(const UPDATEITEM& item);

// Replaces the list file as one step with one block per item, in order; false when that fails.
[[nodiscard]] bool WriteVersionList(const std::string& path, const std::vector<UPDATEITEM>& list);

}  // namespace velmora
