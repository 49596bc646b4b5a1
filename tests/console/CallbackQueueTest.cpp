/*
 * Drives the main dialog through the two callbacks its writer library uses, OnEvent and
 * OnCommandResult, and checks what the panes, the output text and the return values show. A call
 * made on a worker thread leaves a record in the dialog's queue, which empties when the UI thread
 * runs its event loop; a call made on the UI thread has taken effect by the time it returns. That
 * is why tests with a worker join it first and then call RunEventsUntil, while the others check at
 * once. Some answers can't wait for the loop: a stop request goes back to the library as the
 * return value of a progress event, and view values are copied into the caller's buffer.
 */
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ShellFixture.h"
#include "platform/ui/kit/KitProp.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyListCtrl.h"
#include "views/MyMemoryCtrl.h"
#include "views/MyPropList.h"
#include "views/MyTabWnd.h"

namespace velmora {

namespace shelltest {

namespace {

// Events carry strings as plain integers, so this passes the bare address and copies nothing. The
// text must stay alive for the whole call, and a null pointer arrives as 0, which the progress and
// view events use to mean "no text" or "no pane".
intptr_t Text(const char* text) { return reinterpret_cast<intptr_t>(text); }

class CallbackQueueTest : public ShellTest {
 protected:
  // The casts here and below are unchecked: the id or pane name must belong to a control of
  // exactly that type, and the pane must exist, since the result of FindPane is used without a
  // test.
  QLabel* Label(int id) { return static_cast<QLabel*>(m_dialog->Control(id)); }
  QProgressBar* Bar() { return static_cast<QProgressBar*>(m_dialog->Control(CTavistoUxDlg::kProgressId)); }
  CMyListCtrl* Addresses() { return static_cast<CMyListCtrl*>(m_dialog->FindPane("addrvalue", 0)->pControl); }
  CKitPropList* PropPane(const char* name) {
    return static_cast<CKitPropList*>(m_dialog->FindPane(name, 0)->pControl);
  }
};

// The worker alone writes the answers and the test reads them only after the join, so the vector
// needs no lock.
TEST_F(CallbackQueueTest, TenWorkerEventsAreHandledInTheirOrderByOneDrain) {
  CTavistoUxDlg& dialog = Open();
  std::vector<int> answers;
  // The UI thread does not run its loop meanwhile: every record waits in the queue.
  std::thread worker([&] {
    for (int i = 0; i < 10; ++i) {
      // This string dies at the end of each pass, long before the queue is drained. The expected
      // output can only appear if the dialog took a copy of the text while OnEvent ran.
      const std::string line = "消息" + std::to_string(i);
      answers.push_back(dialog.OnEvent(3, WCOM_EVENT_MESSAGE, Text(line.c_str()), 0));
    }
  });
  worker.join();
  EXPECT_EQ(answers, std::vector<int>(10, 1));
  EXPECT_EQ(dialog.QueuedRecords(), 10u);
  EXPECT_EQ(Output(), QString());
  // This wait runs the event loop for the first time since the worker began, so the empty output
  // above and the full text below show that nothing is handled before the loop runs.
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.QueuedRecords() == 0; }));
  QString expected;
  for (int i = 0; i < 10; ++i) expected += QStringLiteral("消息%1\n").arg(i);
  EXPECT_EQ(Output(), expected);
}

TEST_F(CallbackQueueTest, ClosingDropsTheQueuedRecordsUnhandled) {
  CTavistoUxDlg& dialog = Open();
  // One record of each kind is queued. Had the query.devinfo reply been handled while closing,
  // writer 3 could have become the open writer; the id of 0 at the end rules that out.
  std::thread worker([&] {
    static_cast<void>(dialog.OnEvent(3, WCOM_EVENT_MESSAGE, Text("不显示"), 0));
    static_cast<void>(dialog.OnCommandResult(3, "CTavistoUxDlg", "query.devinfo", R"({"_number":3})"));
  });
  worker.join();
  ASSERT_EQ(dialog.QueuedRecords(), 2u);
  dialog.close();
  EXPECT_EQ(dialog.QueuedRecords(), 0u);
  EXPECT_EQ(dialog.OpenWriterId(), 0u);
}

// Regression: "停止" set one flag that the first progress report of any writer took, so with two
// writers at work only one stopped, and a press after a command's last report stopped the next.
TEST_F(CallbackQueueTest, StopStopsEveryRunningCommandUntilItEndsAndNothingLater) {
  CTavistoUxDlg& dialog = Open();
  // The value holds the total in its high 16 bits and the amount done in the low 16, so 0x10001 is
  // 1 of 1. An answer of 1 lets the command go on, and 0 asks the library to stop it.
  auto progress = [&](uint32_t writer) {
    return dialog.OnEvent(writer, WCOM_EVENT_PROGRESS, Text("烧录"), 0x10001);
  };
  // Any reply naming the writer ends its command; this one is a successful chip.write, and it is
  // what clears a stop still standing for that writer.
  auto end = [&](uint32_t writer) {
    static_cast<void>(dialog.OnCommandResult(writer, "CTavistoUxDlg", "chip.write", R"({"errorCode":0})"));
  };
  dialog.Button(CTavistoUxDlg::kStopId)->click();
  EXPECT_EQ(progress(3), 1) << "pressed while nothing ran";
  end(3);

  // Since its last end, writer 3 has sent only a message and writer 4 only a progress report. Both
  // must count as running when the button is pressed, or one of them would miss the stop.
  EXPECT_EQ(dialog.OnEvent(3, WCOM_EVENT_MESSAGE, Text("烧录中"), 0), 1);
  EXPECT_EQ(progress(4), 1);
  dialog.Button(CTavistoUxDlg::kStopId)->click();
  EXPECT_EQ(dialog.OnEvent(3, WCOM_EVENT_MESSAGE, Text("仍在烧录"), 0), 1)
      << "only progress answers the stop";
  EXPECT_EQ(progress(3), 0);
  EXPECT_EQ(progress(4), 0);
  EXPECT_EQ(progress(3), 0) << "until the command ends";
  // Writer 5 had not been heard from at the time of the press, so the stop must not reach it even
  // though writers 3 and 4 are still being stopped.
  EXPECT_EQ(progress(5), 1) << "a command that started after the press";

  end(3);
  EXPECT_EQ(progress(3), 1) << "the next command of writer 3";
  EXPECT_EQ(progress(4), 0) << "writer 4 still runs the stopped command";
  // The UI thread sits in the join below and drains nothing, so the last answer can only be 1 if
  // OnCommandResult clears the stop on the calling thread. Clearing it when the record is handled
  // would stop the writer's next command too.
  std::thread worker([&] {
    EXPECT_EQ(progress(4), 0);
    end(4);
    EXPECT_EQ(progress(4), 1);
  });
  worker.join();
  // A writer that went away takes its stop with it.
  dialog.Button(CTavistoUxDlg::kStopId)->click();
  // A device event names the writer in its first value, here 5, and the change in its second; the
  // writer argument itself is 0.
  static_cast<void>(dialog.OnEvent(0, WCOM_EVENT_DEVICE, 5, DEVICE_REMOVED));
  EXPECT_EQ(progress(5), 1);
}

// One progress event and the look expected after it. The value packs total and done as above: 100
// << 16 | 50 is 50 of 100 and must read "50%". Maximum and position count only for rows that leave
// the bar visible.
struct ProgressRow {
  const char* name;
  const char* text;
  intptr_t value;
  bool visible;
  int maximum;
  int position;
  const char* percent;
};

TEST_F(CallbackQueueTest, ProgressEventsDriveTheBarAndItsTexts) {
  CTavistoUxDlg& dialog = Open();
  // The rows run on one dialog, so the order matters: the closing row with no text and value 0
  // comes last, where it has to hide a bar that the earlier rows showed. Percentages are cut, not
  // rounded up: 1 of 3 gives 33, and a total of 0 gives 0 instead of a division by zero.
  const ProgressRow rows[] = {
      {"half of 100", "烧录中", 100 << 16 | 50, true, 100, 50, "50%"},
      {"total 0", "烧录中", 0 << 16 | 5, true, 0, 5, "0%"},
      {"done equals total", "烧录中", 8 << 16 | 8, true, 8, 8, "100%"},
      {"text with value 0", "准备", 0, true, 0, 0, "0%"},
      {"a third, truncated", "烧录中", 3 << 16 | 1, true, 3, 1, "33%"},
      {"end: no text, value 0", nullptr, 0, false, 0, 0, ""},
  };
  for (const ProgressRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(dialog.OnEvent(3, WCOM_EVENT_PROGRESS, Text(row.text), row.value), 1);
    EXPECT_EQ(Bar()->isVisible(), row.visible);
    EXPECT_EQ(dialog.Control(CTavistoUxDlg::kStopId)->isVisible(), row.visible);
    EXPECT_EQ(Label(CTavistoUxDlg::kPercentId)->text(), QString::fromUtf8(row.percent));
    if (!row.visible) continue;
    EXPECT_EQ(Bar()->maximum(), row.maximum);
    // With a range of 0 to 0 Qt draws a busy bar that has no useful position, so for those rows
    // only the maximum and the percent text are compared.
    if (row.maximum > 0) {
      EXPECT_EQ(Bar()->value(), row.position);
    }
    EXPECT_EQ(Label(CTavistoUxDlg::kOperationTextId)->text(), QString::fromUtf8(row.text));
  }
}

TEST_F(CallbackQueueTest, AWriterThatCannotBreakNeverShowsTheStopButton) {
  CTavistoUxDlg& dialog = Open();
  // The argument tells whether the writer can break a running command. With 0 the operation text
  // moves into the place of the hidden stop button, 2 pixels below its top edge; with 1 it goes to
  // the right of the button.
  Connect(0);
  const QRect stop = dialog.Control(CTavistoUxDlg::kStopId)->geometry();
  EXPECT_EQ(dialog.Control(CTavistoUxDlg::kOperationTextId)->pos(), QPoint(stop.left(), stop.top() + 2));
  static_cast<void>(dialog.OnEvent(3, WCOM_EVENT_PROGRESS, Text("读取"), 10 << 16 | 1));
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_FALSE(dialog.Control(CTavistoUxDlg::kStopId)->isVisible());
  Connect(1);
  // QRect::right() is left + width - 1, so adding 7 leaves 6 free pixels between the button and
  // the text.
  EXPECT_EQ(dialog.Control(CTavistoUxDlg::kOperationTextId)->pos(), QPoint(stop.right() + 7, stop.top() + 2));
}

TEST_F(CallbackQueueTest, GetViewItemCopiesWithinTheBufferAndNeverBelowSizeOne) {
  CTavistoUxDlg& dialog = Open();
  dialog.SetPaneContent("addrvalue", R"({"column":0,"items":{"Checksum":"0x3A7F"}})");
  // The size counts the closing zero while the returned length does not: a size of 4 gives the
  // three characters "0x3" and returns 3. Below size 1 there is no room even for the zero, so the
  // buffer must stay as it was.
  struct Row {
    const char* name;
    int size;
    int copied;
    const char* text;
  } rows[] = {
      {"room for all", 16, 6, "0x3A7F"}, {"cut to size - 1", 4, 3, "0x3"}, {"size 1", 1, 0, ""},
      {"size 0", 0, 0, "untouched"},     {"size -1", -1, 0, "untouched"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Filled afresh for each row, so that "untouched" really shows that this call wrote nothing.
    char buffer[16] = "untouched";
    // The row was stored as "Checksum" and is asked for as "checksum": the look-up ignores case.
    EXPECT_EQ(dialog.GetViewItem(3, "addrvalue", "checksum", 1, buffer, row.size), row.copied);
    EXPECT_STREQ(buffer, row.text);
  }
  // From a library thread the value is read on the UI thread.
  char buffer[16] = {};
  // Starts at -1 because 0 is a valid result (nothing copied), so the wait below can tell "not
  // answered yet" from an empty answer.
  std::atomic<int> copied = -1;
  std::thread worker(
      [&] { copied = dialog.GetViewItem(3, "addrvalue", "Checksum", 1, buffer, sizeof buffer); });
  // The loop has to run before the join. The worker waits inside GetViewItem for the UI thread, so
  // joining first would leave both threads waiting for each other.
  ASSERT_TRUE(RunEventsUntil([&] { return copied >= 0; }));
  worker.join();
  EXPECT_EQ(copied.load(), 6);
  EXPECT_STREQ(buffer, "0x3A7F");
}

TEST_F(CallbackQueueTest, PaneValuesNeedAShownPaneAKeyAndAnExistingRow) {
  CTavistoUxDlg& dialog = Open();
  // The content is set while the pane has no tab. It is kept, but its values can't be read until
  // ShowPane gives the pane a tab.
  dialog.SetPaneContent("codeoption", R"({"选项":{"看门狗":"使能"}})");
  std::string value = "kept";
  EXPECT_EQ(dialog.GetPaneValue("codeoption", "看门狗", 0, value), 0) << "no tab yet";
  dialog.ShowPane("codeoption", 1, 0);
  EXPECT_EQ(dialog.GetPaneValue("codeoption", "看门狗", 0, value), 1);
  EXPECT_EQ(value, "使能");
  EXPECT_EQ(dialog.GetPaneValue("codeoption", "看门狗", 1, value), 0) << "group index outside the list";
  EXPECT_EQ(dialog.GetPaneValue("codeoption", "", 0, value), 0);
  EXPECT_EQ(dialog.GetPaneValue("nopane", "看门狗", 0, value), 0);
  EXPECT_EQ(dialog.GetPaneValue("addrvalue", "nothere", 1, value), 0);
  EXPECT_EQ(Addresses()->GetItemCount(), 0) << "a look-up never inserts";
}

TEST_F(CallbackQueueTest, SetViewItemChangesListRowsAndProperties) {
  CTavistoUxDlg& dialog = Open();
  dialog.SetChipCount(1);
  // The key is compared with the first column, and a key not found adds a row, so these two calls
  // make rows 0 and 1. The number after the key is the column that receives the text.
  EXPECT_EQ(dialog.SetViewItem(3, "addrvalue", "0x0000", 1, "0x12"), 1);
  EXPECT_EQ(dialog.SetViewItem(3, "addrvalue", "0x0001", 2, "0x34"), 1);
  ASSERT_EQ(Addresses()->GetItemCount(), 2);
  EXPECT_EQ(Addresses()->GetItemText(1, 2), QStringLiteral("0x34"));
  // A null value deletes the row it finds, the first one too.
  EXPECT_EQ(dialog.SetViewItem(3, "addrvalue", "0x0000", 1, nullptr), 1);
  EXPECT_EQ(Addresses()->GetItemCount(), 1);
  // With the first row gone, "0x0001" has moved up from row 1 to row 0.
  EXPECT_EQ(Addresses()->GetItemText(0, 0), QStringLiteral("0x0001"));

  EXPECT_EQ(dialog.SetViewItem(3, "rollcode", "长度", 0, "4"), 0) << "a tab pane without its tab";
  EXPECT_EQ(dialog.SetViewItem(3, "", "长度", 0, "4"), 0);
  dialog.SetPaneContent("program", R"({"_name":"P","芯片":{"型号":"VLX8A04"}})");
  CKitPropList* program = PropPane("program");
  EXPECT_EQ(dialog.SetViewItem(3, "program", "型号", 0, "VLX8B16"), 1) << "a built-in pane needs no tab";
  // Text up to the line break becomes the value and the rest becomes the description. The key
  // isn't in the pane yet, so the call also creates the property.
  EXPECT_EQ(dialog.SetViewItem(3, "program", "校验和", 0, "0x1234\n程序校验和"), 1);
  CKitProp* checksum = FindPaneProperty(*program, 0, "校验和", false);
  ASSERT_NE(checksum, nullptr);
  EXPECT_EQ(checksum->FormatValue(), QStringLiteral("0x1234"));
  EXPECT_EQ(checksum->GetDescription(), QStringLiteral("程序校验和"));
  // "$0" is an instruction instead of a value: it disables the property, or, with an empty key as
  // below, puts the pane's check state at -1.
  EXPECT_EQ(dialog.SetViewItem(3, "program", "校验和", 0, "$0"), 1);
  EXPECT_FALSE(checksum->IsEnabled());
  EXPECT_EQ(dialog.SetViewItem(3, "program", "id:7", 0, "x"), 1);
  // The two are the model from the pane's content and the checksum added above. The call with the
  // unknown id still answered 1, so the return value does not show whether a property was found.
  EXPECT_EQ(program->GetProperty(0)->GetSubItemsCount(), 2) << "an id key never creates";
  EXPECT_EQ(dialog.SetViewItem(3, "program", "型号", 0, nullptr), 1);
  EXPECT_EQ(FindPaneProperty(*program, 0, "型号", false), nullptr);

  // An empty key sets the pending check state, which the next drain resets.
  EXPECT_EQ(dialog.SetViewItem(3, "program", "", 0, "$0"), 1);
  EXPECT_EQ(dialog.FindPane("program", 0)->nPendingCheckState, -1);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.FindPane("program", 0)->nPendingCheckState == 0; }));
}

TEST_F(CallbackQueueTest, DeviceEventsPrintTheirLinesAndIgnoreOlderCloses) {
  CTavistoUxDlg& dialog = Open({10, 1, 500});
  // The connect timer must run out first; otherwise the check at the end could not tell that the
  // device events armed it again.
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog.IsConnectTimerArmed(); }));
  // Number 4 closes after 5 was opened, so it is an older device and prints nothing. Change 9 is
  // not a known one: it prints nothing either, yet is still answered with 1.
  const std::pair<intptr_t, int> events[] = {
      {5, DEVICE_ARRIVED}, {5, DEVICE_OPENED},  {4, DEVICE_CLOSED},
      {5, DEVICE_CLOSED},  {6, DEVICE_REMOVED}, {6, 9},
  };
  for (auto [number, change] : events) ASSERT_EQ(dialog.OnEvent(0, WCOM_EVENT_DEVICE, number, change), 1);
  EXPECT_EQ(Output(), QStringLiteral("设备插入: Dev-5\n设备打开: Dev-5\n设备关闭: Dev-5\n设备移除: Dev-6\n"));
  EXPECT_TRUE(dialog.IsConnectTimerArmed());
  EXPECT_EQ(dialog.ConnectTimerInterval(), 500);
}

TEST_F(CallbackQueueTest, CommandEndsActOnlyOnSuccessfulReplies) {
  CTavistoUxDlg& dialog = Open();
  // All rows work on this one program record, so each starts from the state the last one left. The
  // first three must leave it at 1, the matching load raises it to 2 and the download to 3.
  dialog.Program().programId = "ABC-1";
  dialog.Program().nState = PROGRAM_RECORD::kLoadRequested;
  struct Row {
    const char* name;
    const char* cmd;
    const char* reply;
    int state;
  } rows[] = {
      {"failed load", "program.load", R"({"errorCode":-33,"program_id":"abc-1"})", 1},
      {"not JSON", "program.load", "{", 1},
      {"another program", "program.load", R"({"errorCode":0,"program_id":"XYZ"})", 1},
      {"loaded, id without regard to case", "program.load", R"({"errorCode":0,"program_id":"abc-1"})", 2},
      {"downloaded", "writer.download", R"({"errorCode":0,"program_id":"ABC-1"})", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(dialog.OnCommandResult(3, "CTavistoUxDlg", row.cmd, row.reply), 1);
    EXPECT_EQ(dialog.Program().nState, row.state);
  }
  Connect();
  CMyMemoryCtrl* grid = dialog.MemoryWindow()->Grid();
  EXPECT_FALSE(grid->IsSourceShown(3));
  // A buffer reaches the memory grid in two ways: by the bufferid of a successful buffer.read
  // reply, or by the number in a buffer-changed event. The second must not take the first one's
  // buffer away.
  static_cast<void>(
      dialog.OnCommandResult(3, "CTavistoUxDlg", "buffer.read", R"({"errorCode":0,"bufferid":3})"));
  static_cast<void>(dialog.OnEvent(3, WCOM_EVENT_BUFFER_CHANGED, 1, 0));
  EXPECT_TRUE(grid->IsSourceShown(3));
  EXPECT_TRUE(grid->IsSourceShown(1));

  // The reply names another caller, yet the dialog still acts on it by querying the device found.
  // The number comes as the string "7" and must go out as the numeric target 7.
  static_cast<void>(
      dialog.OnCommandResult(0, "GorvenUxDlg", "dev.open", R"({"errorCode":0,"dev_num":1,"devs":["7"]})"));
  const auto queries = m_commander.RequestsOf("query.devinfo");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0]["target"].asUInt(), 7u);
  EXPECT_EQ(queries[0]["caller"], "CTavistoUxDlg");
}

// Regression: a download abandoned in one of the library's option dialogs ended without a
// word in the output pane (or, refused before it was queued, with "参数错误或内部错误!").
TEST_F(CallbackQueueTest, ADownloadAbandonedInItsOptionDialogSaysSo) {
  CTavistoUxDlg& dialog = Open();
  // The line is due when the code is -33 with an empty reason, or -35. A -33 that brings its own
  // reason, or another code such as -40, must not be reported as a cancelled download.
  const QString cancelled = QStringLiteral("下载程序已取消!");
  struct Row {
    const char* name;
    const char* reply;
    bool abandoned;
  } rows[] = {
      {"ended without success or reason", R"({"errorCode":-33,"errorMsg":""})", true},
      {"stopped", R"({"errorCode":-35})", true},
      {"failed with its reason", R"({"errorCode":-33,"errorMsg":"烧录器未响应"})", false},
      {"another failure", R"({"errorCode":-40,"errorMsg":""})", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The output keeps the lines of earlier rows, so each row compares with the count taken just
    // before it.
    const qsizetype before = Output().count(cancelled);
    ASSERT_EQ(dialog.OnCommandResult(3, "CTavistoUxDlg", "writer.download", row.reply), 1);
    EXPECT_EQ(Output().count(cancelled), before + (row.abandoned ? 1 : 0));
  }
  // Refused before it was queued, by an option dialog of the library's check.
  Connect();
  dialog.Program().programId = "P-1";
  dialog.Program().nState = PROGRAM_RECORD::kLoaded;
  // The request itself returns 0 with an empty reason, so no command is queued and no reply will
  // follow. The dialog has to write the line straight from this answer, without showing a message
  // box.
  m_commander.SetReply("writer.download", 0, R"({"errorMsg":""})");
  const qsizetype before = Output().count(cancelled);
  dialog.OnCommand(CTavistoUxDlg::kDownloadId);
  EXPECT_EQ(Output().count(cancelled), before + 1);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

TEST_F(CallbackQueueTest, ViewDataReachesThePanesOnlyFromTheOpenWriter) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  const char* rows = R"({"column":0,"items":{"01 Name":"A","02 Size":"4K"}})";
  // Connect opened writer 3, so the same rows sent by writer 9 must change nothing, and sent by
  // writer 3 must fill the list.
  static_cast<void>(dialog.OnEvent(9, WCOM_EVENT_VIEW_DATA, Text("addrvalue"), Text(rows)));
  EXPECT_EQ(Addresses()->GetItemCount(), 0);
  static_cast<void>(dialog.OnEvent(3, WCOM_EVENT_VIEW_DATA, Text("addrvalue"), Text(rows)));
  EXPECT_EQ(Addresses()->GetItemCount(), 2);
  // No pane name: every pane but the writer's empties.
  static_cast<void>(dialog.OnEvent(3, WCOM_EVENT_VIEW_DATA, 0, 0));
  EXPECT_EQ(Addresses()->GetItemCount(), 0);
  EXPECT_GT(PropPane("writer")->GetPropertyCount(), 0);
  // Show (low half) and activate (high half).
  static_cast<void>(dialog.OnEvent(3, WCOM_EVENT_VIEW_VALUE, Text("rollcode"), 1 << 16 | 1));
  EXPECT_EQ(dialog.UpperTabWnd()->GetTabsNum(), 3);
  // Tab indexes start at 0, so 2 is the last of the three tabs.
  EXPECT_EQ(dialog.UpperTabWnd()->GetActiveTab(), 2);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
