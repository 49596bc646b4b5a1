// Where the version 0 executor hands the reports that a writer in monitor mode sent unasked:
// the write monitor, or a test's recorder.
#pragma once

#include "mcu8/Mcu8Records.h"

namespace velmora::mcu8v0 {

class IMonitorReportSink {
 public:
  virtual void OnWriteResult(const MONITOR_REPORT& report) = 0;

 protected:
  ~IMonitorReportSink() = default;
};

}  // namespace velmora::mcu8v0
