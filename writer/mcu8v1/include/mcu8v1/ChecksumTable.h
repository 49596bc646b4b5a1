// The version 1 executor's checksum view: the column of one buffer in the host's "addrvalue"
// list with what the operator compares between the program file (0), the writer (1) and a
// chip (2): checksums, code-option words, whether the words protect the chip, the trim bytes
// and, for one model, the user-configuration checksum. Unlike version 0 it goes by the chip's
// lists and "ShowCodeOption" only, not by the description's other switches.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mcu8/ChecksumRows.h"
#include "mcu8/Mcu8DownloadContext.h"
#include "mcu8v1/Mcu8V1Messages.h"

namespace velmora::mcu8v1 {

// What the read of the writer's buffer delivered besides its program data: the checksum in
// the program item's trailer and the option blocks.
struct WRITER_BUFFER_PARTS {
  const BUFFER_HEADER& header;
  const std::vector<BUFFER_ENTRY>& options;
};

// buffer is the buffer's data (for 1 the writer buffer's program data). Buffer numbers above 2
// give a document without rows.
mcu8v0::CHECKSUM_VIEW ChecksumTableDocument(const mcu8v0::MCU8_DOWNLOAD_CTX& context, int bufferNumber,
                                            std::span<const uint8_t> buffer,
                                            const WRITER_BUFFER_PARTS& writer);

}  // namespace velmora::mcu8v1
