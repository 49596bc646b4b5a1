/*
 * Checks and decodes Intel HEX records, finds the address range they cover, and converts binary
 * data into such text. A scan takes the text token by token, has ParseHexRecord check each one,
 * and stops at the first error or the end record. The conversion builds the whole text in memory
 * before WriteHexFile touches the output. The functions share no state and report failure through
 * result codes or false.
 */
#include "console/HexRecord.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "HexTokens.h"
#include "common/FileHelpers.h"
#include "program/HexFile.h"

namespace velmora {

namespace {

// A record without data: colon 1, count 2, address 4, type 2 and checksum 2 characters.
constexpr size_t kShortestRecord = 11;
constexpr size_t kMostDataBytes = 250;
constexpr size_t kIntelHexProbeSize = 10;
// How much of a file's start may be its byte order mark and blank lines.
constexpr size_t kIntelHexLeadProbe = 64 * 1024;
constexpr size_t kBinRecordSize = 16;
constexpr uint64_t kPageSize = 0x10000;
constexpr uint32_t kLowestCeiling = 0x0FFFFFFF;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// High byte first; the scan checks for a count of 2 before it calls this.
uint16_t DataWord(const HEX_RECORD& record) {
  return static_cast<uint16_t>(record.data[0] << 8 | record.data[1]);
}

void AppendByte(std::string& text, uint8_t byte) {
  text.push_back(kHexDigits[byte >> 4]);
  text.push_back(kHexDigits[byte & 0xF]);
}

// One record with its checksum and line end.
void AppendRecord(std::string& text, uint8_t type, uint16_t address, std::span<const uint8_t> data) {
  const auto count = static_cast<uint8_t>(data.size());
  uint8_t sum = static_cast<uint8_t>(count + (address >> 8) + (address & 0xFF) + type);
  text.push_back(':');
  AppendByte(text, count);
  AppendByte(text, static_cast<uint8_t>(address >> 8));
  AppendByte(text, static_cast<uint8_t>(address));
  AppendByte(text, type);
  for (const uint8_t byte : data) {
    AppendByte(text, byte);
    sum = static_cast<uint8_t>(sum + byte);
  }
  // The negated sum makes all bytes of the record add up to 0 modulo 256, which ParseHexRecord
  // tests. For linear base 0x0800 the sum is 02 + 04 + 08 = 0x0E, so the checksum is F2.
  AppendByte(text, static_cast<uint8_t>(-sum));
  text += "\r\n";
}

void AppendLinearBase(std::string& text, uint16_t upper) {
  const uint8_t value[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
  AppendRecord(text, 0x04, 0, value);
}

}  // namespace

// The record is left untouched by every error but a bad checksum, which is found last, after the
// fields are filled in.
int ParseHexRecord(std::string_view line, HEX_RECORD& record) {
  if (line.size() > kHexMaxRecordLength) return kHexLineTooLong;
  if (line.size() < kShortestRecord) return kHexLineTooShort;
  if (line[0] != ':') return kHexNoColon;
  if ((line.size() - 1) % 2 != 0) return kHexBadLength;
  const size_t byteCount = (line.size() - 1) / 2;
  std::array<uint8_t, (kHexMaxRecordLength - 1) / 2> bytes{};
  uint8_t sum = 0;
  for (size_t i = 0; i < byteCount; ++i) {
    const int high = HexNibble(line[1 + 2 * i]);
    const int low = HexNibble(line[2 + 2 * i]);
    if (high < 0 || low < 0) return kHexBadLength;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  // Count, two address bytes, type and checksum around the data.
  if (byteCount - 5 > kMostDataBytes || bytes[0] != byteCount - 5) return kHexBadLength;
  record.count = bytes[0];
  record.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
  record.type = bytes[3];
  // One more than count, as the checksum is copied behind the data: ":00000001FF" gives count 0
  // and dataSize 1.
  record.dataSize = byteCount - 4;
  std::copy_n(bytes.begin() + 4, record.dataSize, record.data.begin());
  return sum != 0 ? kHexBadChecksum : kHexOk;
}

// Sets the results only on reaching an end record; highest is one past the last byte. 16 bytes at
// 0x08000000 give 0x08000000 and 0x08000010. Without data records they are 0x0FFFFFFF and 0.
int ScanHexAddressRange(std::span<const uint8_t> text, uint32_t& lowest, uint64_t& highest) {
  uint64_t low = kLowestCeiling;
  uint64_t high = 0;
  // As every reader of HEX text takes them, the two address records set two parts of the base.
  uint64_t linearBase = 0;
  uint64_t segmentBase = 0;
  HEX_RECORD record;
  size_t at = 0;
  for (std::string_view token = NextHexToken(text, at); !token.empty(); token = NextHexToken(text, at)) {
    if (const int result = ParseHexRecord(token, record); result != kHexOk) return result;
    switch (record.type) {
      case 0x00: {
        // Linear base 0x08000000, segment base 0x10000 and record address 0x0010 give 0x08010010;
        // a sum beyond 32 bits wraps to the bottom.
        const uint64_t address = (linearBase + segmentBase + record.address) & 0xFFFFFFFF;
        low = std::min(low, address);
        high = std::max(high, address + record.count);
        break;
      }
      case 0x01:
        lowest = static_cast<uint32_t>(low);
        highest = high;
        return kHexOk;
      case 0x02:
      case 0x04:
        if (record.count != 2) return kHexBadLength;
        if (record.type == 0x02) {
          segmentBase = uint64_t{DataWord(record)} << 4;
        } else {
          linearBase = uint64_t{DataWord(record)} << 16;
        }
        break;
      case 0x03:
      case 0x05:
        if (record.count != 4) return kHexBadLength;
        break;
      default:
        return kHexBadType;
    }
  }
  // The text ran out without an end record, which is an error even when each record was good.
  return kHexBadType;
}

int ScanHexAddressRange(const std::string& path, uint32_t& lowest, uint64_t& highest) {
  std::vector<uint8_t> bytes;
  if (!LoadFileBytes(path.c_str(), bytes)) return kHexCannotOpen;
  return ScanHexAddressRange(bytes, lowest, highest);
}

bool BinToHexText(std::span<const uint8_t> bytes, uint32_t start, std::string& text) {
  // The last byte may lie at 0xFFFFFFFF: 16 bytes from 0xFFFFFFF0 pass, 17 are refused and leave
  // text as it was.
  if (uint64_t{start} + bytes.size() > uint64_t{UINT32_MAX} + 1) return false;
  text.clear();
  // A data record of 16 bytes is 43 characters with its line end.
  text.reserve(bytes.size() / kBinRecordSize * 45 + 64);
  uint64_t address = start;
  AppendLinearBase(text, static_cast<uint16_t>(address >> 16));
  size_t done = 0;
  while (done < bytes.size()) {
    // A record must not cross a 64 KB page, since its address has only 16 bits. 16 bytes from
    // 0xFFF8 become 8 at FFF8, a new base record, and 8 at 0000.
    const uint64_t pageLeft = kPageSize - (address & 0xFFFF);
    const size_t size =
        static_cast<size_t>(std::min<uint64_t>({kBinRecordSize, pageLeft, bytes.size() - done}));
    AppendRecord(text, 0x00, static_cast<uint16_t>(address), bytes.subspan(done, size));
    done += size;
    address += size;
    // A full page opens the next one, as the original conversion does after offset 0xFFF0.
    if ((address & 0xFFFF) == 0 && address <= UINT32_MAX)
      AppendLinearBase(text, static_cast<uint16_t>(address >> 16));
  }
  text += ":00000001FF\r\n";
  return true;
}

int WriteHexFile(const std::string& binPath, const std::string& hexPath, uint32_t start) {
  std::vector<uint8_t> bytes;
  if (!LoadFileBytes(binPath.c_str(), bytes)) return kHexCannotOpen;
  std::string text;
  // Converting before the output is opened keeps an existing file intact when the range does not
  // fit.
  if (!BinToHexText(bytes, start, text)) return kHexBeyondAddressSpace;
  const std::span<const uint8_t> out(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (WriteFileBytes(hexPath.c_str(), out)) return kHexOk;
  // A failed write may leave part of the text behind, so the file is removed.
  std::remove(hexPath.c_str());
  return kHexCannotCreate;
}

// A quick probe, not a check of the records: ten bytes from the colon on, none of them zero.
// Digits and checksums are left to the parser.
bool IsIntelHexText(std::span<const uint8_t> start) {
  const size_t colon = HexTextStart(start);
  if (colon == std::string_view::npos || start.size() - colon < kIntelHexProbeSize) return false;
  const auto probe = start.subspan(colon, kIntelHexProbeSize);
  return std::find(probe.begin(), probe.end(), uint8_t{0}) == probe.end();
}

bool IsIntelHexFile(const std::string& path) {
  std::vector<uint8_t> start;
  return LoadFileBytes(path.c_str(), start, static_cast<int32_t>(kIntelHexLeadProbe)) &&
         IsIntelHexText(start);
}

}  // namespace velmora
