// The version 0 executor's checksum view: the column of one buffer in the host's "addrvalue"
// list with what the operator compares between the program file (0), the writer (1) and a
// chip (2): checksums, code-option words, whether the words protect the chip, the trim bytes
// and, for one model, the user-configuration checksum. A row that the chip's description
// switches off is followed by a "--" row of the same caption, which the host shows.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <span>

#include "mcu8/ChecksumRows.h"
#include "mcu8/Mcu8DownloadContext.h"

namespace velmora::mcu8v0 {

// userConfigFrame is the writer's last user-configuration reply, header first (buffer 1 of
// the config-checksum model). Buffer numbers above 2 give a document without rows.
CHECKSUM_VIEW ChecksumViewDocument(const MCU8_DOWNLOAD_CTX& context, int bufferNumber,
                                   std::span<const uint8_t> buffer, std::span<const uint8_t> userConfigFrame);

}  // namespace velmora::mcu8v0
