/*
 * Drives the main dialog from finding a writer to losing it, first against a scripted library and
 * then against simulated writers on a station. A search that finds exactly one writer leads to
 * dev.open, whose end asks for query.devinfo, and that answer sets up the dialog's columns, memory
 * window and buttons. Removing the open writer undoes this and arms the connect timer again.
 * Results and device events pass through the dialog's queue, so the tests run the event loop until
 * a condition holds before they check anything.
 */
#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "ShellFixture.h"
#include "common/JsonHelpers.h"
#include "console/SelChipDlg.h"
#include "platform/ui/kit/KitProp.h"
#include "testexec/TestExecutor.h"
#include "testhost/InProcessCommander.h"
#include "testkit/SimStation.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyMemoryCtrl.h"
#include "views/MyPropList.h"

namespace velmora {

namespace shelltest {

namespace {

// The number 3 is the id SearchReply gives its first device, so search, open and information all
// speak of the same writer.
constexpr char kDevInfo[] =
    R"({"errorCode":0,"_number":3,"_catalog":"MCU8","_name":"MCU8Bit Quorvel","_maxChipNum":4,"_dataAlign":2,)"
    R"("_canBreakRW":1,"_IsValid":1,"软件版本":"2.3.1"})";

// Ids count up from 3: two devices get 3 and 4. With a count of 0 the reply has no "devs" member
// at all, not an empty array.
std::string SearchReply(int count) {
  Json::Value reply;
  reply["errorCode"] = 0;
  reply["dev_num"] = count;
  for (int i = 0; i < count; ++i) {
    Json::Value device;
    device["id"] = 3 + i;
    device["name"] = "\\\\?\\HID#VID_0483&PID_5751#W" + std::to_string(i);
    device["state"] = 0;
    reply["devs"].append(device);
  }
  return JsonToCompactText(reply);
}

class AutoConnectTest : public ShellTest {
 protected:
  // The pane exists only while a dialog is open, so this must be called after Open.
  CMyListCtrl* Addresses() { return static_cast<CMyListCtrl*>(m_dialog->FindPane("addrvalue", 0)->pControl); }

  // Libraries of a test's rows; they outlive the window, which releases its library.
  std::deque<CFakeWriterCommander> m_libraries;
};

// One outcome of dev.search: the library's return value and reply, the box the dialog must show,
// and whether dev.open has to follow.
struct SearchRow {
  const char* name;
  int result;
  std::string reply;
  const char* message;  // null: none
  bool opens;
};

TEST_F(AutoConnectTest, SearchOpensTheOnlyWriterAndWarnsAboutMore) {
  const SearchRow rows[] = {
      {"no writer", 1, SearchReply(0), nullptr, false},
      {"one writer", 1, SearchReply(1), nullptr, true},
      {"two writers", 1, SearchReply(2), "连接的设备超过1个,请移除多余的设备!", false},
      {"search refused", -39, R"({"errorMsg":"设备类型错误"})", "设备类型错误", false},
  };
  for (const SearchRow& row : rows) {
    SCOPED_TRACE(row.name);
    CFakeWriterCommander commander;
    commander.SetReply("dev.search", row.result, row.reply);
    CScriptedPrompt prompt;
    SetCurrentPrompt(&prompt);
    // The dialog gets this row's own library through the factory, so the requests counted below
    // belong to one row.
    CTavistoUxDlg& dialog = Open(QuietTimers(), [&](IWComUser*, IWriterCommander** out) {
      *out = &commander;
      return 1;
    });
    // The search is called directly instead of waiting for the connect timer, which keeps it to
    // exactly one per row.
    dialog.AutoConnectWriter();
    const auto searches = commander.RequestsOf("dev.search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0]["type"], 1);
    EXPECT_EQ(searches[0]["caller"], "GorvenUxDlg");
    // The search is synchronous because its reply decides the next step at once. The open that may
    // follow is asynchronous, and its end arrives as a command result.
    EXPECT_FALSE(commander.Requests()[0].async);
    const auto opens = commander.RequestsOf("dev.open");
    ASSERT_EQ(opens.size(), row.opens ? 1u : 0u);
    if (row.opens) {
      EXPECT_EQ(opens[0]["target"], "3") << "dev.open takes its target as text";
      EXPECT_TRUE(commander.Requests()[1].async);
    }
    ASSERT_EQ(prompt.Asked().size(), row.message != nullptr ? 1u : 0u);
    if (row.message != nullptr) {
      EXPECT_EQ(prompt.Asked()[0].text, row.message);
    }
    // The dialog goes first because it still uses the row's library and prompt, both of which end
    // with this pass of the loop. The fixture's prompt is put back before the local one
    // disappears, and the bridge is started again for the next Open.
    m_dialog.reset();
    SetCurrentPrompt(&m_prompt);
    StartUiBridge();
  }
}

TEST_F(AutoConnectTest, OpenWriterAnswersItsInformationAndTheDialogAdaptsToIt) {
  // Replies answer the call itself, completions arrive later as the command's end. The three
  // commands form a chain, each started by the result of the one before. The reply 0 to
  // chip.verify says that the writer does not support it.
  m_commander.SetReply("dev.search", 1, SearchReply(1));
  m_commander.SetCompletion("dev.open", R"({"errorCode":0,"dev_num":1,"devs":["3"]})");
  m_commander.SetCompletion("query.devinfo", kDevInfo);
  m_commander.SetReply("chip.verify", 0);
  CTavistoUxDlg& dialog = Open({10, 1, 600000});
  // This is the only wait, so the checks below rely on the information having been applied by the
  // time the id is 3.
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() == 3; }));

  EXPECT_EQ(dialog.Catalog(), "MCU8");
  EXPECT_EQ(dialog.MaxChipNum(), 4);
  EXPECT_EQ(dialog.DataAlign(), 2);
  // Two more than the 4 chips of the device information. The memory window has the same number of
  // channels.
  EXPECT_EQ(Addresses()->GetColumnCount(), 6);
  EXPECT_EQ(dialog.MemoryWindow()->ChannelCount(), 6);
  EXPECT_EQ(dialog.MemoryWindow()->WriterId(), 3u);
  EXPECT_EQ(dialog.MemoryWindow()->Grid()->GetUnitSize(), 2);
  ASSERT_EQ(dialog.WriterPane()->GetPropertyCount(), 1);
  EXPECT_EQ(dialog.WriterPane()->GetProperty(0)->GetName(), QStringLiteral("烧录器"));
  CMyButton* status = dialog.Button(CTavistoUxDlg::kWriterStatusId);
  EXPECT_EQ(status->text(), QStringLiteral("MCU8Bit Quorvel"));

  // The four chip buttons were probed; the one the writer does not support stays off.
  for (const char* command : {"chip.checkempty", "chip.verify", "chip.write", "write.watch"}) {
    const auto probes = m_commander.RequestsOf(command);
    ASSERT_EQ(probes.size(), 1u) << command;
    EXPECT_EQ(probes[0]["issupport"], 1);
    EXPECT_EQ(probes[0]["target"].asUInt(), 3u);
  }
  EXPECT_TRUE(dialog.Button(CTavistoUxDlg::kVerifyId)->IsUnsupported());
  EXPECT_FALSE(dialog.Button(CTavistoUxDlg::kVerifyId)->isEnabled());
  EXPECT_TRUE(dialog.Button(CTavistoUxDlg::kWriteId)->isEnabled());
  EXPECT_FALSE(dialog.Button(CTavistoUxDlg::kDownloadId)->isEnabled());
}

TEST_F(AutoConnectTest, UnpluggingTheOpenWriterReturnsTheDialogToUnconnectedAndRearms) {
  CTavistoUxDlg& dialog = Open({10, 1, 500});
  // The timer armed at the start has to run out first. Otherwise the armed timer found after the
  // removal could be the old one.
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog.IsConnectTimerArmed(); }));
  Connect();
  // The program state, the serial file permission and the list row are set here so that the
  // removal has something to reset.
  dialog.Program().nState = PROGRAM_RECORD::kDownloaded;
  dialog.SetSerialFileAllowed(true);
  dialog.SetPaneContent("addrvalue", R"({"column":0,"items":{"Name":"A"}})");

  // Insertions while a writer is open do not re-arm.
  ASSERT_EQ(dialog.OnEvent(0, WCOM_EVENT_DEVICE, 4, DEVICE_ARRIVED), 1);
  EXPECT_FALSE(dialog.IsConnectTimerArmed());
  // A removal of another writer leaves the open one.
  ASSERT_EQ(dialog.OnEvent(0, WCOM_EVENT_DEVICE, 4, DEVICE_REMOVED), 1);
  EXPECT_EQ(dialog.OpenWriterId(), 3u);

  ASSERT_EQ(dialog.OnEvent(0, WCOM_EVENT_DEVICE, 3, DEVICE_REMOVED), 1);
  EXPECT_EQ(dialog.OpenWriterId(), 0u);
  EXPECT_EQ(dialog.MaxChipNum(), 0);
  EXPECT_EQ(dialog.Catalog(), "");
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kWriterStatusId)->text(), QStringLiteral("烧录器:"));
  EXPECT_EQ(dialog.WriterPane()->GetPropertyCount(), 0);
  EXPECT_EQ(Addresses()->GetItemCount(), 0);
  EXPECT_EQ(dialog.MemoryWindow()->WriterId(), 0u);
  EXPECT_EQ(dialog.MemoryWindow()->Grid()->GetUnitSize(), 1);
  EXPECT_EQ(dialog.Program().nState, PROGRAM_RECORD::kNone);
  EXPECT_FALSE(dialog.IsSerialFileAllowed());
  EXPECT_FALSE(dialog.Button(CTavistoUxDlg::kWriteId)->isEnabled());
  // The removal arms the timer with the third of the intervals given to Open, here 500.
  EXPECT_TRUE(dialog.IsConnectTimerArmed());
  EXPECT_EQ(dialog.ConnectTimerInterval(), 500);
  // The output names each device event, including the two for writer 4 that left the connection
  // alone.
  EXPECT_EQ(Output(), QStringLiteral("设备插入: Dev-4\n设备移除: Dev-4\n设备移除: Dev-3\n"));
}

// Regression: an updated writer that its operator unplugged before the update's end came in
// left no writer to ask, and "请先连接烧录器!" popped up; its return brings the information.
TEST_F(AutoConnectTest, FirmwareUpdateOfAWriterAlreadyGoneAsksNothing) {
  CTavistoUxDlg& dialog = Open(QuietTimers());
  Connect();
  ASSERT_EQ(dialog.OnEvent(0, WCOM_EVENT_DEVICE, 3, DEVICE_REMOVED), 1);
  ASSERT_EQ(dialog.OnCommandResult(3, "CTavistoUxDlg", "firm.update", R"({"errorCode":0})"), 1);
  // The result is only queued by the call above. Without draining the queue, the two checks below
  // would pass before the dialog had looked at it.
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.QueuedRecords() == 0; }));
  EXPECT_TRUE(m_prompt.Asked().empty());
  EXPECT_TRUE(m_commander.RequestsOf("query.devinfo").empty());
}

// Without an open writer the request ends in a message box and nothing reaches the library. Once
// connected, the same call with the same argument 0 sends the request to writer 3, so the target
// comes from the dialog's state.
TEST_F(AutoConnectTest, DeviceInformationNeedsAWriter) {
  CTavistoUxDlg& dialog = Open();
  dialog.QueryDeviceInfo(0);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "请先连接烧录器!");
  EXPECT_TRUE(m_commander.Requests().empty());
  Connect();
  dialog.QueryDeviceInfo(0);
  const auto queries = m_commander.RequestsOf("query.devinfo");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0]["target"].asUInt(), 3u);
}

// A command whose end makes the dialog send another request, with that request and its expected
// members.
struct FollowUpRow {
  const char* name;
  bool readingAllChips;
  const char* cmd;
  const char* reply;
  const char* followUp;
  const char* members;  // of the follow-up request, as RequestMembers writes them
};

// The library reports a command's end from its thread before it stops counting the command as
// running; the request the end asks for waits for it instead of failing with -49.
TEST_F(AutoConnectTest, TheRequestsAnEndAsksForWaitUntilTheLibraryIsIdle) {
  const FollowUpRow rows[] = {
      {"writer opened", false, "dev.open", R"({"errorCode":0,"dev_num":1,"devs":["3"]})", "query.devinfo",
       "caller=CTavistoUxDlg;cmd=query.devinfo;target=3;"},
      {"firmware updated", false, "firm.update", R"({"errorCode":0})", "query.devinfo",
       "caller=CTavistoUxDlg;cmd=query.devinfo;target=3;"},
      {"next chip of a read-all", true, "buffer.read", R"({"errorCode":0,"bufferid":2})", "buffer.read",
       "caller=CTavistoUxDlg;channel=chip2;cmd=buffer.read;retdata=0;target=3;"},
  };
  for (const FollowUpRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A deque keeps references to its elements valid when more are added at the end, so each row's
    // library stays where its window expects it.
    CFakeWriterCommander& commander = m_libraries.emplace_back();
    CTavistoUxDlg& dialog = Open(QuietTimers(), [&](IWComUser*, IWriterCommander** out) {
      *out = &commander;
      return 1;
    });
    Connect();
    // The watcher has to exist before the read command, which opens the chip selection as a modal
    // dialog and does not return until it is closed. It ticks all chips and confirms. In the rows
    // without a read-all it has nothing to answer.
    ModalDialogWatcher<CSelChipDlg> choice([](CSelChipDlg& chips) {
      chips.AllChips()->setChecked(true);
      chips.OkButton()->click();
    });
    if (row.readingAllChips) dialog.OnCommand(CTavistoUxDlg::kReadChipId);
    // The read-all has already sent its first buffer.read, the same command as its follow-up. The
    // checks therefore compare with this count instead of with zero.
    const size_t before = commander.RequestsOf(row.followUp).size();
    const size_t asked = m_prompt.Asked().size();

    commander.SetIdle(false);
    // The end is reported from a second thread, as the library does it. Joining at once makes sure
    // the record is queued before the event loop runs, and keeps the captured references valid.
    std::thread([&] { EXPECT_EQ(dialog.OnCommandResult(3, "CTavistoUxDlg", row.cmd, row.reply), 1); }).join();
    ASSERT_TRUE(RunEventsUntil([&] { return dialog.QueuedRecords() == 0; }));
    // One more pass gives a request posted while the queue was drained the chance to run. The
    // unchanged count then shows that the request is really waiting for the library.
    QApplication::processEvents();
    EXPECT_EQ(commander.RequestsOf(row.followUp).size(), before);

    commander.SetIdle(true);
    ASSERT_TRUE(RunEventsUntil([&] { return commander.RequestsOf(row.followUp).size() == before + 1; }));
    EXPECT_EQ(RequestMembers(commander.RequestsOf(row.followUp).back()), row.members);
    EXPECT_EQ(m_prompt.Asked().size(), asked) << "no 正在执行任务 box";
    m_dialog.reset();
    StartUiBridge();
  }
}

// The device information as the MCU8 writers answer it, on the test executor.
class CDevInfoExecutor : public CTestExecutor {
 public:
  using CTestExecutor::CTestExecutor;

  // A null command is passed on to the base class, since strcmp must not be given one.
  int IsSupported(const char* command) override {
    if (command != nullptr && std::strcmp(command, "query.devinfo") == 0) return 1;
    return CTestExecutor::IsSupported(command);
  }
  int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override {
    if (JsonToString(command["cmd"]) != "query.devinfo")
      return CTestExecutor::Execute(checkOnly, command, result);
    // A check-only call reports support and leaves the result untouched.
    if (checkOnly != 0) return 1;
    EXECUTOR_INFO info;
    GetInfo(info);
    // The number is taken from the executor's own information, so two simulated writers answer
    // with different numbers while the other members are the same.
    result["_number"] = info.writerNumber;
    result["_catalog"] = "MCU8";
    result["_name"] = "MCU8Bit Test";
    result["_maxChipNum"] = kTestChipCount;
    result["_dataAlign"] = 1;
    result["_canBreakRW"] = 1;
    result["_IsValid"] = 1;
    return 1;
  }
};

// The same creator fills all three places, so the device information is answered whichever of them
// is used.
EXECUTOR_CREATORS DevInfoCreators() {
  constexpr auto create = &CreateIdentifiedExecutor<CDevInfoExecutor>;
  return {create, create, create};
}

class SimulatedWritersTest : public AutoConnectTest {
 protected:
  // The server address is configured before Open so that it is in place when the dialog starts.
  CTavistoUxDlg& OpenOnStation() {
    SetConfigValue(kConfigGlobal, kConfigHomeUrl, kClosedServer);
    return Open({10, 1, 500}, testhost::InProcessCommander(DevInfoCreators()));
  }
  // Waits for an open writer other than notId. The default 0 accepts any writer. After a removal
  // the old id is passed, so that a dialog still holding it does not end the wait early.
  bool WaitForOpen(uint32_t notId = 0) {
    return RunEventsUntil([&] { return m_dialog->OpenWriterId() != 0 && m_dialog->OpenWriterId() != notId; });
  }

  // The station lives as long as the fixture, so writers can be plugged in before the dialog
  // opens.
  testkit::CSimStation m_station;
};

TEST_F(SimulatedWritersTest, AnInsertedWriterOpensHalfASecondLaterAndItsRemovalClosesIt) {
  CTavistoUxDlg& dialog = OpenOnStation();
  // The first search finds an empty station and ends without a message. The timer seen after the
  // insertion is therefore a new one.
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog.IsConnectTimerArmed(); }));
  EXPECT_EQ(dialog.OpenWriterId(), 0u);
  EXPECT_TRUE(m_prompt.Asked().empty());

  m_station.PlugHid("w1");
  ASSERT_TRUE(RunEventsUntil([&] { return Output().contains(QStringLiteral("设备插入: Dev-")); }));
  EXPECT_EQ(dialog.ConnectTimerInterval(), 500);
  ASSERT_TRUE(WaitForOpen());
  // The station's writers get their ids at run time, so the id is remembered here for the removal
  // message and the second wait.
  const uint32_t first = dialog.OpenWriterId();
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kWriterStatusId)->text(), QStringLiteral("MCU8Bit Test"));
  EXPECT_EQ(dialog.MaxChipNum(), kTestChipCount);

  // A second writer while one is open: shown, not opened.
  m_station.PlugHid("w2");
  ASSERT_TRUE(RunEventsUntil([&] { return Output().count(QStringLiteral("设备插入")) == 2; }));
  EXPECT_EQ(dialog.OpenWriterId(), first);

  // The open writer goes: the dialog returns to unconnected and opens the remaining one.
  m_station.Hid(0).Unplug();
  ASSERT_TRUE(
      RunEventsUntil([&] { return Output().contains(QStringLiteral("设备移除: Dev-%1").arg(first)); }));
  ASSERT_TRUE(WaitForOpen(first));
  EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(SimulatedWritersTest, TwoWritersAtStartWarnOnceAndTheRemainingOneOpensAfterARemoval) {
  m_station.PlugHid("w1");
  m_station.PlugHid("w2");
  // The answer is scripted before the dialog opens, because the warning comes up while the event
  // loop is running.
  m_prompt.Answer(IDOK);
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return !m_prompt.Asked().empty(); }));
  EXPECT_EQ(m_prompt.Asked()[0].text, "连接的设备超过1个,请移除多余的设备!");
  EXPECT_EQ(dialog.OpenWriterId(), 0u);
  // Index 1 is the writer plugged in second, so "w1" remains. The search after the removal finds
  // one writer and opens it, and the number of warnings stays at one.
  m_station.Hid(1).Unplug();
  ASSERT_TRUE(RunEventsUntil([&] { return Output().contains(QStringLiteral("设备移除")); }));
  ASSERT_TRUE(WaitForOpen());
  EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
