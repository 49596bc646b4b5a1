/*
 * Runs the write monitor window: it puts the writer into monitor mode, collects its reports on a
 * timer and turns each one into a log line, a stored record and, at intervals, a printed label.
 * DoModal drives all of this on the calling thread, with OnInitDialog once, OnTimer at each tick
 * and OnDestroy at the end. OnTimer asks the writer for its waiting reports, which come back
 * through OnWriteResult. The program summary and monitor state are read once at the start and
 * reused for every stored record.
 */
#include "mcu8/WriteMonitorDlg.h"

#include <json/value.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "platform/prompt.h"
#include "platform/ticks.h"
#include "platform/uithread.h"
#include "writer/WriteLogStore.h"

namespace velmora::mcu8v0 {

namespace {

// How often the loop looks whether the operator closed the window between two ticks.
constexpr uint32_t kWindowPollMs = 50;
constexpr int kTextLabel = 1;

SYSTEMTIME LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
  tm local{};
  localtime_r(&seconds, &local);
  SYSTEMTIME time{};
  // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and leaves as
  // 2024 and 3.
  time.wYear = static_cast<WORD>(local.tm_year + 1900);
  time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time.wDay = static_cast<WORD>(local.tm_mday);
  time.wHour = static_cast<WORD>(local.tm_hour);
  time.wMinute = static_cast<WORD>(local.tm_min);
  time.wSecond = static_cast<WORD>(local.tm_sec);
  time.wMilliseconds =
      static_cast<WORD>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() % 1000);
  return time;
}

// The writer's bytes end at their field even without a zero byte.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// One byte per group, highest first, in hexadecimal: 0x04140A01 gives "04.14.0A.01".
std::string VersionText(uint32_t version) {
  return FormatText("%02X.%02X.%02X.%02X", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                    version & 0xFF);
}

}  // namespace

CWriteMonitorDlg::CWriteMonitorDlg(IMonitoredWriter& writer, const FAC_ID_SETTINGS& station)
    : writer_(writer),
      stationId_(station.facId),
      printerName_(station.printer),
      autoPrint_(station.autoPrint),
      labelWidth_(station.width),
      labelHeight_(station.height),
      printInterval_(station.interval),
      clock_(LocalNow) {}

int CWriteMonitorDlg::DoModal() {
  // The loop below blocks until the window closes, so a call from the UI thread is turned away
  // before a window is opened.
  if (IsUiThread()) return IDCANCEL;
  IPrompt& prompt = CurrentPrompt();
  window_ = prompt.OpenWindow(kWriteMonitorWindow, "{}");
  if (window_ <= 0) return IDCANCEL;
  OnInitDialog();
  uint32_t tickStart = GetTickCount();
  while (prompt.IsWindowOpen(window_)) {
    const uint32_t elapsed = GetTickCount() - tickStart;
    if (elapsed >= tickMs_) {
      OnTimer();
      // The interval starts again only after the reports are handled, so slow printing or storing
      // delays the next tick instead of letting ticks pile up.
      tickStart = GetTickCount();
      continue;
    }
    // Waits for the rest of the tick or one poll, whichever is shorter: with a tick of 1000 ms,
    // 980 elapsed gives 20 and 100 elapsed gives 50. elapsed is below tickMs_ here, so the
    // unsigned subtraction cannot wrap.
    if (Stopping(std::min(tickMs_ - elapsed, kWindowPollMs))) break;
  }
  OnDestroy();
  prompt.CloseWindow(window_);
  window_ = 0;
  return IDCANCEL;
}

void CWriteMonitorDlg::OnInitDialog() {
  // Failures are ignored here: the monitor still runs, with whatever the two members then hold.
  static_cast<void>(writer_.ReadProgramSummary(summary_));
  static_cast<void>(writer_.QueryMonitorState(monitorState_));
  static_cast<void>(writer_.SetMonitorMode(*this, 0));
}

void CWriteMonitorDlg::OnTimer() {
  if (writer_.IsCancelled() != 0) return;
  static_cast<void>(writer_.SetMonitorMode(*this, 2));
}

void CWriteMonitorDlg::OnDestroy() { static_cast<void>(writer_.SetMonitorMode(*this, 1)); }

bool CWriteMonitorDlg::Stopping(uint32_t milliseconds) {
  IWriterManager* owner = writer_.GetOwner();
  // Without an owner there is no stop to wait for, so the loop then ends only when the window
  // closes.
  if (owner != nullptr) return owner->WaitStop(milliseconds) != 0;
  SleepMs(milliseconds);
  return false;
}

// AddResult has to run first because it advances chipsSinceLabel_. With an interval of 10 and
// three good chips per report the count goes 3, 6, 9, 12: the fourth report prints, and the reset
// to 0 drops the extra 2.
void CWriteMonitorDlg::OnWriteResult(const MONITOR_REPORT& report) {
  AddResult(report);
  if (autoPrint_ != 0 && chipsSinceLabel_ >= printInterval_) {
    chipsSinceLabel_ = 0;
    PrintLabel(report);
  }
  StoreReport(report);
}

void CWriteMonitorDlg::AddResult(const MONITOR_REPORT& report) {
  int32_t succeeded = 0;
  int32_t failed = 0;
  for (const MONITOR_CHIP_ENTRY& chip : report.chips) {
    // A slot without a positive chip number counts neither as success nor as failure.
    if (chip.chipNumber <= 0) continue;
    if (chip.errorCode == 0) {
      ++chipsSinceLabel_;
      ++successTotal_;
      ++succeeded;
    } else {
      ++failureTotal_;
      ++failed;
    }
  }
  ++lineCount_;
  Json::Value update(Json::objectValue);
  update["success"] = successTotal_;
  update["failed"] = failureTotal_;
  // The line sent along with "clear" is not counted itself, so a clear goes out with every
  // (kMaxLogLines + 1)th report.
  if (lineCount_ > kMaxLogLines) {
    lineCount_ = 0;
    update["clear"] = 1;
  }
  const SYSTEMTIME now = clock_();
  update["line"] =
      FormatText("wid:%s time:%04d-%02d-%02d %02d:%02d:%02d type:%s success:%d failed:%d\n",
                 BytesToHexString(report.writerId, 4).c_str(), now.wYear, now.wMonth, now.wDay, now.wHour,
                 now.wMinute, now.wSecond, WriterModelName(report.model), succeeded, failed);
  if (window_ > 0) CurrentPrompt().PostWindowUpdate(window_, JsonToCompactText(update));
}

void CWriteMonitorDlg::PrintLabel(const MONITOR_REPORT& report) {
  IWriterManager* owner = writer_.GetOwner();
  IWComUser* host = owner != nullptr ? owner->GetUser() : nullptr;
  if (host == nullptr) return;
  // One clock reading serves both the label number and the printed time, so they agree. 2024-03-05
  // 14:07:09.042 gives the number 20240305140709042; the milliseconds tell apart labels printed
  // within one second.
  const SYSTEMTIME now = clock_();
  const std::string text = FormatText(
      "机位编号:%s\n标签编号:%04d%02d%02d%02d%02d%02d%03d\n烧录器编号:%s\n烧录时间:%04d-%02d-%02d "
      "%02d:%02d:%02d",
      stationId_.c_str(), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
      now.wMilliseconds, BytesToHexString(report.writerId, sizeof report.writerId).c_str(), now.wYear,
      now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  // A failed print is the host's to report.
  static_cast<void>(
      host->PrintLabel(0, printerName_.c_str(), labelWidth_, labelHeight_, text.c_str(), kTextLabel));
}

void CWriteMonitorDlg::StoreReport(const MONITOR_REPORT& report) {
  WRITE_LOG_RECORD record;
  record.stationId = stationId_;
  record.programId = BytesToHexString(monitorState_.bytes, sizeof monitorState_.bytes);
  record.bodyName = FieldText(summary_.logChipName, sizeof summary_.logChipName);
  record.checksum = BytesToHexString(summary_.checksum, sizeof summary_.checksum);
  record.writerId = BytesToHexString(report.writerId, sizeof report.writerId);
  record.firmwareVersion = VersionText(report.firmwareProgramVersion);
  // Slots are copied by position, including those AddResult skips, so the record keeps each chip's
  // place.
  for (size_t i = 0; i < 4; ++i) {
    record.chips[i].chipNumber = report.chips[i].chipNumber;
    record.chips[i].errorCode = report.chips[i].errorCode;
    std::memcpy(record.chips[i].chipId, report.chips[i].chipId, sizeof record.chips[i].chipId);
  }
  // A failed insert is not this monitor's to report.
  static_cast<void>(AddWriteLog(record));
}

}  // namespace velmora::mcu8v0
