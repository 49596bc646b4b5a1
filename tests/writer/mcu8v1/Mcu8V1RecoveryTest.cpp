// The version 1 executor after a fault and under the operator's stop: a device-information read
// that failed is read again, a download the writer's firmware cannot serve says why, a writer
// unplugged during a chip read gives the disconnect code, and a stop cancels a chip write only
// before its command goes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Mcu8V1TestKit.h"
#include "common/FileHelpers.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

using writersim::SIM_FAULT;
using writersim::SimFault;

constexpr uint8_t kDeviceInfoKind = 0x01;
constexpr uint8_t kWriteOperation = 0x0C;
constexpr char kNotServedText[] = "当前固件程序不支持该型号,请升级固件!";

std::string SamplePath() { return JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin"); }

// The executor on a fresh writer, its device information not read yet.
class Mcu8V1RecoveryTest : public Mcu8V1ExecutorTest {
 protected:
  void SetUp() override {
    Mcu8V1ExecutorTest::SetUp();
    previous_ = SetCurrentPrompt(&prompt_);
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
  }
  void TearDown() override {
    SetCurrentPrompt(previous_);
    Mcu8V1ExecutorTest::TearDown();
  }

  size_t DeviceInfoReads() {
    const std::vector<std::pair<uint8_t, uint8_t>> transfers = Transfers(Requests());
    return static_cast<size_t>(
        std::count(transfers.begin(), transfers.end(), std::pair<uint8_t, uint8_t>{0x29, kDeviceInfoKind}));
  }
  int Load() {
    Json::Value load = Command("program.load");
    load["program_id"] = SamplePath();
    load["write_num"] = 0;
    // The views' pause before they refresh ends at once.
    manager_.stop.Set();
    const int loaded = Run(load);
    manager_.stop.Reset();
    return loaded;
  }
  bool NotServedAsked() const {
    const std::vector<PROMPT_QUESTION> asked = prompt_.Asked();
    return std::any_of(asked.begin(), asked.end(),
                       [](const PROMPT_QUESTION& question) { return question.text == kNotServedText; });
  }

  CScriptedPrompt prompt_;

 private:
  IPrompt* previous_ = nullptr;
};

// Regression: one fault in the first command's device-information read left the chip list
// empty for good, and every download then answered 0 with no reason and the firmware question.
TEST_F(Mcu8V1RecoveryTest, FailedDeviceReadIsReadAgainAtTheNextCommand) {
  SIM_FAULT silent;
  silent.kind = SimFault::kNoReply;
  silent.command = 0x29;
  Sim().InjectFault(silent);
  Json::Value first;
  ASSERT_EQ(Run(Command("query.devinfo"), first), 1) << "the writer is served without it";
  EXPECT_EQ(first["固件版本"].asString(), "0.0.0");

  Json::Value second;
  ASSERT_EQ(Run(Command("query.devinfo"), second), 1);
  EXPECT_EQ(second["固件版本"].asString(), "1.2.3") << "read again";
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  EXPECT_FALSE(NotServedAsked());
  EXPECT_EQ(DeviceInfoReads(), 2u) << "once read, it is not read again";
}

// Regression: the download the operator declined to update the firmware for answered 0 with an
// empty reason.
TEST_F(Mcu8V1RecoveryTest, DownloadOfAChipTheFirmwareDoesNotServeSaysWhy) {
  writersim::SIM_V1_SETTINGS settings = Sim().Settings();
  settings.chipNames = {"VLX8B16"};
  Sim().Configure(settings);
  ASSERT_EQ(Run(Command("query.devinfo")), 1);
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(Run(Command("writer.download")), 0);
  EXPECT_TRUE(NotServedAsked());
  EXPECT_STREQ(executor_->GetErrorText(), kNotServedText);
}

using Mcu8V1FaultTest = Mcu8V1LoadedTest;

// Regression: a writer unplugged during a chip read was reported as a failing writer status
// (-36) where the first generation gives the disconnect code.
TEST_F(Mcu8V1FaultTest, WriterUnpluggedDuringAChipReadGivesTheDisconnectCode) {
  ASSERT_EQ(Run(Command("writer.download")), 1);
  ASSERT_EQ(Run(Command("chip.write")), 1);
  SIM_FAULT gone;
  gone.kind = SimFault::kDisconnect;
  gone.command = 0x2A;
  gone.skip = 1;
  Sim().InjectFault(gone);
  Json::Value read = Command("buffer.read");
  read["channel"] = "chip1";
  EXPECT_EQ(Run(read), WRITER_E_IO_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "设备IO失败");
  EXPECT_EQ(Errors().back(), "读芯片数据发生错误!");
}

// The operator's stop reaches the executor as a progress report its host refuses.
class Mcu8V1StopTest : public Mcu8V1LoadedTest {
 protected:
  void SetUp() override {
    Mcu8V1LoadedTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Run(Command("writer.download")), 1);
  }
  // Refuses the first progress report that passes the test.
  void StopAt(std::function<bool(intptr_t done)> when) {
    manager_.user.onEvent = [this, when](const WCOM_EVENT_RECORD& event) {
      if (event.kind != WCOM_EVENT_PROGRESS || stopped_ || !when(event.value & 0xFFFF)) return 1;
      stopped_ = true;
      return 0;
    };
  }
  bool ChipIsBlank() {
    const std::vector<uint8_t> memory = Sim().Chip()->Memory();
    return std::all_of(memory.begin(), memory.end(), [](uint8_t byte) { return byte == 0xFF; });
  }
  bool Written() {
    const std::vector<uint8_t> operations = Sim().Operations();
    return std::find(operations.begin(), operations.end(), kWriteOperation) != operations.end();
  }

  bool stopped_ = false;
};

// Regression: the stop was swallowed by the transfer's first report and the write went on.
TEST_F(Mcu8V1StopTest, StopBeforeTheWriteCommandGoesOutCancelsIt) {
  StopAt([](intptr_t done) { return done == 0; });
  EXPECT_EQ(Run(Command("chip.write")), WRITER_E_CANCELLED);
  ASSERT_TRUE(stopped_);
  EXPECT_FALSE(Written());
  EXPECT_TRUE(ChipIsBlank());
  EXPECT_STREQ(executor_->GetErrorText(), "用户已取消操作");
}

TEST_F(Mcu8V1StopTest, StopWithTheWriteCommandsOwnReportComesTooLateToUndoIt) {
  StopAt([](intptr_t done) { return done != 0; });
  EXPECT_EQ(Run(Command("chip.write")), 1) << "the writer has written: saying cancelled would be false";
  ASSERT_TRUE(stopped_);
  EXPECT_TRUE(Written());
  EXPECT_FALSE(ChipIsBlank());
}

TEST_F(Mcu8V1StopTest, ChipReadStoppedInItsMiddleLeavesTheNextReadWhole) {
  ASSERT_EQ(Run(Command("chip.write")), 1);
  Json::Value read = Command("buffer.read");
  read["channel"] = "chip1";
  StopAt([](intptr_t done) { return done != 0; });
  EXPECT_EQ(Run(read), WRITER_E_CANCELLED);
  ASSERT_TRUE(stopped_);
  Json::Value again;
  ASSERT_EQ(Run(read, again), 1) << testing::PrintToString(Errors());
  uint32_t size = 0;
  const std::vector<uint8_t>* chip = executor_->GetBuffer(BUFFER_FIRST_CHIP, size);
  ASSERT_NE(chip, nullptr);
  const std::vector<uint8_t> memory = Sim().Chip()->Memory();
  const size_t whole = std::min(memory.size(), writersim::CSimChip::kLargestRead);
  EXPECT_EQ(*chip, std::vector<uint8_t>(memory.begin(), memory.begin() + static_cast<long>(whole)));
}

}  // namespace

}  // namespace velmora::mcu8v1test
