// The download package of a version 1 writer: one tagged message (type 3) that carries
// everything the writer needs to program chips on its own, built from the download context.
// Items in order: chip identity (tag 7), supplies VDD and VPP (5), IRC and WDT trims (6),
// memory (8), code options and user configuration (9), rolling code (0x0A), check mode
// (0x0B), write count (0x0F), mode (0x0E), program and boot data (4), erase and reset (0x12),
// serial number (1), start address (0x13); the items a program lacks are left out.
#pragma once

#include <cstdint>
#include <vector>

#include "mcu8/Mcu8DownloadContext.h"
#include "mcu8/UserConfig.h"

namespace velmora::mcu8v1 {

// Tags of the package's items.
enum PACKAGE_TAG : uint8_t {
  PACKAGE_SERIAL_NUMBER = 0x01,
  PACKAGE_PROGRAM_DATA = 0x04,
  PACKAGE_SUPPLY = 0x05,
  PACKAGE_TRIM = 0x06,
  PACKAGE_CHIP_IDENTITY = 0x07,
  PACKAGE_MEMORY = 0x08,
  PACKAGE_OPTIONS = 0x09,
  PACKAGE_ROLL_CODE = 0x0A,
  PACKAGE_CHECK_MODE = 0x0B,
  PACKAGE_MODE = 0x0E,
  PACKAGE_WRITE_COUNT = 0x0F,
  PACKAGE_ERASE_RESET = 0x12,
  PACKAGE_START_ADDRESS = 0x13,
};

// Whether the package carries all of the program's data for the chip (with the trailer 1):
// the 32-bit chips. Every other chip takes the first data-size bytes of the program as the
// chip holds it, which for HEX text is its image (MCU8_DOWNLOAD_CTX::programImage).
[[nodiscard]] bool CarriesWholeProgram(const BODY_INFO& body);

// What BuildDownloadPackage answers for a chip that takes an image whose program is HEX text
// without one: the text itself is never sent in its place.
constexpr int kPackageWithoutImage = -1;

// Appends the package to out: 1. The serial-number item carries the local clock's date; a
// local program's rolling code comes from the host's view (rollCodeText). 0 with out
// untouched when the imported user configuration does not fit the block (kUserConfigFileBad);
// kPackageWithoutImage, out untouched, when the chip takes an image and the program is HEX
// text whose image could not be made.
[[nodiscard]] int BuildDownloadPackage(const mcu8v0::MCU8_DOWNLOAD_CTX& context,
                                       const mcu8v0::ROLL_CODE_TEXT& rollCodeText, std::vector<uint8_t>& out);

}  // namespace velmora::mcu8v1
