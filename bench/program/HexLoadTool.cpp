// Loads one HEX file as the writer library loads a program's HEX file (read once, decoded with
// every record checksum tested, made its flat image), so the load can be timed as a process of
// its own beside another tool's. Prints the image's size and the memory the load touched (how
// far the process's peak resident memory grew over its resident memory before the load) and
// exits 0 when loaded, 1 when a checksum failed, 2 when the file was refused.
#include <cstdio>
#include <cstring>
#include <vector>

#include "program/HexFile.h"

namespace {

// A "VmRSS:"-style field of /proc/self/status, in bytes.
long StatusBytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, std::strlen(field)) == 0) std::sscanf(line + std::strlen(field), "%ld", &kib);
  }
  std::fclose(status);
  return kib * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.hex\n", argv[0]);
    return 2;
  }
  const long before = StatusBytes("VmRSS:");
  std::vector<uint8_t> image;
  const velmora::HexLoadResult result = velmora::LoadHexImage(argv[1], image);
  const long touched = StatusBytes("VmHWM:") - before;
  std::printf("%zu %ld\n", image.size(), touched);
  switch (result) {
    case velmora::HexLoadResult::kLoaded:
      return 0;
    case velmora::HexLoadResult::kChecksumFailed:
      return 1;
    case velmora::HexLoadResult::kUnreadable:
      break;
  }
  return 2;
}
