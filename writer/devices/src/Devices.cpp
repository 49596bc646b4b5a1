/*
 * Creates the device manager and normalizes device paths, upper-casing ASCII letters and cutting
 * the path to kMaxDevicePath characters.
 */
#include "writer/Devices.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "writer/DeviceMangagerImpl.h"

namespace velmora {

std::string UpperDevicePath(std::string_view path) {
  std::string upper(path.substr(0, kMaxDevicePath));
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

int CreateDeviceManager(const DEVICE_CONFIG* config, IDeviceMangager** manager) {
  if (config == nullptr || manager == nullptr) return InvalidArgument(0);
  *manager = nullptr;
  // An unknown kind returns 0 with the manager pointer already null.
  if (config->kind != DEVICE_KIND_HID && config->kind != DEVICE_KIND_COM) return 0;
  *manager = new CDeviceMangagerImpl(*config);
  return 1;
}

}  // namespace velmora
