// The download context of both MCU8 executors: what program loading leaves for the download,
// the option views, the option editors and the chip operations. Every field starts zeroed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "program/BodyFiles.h"
#include "program/BodyInfo.h"
#include "program/DownloadContext.h"

namespace velmora::mcu8v0 {

// The program's "HexData" block as the MCU8 executors hold it. The part sizes, part flags
// and part checksums are filled for chips of the 32-bit part group only.
struct HEX_DATA_INFO {
  std::string package;   // the program data's top-level "package"
  std::string bodyname;  // the chip model named by the program
  uint32_t codeoption = 0;
  uint32_t filesize = 0;
  uint16_t binver = 0;
  uint32_t checksum = 0;
  uint32_t apromprogramsize = 0;
  uint32_t bootprogramsize = 0;
  int32_t apromprogram = 0;
  int32_t bootprogram = 0;
  int32_t optionprogram = 0;
  int32_t flash_data = 0;  // version 1 only
  uint32_t aprom_checksum = 0;
  uint32_t aprom_checksum_v1 = 0;
  uint32_t boot_checksum = 0;
  uint32_t boot_checksum_v1 = 0;
  uint32_t option_checksum = 0;
  uint32_t option_checksum_v1 = 0;
  uint32_t flash_checksum = 0;  // version 1 only
  int32_t isSpecial = 0;
  uint8_t encryptfile = 0;       // from the description, not from "HexData"
  int32_t checksumComputed = 0;  // 1 when the checksum was computed at load
  uint32_t snnumber = 0;         // from the description
  uint16_t limitnumber = 0;      // from the description
};

// Reads the part sizes, part flags and part checksums of a program's "HexData" block, as both
// generations record them; members that are missing read as 0.
void ReadPartSums(const Json::Value& hex, HEX_DATA_INFO& hexData);

// The image of a program whose "program" data is Intel HEX text (HexTextImage); empty for any
// other program. The text stays what goes to a writer.
std::vector<uint8_t> HexProgramImage(const PROGRAM_INFO& program);

// How much of an image a boot loader shows itself in.
constexpr size_t kBootProbeBytes = 2048;

// Rows the version 1 user-configuration import can hold, and bytes of its packed stream.
constexpr size_t kUserConfigRows = 1024;

class MCU8_DOWNLOAD_CTX : public BASE_DOWNLOAD_CTX {
 public:
  MCU8_DOWNLOAD_CTX() = default;

  // What the memory access shows as the program: the 32-bit image for a wide chip, else the
  // HEX text's image when there is one, else the "program" data; null when it is missing.
  const std::vector<uint8_t>* ShownProgram(bool wide, uint32_t& size) const;
  // Whether the program brings a boot loader: its image reaches past the program data and
  // is not blank in its first kBootProbeBytes. HEX text is judged by its image, not its text.
  bool HasBootInProgram() const;

  BODY_INFO bodyInfo;
  PRO_OPTION proOption;
  HEX_DATA_INFO hexData;
  // Version 1 only: the imported user configuration, packed per row as the address high byte,
  // the address low byte, a length byte and the data.
  std::array<uint32_t, kUserConfigRows> userCfgRowAddress{};
  std::array<uint8_t, kUserConfigRows> userCfgStream{};
  std::array<uint8_t, kUserConfigRows> userCfgRowKind{};  // 1 "M", 2 "L", 3 any other
  uint32_t userCfgStreamLength = 0;
  // The download-options dialog's choices (0 or 1), written by a download for a chip of the
  // 32-bit series.
  int32_t downloadApplication = 0;
  int32_t downloadBoot = 0;
  int32_t downloadOption = 0;
  int32_t decrypt = 0;
  // Version 1 only.
  int32_t downloadChoiceA = 0;
  int32_t downloadChoiceB = 0;
  std::array<uint8_t, 3> packageFlags{};
  // HexProgramImage of the program.
  std::vector<uint8_t> programImage;
};

}  // namespace velmora::mcu8v0
