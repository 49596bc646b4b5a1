// The records exchanged with the code-option editors, laid out as the editor libraries expect.
#pragma once

#include <cstdint>

namespace velmora {

#pragma pack(push, 1)
// A chip's code-option words: count (0 to 256) entries of address and value; entries beyond
// the count are not looked at. A count of 0 asks the editor to start from its definition file.
struct CODE_OPTION_BUFFER {
  int32_t count;
  uint32_t addresses[256];
  uint32_t values[256];
};
#pragma pack(pop)
static_assert(sizeof(CODE_OPTION_BUFFER) == 2052);

}  // namespace velmora
