// The user-configuration import of the version 1 download: the rows of a comma-separated file
// packed into the download context's user-configuration stream. Line 2 holds the row heads
// (four hexadecimal digits of address, the last character the kind: "M" bytes in written
// order, "L" bytes from the end of the text, anything else the text itself), line 3 the rows'
// data; other lines are not read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "mcu8/Mcu8DownloadContext.h"

namespace velmora::mcu8v0 {

enum class USER_CONFIG_IMPORT {
  kPacked,
  kNoHeads,   // "用户配置文件缺失地址"
  kMismatch,  // "用户配置数据与地址不符": the heads stay in the row tables
  // More than kUserConfigRows rows, a stream beyond its kUserConfigRows bytes, or a row whose
  // length does not fit its length byte: nothing of the file is kept.
  kTooLarge,
};

// Per row the address high and low bytes, a length byte (kinds "M" and "L": half the digits,
// rounded down, 1 for a single digit; text rows: the characters) and the data. Every outcome
// but kPacked leaves the stream length 0.
USER_CONFIG_IMPORT PackUserConfigRows(std::span<const uint8_t> text, MCU8_DOWNLOAD_CTX& context);

// The import file: "ImportFile" of section "UserConfig" in the writer library's own profile;
// empty when unset.
std::string UserConfigImportPath();

}  // namespace velmora::mcu8v0
