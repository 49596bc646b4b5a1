// The option views of the MCU8 executors: the user configuration ("userconfig", with its
// checksum also in the "addrvalue" list), the rolling code and write count ("rollcode") and
// the code options ("codeoption"). A local program's views offer their command; a server
// program's rows are read-only.
#pragma once

#include <json/value.h>

#include <optional>

#include "mcu8/CodeOptionWords.h"
#include "mcu8/Mcu8DownloadContext.h"

namespace velmora::mcu8v0 {

struct USER_CONFIG_VIEW {
  // {"UserConfig": the rows, the checksum row and "_commands"}.
  Json::Value userConfig;
  // The "addrvalue" list's "ConfigCheckSum" of the file; none without user configuration.
  std::optional<Json::Value> checksum;
};

USER_CONFIG_VIEW UserConfigViewDocuments(const MCU8_DOWNLOAD_CTX& context);
// None when the program data has no "RollCode" object or array.
std::optional<Json::Value> RollCodeViewDocument(MCU8_GENERATION generation, const MCU8_DOWNLOAD_CTX& context);
// {"items": a row per code option and "_commands"}.
Json::Value CodeOptionViewDocument(MCU8_GENERATION generation, const MCU8_DOWNLOAD_CTX& context);

// "_commands" of a view: "1" while the program is a local one.
const char* CommandsText(const MCU8_DOWNLOAD_CTX& context);

}  // namespace velmora::mcu8v0
