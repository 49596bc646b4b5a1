// The description document of a program read from a local file, and its "program" buffer: what
// the program loader and the wireless executor both write about the file they read. The two
// documents differ only as DESCRIPTION_FORM says.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program/ProgramRecords.h"

namespace velmora {

struct DESCRIPTION_FORM {
  // "ver" is the file name with its extension; otherwise without it.
  bool versionWithExtension = false;
  // "file_crc" (with the header's "checksum" as the polynomial), "encryptfile", "snnumber" and
  // "limitnumber" are written.
  bool loaderMembers = true;
};

// The program loader's document, and the wireless executor's opaque-block one.
inline constexpr DESCRIPTION_FORM kLoaderDescription{false, true};
inline constexpr DESCRIPTION_FORM kWirelessDescription{true, false};

// Sets the program's body name and writes its description ("guid" from the program as it is,
// "product_label", "body_name", "ver", "hex_file", "file_size", "file_checksum",
// "file_fmtver", "file_bodyname" copied from the header's "checksum", "binver", "bodyname",
// "modify_time", and the form's further members). A file that cannot be read gives size 0 and
// the time 0000-00-00 00:00:00.
void DescribeProgramFile(const char* path, const std::vector<uint8_t>& bytes, const Json::Value& header,
                         const std::string& bodyName, const DESCRIPTION_FORM& form, PROGRAM_INFO& program);

// Puts a copy of the bytes in place of the program's "program" buffer, stamped with the file's
// last-write time (0 when it cannot be read).
void AddProgramFileBuffer(const char* path, const std::vector<uint8_t>& bytes, PROGRAM_INFO& program);

}  // namespace velmora
