// The request frames of the version 0 writers whose payload carries something, and the chip
// identity that the model and timing requests derive from a chip name. Every number goes out
// big-endian.
#pragma once

#include <cstdint>
#include <string>

#include "mcu8/Mcu8Frame.h"
#include "mcu8/Mcu8Records.h"
#include "mcu8/UserConfig.h"
#include "program/BodyFiles.h"
#include "program/BodyInfo.h"

namespace velmora::mcu8v0 {

// The three chip-identity bytes of a chip name.
struct CHIP_ID_BYTES {
  uint8_t first = 0;
  uint8_t second = 0;
  uint8_t third = 0xFF;
};

// From the name's last four characters (two hexadecimal pairs; third byte 0xFF), or its last
// five when it ends in a capital letter (the fifth as a hexadecimal digit, another letter 0);
// the fixed-identity body has fixed bytes; a nonzero "ChipName" entry of "MCU8/chipIdInfo.ini"
// overrides. A null or empty name gives 0, 0, 0xFF.
CHIP_ID_BYTES GetChipIdName(const char* name);

// 0x01: the host software's number.
REQUEST_FRAME HostParameterRequest(uint16_t number);
// 0x05: the firmware version about to be installed, 0 at the handshake.
REQUEST_FRAME DeviceStateRequest(uint16_t version);
// 0x06 and 0x07 ask with two zero bytes.
REQUEST_FRAME ZeroWordRequest(uint8_t command);
// 0x08: count bytes of the block (at most 64), the rest 0xFF.
REQUEST_FRAME UserConfigRequest(const uint8_t* bytes, int count);
// 0x09.
REQUEST_FRAME WriteConfigRequest(const PRO_OPTION& options, const BODY_INFO& body);
// 0x0A: 0, then the record.
REQUEST_FRAME FinishDownloadRequest(const DOWNLOAD_RECORD& record);
// 0x10.
REQUEST_FRAME ModelInfoRequest(const BODY_INFO& body);
// 0x18.
REQUEST_FRAME RollCodeRequest(const ROLL_CODE& settings);
// 0x1D: the chip's identity and the host number last sent.
REQUEST_FRAME VerifyTimingRequest(const std::string& chipName, uint16_t hostNumber);
// 0x20: the chip name, and "name-package" when there is a package.
REQUEST_FRAME ChipInfoRequest(const std::string& chipName, const std::string& package);
// 0x9F.
REQUEST_FRAME CodeOptionRequest(uint32_t word);
// 0xE0: the count's low byte and up to six values' low 16 bits, the rest 0xFF.
REQUEST_FRAME CodeOptionExRequest(const PROGRAM_CODE_OPTIONS& options);
// 0x03, 0x16, 0x1A: up to 256 data bytes, padded with 0xFF to 256.
REQUEST_FRAME ChunkRequest(uint8_t command, const uint8_t* data, size_t count);

}  // namespace velmora::mcu8v0
