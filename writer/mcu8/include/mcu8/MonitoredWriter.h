// What the write monitor needs of a writer: the version 0 executor in the library, the bare
// protocol in tests.
#pragma once

#include "mcu8/Mcu8Records.h"
#include "mcu8/MonitorReportSink.h"
#include "writer/IWriterManager.h"

namespace velmora::mcu8v0 {

class IMonitoredWriter {
 public:
  // 1 with the record filled, else the failure (the record may be cleared).
  [[nodiscard]] virtual int ReadProgramSummary(PROGRAM_SUMMARY& summary) = 0;
  [[nodiscard]] virtual int QueryMonitorState(MONITOR_STATE& state) = 0;
  // 0 enters monitor mode, 1 leaves it, any other mode hands every report that waits to the
  // sink. Positive when done; 0 at once while cancelled.
  [[nodiscard]] virtual int SetMonitorMode(IMonitorReportSink& sink, int mode) = 0;
  // Set once the writer was removed or the library stops.
  virtual int IsCancelled() const = 0;
  // The writer's queue owner: its stop event and the host.
  virtual IWriterManager* GetOwner() = 0;

 protected:
  ~IMonitoredWriter() = default;
};

}  // namespace velmora::mcu8v0
