// A chip body's files in the program folder: the body file ("<body>.xml", its "Properties")
// and the Pro file ("<body>Pro.xml", its "ProOption") in "MCU8/body/<group>/<body>/", the
// chip-id list "MCU8/chipIdInfo.ini", and the code-option exchange file "codeoption.ini".
// Failures are reported by the result; nothing is shown.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/BodyInfo.h"
#include "program/ProgramRecords.h"
#include "velmora/CodeOption.h"

namespace velmora {

// A body's programming parameters from its Pro file.
struct PRO_OPTION {
  uint16_t VoltageVPP = 0;
  uint16_t VoltageVDD = 0;
  uint16_t OffsetVPP = 0;
  uint16_t OffsetVDD = 0;
  uint16_t IrcTrimming = 0;
  uint16_t WdtTrimming = 0;
  uint16_t IDLEN = 0;
  uint16_t ID1 = 0;
  uint16_t ID2 = 0;
  uint16_t ID3 = 0;
  uint16_t CheckMode = 0;
};
static_assert(sizeof(PRO_OPTION) == 22);

// A program's code options ("CodeOption" of its data document).
struct PROGRAM_CODE_OPTIONS {
  uint32_t oldValue = 0;
  CODE_OPTION_BUFFER options{};
};

// A name that can only mean one entry of one folder: not empty, "." or "..", and without '/'
// or '\'. Body names, and the names built from them, pass it before they reach a path.
bool IsPlainBodyName(std::string_view name);

// The body's folder (matched as the file system of the system's home platform does, without
// regard to case). A name that is empty, "." or "..", or holds '/' or '\', is never found.
[[nodiscard]] bool SearchBodyDirectory(const std::string& bodyName, std::string& folder);
// Finds the body and reads both of its files into body; false, with body unchanged, when the
// body is not found. A file that cannot be read leaves its part with time 0 and no content.
[[nodiscard]] bool LoadBodyXml(const std::string& bodyName, BODY_XML& body);
// The root children of a description file's bytes as JSON members (an element with children
// an object, any other node its value text): true, or false with the JSON as it was when the
// bytes hold no document.
[[nodiscard]] bool ChipDescriptionToJson(std::span<const uint8_t> bytes, Json::Value& json);
// The same for the file, with its last-write time. An empty path sets E_INVALIDARG; a file
// that cannot be read gives time 0 and leaves the JSON as it was.
void ChipDescriptionToJson(const std::string& path, TIMED_JSON& description);

// 1 when the body file has "Properties", which then overwrite every field of info; else 0
// with info unchanged.
[[nodiscard]] int FillBodyInfo(const BODY_XML& body, BODY_INFO& info);
// 1 when the Pro file has "ProOption", whose keys then fill options (missing keys 0); else 0.
[[nodiscard]] int ReadBodyProOption(const BODY_XML& body, PRO_OPTION& options);
// 1 when the program's data document has "CodeOption", read into options (at most 256 of its
// "Option" entries; the count is the number read); else 0.
[[nodiscard]] int ReadBodyCodeOptions(const PROGRAM_INFO& program, PROGRAM_CODE_OPTIONS& options);
// Whether the chip-id list names the body (without regard to case).
bool ReadChipIdList(const std::string& bodyName);
// The bodies of the chip-id list ("BodyNumber" of section "BodyList" and the keys "1" up to
// it) in key order, each at most 39 characters and trimmed of blanks; keys the section does
// not hold are skipped, so a count beyond them costs nothing. None without the list.
std::vector<std::string> ReadChipIdCatalogue();
// The body series' code-option word made of the "value"s of the first option entries.
uint32_t GetCodeOptionWords(const BODY_XML& body, const Json::Value& optionList);

// Appends {"addr": address, "value": value} to the array: numbers as "%u" texts; a null text
// as the empty text.
void AddAddrValueNumber(Json::Value& array, uint32_t address, uint32_t value);
void AddAddrValueItem(Json::Value& array, const char* address, const char* value);

// "codeoption.ini" in the program folder.
std::string CodeOptionIniPath();
// Stores the value as "%d" under the key of section "CODE_OP": 1, or 0 (the reason as the
// thread's last error) when the file could not be written.
[[nodiscard]] int WriteCodeOptionIni(const std::string& file, const char* key, int32_t value);

// "FLASH" 3, "OTP" 1, "MTP" 2, "REGISTER" 4 without regard to case; anything else 0.
int32_t MemoryTypeFromName(const std::string& name);
// "address:value;address:value..." into address, value, ... (each 16 bits). A pair whose ':'
// has nothing after it ends the list.
void ParseAddrValueList(const std::string& text, std::vector<uint32_t>& list);
// ';'-separated hexadecimal numbers ("0x" optional; empty or not a number 0; held to
// 0x7FFFFFFF).
void ParseHexList(const std::string& text, std::vector<int32_t>& list);

}  // namespace velmora
