// The main program's own Intel HEX tools for the operator's program files: one record line
// checked and decoded, the data address range of a file, and BIN files turned into HEX. Kept
// apart from the writer library's HEX readers. Record types: 00 data, 01 end of file, 02
// extended segment address, 03 start segment address, 04 extended linear address, 05 start
// linear address.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// Results of ParseHexRecord, ScanHexAddressRange and WriteHexFile.
constexpr int kHexOk = 0;
constexpr int kHexLineTooLong = 1;   // more than kHexMaxRecordLength characters
constexpr int kHexLineTooShort = 2;  // fewer than 11 characters
constexpr int kHexNoColon = 3;       // the line does not start with ':'
constexpr int kHexBadType = 4;       // type above 5, or no end-of-file record before the end
constexpr int kHexBadLength = 5;     // length, byte count or a digit does not fit the format
constexpr int kHexBadChecksum = 6;
constexpr int kHexCannotOpen = 7;          // the input file
constexpr int kHexCannotCreate = 8;        // the output file cannot be created or written
constexpr int kHexBeyondAddressSpace = 9;  // the data would run past 0xFFFFFFFF

// The longest record line: 255 data bytes; longer lines and tokens are refused.
constexpr size_t kHexMaxRecordLength = 521;

struct HEX_RECORD {
  uint8_t count = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  // The data bytes followed by the checksum byte; size of them in dataSize.
  std::array<uint8_t, 256> data{};
  size_t dataSize = 0;
};

// Checks and decodes one record line (without its line end): kHexOk, kHexLineTooLong,
// kHexLineTooShort, kHexNoColon, kHexBadLength (also for a character that is not a hexadecimal
// digit, and for more than 250 data bytes) or kHexBadChecksum. Any type passes.
[[nodiscard]] int ParseHexRecord(std::string_view line, HEX_RECORD& record);

// The lowest data address and the address one past the highest data byte of a HEX text,
// whose records are separated by blanks or line ends (a byte order mark may start it). The
// first bad record ends the scan with its code; a 02 or 04 record must carry two data bytes,
// a 03 or 05 record four (else kHexBadLength); kHexBadType for a type above 5 or when no
// end-of-file record comes. Lowest reports at most 0x0FFFFFFF.
[[nodiscard]] int ScanHexAddressRange(std::span<const uint8_t> text, uint32_t& lowest, uint64_t& highest);
// The same for a file; kHexCannotOpen when it cannot be read.
[[nodiscard]] int ScanHexAddressRange(const std::string& path, uint32_t& lowest, uint64_t& highest);

// Writes the BIN file's bytes as a HEX file placed at start: kHexOk, kHexCannotOpen,
// kHexCannotCreate or kHexBeyondAddressSpace. Records never cross a 64 KiB page; each page
// begins with its 04 record. A failed write leaves no output file behind.
[[nodiscard]] int WriteHexFile(const std::string& binPath, const std::string& hexPath, uint32_t start);
// The HEX text of the bytes placed at start (lines end with CR LF); false when the data would
// run past 0xFFFFFFFF.
[[nodiscard]] bool BinToHexText(std::span<const uint8_t> bytes, uint32_t start, std::string& text);

// Whether the text starts like a HEX file: its first ':' behind no more than a byte order
// mark and blank lines (the writer library's HexTextStart), followed by at least nine bytes,
// none of those ten zero.
bool IsIntelHexText(std::span<const uint8_t> start);
// The same for the file's first 64 KiB; false when it cannot be read.
bool IsIntelHexFile(const std::string& path);

}  // namespace velmora
