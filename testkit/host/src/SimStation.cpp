/*
 * Plugs simulated writers into virtual HID devices inside the station's own folders and hands them
 * out by index, starting at 0.
 */
#include "testhost/SimStation.h"

#include "writer/Devices.h"

namespace velmora {

namespace testhost {

CSimStation::CSimStation() { folders_.UseMappedPortsOnly(); }

CSimStation::~CSimStation() { writers_.clear(); }

size_t CSimStation::PlugHid(const std::string& tag, uint16_t vendor, uint16_t product,
                            writersim::IdentifyAnswer answer) {
  SIM_WRITER& station = writers_.emplace_back();
  // The transport takes a reference to the writer, so the writer comes first; held by pointer, it
  // keeps its address when the vector grows.
  station.writer = std::make_unique<writersim::CSimWriter>();
  station.writer->SetIdentifyAnswer(answer);
  station.hid = std::make_unique<writersim::CSimHidTransport>(*station.writer, folders_.SimFolder().string(),
                                                              vendor, product, tag);
  station.hid->Plug();
  return writers_.size() - 1;
}

std::string CSimStation::ListedPath(size_t index) const {
  return velmora::UpperDevicePath(writers_.at(index).hid->DevicePath());
}

}  // namespace testhost

}  // namespace velmora
