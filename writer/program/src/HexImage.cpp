/*
 * Recognises HEX text and turns it into one image counted from address zero, refusing a text that
 * yields no data blocks or an oversized image.
 */
#include "program/HexImage.h"

#include <string_view>

#include "program/HexFile.h"

namespace velmora {

bool IsHexText(std::span<const uint8_t> data) { return HexTextStart(data) != std::string_view::npos; }

bool HexTextImage(std::span<const uint8_t> text, std::vector<uint8_t>& image) {
  image.clear();
  HexFile hex;
  return IsHexText(text) && hex.LoadAndCheck(text) == HexLoadResult::kLoaded && !hex.blocks().empty() &&
         hex.ImageFromZero(image, kMaxProgramImageSize);
}

}  // namespace velmora
