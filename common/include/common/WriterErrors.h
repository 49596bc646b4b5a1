// The writer library's error codes with their fixed operator texts, and texts for the
// platform's error numbers.
#pragma once

#include <cstdint>

namespace velmora {

constexpr int WRITER_E_IO_TIMEOUT = -1;
constexpr int WRITER_E_IO_FAILED = -2;
constexpr int WRITER_E_FAILED = -33;
constexpr int WRITER_E_BAD_DATA = -34;
constexpr int WRITER_E_CANCELLED = -35;
constexpr int WRITER_E_BAD_PARAM = -36;
constexpr int WRITER_E_UNSUPPORTED = -37;
constexpr int WRITER_E_BAD_COMMAND_TEXT = -38;
constexpr int WRITER_E_BAD_DEVICE_TYPE = -39;
constexpr int WRITER_E_NOT_OPEN = -40;
constexpr int WRITER_E_NO_TARGET = -41;
constexpr int WRITER_E_COUNT_EXHAUSTED = -42;
constexpr int WRITER_E_PROGRAM_EXPIRED = -43;
constexpr int WRITER_E_BAD_PROGRAM = -44;
constexpr int WRITER_E_LOGIN_REQUIRED = -45;
constexpr int WRITER_E_SERVER_ERROR = -46;
constexpr int WRITER_E_BAD_REPLY = -47;
constexpr int WRITER_E_FIRMWARE_UPDATED = -48;
constexpr int WRITER_E_BUSY = -49;
constexpr int WRITER_E_NO_DATA = -50;
constexpr int WRITER_E_CANNOT_READ = -51;
constexpr int WRITER_E_CANNOT_WRITE = -52;
constexpr int WRITER_E_FIRMWARE_TOO_OLD = -53;
constexpr int WRITER_E_FIRMWARE_TOO_NEW = -54;

// The operator text of a writer error code; the empty text for any code without one.
const char* GetErrorCodeText(int code);

// The text of a platform error number (GetLastError values), cut to fit the buffer; the
// empty text for 0 and for numbers without a text. Returns the buffer.
char* FormatSystemError(uint32_t error, char (&buffer)[128]);
// The same text, also for 0 (success); returns its length, 0 when there is none.
int GetSystemErrorText(uint32_t error, char (&buffer)[128]);

}  // namespace velmora
