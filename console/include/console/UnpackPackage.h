// A downloaded zip package replaces the content of the folder it lies in.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// More than a writer's firmware package ever holds, far less than a small package that
// inflates without end would write.
inline constexpr uint64_t kPackageSizeLimit = 64u << 20;

// Extracts every entry of the package into a fresh folder beside its folder F (sub-folders of
// the archive flattened, a later entry of the same name winning) and, when every entry was
// read whole and matched its size and CRC-32, puts that folder in place of F. Any failure
// (a package that is no zip, a "rar" among them; an entry name that climbs out or is not a
// plain name; an entry that cannot be read or written, or disagrees with its header; entries
// whose sizes add up to more than sizeLimit bytes, refused before anything is written) leaves
// F's content as it was and nothing of the unpacking behind. In every case the package file
// itself is gone afterwards. The reason of a failure goes to reason (may be null).
[[nodiscard]] bool UnpackPackage(const std::string& packagePath, std::string* reason = nullptr,
                                 uint64_t sizeLimit = kPackageSizeLimit);

}  // namespace velmora
