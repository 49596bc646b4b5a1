// What the wireless executor carries from loading a program to downloading it: the program's
// container values and the MAC range its modules received.
#pragma once

#include <cstdint>
#include <string>

#include "program/DownloadContext.h"

namespace velmora::wifi {

class WLCHIP_DOWNLOAD_CTX final : public BASE_DOWNLOAD_CTX {
 public:
  // The base's reset, and both MAC texts cleared; the container values stay until the next
  // program is analysed.
  void Reset() override;

  std::string bodyName;         // "bodyname" of the program's "HexData"
  uint32_t fileSize = 0;        // "filesize"
  uint16_t programVersion = 0;  // "binver"
  uint16_t checksum = 0;        // "checksum"; 0 means none
  // Twelve upper-case hexadecimal digits, or empty.
  char macBegin[16] = {};
  char macEnd[16] = {};
};

}  // namespace velmora::wifi
