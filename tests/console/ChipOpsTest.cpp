/*
 * Checks which requests the main dialog sends to the writer library for its chip operations, and
 * what it tells the user when it can't send them. Commands go in through OnCommand, a direct
 * handler call or a key press; a fake commander records the JSON requests and a scripted prompt
 * records the message boxes. Open must come first, and Connect gives the dialog writer 3 as the
 * target. Without a writer the dialog asks for one, and without the library it stays silent.
 */
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellFixture.h"
#include "common/JsonHelpers.h"
#include "views/MyButton.h"

namespace velmora {

namespace shelltest {

namespace {

// The members string lists the request's members as name=value pairs in alphabetical order, so a
// missing or extra member fails the comparison.
struct ChipRow {
  const char* name;
  int id;
  const char* members;
};

TEST_F(ShellTest, EachChipButtonSendsItsRequestToTheOpenWriter) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  const ChipRow rows[] = {
      {"blank check", CTavistoUxDlg::kCheckEmptyId, "caller=CTavistoUxDlg;cmd=chip.checkempty;target=3;"},
      {"write", CTavistoUxDlg::kWriteId, "caller=CTavistoUxDlg;cmd=chip.write;target=3;"},
      {"verify", CTavistoUxDlg::kVerifyId, "caller=CTavistoUxDlg;cmd=chip.verify;target=3;"},
      {"the hidden erase asks for the write watch", CTavistoUxDlg::kEraseId,
       "caller=CTavistoUxDlg;cmd=write.watch;target=3;"},
  };
  for (const ChipRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Connecting may already have sent requests, so each row checks that exactly one more was
    // added.
    const size_t before = m_commander.Requests().size();
    dialog.OnCommand(row.id);
    const auto requests = m_commander.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(RequestMembers(requests.back().json), row.members);
    EXPECT_TRUE(requests.back().async);
  }
  dialog.ReadWriterBuffer();
  EXPECT_EQ(RequestMembers(m_commander.Requests().back().json),
            "caller=CTavistoUxDlg;channel=writer;cmd=buffer.read;retdata=0;target=3;");
  EXPECT_EQ(dialog.ReadChipState().nMode, READ_CHIP_STATE::kWriter);
  EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(ShellTest, WithoutAWriterEveryChipOperationAsksForOneAndSendsNothing) {
  CTavistoUxDlg& dialog = Open();
  for (int id : {CTavistoUxDlg::kCheckEmptyId, CTavistoUxDlg::kWriteId, CTavistoUxDlg::kVerifyId,
                 CTavistoUxDlg::kEraseId, CTavistoUxDlg::kReadChipId}) {
    dialog.OnCommand(id);
  }
  dialog.ReadWriterBuffer();
  const auto asked = m_prompt.Asked();
  // Five commands and the direct buffer read make six questions, one for each attempt.
  ASSERT_EQ(asked.size(), 6u);
  for (const PROMPT_QUESTION& question : asked) EXPECT_EQ(question.text, "请先连接烧录器!");
  EXPECT_TRUE(m_commander.Requests().empty());
}

TEST_F(ShellTest, WithoutTheWriterLibraryChipOperationsAreSilent) {
  // This factory returns 0 and hands over no commander, which stands for a library that can't be
  // loaded.
  CTavistoUxDlg& dialog = Open(QuietTimers(), [](IWComUser*, IWriterCommander**) { return 0; });
  // Counted after Open, so that a box shown while opening isn't held against the chip operations.
  const size_t shown = m_prompt.Asked().size();
  Connect();
  for (int id : {CTavistoUxDlg::kCheckEmptyId, CTavistoUxDlg::kWriteId, CTavistoUxDlg::kVerifyId,
                 CTavistoUxDlg::kEraseId, CTavistoUxDlg::kReadChipId}) {
    dialog.OnCommand(id);
  }
  dialog.ReadWriterBuffer();
  dialog.ReadChipBuffer();
  EXPECT_EQ(m_prompt.Asked().size(), shown);
}

TEST_F(ShellTest, ARefusedChipRequestShowsTheLibrarysReason) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  const size_t verifies = m_commander.RequestsOf("chip.verify").size();
  // The refusal comes as the return value -40 together with a JSON reply, and the box must show
  // the errorMsg from that reply.
  m_commander.SetReply("chip.write", -40, R"({"errorCode":-40,"errorMsg":"设备未打开"})");
  dialog.OnBnClickedWrite();
  // Once the commander is busy, the dialog has to decide by itself: verify brings up the "task
  // running" box and no request goes out, as the unchanged count shows.
  m_commander.SetIdle(false);
  dialog.OnBnClickedVerify();
  const auto asked = m_prompt.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "设备未打开");
  EXPECT_EQ(asked[1].text, "正在执行任务，请执行完任务后再进行该操作!");
  EXPECT_EQ(m_commander.RequestsOf("chip.verify").size(), verifies);
}

TEST_F(ShellTest, OneChipChannelIsReadWithoutAChoice) {
  CTavistoUxDlg& dialog = Open();
  Json::Value info;
  info["_number"] = 3;
  // With a single chip there is nothing to choose, so the read goes straight to channel chip1
  // without opening the channel dialog.
  info["_maxChipNum"] = 1;
  dialog.ApplyDeviceInfo(info);
  dialog.OnCommand(CTavistoUxDlg::kReadChipId);
  const auto reads = m_commander.RequestsOf("buffer.read");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(RequestMembers(reads[0]),
            "caller=CTavistoUxDlg;channel=chip1;cmd=buffer.read;retdata=0;target=3;");
  EXPECT_EQ(dialog.ReadChipState().nMode, READ_CHIP_STATE::kChips);
  EXPECT_FALSE(dialog.ReadChipState().bAllChips);
  // Its reply ends the read: there is no second chip.
  ASSERT_EQ(dialog.OnCommandResult(3, "CTavistoUxDlg", "buffer.read", R"({"errorCode":0,"bufferid":2})"), 1);
  EXPECT_EQ(m_commander.RequestsOf("buffer.read").size(), 1u);
  EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(ShellTest, CtrlTSendsTheWriteWatchWhileTheEraseButtonIsHidden) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  ASSERT_FALSE(dialog.Button(CTavistoUxDlg::kEraseId)->isVisible());
  const size_t probes = m_commander.RequestsOf("write.watch").size();
  // The key press is sent only once the window is active, since Qt matches shortcuts against the
  // active window.
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.isActiveWindow(); }));
  QTest::keyClick(&dialog, Qt::Key_T, Qt::ControlModifier);
  // The button can't be clicked while hidden, so the shortcut must reach the command without it
  // and send the same write.watch request.
  EXPECT_EQ(m_commander.RequestsOf("write.watch").size(), probes + 1);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
