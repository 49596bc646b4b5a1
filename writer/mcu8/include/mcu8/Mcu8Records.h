// The records that version 0 replies fill: the program summary and the monitor report that
// the write monitor shows and logs, and the download record the writer keeps.
#pragma once

#include <cstdint>

namespace velmora::mcu8v0 {

#pragma pack(push, 1)
// What the writer says about the program it holds (command 0x07).
struct PROGRAM_SUMMARY {
  char chipName[33];     // at most 30 characters, zero-terminated
  char logChipName[33];  // the same again; the write monitor logs this copy
  uint8_t checksum[4];   // as received, shown in hexadecimal
  uint8_t details[8];    // as received
  uint8_t word[4];       // as received
  uint32_t firstCount;   // received most significant byte first
  uint32_t secondCount;  // likewise
};

struct MONITOR_CHIP_ENTRY {
  int32_t chipNumber;  // 0: no chip
  int32_t errorCode;   // 0: written
  char chipId[40];
};

// One unasked report of the writer's monitor mode (0x92), with the writer's identity as the
// protocol holds it.
struct MONITOR_REPORT {
  int32_t model;
  uint16_t firmwareVersion;
  uint8_t writerId[12];
  uint32_t firmwareProgramVersion;
  uint32_t timingProgramVersion;
  MONITOR_CHIP_ENTRY chips[4];
};

// The record a download ends with (0x0A) and the writer reports back (0x0B): 1 for a server
// program, 0 for a local one; the program's CRC, big-endian; four zero bytes.
struct DOWNLOAD_RECORD {
  uint8_t bytes[9];
};
#pragma pack(pop)

static_assert(sizeof(PROGRAM_SUMMARY) == 90);
static_assert(sizeof(MONITOR_REPORT) == 218);
static_assert(sizeof(DOWNLOAD_RECORD) == 9);

// The write monitor's name for the record 0x0B reads back; the write log keeps it as the
// program id.
using MONITOR_STATE = DOWNLOAD_RECORD;

// A writer model's name, as reports and the identify answer number it: 1 "Quorvel",
// 2 "Pellarin", any other "Kordane".
const char* WriterModelName(int32_t model);

DOWNLOAD_RECORD MakeDownloadRecord(bool serverProgram, uint32_t crc);

// From a 62-byte summary reply frame; the record is cleared first.
void FillProgramSummary(const uint8_t* reply, PROGRAM_SUMMARY& summary);
// The chip entries from an 18-byte report frame; the identity fields are left alone.
void FillMonitorChips(const uint8_t* reply, MONITOR_REPORT& report);

}  // namespace velmora::mcu8v0
