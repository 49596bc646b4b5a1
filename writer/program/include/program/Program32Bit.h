// The parts of a 32-bit chip's HEX program: application, boot, option and data-flash or
// flash-data regions, and their sizes and checksums as the MCU8 downloads read them from the
// program header ("apromprogram", "aprom_checksum", "bootprogram", ...). Two families:
// A (boot at 0x100000, options at 0x300000) and B (boot at 0x8100000, options and flash data
// at 0x8300000).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <vector>

namespace velmora {

// The regions of one HEX file, filled by ReadHexRegionsA or ReadHexRegionsB.
struct BOOT_MERGE_PARTS {
  std::vector<uint8_t> optionBytes;
  uint8_t flashDataPresent = 0;         // family B
  std::vector<uint8_t> flashDataBlock;  // family B: 2048 bytes, 0xFF where no record wrote
  std::vector<uint8_t> bootBytes;
  std::vector<uint8_t> application;     // laid out as one image
  std::vector<uint8_t> dataFlashBytes;  // family A
};

// The boot files the descriptions take a missing boot part from, in the program folder's
// "MCU8" folder.
inline constexpr char kBootFileA[] = "Bootloader.hex";
inline constexpr char kBootFileB[] = "BootloaderW484.hex";

// 1 when the file was read into parts; 0 for a missing path, a file that cannot be read, a
// text the one reading of HEX text refuses, or (family B, after telling the operator
// "HEX地址异常") application addresses that run backwards.
[[nodiscard]] int ReadHexRegionsA(const char* path, BOOT_MERGE_PARTS& parts);
[[nodiscard]] int ReadHexRegionsB(const char* path, BOOT_MERGE_PARTS& parts);

// Write the family's part members into header: 1, or 0 with nothing written when the program
// or the needed boot file cannot be read.
[[nodiscard]] int Describe32BitParts(const char* path, Json::Value& header);
[[nodiscard]] int Describe32BitPartsB(const char* path, Json::Value& header);

// Each 4-byte group with its bytes in the order 3, 2, 1, 0 (a last, shorter group reversed
// as far as it goes).
std::vector<uint8_t> ReverseWordBytes(const std::vector<uint8_t>& bytes);

}  // namespace velmora
