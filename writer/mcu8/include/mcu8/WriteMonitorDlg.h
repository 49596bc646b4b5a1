// The write monitor of a version 0 writer at a production station: while the writer runs its
// own write cycles in monitor mode, the monitor collects the result report of each cycle once
// a tick, shows a running log and the totals in its window, prints a label through the host
// after every batch of written chips and stores every report in the write log. The loop runs
// on the writer's command thread, which it holds until the operator closes the window; the
// window itself (the prompt's "WriteMonitor") lives on the UI thread and only shows what the
// loop posts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mcu8/Mcu8Records.h"
#include "mcu8/MonitorReportSink.h"
#include "mcu8/MonitoredWriter.h"
#include "platform/wintypes.h"
#include "writer/LibraryDialogs.h"

namespace velmora::mcu8v0 {

class CWriteMonitorDlg final : public IMonitorReportSink {
 public:
  static constexpr uint32_t kTickMs = 1000;
  // A log that grew past this many lines is emptied before the next one.
  static constexpr int32_t kMaxLogLines = 200;

  using LocalClock = std::function<SYSTEMTIME()>;

  // The writer is not owned; the station values are copied.
  CWriteMonitorDlg(IMonitoredWriter& writer, const FAC_ID_SETTINGS& station);

  void SetTickInterval(uint32_t milliseconds) { tickMs_ = milliseconds; }
  // The local time of log lines and labels.
  void SetClock(LocalClock clock) { clock_ = std::move(clock); }

  // Opens the window, reads the writer's program summary and monitor state, puts the writer
  // into monitor mode and collects its reports every tick until the operator closes the
  // window or the library stops; then the writer leaves monitor mode. While the writer is
  // cancelled (removed) the window stays open and nothing is collected. Nothing happens when
  // the window cannot open, nor on the UI thread, whose loop would starve the window it feeds.
  // IDCANCEL, the result of the window's close button.
  [[nodiscard]] int DoModal();

  // One report: counted, logged in the window, printed on a label when a batch is full,
  // stored in the write log.
  void OnWriteResult(const MONITOR_REPORT& report) override;
  // Counts the report's chips and appends its line to the window's log.
  void AddResult(const MONITOR_REPORT& report);

  int32_t SuccessTotal() const { return successTotal_; }
  int32_t FailureTotal() const { return failureTotal_; }
  int32_t LineCount() const { return lineCount_; }
  int32_t ChipsSinceLabel() const { return chipsSinceLabel_; }

 private:
  // The opening steps; their results are the writer's to report.
  void OnInitDialog();
  void OnTimer();
  // The closing step: the writer leaves monitor mode.
  void OnDestroy();
  // Waits up to the time: true when the library stops meanwhile.
  bool Stopping(uint32_t milliseconds);
  void PrintLabel(const MONITOR_REPORT& report);
  void StoreReport(const MONITOR_REPORT& report);

  IMonitoredWriter& writer_;
  MONITOR_STATE monitorState_{};
  PROGRAM_SUMMARY summary_{};
  std::string stationId_;
  std::string printerName_;
  int32_t autoPrint_;
  int32_t labelWidth_;
  int32_t labelHeight_;
  int32_t chipsSinceLabel_ = 0;
  int32_t printInterval_;
  int32_t successTotal_ = 0;
  int32_t failureTotal_ = 0;
  int32_t lineCount_ = 0;
  uint32_t tickMs_ = kTickMs;
  LocalClock clock_;
  int window_ = 0;
};

}  // namespace velmora::mcu8v0
