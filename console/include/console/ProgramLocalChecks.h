// The checks the local program set-up runs on the operator's files before it hands a program
// on: sizes, the chip's address ranges, and the sizes some model names carry. The model checks
// tell the operator what failed through the prompt; the others only answer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/HexMerge.h"

namespace velmora {

// The HEX files one OK reads, each read once: its range checks and its merge share the segments.
class CHexFileCache {
 public:
  // The file's segments as CHexMergeSet::MergeHexFile reads them into a fresh set; null when
  // that refuses the file.
  CHexMergeSet* Read(const std::string& path);
  // Reads those of the files not read yet, each on a thread of its own: an OK's files are
  // independent, and large ones take long enough to be worth it.
  void ReadAll(const std::vector<std::string>& paths);

 private:
  static std::unique_ptr<CHexMergeSet> ReadFile(const std::string& path);

  std::map<std::string, std::unique_ptr<CHexMergeSet>> m_files;
};

// Whether the file is at most limit bytes long; false when it cannot be opened.
[[nodiscard]] bool FileSizeAtMost(const std::string& path, uint64_t limit);

// Whether every segment of a HEX file (one-byte segments aside) lies in the main range or, when
// all three option values are set, the option range, with neither total above its size, and at
// least one was counted. Addresses are inclusive. A main range of 0 to 0, or a file that is not
// Intel HEX, passes; one that cannot be read as HEX fails. The file is read through the cache
// when one is given.
[[nodiscard]] bool CheckAddressRanges(const std::string& path, uint32_t maxSize, uint32_t minAddr,
                                      uint32_t maxAddr, uint32_t optMaxSize, uint32_t optMinAddr,
                                      uint32_t optMaxAddr, CHexFileCache* cache = nullptr);

// For a model named like "DWQ4721T 192K 64K": a file starting at 0x08000000 may reach at most
// the first size in KiB (characters 9-11) above it; any other file's span below the option
// area at most the second (characters 14-15). A failure is shown with the path.
[[nodiscard]] bool CheckSizeByModelName(const std::string& path, const std::string& model,
                                        CHexFileCache* cache = nullptr);
// The same with the sizes as the second and third blank-separated words of the name, its "k"
// and "K" left out ("DWQ2721T 48K 16K"); a size the name lacks is not checked.
[[nodiscard]] bool CheckSizeByModelWords(const std::string& path, const std::string& model,
                                         CHexFileCache* cache = nullptr);

// Hexadecimal digits read from the last to the first, modulo 2^32; any other character counts
// as 0 and an empty text gives 0.
uint32_t HexTextToUInt(const std::string& text);

}  // namespace velmora
