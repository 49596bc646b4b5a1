/*
 * Converts between reply or record bytes and the structures callers use. The fill functions read
 * at fixed offsets from the frame's start and take no length, so the caller must have checked the
 * reply's size first.
 */
#include "mcu8/Mcu8Records.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"

namespace velmora::mcu8v0 {

namespace {

constexpr size_t kSummaryNameLimit = 30;
constexpr const char* kModelNames[] = {"Kordane", "Quorvel", "Pellarin"};

}  // namespace

const char* WriterModelName(int32_t model) {
  // Any other number, negative ones included, gets the first name, so the table is never indexed
  // out of range.
  return model == 1 || model == 2 ? kModelNames[model] : kModelNames[0];
}

DOWNLOAD_RECORD MakeDownloadRecord(bool serverProgram, uint32_t crc) {
  DOWNLOAD_RECORD record{};
  record.bytes[0] = serverProgram ? 1 : 0;
  // High byte first: a server program with CRC 0x12345678 becomes 01 12 34 56 78.
  WriteBigEndian(record.bytes + 1, crc, 4);
  return record;
}

void FillProgramSummary(const uint8_t* reply, PROGRAM_SUMMARY& summary) {
  std::memset(&summary, 0, sizeof summary);
  // The name field runs from byte 7 to 36, just before the checksum at 37; a stated length of 40
  // is cut to 30.
  const size_t nameLength = std::min<size_t>(reply[5], kSummaryNameLimit);
  std::memcpy(summary.chipName, reply + 7, nameLength);
  std::memcpy(summary.logChipName, reply + 7, nameLength);
  std::memcpy(summary.checksum, reply + 37, sizeof summary.checksum);
  std::memcpy(summary.details, reply + 41, sizeof summary.details);
  std::memcpy(summary.word, reply + 49, sizeof summary.word);
  summary.firstCount = BigEndian32(reply + 53);
  summary.secondCount = BigEndian32(reply + 57);
}

void FillMonitorChips(const uint8_t* reply, MONITOR_REPORT& report) {
  for (size_t i = 0; i < 4; ++i) {
    MONITOR_CHIP_ENTRY& chip = report.chips[i];
    std::memset(&chip, 0, sizeof chip);
    // Each chip takes three bytes from byte 5 on, and the middle one is not read: the fourth chip
    // has its number at 14 and its error code at 16.
    chip.chipNumber = reply[5 + 3 * i];
    chip.errorCode = reply[7 + 3 * i];
  }
}

}  // namespace velmora::mcu8v0
