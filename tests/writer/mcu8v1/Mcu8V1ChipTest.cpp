// The chip commands of the version 1 executor (one command message each, which the simulated
// writer decodes and runs), their statuses, and "buffer.read" of the writer and of a chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Mcu8V1TestKit.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "program/ChipGroups.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

using writersim::SIM_FAULT;
using writersim::SimFault;

// Each test sends chip commands through the executor to the simulated writer and compares the
// answer code, the texts the user saw, the messages on the wire and the chip's memory. SetUp
// downloads the sample program first, since chip.write burns what the writer holds, and the chip
// is still blank when a test begins. A fault is injected just before the command it is meant for,
// because the download uses the same wire commands and would meet it first. The logs of requests
// and operations keep growing, so tests take a mark or a count before a command.
class Mcu8V1ChipTest : public Mcu8V1LoadedTest {
 protected:
  void SetUp() override {
    Mcu8V1LoadedTest::SetUp();
    // An ASSERT that fails in the base SetUp only leaves that function, so the download has to be
    // skipped here by hand.
    if (HasFatalFailure()) return;
    ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
    // Drops the messages of the load and the download, so that the last message belongs to the
    // tested command.
    manager_.user.Clear();
  }

  // The status goes into the answer to the given command. 0x28 is the chunk that carries a chip
  // command, so status 8 there fails the write itself.
  void FailNext(uint8_t command, int status) {
    SIM_FAULT fault;
    fault.command = command;
    fault.kind = SimFault::kStatus;
    fault.value = status;
    Sim().InjectFault(fault);
  }
};

TEST_F(Mcu8V1ChipTest, EachCommandIsOneCommandMessageWithItsOperation) {
  struct Row {
    const char* command;
    uint8_t operation;
    const char* note;
    bool blankAfter;
  };
  // The rows depend on their order: the first needs a blank chip, the write fills it, the verify
  // needs that data and the erase blanks it again.
  for (const Row& row : {
           Row{"chip.checkempty", 0x01, "芯片查空成功：芯片为空!", true},
           Row{"chip.write", 0x0C, "烧录成功!", false},
           Row{"chip.verify", 0x08, "验证芯片成功!", false},
           Row{"write.watch", 0x02, "擦除芯片成功!", true},
       }) {
    SCOPED_TRACE(row.command);
    const size_t mark = Mark();
    const size_t before = Sim().Operations().size();
    EXPECT_EQ(Run(Command(row.command)), 1) << testing::PrintToString(Errors());
    EXPECT_EQ(Transfers(RequestsSince(mark)), (std::vector<std::pair<uint8_t, uint8_t>>{{0x27, 0x06}}));
    const Bytes operations = Sim().Operations();
    ASSERT_EQ(operations.size(), before + 1);
    EXPECT_EQ(operations.back(), row.operation);
    EXPECT_EQ(Messages().back(), row.note);
    EXPECT_EQ(Sim().Chip()->IsBlank(), row.blankAfter);
  }
}

TEST_F(Mcu8V1ChipTest, StatusesGiveTheirResults) {
  ASSERT_EQ(Run(Command("chip.write")), 1);
  // The answer is 1 whether or not the chip is blank; only the message tells the two apart.
  EXPECT_EQ(Run(Command("chip.checkempty")), 1) << "a chip that holds data was checked";
  EXPECT_EQ(Messages().back(), "芯片查空成功：芯片非空!");

  FailNext(0x28, 8);
  Json::Value reply;
  EXPECT_EQ(executor_->Execute(0, Command("chip.write"), reply), WRITER_E_BAD_PARAM);
  EXPECT_EQ(Errors().back(), "烧录程序发生错误! 原因:烧录失败。");
  EXPECT_STREQ(executor_->GetErrorText(), "烧录程序发生错误! 原因:烧录失败。");
}

TEST_F(Mcu8V1ChipTest, BlankCheckWhoseExchangeFailedIsNoBlankChip) {
  SIM_FAULT silent;
  silent.command = 0x27;
  silent.kind = SimFault::kNoReply;
  Sim().InjectFault(silent);
  Json::Value reply;
  EXPECT_EQ(executor_->Execute(0, Command("chip.checkempty"), reply), WRITER_E_IO_TIMEOUT)
      << "the exchange's failure, as the first generation reports it";
  EXPECT_EQ(Errors().back(), "芯片查空发生错误!");
  // The user is shown which operation failed, while the error text keeps the cause.
  EXPECT_STREQ(executor_->GetErrorText(), "设备IO超时");
}

TEST_F(Mcu8V1ChipTest, WriteHookReplacesTheWriteAndTheOthersFrameIt) {
  Context().program.programData["script"]["Write"] = "write";
  manager_.user.scriptAnswer = 1;
  EXPECT_EQ(Run(Command("chip.write")), 1);
  // Answer 1 from the Write hook counts as the write done: the command succeeds and the chip stays
  // blank. With answer 0 the hook is still asked first, then the built-in write runs between the
  // before and after hooks.
  EXPECT_TRUE(Sim().Chip()->IsBlank());

  manager_.user.scriptAnswer = 0;
  Context().program.programData["script"]["WriteBefore"] = "before";
  Context().program.programData["script"]["WriteAfter"] = "after";
  EXPECT_EQ(Run(Command("chip.write")), 1);
  EXPECT_EQ(manager_.user.Scripts(), (std::vector<std::string>{"write", "write", "before", "after"}));
  EXPECT_FALSE(Sim().Chip()->IsBlank());
}

TEST_F(Mcu8V1ChipTest, BufferReadNamesItsBuffer) {
  struct Row {
    const char* channel;
    int expected;
  };
  // A name that is no channel of this one-channel writer is refused, never read as chip 1.
  for (const Row& row : {Row{"file", 0}, Row{"program", 0}, Row{"nothing", WRITER_E_BAD_PARAM},
                         Row{"chip1", 1}, Row{"chip5", WRITER_E_BAD_PARAM}, Row{"chip0", WRITER_E_BAD_PARAM},
                         Row{"dev", WRITER_E_BAD_PARAM}, Row{"dev9", WRITER_E_BAD_PARAM}, Row{"dev1", 1}}) {
    SCOPED_TRACE(row.channel);
    Json::Value read = Command("buffer.read");
    read["channel"] = row.channel;
    Json::Value reply;
    const size_t requests = Requests().size();
    EXPECT_EQ(Run(read, reply), row.expected);
    if (row.expected == 1) {
      EXPECT_EQ(reply["bufferid"].asUInt(), 2u);
    } else {
      EXPECT_EQ(Requests().size(), requests) << "nothing read";
    }
    if (row.expected == WRITER_E_BAD_PARAM) {
      EXPECT_EQ(reply["errorMsg"].asString(), "参数或操作错误");
    }
  }
}

TEST_F(Mcu8V1ChipTest, ChipReadGivesTheChipsBytes) {
  ASSERT_EQ(Run(Command("chip.write")), 1);
  Json::Value read = Command("buffer.read");
  read["channel"] = "chip1";
  read["retdata"] = 1;
  Json::Value reply;
  ASSERT_EQ(Run(read, reply), 1) << testing::PrintToString(Errors());
  const Bytes chip = Sim().Chip()->Memory();
  // The reply holds at most kLargestRead bytes, so a larger chip is compared by its first part
  // only.
  EXPECT_EQ(reply["data"].asString(),
            BytesToHexString(chip.data(), std::min(chip.size(), writersim::CSimChip::kLargestRead)));
  EXPECT_EQ(Messages().back(), "读取芯片完成!");
  EXPECT_FALSE(manager_.user.ViewTexts("addrvalue").empty()) << "the chip's checksums are shown";
}

TEST_F(Mcu8V1ChipTest, BrokenChipReadAsksForTheUsbLink) {
  SIM_FAULT broken;
  // 0x2A fetches the packets, so the length answered to 0x29 arrives intact and the read breaks in
  // its data.
  broken.command = 0x2A;
  broken.kind = SimFault::kBadCheck;
  Sim().InjectFault(broken);
  Json::Value read = Command("buffer.read");
  read["channel"] = "chip1";
  EXPECT_EQ(Run(read), WRITER_E_BAD_DATA);
  EXPECT_EQ(Errors().back(), "通讯发生错误,请检查USB连接!");
}

TEST_F(Mcu8V1ChipTest, WriterReadGivesItsBytesAndIsRefusedForThirtyTwoBitChips) {
  Body().AllowReadWriter = 1;
  Json::Value read = Command("buffer.read");
  read["channel"] = "writer";
  read["retdata"] = 1;
  Json::Value reply;
  ASSERT_EQ(Run(read, reply), 1) << testing::PrintToString(Errors());
  const Bytes held = Sim().WriterBuffer();
  EXPECT_EQ(reply["data"].asString(), BytesToHexString(held.data(), held.size()));
  EXPECT_EQ(reply["bufferid"].asUInt(), 1u);
  EXPECT_EQ(Messages().back(), "读取烧录器完成！");

  Body().BodySeries = std::string(ChipGroupNames(ChipGroup::SERIES_V1_32BIT).front());
  // AllowReadWriter is still 1, so the refusal comes from the series. A new reply keeps the first
  // read's data out of the last check.
  Json::Value refused;
  EXPECT_EQ(Run(read, refused), 0);
  EXPECT_EQ(Errors().back(), "该型号不支持读取烧录器!");
  EXPECT_FALSE(refused.isMember("data"));
}

}  // namespace

}  // namespace velmora::mcu8v1test
