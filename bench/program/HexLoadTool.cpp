// Loads one HEX file as the writer library loads a program's HEX file (read once, decoded with
// every record checksum tested, made its flat image) and writes the image to a binary file as
// `objcopy -I ihex -O binary` does, so the two can be timed as processes doing the same work.
// Prints the image's size and the memory the load touched (how far the process's peak resident
// memory grew over its resident memory before the load) and exits 0 when the image was
// written, 1 when a checksum failed, 2 when the file was refused or the image not written.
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

bool WriteImage(const char* path, const std::vector<uint8_t>& image) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.hex IMAGE.bin\n", argv[0]);
    return 2;
  }
  const long before = StatusBytes("VmRSS:");
  std::vector<uint8_t> image;
  const velmora::HexLoadResult result = velmora::LoadHexImage(argv[1], image);
  const bool written = result == velmora::HexLoadResult::kLoaded && WriteImage(argv[2], image);
  const long touched = StatusBytes("VmHWM:") - before;
  std::printf("%zu %ld\n", image.size(), touched);
  if (written) return 0;
  return result == velmora::HexLoadResult::kChecksumFailed ? 1 : 2;
}
