// A library the loader tests load by name; it counts its start-ups and shut-downs.
#include "platform/library.h"

namespace {

int g_starts = 0;
int g_stops = 0;

const bool g_registered = [] {
  velmora::RegisterModuleEntries([] { ++g_starts; }, [] { ++g_stops; });
  return true;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) int CoreProbeAnswer() { return g_registered ? 42 : 0; }
extern "C" __attribute__((visibility("default"))) int CoreProbeStarts() { return g_starts; }
extern "C" __attribute__((visibility("default"))) int CoreProbeStops() { return g_stops; }
