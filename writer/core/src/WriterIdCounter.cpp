#include "writer/WriterIdCounter.h"

#include <atomic>
#include <ctime>

namespace velmora {

namespace {

std::atomic<uint32_t>& Counter() {
  static std::atomic<uint32_t> counter{
      static_cast<uint32_t>(static_cast<int64_t>(std::time(nullptr)) % 100000)};
  return counter;
}

}  // namespace

uint32_t NextWriterId() {
  // Id 0 means "none" to every caller, so a wrap skips it.
  for (;;) {
    const uint32_t id = Counter().fetch_add(1) + 1;
    if (id != 0) return id;
  }
}

}  // namespace velmora
