// One script command on its way to the console's thread: copies of the name and the argument
// text, and the engine's own word of the request. Owned by whoever carries it.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct SCRIPTCALL {
  std::string command;
  std::string arguments;
  intptr_t context = 0;
};

}  // namespace velmora
