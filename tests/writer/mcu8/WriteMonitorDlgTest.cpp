/*
 * Runs the write monitor dialog against a simulated writer and checks what it counts, shows,
 * stores and prints. A queued report is fetched through CProtocolWriter when a tick asks for mode
 * 2, goes to the monitor's sink, and ends as a window update, a write-log row and, at a full
 * batch, a label. DoModal blocks until the window closes or the stop event is set, so a test
 * arranges the closing beforehand or runs the loop in a second thread.
 */
#include "mcu8/WriteMonitorDlg.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/JsonHelpers.h"
#include "mcu8/MCU8Protocol_V0.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"
#include "testkit/WaitUntil.h"
#include "writer/WriteLogStore.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;
using writersim::SIM_MONITOR_REPORT;
using Bytes = std::vector<uint8_t>;

const MCU8_TIMEOUTS kTestTimeouts = {testkit::Scaled(1500), testkit::Scaled(1500), testkit::Scaled(1500), 20, 10};
constexpr uint32_t kShortTick = 5;
// SYSTEMTIME has the weekday third: this is Friday, 17 May 2024, 08:09:10.123. With the clock
// fixed, the times and the label number can be compared as text.
constexpr SYSTEMTIME kNow = {2024, 5, 5, 17, 8, 9, 10, 123};

// The monitor's interface over the bare protocol, as the executor gives it, with a cancel
// flag of the test's.
class CProtocolWriter final : public IMonitoredWriter {
 public:
  CProtocolWriter(CMCU8Protocol_V0& protocol, IWriterManager& owner) : protocol_(protocol), owner_(owner) {}

  int ReadProgramSummary(PROGRAM_SUMMARY& summary) override { return protocol_.ReadProgramSummary(&summary); }
  int QueryMonitorState(MONITOR_STATE& state) override { return protocol_.QueryMonitorState(&state); }
  // Mode 0 enters monitor mode, mode 1 leaves it, and another value drains the waiting reports. A
  // cancelled writer gets 0 before the protocol is touched, so no command goes out to it, not even
  // the one to leave monitor mode.
  int SetMonitorMode(IMonitorReportSink& sink, int mode) override {
    if (cancelled.load() != 0) return 0;
    if (mode == 0) return protocol_.StartMonitor();
    if (mode == 1) return protocol_.StopMonitor();
    // Set before the count goes up, so a thread that sees a new drain counted finds draining true
    // until that drain has ended. The loop runs until a wait brings no report or fails.
    draining = true;
    ++drains;
    MONITOR_REPORT report{};
    while (protocol_.WaitMonitorReport(&report) > 0) sink.OnWriteResult(report);
    draining = false;
    return cancelled.load() != 0 ? 0 : 1;
  }
  int IsCancelled() const override { return cancelled.load(); }
  IWriterManager* GetOwner() override { return &owner_; }

  // Atomic because the test thread reads and sets them while the monitor's loop runs in another.
  std::atomic<int> cancelled{0};
  std::atomic<int> drains{0};
  std::atomic<bool> draining{false};

 private:
  CMCU8Protocol_V0& protocol_;
  IWriterManager& owner_;
};

// Four chips; chip number 0 is an empty channel.
SIM_MONITOR_REPORT Report(std::initializer_list<std::pair<uint8_t, uint8_t>> chips) {
  // Slots not named stay zero and so count as empty channels. The list must not be longer than the
  // report, as the index is not checked.
  SIM_MONITOR_REPORT report{};
  size_t i = 0;
  for (const auto& [number, error] : chips) report[i++] = {number, error};
  return report;
}

// The rows the write log holds, newest last.
std::vector<Json::Value> LogRows() {
  std::vector<Json::Value> rows;
  CppSQLite3Query query =
      CWriteLogStore::Instance().ExecQuery("select logdata from log_table order by logid asc;");
  for (; !query.Eof(); query.NextRow()) {
    Json::Value row;
    EXPECT_TRUE(ParseJsonText(query.FieldValue(0), row));
    rows.push_back(row);
  }
  return rows;
}

class WriteMonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    // The monitor opens its window through the current prompt, so the scripted one has to be in
    // place first; TearDown puts the former one back.
    previous_ = SetCurrentPrompt(&prompt_);
    IDeviceObj* device = station_.OpenDevice(station_.AddWriter(testkit::SimTransport::kHid));
    ASSERT_NE(device, nullptr);
    protocol_ = std::make_unique<CMCU8Protocol_V0>(&manager_, device);
    protocol_->SetTimeouts(kTestTimeouts);
    ASSERT_EQ(protocol_->IdentifyWriter(), 1);
    ASSERT_EQ(protocol_->SendHostParameter(0x0312), 1);
    ASSERT_EQ(protocol_->ReadDeviceState(0), 1);
    ASSERT_EQ(protocol_->ReadDeviceInfo(), 1);
    // What the writer then says about its program: the name, and the CRC of the download.
    ASSERT_EQ(protocol_->SendChipInfo("VLX8Z1234", "SOP8"), 1);
    ASSERT_EQ(protocol_->FinishDownload(MakeDownloadRecord(true, 0xCAFEF00D)), 1);
    writer_ = std::make_unique<CProtocolWriter>(*protocol_, manager_);
    // The log store is shared and keeps the rows of earlier tests, so NewRows skips this many.
    rowsBefore_ = LogRows().size();
  }
  void TearDown() override { SetCurrentPrompt(previous_); }

  std::unique_ptr<CWriteMonitorDlg> Monitor(int32_t autoPrint = 1, int32_t interval = 100) {
    FAC_ID_SETTINGS station;
    station.facId = "L3-07";
    station.printer = "Zebra ZT230";
    station.autoPrint = autoPrint;
    station.interval = interval;
    station.width = 60;
    station.height = 30;
    auto monitor = std::make_unique<CWriteMonitorDlg>(*writer_, station);
    monitor->SetTickInterval(kShortTick);
    monitor->SetClock([] { return kNow; });
    return monitor;
  }
  // Runs the monitor until the operator closed its window after that many lines.
  void RunUntilLines(CWriteMonitorDlg& monitor, size_t lines) {
    // Has to come before DoModal, which does not return until the window is closed.
    prompt_.CloseWindowsAfter(lines);
    EXPECT_EQ(monitor.DoModal(), IDCANCEL);
  }
  std::vector<Json::Value> Updates() const {
    std::vector<Json::Value> updates;
    for (const std::string& text : prompt_.Window(prompt_.LastWindow()).updates) {
      Json::Value update;
      EXPECT_TRUE(ParseJsonText(text, update));
      updates.push_back(update);
    }
    return updates;
  }
  std::vector<Json::Value> NewRows() const {
    std::vector<Json::Value> rows = LogRows();
    rows.erase(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(rowsBefore_));
    return rows;
  }
  Bytes CommandsSinceOpen() const {
    Bytes commands;
    // The command is the second byte of a request; a shorter request would throw here.
    for (const Bytes& request : station_.RequestsSinceOpen(0)) commands.push_back(request.at(1));
    return commands;
  }
  writersim::CSimWriter& Sim() { return station_.Writer(0); }

  // The order matters for destruction, which runs backwards: writer_ refers to the protocol, and
  // the protocol to manager_ and the station's device, so the users go before what they use.
  CScriptedPrompt prompt_;
  testkit::CSimStation station_;
  CFakeWriterManager manager_;
  std::unique_ptr<CMCU8Protocol_V0> protocol_;
  std::unique_ptr<CProtocolWriter> writer_;
  size_t rowsBefore_ = 0;

 private:
  IPrompt* previous_ = nullptr;
};

// Chip 2 has error 5 and fails, chips 1 and 3 succeed. The empty channel 0 is counted in neither
// total but still takes its place in the stored row. The checksum 0xCAFEF00D given in SetUp comes
// back both as chksum and inside pid.
TEST_F(WriteMonitorTest, ReportIsCountedLoggedAndStoredWhileTheWriterIsInMonitorMode) {
  Sim().QueueMonitorReport(Report({{1, 0}, {2, 5}, {0, 0}, {3, 0}}));
  const std::unique_ptr<CWriteMonitorDlg> monitor = Monitor();
  RunUntilLines(*monitor, 1);

  EXPECT_EQ(monitor->SuccessTotal(), 2);
  EXPECT_EQ(monitor->FailureTotal(), 1);
  EXPECT_EQ(monitor->ChipsSinceLabel(), 2);
  const SCRIPTED_WINDOW window = prompt_.Window(prompt_.LastWindow());
  EXPECT_EQ(window.name, kWriteMonitorWindow);
  EXPECT_TRUE(window.closedByOpener == false) << "the operator closed it";
  ASSERT_EQ(window.updates.size(), 1u);
  EXPECT_EQ(window.updates[0],
            R"({"failed":1,"line":"wid:564C5752 time:2024-05-17 08:09:10 type:Kordane success:2 failed:1\n",)"
            R"("success":2})"
            "\n");

  // Summary and state before monitor mode; the mode left at the end.
  const Bytes commands = CommandsSinceOpen();
  // Looks at the last four commands, as SetUp has already sent others since the device was opened:
  // summary, state, enter and leave.
  const Bytes tail(commands.end() - 4, commands.end());
  EXPECT_EQ(tail[0], 0x07);
  EXPECT_EQ(tail[1], 0x0B);
  EXPECT_EQ(tail[2], 0x0D);
  EXPECT_EQ(commands.back(), 0x0E);
  EXPECT_FALSE(Sim().InMonitorMode());

  const std::vector<Json::Value> rows = NewRows();
  ASSERT_EQ(rows.size(), 1u);
  const Json::Value& row = rows[0];
  EXPECT_EQ(row["facid"].asString(), "L3-07");
  EXPECT_EQ(row["pid"].asString(), "01CAFEF00D00000000");
  EXPECT_EQ(row["bname"].asString(), "VLX8Z1234");
  EXPECT_EQ(row["chksum"].asString(), "CAFEF00D");
  EXPECT_EQ(row["wrid"].asString(), "564C57523030303030303031");
  EXPECT_EQ(row["fwver"].asString(), "04.14.00.00");
  ASSERT_EQ(row["data"].size(), 4u);
  const int expected[4][2] = {{1, 0}, {2, 5}, {0, 0}, {3, 0}};
  for (Json::ArrayIndex i = 0; i < 4; ++i) {
    EXPECT_EQ(row["data"][i]["chipnum"].asInt(), expected[i][0]);
    EXPECT_EQ(row["data"][i]["errcode"].asInt(), expected[i][1]);
    EXPECT_EQ(row["data"][i]["chipid"].asString(), "");
  }
  EXPECT_TRUE(manager_.user.Labels().empty()) << "2 of 100";
}

// 33 reports of three chips make 99, one short; the 34th makes 102 and prints one label. The count
// then starts again at 0, not at 2, while the success total keeps the 102.
TEST_F(WriteMonitorTest, LabelComesWhenTheBatchIsReachedOrPassedAndTheSurplusIsDropped) {
  for (int i = 0; i < 34; ++i) Sim().QueueMonitorReport(Report({{1, 0}, {2, 0}, {3, 0}}));
  const std::unique_ptr<CWriteMonitorDlg> monitor = Monitor(1, 100);
  RunUntilLines(*monitor, 34);

  const std::vector<PRINT_LABEL_RECORD> labels = manager_.user.Labels();
  ASSERT_EQ(labels.size(), 1u) << "99 chips after 33 reports, 102 after the 34th";
  EXPECT_EQ(monitor->ChipsSinceLabel(), 0);
  EXPECT_EQ(monitor->SuccessTotal(), 102);
  const PRINT_LABEL_RECORD& label = labels[0];
  EXPECT_EQ(label.deviceId, 0u);
  EXPECT_EQ(label.printer, "Zebra ZT230");
  EXPECT_EQ(label.widthMm, 60);
  EXPECT_EQ(label.heightMm, 30);
  EXPECT_EQ(label.kind, 1);
  EXPECT_EQ(label.text,
            "机位编号:L3-07\n标签编号:20240517080910123\n烧录器编号:564C57523030303030303031\n"
            "烧录时间:2024-05-17 08:09:10");
  EXPECT_EQ(NewRows().size(), 34u);
}

// Four chips would exceed the interval of 1, so the missing label is due to autoPrint alone.
TEST_F(WriteMonitorTest, WithoutAutoPrintEveryReportIsStillLoggedAndStored) {
  Sim().QueueMonitorReport(Report({{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  Sim().QueueMonitorReport(Report({{1, 7}}));
  const std::unique_ptr<CWriteMonitorDlg> monitor = Monitor(0, 1);
  RunUntilLines(*monitor, 2);
  EXPECT_TRUE(manager_.user.Labels().empty());
  EXPECT_EQ(Updates().size(), 2u);
  EXPECT_EQ(NewRows().size(), 2u);
  EXPECT_EQ(monitor->FailureTotal(), 1);
}

// The 200th line, index 199, carries no clear mark; the 201st does. The line count is 0 after it,
// but the success total runs on to 201.
TEST_F(WriteMonitorTest, TheLineAfterTwoHundredEmptiesTheLogFirst) {
  for (int i = 0; i < 201; ++i) Sim().QueueMonitorReport(Report({{1, 0}}));
  const std::unique_ptr<CWriteMonitorDlg> monitor = Monitor(0);
  RunUntilLines(*monitor, 201);
  const std::vector<Json::Value> updates = Updates();
  ASSERT_EQ(updates.size(), 201u);
  EXPECT_FALSE(updates[199].isMember("clear"));
  EXPECT_EQ(updates[200]["clear"].asInt(), 1);
  EXPECT_EQ(updates[200]["success"].asInt(), 201);
  EXPECT_EQ(monitor->LineCount(), 0);
}

TEST_F(WriteMonitorTest, StopEventEndsTheLoopAtOnceWhileTheWindowIsOpen) {
  const std::unique_ptr<CWriteMonitorDlg> monitor = Monitor();
  // So long a tick cannot pass within the test, so the loop can end in time just by the stop
  // event. The monitor then closes the window itself.
  monitor->SetTickInterval(60000);
  std::atomic<bool> done{false};
  std::thread loop([&] {
    static_cast<void>(monitor->DoModal());
    done = true;
  });
  // Waiting for monitor mode makes sure that the stop comes while the loop is running and not
  // before it.
  ASSERT_TRUE(testkit::WaitUntil([&] { return Sim().InMonitorMode(); }));
  manager_.stop.Set();
  EXPECT_TRUE(testkit::WaitUntil([&] { return done.load(); }, std::chrono::seconds(3)));
  loop.join();
  EXPECT_TRUE(prompt_.Window(prompt_.LastWindow()).closedByOpener);
  EXPECT_EQ(writer_->drains.load(), 0) << "no tick came";
}

// The first drain shows that the loop is running. After the cancel, the drain still under way is
// waited out before the count is taken; otherwise it could swallow the report queued next. For 200
// ms there must then be neither a new drain nor an end, until the operator closes the window.
TEST_F(WriteMonitorTest, RemovedWriterLeavesTheWindowOpenAndQuiet) {
  const std::unique_ptr<CWriteMonitorDlg> monitor = Monitor();
  std::atomic<bool> done{false};
  std::thread loop([&] {
    static_cast<void>(monitor->DoModal());
    done = true;
  });
  ASSERT_TRUE(testkit::WaitUntil([&] { return writer_->drains.load() > 0; }));
  writer_->cancelled = 1;
  // A drain that began before the removal may still take what comes; none begins after it.
  ASSERT_TRUE(testkit::WaitUntil([&] { return !writer_->draining.load(); }));
  const int drains = writer_->drains.load();
  Sim().QueueMonitorReport(Report({{1, 0}}));
  EXPECT_FALSE(testkit::WaitUntil([&] { return done.load() || writer_->drains.load() > drains; },
                                  std::chrono::milliseconds(200)));
  const int window = prompt_.LastWindow();
  EXPECT_TRUE(prompt_.IsWindowOpen(window));
  EXPECT_TRUE(prompt_.Window(window).updates.empty());
  prompt_.CloseWindowAsOperator(window);
  EXPECT_TRUE(testkit::WaitUntil([&] { return done.load(); }));
  loop.join();
  EXPECT_TRUE(Sim().InMonitorMode()) << "a removed writer is not asked to leave";
}

// Nothing is sent to the writer when the window is refused, so opening it must stay ahead of the
// first request.
TEST_F(WriteMonitorTest, WindowThatCannotOpenLeavesTheWriterAlone) {
  prompt_.RefuseWindows(true);
  const size_t before = station_.RequestsSinceOpen(0).size();
  EXPECT_EQ(Monitor()->DoModal(), IDCANCEL);
  EXPECT_EQ(station_.RequestsSinceOpen(0).size(), before);
}

// A writer of the test's own whose summary fills both names to the end of their fields.
class CFullNameWriter final : public IMonitoredWriter {
 public:
  explicit CFullNameWriter(IWriterManager& owner) : owner_(owner) {}
  int ReadProgramSummary(PROGRAM_SUMMARY& summary) override {
    std::memset(&summary, 0, sizeof summary);
    std::memset(summary.chipName, 'M', sizeof summary.chipName);
    std::memset(summary.logChipName, 'N', sizeof summary.logChipName);
    std::memset(summary.checksum, 0xAB, sizeof summary.checksum);
    return 1;
  }
  int QueryMonitorState(MONITOR_STATE& state) override {
    std::memset(state.bytes, 0x11, sizeof state.bytes);
    return 1;
  }
  int SetMonitorMode(IMonitorReportSink& sink, int mode) override {
    // Gives a report on each drain without waiting, so one tick is enough for the line that closes
    // the window.
    if (mode == 2) {
      MONITOR_REPORT report{};
      report.chips[0].chipNumber = 1;
      // A chip id of 40 bytes without a zero byte either.
      std::memset(report.chips[0].chipId, 'C', sizeof report.chips[0].chipId);
      sink.OnWriteResult(report);
    }
    return 1;
  }
  int IsCancelled() const override { return 0; }
  IWriterManager* GetOwner() override { return &owner_; }

 private:
  IWriterManager& owner_;
};

// With no zero byte to stop at, a reader has to stop at the end of the field. The row's name comes
// from logChipName, 33 times N, and not from chipName. The chip id is cut to 39 of its 40 bytes,
// and nine state bytes of 0x11 make the 18 digits of pid.
TEST_F(WriteMonitorTest, SummaryNamesAreReadWithinTheirFieldsWithoutAZeroByte) {
  CFullNameWriter writer(manager_);
  CWriteMonitorDlg monitor(writer, FAC_ID_SETTINGS{});
  monitor.SetTickInterval(kShortTick);
  prompt_.CloseWindowsAfter(1);
  EXPECT_EQ(monitor.DoModal(), IDCANCEL);
  const std::vector<Json::Value> rows = NewRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["bname"].asString(), std::string(33, 'N'));
  EXPECT_EQ(rows[0]["chksum"].asString(), "ABABABAB");
  EXPECT_EQ(rows[0]["pid"].asString(), std::string(18, '1'));
  EXPECT_EQ(rows[0]["data"][0]["chipid"].asString(), std::string(39, 'C'));
}

}  // namespace

}  // namespace velmora
