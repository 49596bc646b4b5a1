// The local program set-up's merge of HEX files as a process of its own, so the benchmark can
// time it beside objcopy doing the same merge: each file's range check (the whole address
// space), the merge, the merged file written. Exits 0 when the merged file was written.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "SetUpMerge.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MERGED.hex FILE.hex...\n", argv[0]);
    return 2;
  }
  std::vector<velmora::bench::SET_UP_FILE> files;
  for (int i = 2; i < argc; ++i) files.push_back({argv[i], UINT32_MAX, 0, UINT32_MAX});
  return velmora::bench::SetUpMerge(files, argv[1]) ? 0 : 1;
}
