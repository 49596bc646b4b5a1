// Memory the system fills in large amounts at once: a file read whole, a program's image.
#pragma once

#include <cstddef>

namespace velmora {

// Asks that the size bytes from data on be backed by large pages where the system offers them,
// so a buffer of megabytes faults in a few steps rather than one per small page (on a busy
// machine each fault costs more than filling its page). Ranges below a few MiB are left alone.
void AdviseLargePages(void* data, size_t size);

}  // namespace velmora
