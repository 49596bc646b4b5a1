/*
 * Tells writer generations apart by the USB ids or the serial-port prefix in their device paths.
 * The id search is case-sensitive and expects upper-case paths; a null or empty path matches
 * nothing.
 */
#include "writer/WriterGenerations.h"

#include <cstring>

#include "platform/codepage.h"

namespace velmora {

namespace {

int Contains(const char* path, const char* part) {
  return path != nullptr && *path != '\0' && std::strstr(path, part) != nullptr ? 1 : 0;
}

}  // namespace

int IsMcu8V0DevicePath(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  if (Contains(path, "HID#VID_0483&PID_5751") != 0) return 1;
  // The seven characters are the prefix "\\.\COM", compared in any case; what follows is not
  // examined here.
  return std::strlen(path) >= 7 && CompareNoCaseN(path, "\\\\.\\COM", 7) == 0 ? 1 : 0;
}

int IsMcu8V1DevicePath(const char* path) { return Contains(path, "VID_0484&PID_5753"); }

int IsWifiDevicePath(const char* path) { return Contains(path, "VID_0484&PID_5752"); }

int IsWriterDevicePath(const char* path) {
  return IsWifiDevicePath(path) != 0 || IsMcu8V0DevicePath(path) != 0 || IsMcu8V1DevicePath(path) != 0 ? 1
                                                                                                       : 0;
}

}  // namespace velmora
