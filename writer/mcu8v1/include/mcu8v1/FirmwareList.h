// The list of a firmware version's folder ("firmware.xml"): which firmware or timing file
// serves which chips.
#pragma once

#include <string>
#include <vector>

namespace velmora::mcu8v1 {

struct FIRMWARE_ENTRY {
  std::string file;
  // Upper case.
  std::vector<std::string> chips;
};

// Empties the list and fills it from the root's children in order: a "file" starts an entry
// named by its value, each "chip" adds the value of its first child, upper-cased, to the
// entry begun last. Only entries with a file name and a chip enter the list. A null or empty
// path sets E_INVALIDARG; a file that cannot be read leaves the list empty.
void ClearFirmwareList(const char* path, std::vector<FIRMWARE_ENTRY>& list);

// The text with its letters a to z in upper case, as chip names are compared.
std::string UpperCaseAscii(std::string text);

}  // namespace velmora::mcu8v1
