#include "program/HexImage.h"

#include <algorithm>

#include "program/HexFile.h"

namespace velmora {

bool IsHexText(std::span<const uint8_t> data) { return !data.empty() && data.front() == ':'; }

bool HexTextImage(std::span<const uint8_t> text, std::vector<uint8_t>& image) {
  image.clear();
  HexFile hex;
  if (!IsHexText(text) || !ValidateHexFile(text) || !hex.Load(text) || hex.blocks().empty()) return false;
  uint64_t end = 0;
  for (const HexBlock& block : hex.blocks()) end = std::max<uint64_t>(end, block.address + block.bytes.size());
  if (end > kMaxProgramImageSize) return false;
  image.assign(static_cast<size_t>(end), 0xFF);
  // A block that overlaps another keeps the bytes of the one at the higher address.
  for (const HexBlock& block : hex.blocks())
    std::copy(block.bytes.begin(), block.bytes.end(), image.begin() + block.address);
  return true;
}

}  // namespace velmora
