/*
 * Exercises the memory page: the tool row, the display and source menus and the go-to box around a
 * memory grid. Fakes answer for the writer's commander, its buffers and the prompts, so a test can
 * set a reply, call a handler and read back the request, the message or the grid's state. Connect
 * sets the page up in order: commander, channel count, data source, then a tick of the grid's
 * timer. Positions are mostly compared as buffer addresses, which are converted from the grid's
 * own display addresses.
 */
#include "views/MemoryFrameDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/kit/KitMaskEdit.h"
#include "testkit/FakeMemoryAccess.h"
#include "testkit/FakeWriterCommander.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/UiTestHelpers.h"
#include "views/MyMemoryCtrl.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

// Nonzero, because a writer id of 0 detaches the page from its data.
constexpr uint32_t kWriter = 3;

// Byte i is i * 5 + seed, cut to eight bits: with seed 0, byte 60 is 300 - 256 = 44. Seeds 0, 1
// and 2 therefore give buffers that differ at every address.
std::vector<uint8_t> SteppedBytes(size_t size, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 5 + seed);
  return bytes;
}

class MemoryFrameDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    previousPrompt_ = SetCurrentPrompt(&prompt_);
    SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
    access_.SetBuffer(0, SteppedBytes(0x4000));
    access_.SetBuffer(1, SteppedBytes(0x4000, 1));
    access_.SetBuffer(2, SteppedBytes(0x4000, 2));
    commander_.SetMemoryAccess(kWriter, &access_);
    frame_.resize(900, 400);
    frame_.show();
  }
  void TearDown() override {
    // The wait cursor's tail ends before the next test.
    RunEventsUntil([] { return QApplication::overrideCursor() == nullptr; });
    // The sink captures this and prompt_ is a member, so both are taken out before the fixture is
    // destroyed.
    SetMessageSink(nullptr);
    SetCurrentPrompt(previousPrompt_);
  }

  // As the main dialog does after a device query of a writer with four chips, then the
  // grid's timer.
  void Connect() {
    // The commander has to be set first: SetDataSource without one leaves the writer id at 0.
    frame_.SetCommander(&commander_);
    frame_.SetChannelCount(6);
    frame_.SetDataSource(kWriter, 1);
    frame_.Grid()->OnTimer();
  }

  CMyMemoryCtrl& Grid() { return *frame_.Grid(); }
  // The layout's top is a display address; MapAddress turns it into the address within a buffer,
  // which the tests compare.
  uint32_t TopBufferAddress() { return Grid().MapAddress(Grid().Layout().Top()).bufferAddress; }
  // Finds an entry by the command in its data, kCmdSource plus the buffer id; null when the menu
  // has no such entry.
  QAction* SourceAction(int bufferId) {
    for (QAction* action : frame_.SourceMenu()->actions()) {
      if (action->data().toInt() == CMemoryFrameDlg::kCmdSource + bufferId) return action;
    }
    return nullptr;
  }
  QString LabelText() { return static_cast<QLabel*>(frame_.Control(CMemoryFrameDlg::kLabelId))->text(); }
  CKitMaskEdit* GoTo() { return static_cast<CKitMaskEdit*>(frame_.Control(CMemoryFrameDlg::kGoToId)); }
  // Pins the rows to 16 columns so that a top row can be worked out, such as 0x130 for 0x135;
  // automatic columns would depend on the width. The handler takes a combo box index, hence
  // findData.
  void SixteenColumns() {
    auto* columns = static_cast<QComboBox*>(frame_.Control(CMemoryFrameDlg::kColumnsId));
    frame_.OnColumnsChosen(columns->findData(16));
  }

  CScriptedPrompt prompt_;
  IPrompt* previousPrompt_ = nullptr;
  std::vector<std::string> messages_;
  CFakeMemoryAccess access_;
  CFakeWriterCommander commander_;
  // Declared last and so destroyed first, while the commander and the memory it was given still
  // exist.
  CMemoryFrameDlg frame_;
};

TEST_F(MemoryFrameDlgTest, ToolsAreOffWithoutTheWritersData) {
  const int tools[] = {CMemoryFrameDlg::kGoToId,          CMemoryFrameDlg::kDisplayId,
                       CMemoryFrameDlg::kSourceId,        CMemoryFrameDlg::kColumnsId,
                       CMemoryFrameDlg::kRefreshId,       CMemoryFrameDlg::kExportId,
                       CMemoryFrameDlg::kNextDifferenceId};
  for (int id : tools) EXPECT_FALSE(frame_.Control(id)->isEnabled()) << id;
  Connect();
  for (int id : tools) EXPECT_TRUE(frame_.Control(id)->isEnabled()) << id;
  // Buffers of 0x4000 bytes end at 0x3FFF, which takes four hex digits.
  EXPECT_EQ(frame_.AddressWidth(), 4);
  access_.Clear();
  // The page learns of the emptied memory through this tick: the address width drops to 0 and the
  // tools go off again.
  Grid().OnTimer();
  EXPECT_EQ(frame_.AddressWidth(), 0);
  for (int id : tools) EXPECT_FALSE(frame_.Control(id)->isEnabled()) << id;
  EXPECT_FALSE(frame_.Control(CMemoryFrameDlg::kWordId)->isEnabled());
}

TEST_F(MemoryFrameDlgTest, TheGoToMaskFollowsTheAddressWidth) {
  frame_.SetAddressWidth(4);
  EXPECT_EQ(GoTo()->text(), QStringLiteral("0x0000"));
  EXPECT_FALSE(GoTo()->SetValue(QStringLiteral("0x12G4")));
  frame_.SetAddressWidth(8);
  EXPECT_EQ(GoTo()->text(), QStringLiteral("0x00000000"));
  EXPECT_TRUE(GoTo()->SetValue(QStringLiteral("0x0001aBcD")));
  frame_.SetAddressWidth(0);
  EXPECT_FALSE(GoTo()->isEnabled());
}

TEST_F(MemoryFrameDlgTest, ATypedAddressInWordModeIsDoubled) {
  Connect();
  frame_.OnWordAddresses();
  EXPECT_EQ(LabelText(), QStringLiteral("地址(Word)："));
  ASSERT_TRUE(GoTo()->SetValue(QStringLiteral("0x1234")));
  QTest::keyClick(GoTo(), Qt::Key_Return);
  EXPECT_EQ(TopBufferAddress(), 0x2468u);
  frame_.OnByteAddresses();
  // The box still holds 0x1234, now read as bytes instead of words. Return and the keypad's Enter
  // are separate keys in Qt, so the test presses one of each.
  QTest::keyClick(GoTo(), Qt::Key_Enter);
  EXPECT_EQ(TopBufferAddress(), 0x1234u);
  EXPECT_TRUE(frame_.isVisible()) << "Enter never closes the page";
}

TEST_F(MemoryFrameDlgTest, ChoosingOneByteUnitsLeavesWordMode) {
  Connect();
  frame_.OnDisplayCommand(CMemoryFrameDlg::kCmdUnit2);
  frame_.OnWordAddresses();
  frame_.OnDisplayCommand(CMemoryFrameDlg::kCmdFloat);
  EXPECT_TRUE(Grid().IsWordAddresses()) << "other units keep it";
  // A word address covers two bytes, so it cannot name a single one-byte cell. The page goes back
  // to byte addresses and takes the label and both buttons with it.
  frame_.OnDisplayCommand(CMemoryFrameDlg::kCmdUnit1);
  EXPECT_FALSE(Grid().IsWordAddresses());
  EXPECT_EQ(LabelText(), QStringLiteral("地址(Byte)："));
  EXPECT_TRUE(static_cast<QAbstractButton*>(frame_.Control(CMemoryFrameDlg::kByteId))->isChecked());
  EXPECT_FALSE(static_cast<QAbstractButton*>(frame_.Control(CMemoryFrameDlg::kWordId))->isChecked());
}

TEST_F(MemoryFrameDlgTest, DisplayCommandsSetTheGridAndItsCheckMarks) {
  Connect();
  // Reads the tick in the menu, not the grid's state; a command with no entry also counts as
  // unticked.
  const auto checked = [this](int command) {
    for (QAction* action : frame_.DisplayMenu()->actions()) {
      if (action->data().toInt() == command) return action->isChecked();
    }
    return false;
  };
  EXPECT_TRUE(checked(CMemoryFrameDlg::kCmdHex));
  EXPECT_TRUE(checked(CMemoryFrameDlg::kCmdUnit1));
  EXPECT_TRUE(checked(CMemoryFrameDlg::kCmdBigEndian));
  EXPECT_TRUE(checked(CMemoryFrameDlg::kCmdText));
  frame_.OnDisplayCommand(CMemoryFrameDlg::kCmdBinary);
  frame_.OnDisplayCommand(CMemoryFrameDlg::kCmdUnit4);
  frame_.OnDisplayCommand(CMemoryFrameDlg::kCmdLittleEndian);
  // The text column starts out shown, so this toggle hides it. The commands before it choose one
  // of a group instead, which is why Hex and BigEndian lose their ticks.
  frame_.OnDisplayCommand(CMemoryFrameDlg::kCmdText);
  EXPECT_EQ(Grid().GetDisplayType(), kDisplayBinary);
  EXPECT_EQ(Grid().GetUnitSize(), 4);
  EXPECT_EQ(Grid().GetByteOrder(), kByteOrderLittle);
  EXPECT_FALSE(Grid().IsTextColumnShown());
  EXPECT_TRUE(checked(CMemoryFrameDlg::kCmdBinary));
  EXPECT_FALSE(checked(CMemoryFrameDlg::kCmdHex));
  EXPECT_TRUE(checked(CMemoryFrameDlg::kCmdUnit4));
  EXPECT_FALSE(checked(CMemoryFrameDlg::kCmdBigEndian));
  EXPECT_FALSE(checked(CMemoryFrameDlg::kCmdText));
  EXPECT_TRUE(checked(CMemoryFrameDlg::kCmdAddress));
}

TEST_F(MemoryFrameDlgTest, FourChipsGiveSixSourceEntries) {
  Connect();
  QStringList texts;
  for (QAction* action : frame_.SourceMenu()->actions()) texts << action->text();
  EXPECT_EQ(texts, (QStringList{"程序文件", "烧录器Buffer", "芯片1 Buffer", "芯片2 Buffer", "芯片3 Buffer",
                                "芯片4 Buffer"}));
  EXPECT_TRUE(SourceAction(0)->isChecked());
  // The disabled entry cannot be unticked from the menu; the command sent directly below must not
  // hide the program file either.
  EXPECT_FALSE(SourceAction(0)->isEnabled());
  frame_.OnSourceCommand(CMemoryFrameDlg::kCmdSource);
  EXPECT_EQ(Grid().ShownSources(), std::vector<int>{0}) << "the program file stays";
  frame_.OnSourceCommand(CMemoryFrameDlg::kCmdSource + 3);
  EXPECT_TRUE(SourceAction(3)->isChecked());
  frame_.OnSourceCommand(CMemoryFrameDlg::kCmdSource + 3);
  EXPECT_FALSE(SourceAction(3)->isChecked());
  frame_.SetChannelCount(3);
  EXPECT_EQ(frame_.SourceMenu()->actions().size(), 3);
}

TEST_F(MemoryFrameDlgTest, ABufferThatWasReadIsShownAndCheckedAndReadAgain) {
  Connect();
  // Counted after Connect, whose own reads would otherwise hide whether ShowSource reads again.
  const int reads = access_.readCalls;
  frame_.ShowSource(2);
  EXPECT_TRUE(Grid().IsSourceShown(2));
  EXPECT_TRUE(SourceAction(2)->isChecked());
  EXPECT_GT(access_.readCalls, reads);
  // Six channels have ids 0 to 5, so 18 is out of range and changes nothing.
  frame_.ShowSource(18);
  EXPECT_EQ(Grid().ShownSources(), (std::vector<int>{0, 2}));
}

TEST_F(MemoryFrameDlgTest, TheDataSourceNeedsACommanderAndFollowsTheWriter) {
  frame_.SetDataSource(kWriter, 2);
  EXPECT_EQ(frame_.WriterId(), 0u);
  EXPECT_EQ(Grid().GetMemoryAccess(), nullptr);
  Connect();
  EXPECT_EQ(Grid().GetMemoryAccess(), &access_);
  frame_.SetDataSource(kWriter, 0);
  EXPECT_EQ(Grid().GetUnitSize(), 1) << "no alignment means bytes";
  frame_.SetDataSource(0, 1);
  EXPECT_EQ(Grid().GetMemoryAccess(), nullptr);
  // The access is already gone before this tick; the grid's source is expected to be gone after
  // it.
  Grid().OnTimer();
  EXPECT_EQ(Grid().GetSource(), nullptr);
}

TEST_F(MemoryFrameDlgTest, TheNextDifferenceStartsBelowTheTopRowAndShowsItsRow) {
  Connect();
  SixteenColumns();
  frame_.ShowSource(2);
  ASSERT_EQ(Grid().GoToAddress(Grid().BufferToDisplay(0x100), false), 1);
  const struct {
    const char* name;
    Json::UInt position;
    uint32_t top;
  } rows[] = {{"FoundAhead", 0x135, 0x130}, {"FoundAfterWrapping", 0x20, 0x20}};
  // The start is 0x110: 0x135 lies past it, while 0x20 lies before it and is reached only by
  // wrapping. Either way the top becomes the start of the 16-byte row that holds the position.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous round moved the top row, so each round goes back to 0x100.
    ASSERT_EQ(Grid().GoToAddress(Grid().BufferToDisplay(0x100), false), 1);
    Json::Value reply;
    reply["found"] = true;
    reply["found_pos"] = row.position;
    commander_.SetJsonReply("NextDifference", 1, reply);
    frame_.OnNextDifference();
    EXPECT_EQ(TopBufferAddress(), row.top);
  }
  const std::vector<Json::Value> sent = commander_.RequestsOf("NextDifference");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["bufferid"].asString(), "0,2,");
  // The search begins one row below the top, 0x100 + 16 = 0x110; from the top itself it could find
  // the same row again and never move on.
  EXPECT_EQ(sent[0]["start"].asUInt(), 0x110u);
  EXPECT_EQ(sent[0]["target"].asUInt(), kWriter);
  EXPECT_EQ(sent[0]["caller"].asString(), "CMemoryFrameDlg");
  EXPECT_FALSE(commander_.Requests().back().async);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MemoryFrameDlgTest, ARepeatedQueryWithTheSameChipsTicksOnlyTheProgramFile) {
  Connect();
  frame_.ShowSource(2);
  ASSERT_TRUE(SourceAction(2)->isChecked());
  // The count is unchanged, yet the page starts over with the program file alone. The menu has to
  // follow, or its ticks would no longer match the grid.
  frame_.SetChannelCount(6);
  EXPECT_EQ(Grid().ShownSources(), std::vector<int>{0});
  EXPECT_TRUE(SourceAction(0)->isChecked());
  EXPECT_FALSE(SourceAction(2)->isChecked()) << "the menu ticks what the grid shows";
}

TEST_F(MemoryFrameDlgTest, TheGoToBoxShowsTheTopRowAfterASearchAndANewProgram) {
  Connect();
  SixteenColumns();
  frame_.ShowSource(2);
  ASSERT_TRUE(GoTo()->SetValue(QStringLiteral("0x0100")));
  QTest::keyClick(GoTo(), Qt::Key_Return);
  ASSERT_EQ(TopBufferAddress(), 0x100u);
  Json::Value reply;
  reply["found"] = true;
  reply["found_pos"] = 0x1234;
  commander_.SetJsonReply("NextDifference", 1, reply);
  frame_.OnNextDifference();
  ASSERT_EQ(TopBufferAddress(), 0x1230u);
  // The box shows the start of the row, not the found address 0x1234.
  EXPECT_EQ(GoTo()->text(), QStringLiteral("0x1230"));
  frame_.OnWordAddresses();
  frame_.OnNextDifference();
  // The top row is still 0x1230, and half of that is 0x0918.
  EXPECT_EQ(GoTo()->text(), QStringLiteral("0x0918")) << "a word address in word mode";
  frame_.OnByteAddresses();
  // The main dialog shows the program file after a program loaded: the view starts over.
  frame_.ShowSource(0);
  EXPECT_EQ(TopBufferAddress(), 0u);
  EXPECT_EQ(GoTo()->text(), QStringLiteral("0x0000"));
}

TEST_F(MemoryFrameDlgTest, TheNextDifferenceComparesEveryShownSourceInSearchesOfEight) {
  frame_.SetCommander(&commander_);
  frame_.SetChannelCount(10);
  frame_.SetDataSource(kWriter, 1);
  Grid().OnTimer();
  SixteenColumns();
  for (int id = 1; id <= 9; ++id) frame_.ShowSource(id);
  ASSERT_EQ(Grid().ShownSources().size(), 10u);
  ASSERT_EQ(Grid().GoToAddress(Grid().BufferToDisplay(0x100), false), 1);
  // The first search (the program file and seven more) finds a difference only after going
  // round; the second (the program file, chips 7 and 8) one ahead of the start.
  Json::Value wrapped;
  wrapped["found"] = true;
  wrapped["found_pos"] = 0x40;
  Json::Value ahead;
  ahead["found"] = true;
  ahead["found_pos"] = 0x2F3;
  commander_.SetJsonReply("NextDifference", 1, wrapped);
  // The reply of a request is taken before the hook runs: this sets the second search's.
  commander_.SetOnExec([&](const Json::Value&) { commander_.SetJsonReply("NextDifference", 1, ahead); });
  frame_.OnNextDifference();
  const std::vector<Json::Value> sent = commander_.RequestsOf("NextDifference");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["bufferid"].asString(), "0,1,2,3,4,5,6,7,");
  // A search takes the program file and at most seven others, so nine others split into seven and
  // two. Repeating id 0 gives both searches the same reference.
  EXPECT_EQ(sent[1]["bufferid"].asString(), "0,8,9,");
  // Both searches start at the same address, so that their results can be compared by distance.
  EXPECT_EQ(sent[1]["start"].asUInt(), 0x110u);
  // Counted forward from 0x110, 0x2F3 is 0x1E3 bytes away, while 0x40 comes only after the wrap.
  // The later reply therefore wins, and the view shows its row.
  EXPECT_EQ(TopBufferAddress(), 0x2F0u) << "the nearest of the two";
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MemoryFrameDlgTest, TheNextDifferenceTellsWhatItCouldNotFind) {
  Connect();
  // Only the program file is shown, so there is nothing to compare it with; the page warns and
  // sends no request.
  frame_.OnNextDifference();
  ASSERT_EQ(prompt_.Asked().size(), 1u);
  EXPECT_EQ(prompt_.Asked()[0].text, "请选择1个以上的数据源!");
  EXPECT_EQ(prompt_.Asked()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
  EXPECT_TRUE(commander_.Requests().empty());

  frame_.ShowSource(1);
  commander_.SetReply("NextDifference", 1, std::string(R"({"errorCode":0,"found":false})"));
  frame_.OnNextDifference();
  // A busy commander leads to a message of the page's own, while the errorMsg of the failed reply
  // below is passed on as it stands.
  commander_.SetIdle(false);
  frame_.OnNextDifference();
  commander_.SetIdle(true);
  commander_.SetReply("NextDifference", -40, std::string(R"({"errorCode":-40,"errorMsg":"烧录器未打开"})"));
  frame_.OnNextDifference();
  EXPECT_EQ(messages_, (std::vector<std::string>{"数据全部相同!", "正在执行任务，请执行完任务后再进行该操作!",
                                                 "烧录器未打开"}));
}

TEST_F(MemoryFrameDlgTest, ExportSendsTheChosenFolderAsynchronously) {
  frame_.OnExport();
  EXPECT_TRUE(prompt_.Asked().empty()) << "nothing without a commander";
  Connect();
  prompt_.Answer(IDCANCEL);
  frame_.OnExport();
  EXPECT_TRUE(commander_.Requests().empty()) << "cancelled";
  prompt_.Answer(IDOK, "/home/operator/dump");
  frame_.OnExport();
  const std::vector<FAKE_COMMANDER_REQUEST> sent = commander_.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].async);
  EXPECT_EQ(sent[0].json["cmd"].asString(), "SaveBufferToFile");
  EXPECT_EQ(sent[0].json["path"].asString(), "/home/operator/dump");
  EXPECT_EQ(sent[0].json["target"].asUInt(), kWriter);
  EXPECT_EQ(prompt_.Asked().back().kind, PROMPT_QUESTION::Kind::Folder);
  // This failure is given no reply text, and still has to lead to one message.
  commander_.SetReply("SaveBufferToFile", -37);
  prompt_.Answer(IDOK, "/tmp");
  frame_.OnExport();
  ASSERT_EQ(messages_.size(), 1u);
}

TEST_F(MemoryFrameDlgTest, ColumnChoicesKeepTheBufferAddress) {
  Connect();
  frame_.ShowSource(1);
  ASSERT_EQ(Grid().GoToAddress(Grid().BufferToDisplay(0x200), false), 1);
  auto* columns = static_cast<QComboBox*>(frame_.Control(CMemoryFrameDlg::kColumnsId));
  EXPECT_EQ(columns->currentText(), QStringLiteral("自动"));
  // 0x200 is a multiple of 4, so the narrower rows can begin at the same address.
  frame_.OnColumnsChosen(columns->findData(4));
  EXPECT_EQ(Grid().GetColumns(), 4);
  EXPECT_EQ(TopBufferAddress(), 0x200u);
  // Zero is the index of the automatic entry, not a column count.
  frame_.OnColumnsChosen(0);
  EXPECT_TRUE(Grid().IsAutoColumns());
}

TEST_F(MemoryFrameDlgTest, TheToolRowIsPlacedFromTheRightEdge) {
  const auto rect = [this](int id) { return frame_.Control(id)->geometry(); };
  // QRect::right() is the last pixel inside, one less than the edge, hence the + 1. The columns
  // box ends 5 pixels from the page's edge, and the tools to its left follow at fixed gaps.
  EXPECT_EQ(rect(CMemoryFrameDlg::kColumnsId).right() + 1, frame_.width() - 5);
  EXPECT_EQ(rect(CMemoryFrameDlg::kDisplayId).right() + 1, rect(CMemoryFrameDlg::kColumnsId).left() - 1);
  EXPECT_EQ(rect(CMemoryFrameDlg::kSourceId).right() + 1, rect(CMemoryFrameDlg::kDisplayId).left() - 1);
  // Separator 1002 stands 8 pixels left of the source button and 2 right of the search.
  EXPECT_EQ(rect(1002).right() + 1, rect(CMemoryFrameDlg::kSourceId).left() - 8);
  EXPECT_EQ(rect(CMemoryFrameDlg::kNextDifferenceId).right() + 1, rect(1002).left() - 2);
  EXPECT_EQ(rect(CMemoryFrameDlg::kByteId).right() + 1, rect(CMemoryFrameDlg::kWordId).left() - 2);
  EXPECT_EQ(rect(CMemoryFrameDlg::kGoToId).top(), rect(CMemoryFrameDlg::kColumnsId).top());
  EXPECT_EQ(frame_.Grid()->geometry().top(), rect(CMemoryFrameDlg::kGoToId).bottom() + 1 + 4);
  EXPECT_EQ(frame_.Grid()->geometry().width(), frame_.width());
  EXPECT_EQ(frame_.Grid()->geometry().bottom() + 1, frame_.height());
  frame_.resize(700, 300);
  // 700 - 5 = 695: the row moves with the right edge on a resize.
  EXPECT_EQ(rect(CMemoryFrameDlg::kColumnsId).right() + 1, 695);
  EXPECT_LT(rect(CMemoryFrameDlg::kGoToId).right(), rect(CMemoryFrameDlg::kByteId).left());
}

}  // namespace

}  // namespace velmora
