/*
 * Turns program data into an image that starts at address zero: hex text is decoded and anything
 * else is taken byte for byte.
 */
#include "writersim/SimProgramImage.h"

#include "program/HexFile.h"

namespace velmora {

namespace writersim {

bool DecodeHexText(std::span<const uint8_t> text, std::vector<uint8_t>& image) {
  // Text that is not hex or fails to load leaves the image empty.
  image.clear();
  HexFile hex;
  return IsHexText(text) && hex.LoadAndCheck(text) == HexLoadResult::kLoaded &&
         hex.ImageFromZero(image, kMaxDecodedImage);
}

bool ProgramImage(std::span<const uint8_t> data, std::vector<uint8_t>& image) {
  if (IsHexText(data)) return DecodeHexText(data, image);
  image.assign(data.begin(), data.end());
  return true;
}

}  // namespace writersim

}  // namespace velmora
