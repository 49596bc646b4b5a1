// The OK path of a local program set-up with several HEX files, as the dialog runs it: the files
// read at once, each file's range check, the merge and the merged file written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/HexMerge.h"
#include "console/ProgramLocalChecks.h"

namespace velmora::bench {

struct SET_UP_FILE {
  std::string path;
  uint32_t maxSize = 0;
  uint32_t first = 0;
  uint32_t last = 0;
};

[[nodiscard]] inline bool SetUpMerge(const std::vector<SET_UP_FILE>& files, const std::string& merged) {
  CHexFileCache read;
  std::vector<std::string> paths;
  for (const SET_UP_FILE& file : files) paths.push_back(file.path);
  read.ReadAll(paths);
  for (const SET_UP_FILE& file : files) {
    if (!CheckAddressRanges(file.path, file.maxSize, file.first, file.last, 0, 0, 0, &read)) return false;
  }
  CHexMergeSet set;
  for (const SET_UP_FILE& file : files) {
    const CHexMergeSet* part = read.Read(file.path);
    if (part == nullptr) return false;
    set.MergeFileSet(*part);
  }
  return set.WriteMergedFile(merged) == 1;
}

}  // namespace velmora::bench
