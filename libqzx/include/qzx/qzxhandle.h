// 64-bit positions and sizes of open files. Failures answer 0 with the reason as the thread's
// last error (E_INVALIDARG for an invalid handle or a null out pointer).
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "platform/wintypes.h"

namespace velmora {

// 1 and the position; 0 and position 0 when it cannot be read.
[[nodiscard]] int GetFilePointer64(HFILE file, uint64_t* position);
// Moves the file pointer from FILE_BEGIN, FILE_CURRENT or FILE_END; 1 or 0.
[[nodiscard]] int SetFilePointer64(HFILE file, DWORD origin, int64_t distance);
// 1 and the size; 0 and size 0 when it cannot be read.
[[nodiscard]] int GetFileSize64(HFILE file, uint64_t* size);

}  // namespace velmora
