// What the program readers and executors record about a program file: its time, size and
// name, and the CRC over its data with the polynomial the program names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace velmora {

// 1 for an open file, its last-write time as local time in *time (when given); 0 for a
// descriptor that is not open. *time is zeroed first.
[[nodiscard]] int GetFileLocalTime(HFILE file, SYSTEMTIME* time);

// The part of the path behind its last '\' or '/' (the path itself without either); null for
// null.
const char* GetFileNamePart(const char* path);
// The file name without its extension (from its last '.'); empty for a null or empty path.
std::string GetFileNameFromPath(const char* path);

// A version text that names one folder of a firmware store: letters, digits, '.', '-' and '_'
// only, and neither empty, "." nor "..". Versions come from requests, so nothing else may reach
// a path.
bool IsPlainVersionText(const std::string& version);

// Entry i: the byte i fed most significant bit first into a zero register (non-reflected).
void BuildCrcTable(uint32_t polynomial, uint32_t (&table)[256]);
// The non-reflected CRC starting from 0 without a final XOR: 0x04C11DB7 over "abc" gives
// 0x2C17398C; no bytes give 0.
uint32_t CrcMsbFirst(const uint8_t* bytes, size_t count, uint32_t polynomial);

// 1 and the file's size, or 0 and size 0 when it cannot be opened or is a folder. A null or
// empty path or a null size: 0 with E_INVALIDARG.
[[nodiscard]] int GetFileSizeByPath(const char* path, uint64_t* size);

}  // namespace velmora
