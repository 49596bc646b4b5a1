// Writing the merged text: the segments' lines read again from their texts, each part of a
// large merged file written at its place in the file on a thread of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/HexMerge.h"

namespace velmora {

// A piece of the merged text: lines of a text read, or a line of the set's own.
struct MERGED_PIECE {
  const IHexText* text = nullptr;  // null for the literal
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string_view literal;
};

// The merged text from segments in address order: the segments (of those with one start only
// the first), each opened by a reset of the other base where one is set, then the trailing
// records. The pieces point into the segments and the trailing records.
std::vector<MERGED_PIECE> MergedPieces(const std::vector<HEX_SEGMENT>& segments,
                                       const std::vector<std::string>& trailing);
uint64_t TotalLength(const std::vector<MERGED_PIECE>& pieces);

// Hands the bytes [from, to) of the merged text to emit in order: false when a text can no
// longer be read as it was.
[[nodiscard]] bool EmitRange(const std::vector<MERGED_PIECE>& pieces, uint64_t from, uint64_t to,
                             const IHexText::TAKE& emit);

// Writes the merged text to the open file from its start, which is already as long as the
// text: false when a text can no longer be read or a write fails.
[[nodiscard]] bool WriteMergedPieces(const std::vector<MERGED_PIECE>& pieces, int descriptor);

}  // namespace velmora
