#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace velmora {

namespace {

// A large page is 2 MiB: a smaller range could hold none whole.
constexpr size_t kLargeRange = size_t{4} << 20;

}  // namespace

void AdviseLargePages(void* data, size_t size) {
  if (data == nullptr || size < kLargeRange) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
  // Only a hint: where large pages are off, nothing changes.
  static_cast<void>(madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE));
}

}  // namespace velmora
