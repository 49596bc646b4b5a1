// The host's "program" view of an MCU8 executor: the chip model as its caption line, a group
// with the chip's series, model, memory type, ROM size and description, and a group with the
// program's product name, version, size, checksum, code options, package, time, contact,
// telephone and remark. Every row is read-only.
#pragma once

#include <json/value.h>

#include "mcu8/CodeOptionWords.h"
#include "mcu8/Mcu8DownloadContext.h"

namespace velmora::mcu8v0 {

// The document from whatever the context holds (loaded or not).
Json::Value ProgramViewDocument(MCU8_GENERATION generation, const MCU8_DOWNLOAD_CTX& context);

}  // namespace velmora::mcu8v0
