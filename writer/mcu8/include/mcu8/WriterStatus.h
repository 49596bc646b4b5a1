// The status that MCU8 writers report for a chip operation: normalised per writer generation,
// then shown as an operator text.
#pragma once

#include <cstdint>

namespace velmora::mcu8v0 {

// Version 0: the codes with a text of their own stay, every other byte is 1 ("连接错误").
int NormalizeWriterStatus(uint8_t status);
// Version 1: the codes with a text of their own stay, every other value is -1.
int NormalizeWriterStatusV1(uint32_t status);
// The operator text; the empty text for 0, "未知错误" for a code without a text.
const char* WriterStatusText(int code);

}  // namespace velmora::mcu8v0
