/*
 * Empties both MAC texts by ending them at their first character.
 */
#include "wifi/WifiDownloadContext.h"

namespace velmora::wifi {

void WLCHIP_DOWNLOAD_CTX::Reset() {
  BASE_DOWNLOAD_CTX::Reset();
  macBegin[0] = '\0';
  macEnd[0] = '\0';
}

}  // namespace velmora::wifi
