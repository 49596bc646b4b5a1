// A station of simulated writers for tests of the writer library: its own program folder
// (whose serial ports are only the mapped ones, so no real port is probed) and simulator
// folder, with HID writers plugged in and out on the virtual back-end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testkit/SimFolders.h"
#include "writersim/SimHidTransport.h"
#include "writersim/SimWriter.h"

namespace velmora {

namespace testhost {

class CSimStation {
 public:
  // Points TAVISTO_HOME and TAVISTO_SIM_DIR at fresh folders below TMPDIR.
  CSimStation();
  // Unplugs every writer, then restores both variables and removes both folders.
  ~CSimStation();
  CSimStation(const CSimStation&) = delete;
  CSimStation& operator=(const CSimStation&) = delete;

  // A simulated writer on a virtual HID device, plugged in; returns its index.
  size_t PlugHid(const std::string& tag, uint16_t vendor = 0x0483, uint16_t product = 0x5751,
                 writersim::IdentifyAnswer answer = writersim::IdentifyAnswer::kCorrect);
  writersim::CSimWriter& Writer(size_t index) { return *writers_.at(index).writer; }
  writersim::CSimHidTransport& Hid(size_t index) { return *writers_.at(index).hid; }
  // The device path as the writer library lists it (upper case).
  std::string ListedPath(size_t index) const;
  const std::filesystem::path& Home() const { return folders_.Home(); }

 private:
  struct SIM_WRITER {
    std::unique_ptr<writersim::CSimWriter> writer;
    std::unique_ptr<writersim::CSimHidTransport> hid;
  };
  testkit::CSimFolders folders_;
  std::vector<SIM_WRITER> writers_;
};

}  // namespace testhost

}  // namespace velmora
