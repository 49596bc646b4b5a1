// A program's user configuration ("UserCfg": address/value words the writer programs besides
// the image) and rolling code ("RollCode": a counter written into every chip), as both MCU8
// executors read them, pack them for the writer and store an edited configuration back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "mcu8/Mcu8DownloadContext.h"
#include "program/ProgramRecords.h"

namespace velmora::mcu8v0 {

// Entries a user-configuration table holds; further "UserCfg" entries are not read.
constexpr size_t kUserConfigEntries = 256;

struct USER_CFG_TABLE {
  uint8_t count = 0;  // valid entries when handed to SaveUserConfig
  std::array<uint16_t, kUserConfigEntries> address{};
  std::array<uint16_t, kUserConfigEntries> value{};
};

struct ROLL_CODE {
  uint32_t address = 0;  // where the writer puts it in the chip
  uint16_t writeCount = 0;
  uint32_t askedWriteCount = 0;  // the count asked for, when writeCount could not hold it; else 0
  uint32_t begin = 0;  // the current (start) value
  uint16_t bytes = 0;  // 0 none, else 2 or 4
  uint16_t step = 0;   // the increment per chip
  std::string mode;    // "方式一" or "方式二"; empty for a server program
};

// The payload of the user-configuration command: at most 32 big-endian words.
constexpr size_t kUserConfigBlockSize = 64;
using USER_CONFIG_BLOCK = std::array<uint8_t, kUserConfigBlockSize>;

// What the version 1 download shows when the imported configuration does not fit the block.
inline constexpr char kUserConfigFileBad[] = "用户配置文件异常!";

// The text in a row (key "id:1" ...) and column of the host's rolling-code view.
using ROLL_CODE_TEXT = std::function<std::string(const char* key, int column)>;

// The program's "UserCfg" entries (at most kUserConfigEntries, each cut to 16 bits) into the
// table, whose count is left 0: the number read.
int ReadUserCfg(const PROGRAM_INFO& program, USER_CFG_TABLE& table);
// The checksum of the configuration's values, as the views show it.
uint16_t UserConfigChecksum(const MCU8_DOWNLOAD_CTX& context);
// The block for the writer (unused bytes 0xFF): the number of words to send, at most 32.
int BuildUserConfigBlock(const MCU8_DOWNLOAD_CTX& context, const ROLL_CODE_TEXT& rollCodeText,
                         USER_CONFIG_BLOCK& block);
// The same with the version 1 rules: the words that cover every byte written, or -1 when the
// imported configuration does not fit the block (kUserConfigFileBad).
[[nodiscard]] int BuildUserConfigBlockV1(const MCU8_DOWNLOAD_CTX& context, const ROLL_CODE_TEXT& rollCodeText,
                                         USER_CONFIG_BLOCK& block);
// Makes the table the program's "UserCfg" (null for a count of 0) and keeps each entry in
// "lastUserConfig.ini" under the body's name; only for a program data object with "UserCfg".
// The caller rebuilds its user-configuration view. False when the file did not take every
// entry (the program's "UserCfg" is set all the same, so the next write uses the table).
[[nodiscard]] bool SaveUserConfig(MCU8_DOWNLOAD_CTX& context, const USER_CFG_TABLE& table);
// The most chips a rolling-code record counts: its write count is 16 bits, as version 0's
// frame carries it.
constexpr uint16_t kMaxRollCodeWriteCount = 0xFFFF;
// The write count a record holds for the count asked: the count itself up to
// kMaxRollCodeWriteCount, which every larger count gets, so that no limit ever turns into 0
// ("no limit" to the writer); 0 for a negative one.
uint16_t RollCodeWriteCount(int64_t asked);

// 1 and the record filled when the program data has "RollCode": a local program's values
// from the host's rolling-code view, a server program's from "RollCode" with the write count
// given; the write count as RollCodeWriteCount holds it. Else 0 and the record unchanged.
[[nodiscard]] int ReadRollCode(const MCU8_DOWNLOAD_CTX& context, int64_t writeCount,
                               const ROLL_CODE_TEXT& rollCodeText, ROLL_CODE& record);

}  // namespace velmora::mcu8v0
