// Boot loaders merged into programs: the image merge of the 8-bit chips that carry their boot
// in the first 2048 bytes, and the merge that the writer library offers for any HEX program
// (the HEX text merge itself is CProgramFileLoader::MergeBootFile).
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// The boot file's first 2048 bytes over the image's, with the boot check value at bytes
// 2046-2047 and the image check value at 16404-16405 (both big-endian), written to the output
// file; the image given stays as it is. 0 for a missing path, a boot file that cannot be read
// or holds fewer than 2048 bytes, an image shorter than 16406 bytes, or an output that cannot
// be written.
[[nodiscard]] int BuildBootImage(const std::vector<uint8_t>& image, const char* bootPath,
                                 const char* outputPath);

// Offers the operator to merge "MCU8/Bootloader.hex" of the program folder into the HEX file
// and save the result under a name the operator picks; the file itself stays as it is. False
// when the file cannot be read, the operator cancels the save, or the merge fails (each told
// to the operator); true when merged or when the operator wants no merge. An empty path is
// refused with E_INVALIDARG and nothing shown.
[[nodiscard]] bool OfferBootMerge(const char* hexPath);

}  // namespace velmora
