#include "Pause.h"

#include <poll.h>

#include <cerrno>

namespace velmora {

namespace writersim {

bool PauseUnlessStopped(const devices::CStopSignal& stop, uint32_t pauseMs) {
  pollfd entry{stop.Descriptor(), POLLIN, 0};
  int ready;
  while ((ready = poll(&entry, 1, static_cast<int>(pauseMs))) < 0 && errno == EINTR) {
  }
  return ready == 0;
}

}  // namespace writersim

}  // namespace velmora
