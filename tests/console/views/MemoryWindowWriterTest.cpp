// The memory window on the writer library's core in this process: a simulated writer opened
// by the writer manager with the test executor, whose buffers the window reads through
// IWriterCommander::GetMemoryAccess.
#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/ticks.h"
#include "testexec/TestExecutor.h"
#include "testhost/InProcessCommander.h"
#include "testhost/TestHost.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "testkit/UiTestHelpers.h"
#include "testkit/WaitUntil.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyMemoryCtrl.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

// The creators are plain function pointers and cannot capture the fixture, so the executor is
// handed over through this global. It is atomic so that the creator may run on another thread than
// the test.
std::atomic<CTestExecutor*> g_executor{nullptr};

// The cast gives null if the created executor is of another type, and the fixture's setup then
// stops at its check.
CProtocolExecutor* CreateKeptExecutor(CCmdQueue* writer, IDeviceObj* device) {
  CProtocolExecutor* executor = CTestExecutor::Create(writer, device);
  g_executor.store(dynamic_cast<CTestExecutor*>(executor));
  return executor;
}

constexpr EXECUTOR_CREATORS kCreators{
    .mcu8v0 = &CreateKeptExecutor,
    .mcu8v1 = &CreateKeptExecutor,
    .wifi = &CreateKeptExecutor,
};

Json::Value Command(const char* name, const Json::Value& target = Json::Value()) {
  Json::Value command;
  command["cmd"] = name;
  command["caller"] = "CTavistoUxDlg";
  if (!target.isNull()) command["target"] = target;
  return command;
}

class MemoryWindowWriterTest : public testing::Test {
 protected:
  // The message sink and tick source are in place before the host starts, so the test sees
  // messages and controls time from the beginning. Opening the device is what makes the executor,
  // hence the null check comes after dev.open.
  void SetUp() override {
    SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
    SetTickSource([this] { return tick_.load(); });
    // Clears the pointer left by an earlier test, which would otherwise satisfy the check below.
    g_executor.store(nullptr);
    ASSERT_TRUE(host_.Start(testhost::InProcessCommander(kCreators)));
    station_.PlugHid("memory");
    Json::Value search = Command("dev.search");
    search["type"] = 1;
    ASSERT_EQ(host_.Request(search).code, 1);
    ASSERT_EQ(host_.Request(Command("dev.open", 1)).json["dev_num"].asInt(), 1);
    ASSERT_NE(g_executor.load(), nullptr);
    frame_.resize(900, 400);
    frame_.show();
  }
  void TearDown() override {
    // Waits until no override cursor is left before the host goes away.
    RunEventsUntil([] { return QApplication::overrideCursor() == nullptr; });
    host_.Release();
    // Both callbacks capture this fixture, so they are removed before it is destroyed.
    SetTickSource(nullptr);
    SetMessageSink(nullptr);
  }

  CTestExecutor& Executor() { return *g_executor.load(); }
  CMyMemoryCtrl& Grid() { return *frame_.Grid(); }

  testkit::CSimStation station_;
  testhost::CTestHost host_;
  CMemoryFrameDlg frame_;
  std::vector<std::string> messages_;
  std::atomic<uint32_t> tick_{1000};
};

// Buffer 1 is the writer and buffer 2 is chip 1. They differ at 0x05 and 0x1A4 only, so both the
// red marks and the places the search stops at are known in advance.
TEST_F(MemoryWindowWriterTest, TheWindowShowsMarksAndSearchesTheWritersBuffersUntilItCloses) {
  std::vector<uint8_t> writer(0x300);
  for (size_t i = 0; i < writer.size(); ++i) writer[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> chip = writer;
  chip[0x05] = 0xEE;
  chip[0x1A4] = 0xEE;
  Executor().SetBuffer(1, writer);
  Executor().SetBuffer(2, chip);

  frame_.SetCommander(host_.Commander());
  // The count covers the program file and the writer besides the chips, hence the two extra.
  frame_.SetChannelCount(kTestChipCount + 2);
  frame_.SetDataSource(1, 1);
  // Binding happens on the timer tick, so the source, label width and size are checked after it.
  Grid().OnTimer();
  ASSERT_EQ(Grid().GetSource(), &Grid());
  EXPECT_EQ(frame_.AddressWidth(), 4);
  EXPECT_EQ(Grid().BufferSize(), 0x300u);

  // The writer and chip 1 without the program file, which the test writer has not loaded.
  frame_.ShowSource(1);
  frame_.ShowSource(2);
  // With the file hidden, display rows alternate writer, chip 1, writer, chip 1. Row 1 is
  // therefore the chip's copy of addresses 0x00 to 0x0F, and its cell 5 holds EE.
  Grid().ShowSource(0, false);
  frame_.OnColumnsChosen(5);  // 16 columns
  ASSERT_EQ(Grid().Layout().RowBytes(), 16);
  std::string label;
  Grid().GetRowLabel(1, label);
  EXPECT_EQ(label, "   ch1");
  EXPECT_EQ(Grid().DrawnCellText(0, 5), "05");
  EXPECT_EQ(Grid().DrawnCellText(1, 5), "EE");
  QColor text;
  QColor back;
  Grid().GetCellColour(kPartCell, 0, 5, &text, &back);
  EXPECT_EQ(text, QColor(255, 0, 0));
  Grid().GetCellColour(kPartCell, 0, 4, &text, &back);
  EXPECT_NE(text, QColor(255, 0, 0));

  // The difference at 0x05 is on the row already at the top, so the first search goes on to 0x1A4
  // and puts its row, 0x1A0, on top. The second finds nothing further down and starts over,
  // reaching 0x05 in row 0x00.
  frame_.OnNextDifference();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Grid().MapAddress(Grid().Layout().Top()).bufferAddress, 0x1A0u);
  frame_.OnNextDifference();
  EXPECT_EQ(Grid().MapAddress(Grid().Layout().Top()).bufferAddress, 0x00u) << "round from the beginning";

  // Closed, the writer is removed a second later; its buffers go with it.
  Json::Value ids(Json::arrayValue);
  ids.append(1);
  ASSERT_EQ(host_.Request(Command("dev.close", ids)).code, 1);
  // Moves the simulated clock past the one-second delay without waiting for real time. The removal
  // itself still happens elsewhere, so the test polls the address range until it reports no data.
  tick_ += 2000;
  IMemoryAccess* access = Grid().GetMemoryAccess();
  ASSERT_TRUE(testkit::WaitUntil([access] { return access->GetAddressRange(nullptr, nullptr) == 0; }));
  // The grid learns that the data is gone at its next tick, not at the moment of closing.
  Grid().OnTimer();
  EXPECT_EQ(Grid().GetSource(), nullptr);
  EXPECT_EQ(frame_.AddressWidth(), 0);
  EXPECT_FALSE(frame_.Control(CMemoryFrameDlg::kNextDifferenceId)->isEnabled());
}

// Eight chips use buffers 2 to 9. All nine buffers start equal and buffer 9 is then replaced, so a
// search that stopped short of the last source would find no difference.
TEST_F(MemoryWindowWriterTest, TheSearchFindsWhatOnlyTheEighthChipHoldsDifferently) {
  Executor().Protocol().SetChipCount(8);
  std::vector<uint8_t> writer(0x300);
  for (size_t i = 0; i < writer.size(); ++i) writer[i] = static_cast<uint8_t>(i);
  for (int id = 1; id <= 9; ++id) Executor().SetBuffer(id, writer);
  std::vector<uint8_t> chip8 = writer;
  chip8[0x1A4] = 0xEE;
  Executor().SetBuffer(9, chip8);

  frame_.SetCommander(host_.Commander());
  frame_.SetChannelCount(10);
  frame_.SetDataSource(1, 1);
  Grid().OnTimer();
  ASSERT_EQ(Grid().GetSource(), &Grid());
  // The writer and all eight chips, without the program file the test writer has not loaded.
  for (int id = 1; id <= 9; ++id) frame_.ShowSource(id);
  Grid().ShowSource(0, false);
  frame_.OnColumnsChosen(5);  // 16 columns
  ASSERT_EQ(Grid().ShownSources().size(), 9u);

  frame_.OnNextDifference();
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(Grid().MapAddress(Grid().Layout().Top()).bufferAddress, 0x1A0u);
  // The grid marks the same cell: the eighth chip's row stands eight rows below.
  std::string label;
  // Row 0 is the writer's and carries the address label. Rows 1 to 8 are the chips', so row 8 is
  // chip 8, and its cell 4 is address 0x1A4.
  Grid().GetRowLabel(8, label);
  EXPECT_EQ(label, "   ch8");
  EXPECT_EQ(Grid().DrawnCellText(8, 4), "EE");
  QColor text;
  QColor back;
  Grid().GetCellColour(kPartCell, 0, 4, &text, &back);
  EXPECT_EQ(text, QColor(255, 0, 0));
}

}  // namespace

}  // namespace velmora
