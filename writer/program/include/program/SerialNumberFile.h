// Serial-number files (".vln"): a program image whose program header carries a starting serial
// number and a write limit, scrambled as a whole so a station gets a numbered, bounded program.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <span>
#include <vector>

#include "program/ProgramRecords.h"

namespace velmora {

// The scramble bytes, the same for writing and reading: each serial-number byte is XORed with
// the serial value, then every byte of the file with the file value.
constexpr uint8_t kSerialScramble = 0x6B;
constexpr uint8_t kFileScramble = 0xC5;

// The header lies at the image length rounded down to a multiple of this.
constexpr size_t kProgramHeaderBlock = 1024;
// Offsets in the program header.
constexpr size_t kHeaderSerialOffset = 12;
constexpr size_t kHeaderLimitOffset = 22;
// A header shorter than this has no serial number or write limit.
constexpr size_t kHeaderWithSerialLength = 25;

// Whether the path's last four characters are exactly ".vln".
bool IsSerialNumberFilePath(const char* path);

// The file for the image: serial number (big-endian, each byte XOR kSerialScramble) at header
// offset 12 and write limit (big-endian) at 22 when the header has room, then every byte XOR
// kFileScramble.
std::vector<uint8_t> BuildSerialNumberFile(std::span<const uint8_t> image, uint32_t serialNumber,
                                           uint16_t writeLimit);

// Undoes the file scramble of a serial-number file's bytes in place.
void UnscrambleSerialNumberFile(std::span<uint8_t> bytes);

// The serial number stored at bytes[0..3] of an unscrambled header.
uint32_t ReadHeaderSerialNumber(const uint8_t* bytes);

// "GenerateVLNFile" of the MCU8 executors for the loaded program: request "snnumber" (low 32
// bits), "limitnumber" (low 16 bits) and "destfile". Without a "program" buffer nothing is
// done (1). Writes the file and tells the operator "保存vln文件成功!" (1), or "保存vln文件失败!"
// when there is no destination or it cannot be written (0).
[[nodiscard]] int GenerateSerialNumberFile(const PROGRAM_INFO& program, const Json::Value& request);

}  // namespace velmora
