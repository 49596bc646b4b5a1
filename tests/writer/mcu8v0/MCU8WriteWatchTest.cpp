/*
 * Drives the write.watch command through the host against a simulated writer, with a scripted
 * prompt in the operator's place. The dialog's answer supplies the station settings and the queued
 * report supplies the chip results. What comes out is read from the reply, the host's events and
 * labels, the prompt's windows and the writer's request log. The remaining tests end the command
 * early: by a cancelled dialog, by a release of the host, or by firmware it refuses.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Mcu8V0TestKit.h"
#include "common/WriterErrors.h"
#include "testkit/WaitUntil.h"
#include "writer/LibraryDialogs.h"

namespace velmora {

namespace mcu8v0test {

namespace {

using writersim::SIM_MONITOR_REPORT;

// An interval of 2 matches the two successes in the queued report, so the monitor test expects
// exactly one label.
constexpr char kStation[] =
    R"({"facId":"L3-07","printer":"Zebra ZT230","autoPrint":1,"interval":2,"width":60,"height":30})";

class WriteWatchTest : public Mcu8V0Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenWriter());
    Executor().SetMonitorTick(5);
    // The first command reads the writer's identity; the watch's own requests come after.
    ASSERT_EQ(Run("query.devinfo").code, 1);
  }
  std::vector<std::string> Messages() const { return host_.EventTexts(WCOM_EVENT_MESSAGE); }
  bool Asked(PROMPT_QUESTION::Kind kind) const {
    for (const PROMPT_QUESTION& question : prompt_.Asked()) {
      if (question.kind == kind) return true;
    }
    return false;
  }
};

TEST_F(WriteWatchTest, StationThenMonitorUntilTheOperatorClosesIt) {
  prompt_.AnswerDialog(kFacIdDialog, IDOK, kStation);
  // Three entries count, as one failure (the entry with a non-zero second value) and two
  // successes; the {0, 0} entry adds to neither number.
  Sim().QueueMonitorReport(SIM_MONITOR_REPORT{{{1, 0}, {2, 0}, {3, 4}, {0, 0}}});
  // The window closes after its first update, which is what lets the synchronous Run below return.
  prompt_.CloseWindowsAfter(1);
  Mark();
  const HOST_REPLY reply = Run("write.watch");
  EXPECT_EQ(reply.code, 1);
  EXPECT_EQ(reply.json["errorCode"].asInt(), 0);

  const SCRIPTED_WINDOW window = prompt_.Window(prompt_.LastWindow());
  EXPECT_EQ(window.name, kWriteMonitorWindow);
  ASSERT_EQ(window.updates.size(), 1u);
  EXPECT_NE(window.updates[0].find(R"("failed":1)"), std::string::npos);
  EXPECT_NE(window.updates[0].find(R"("success":2)"), std::string::npos);
  const std::vector<PRINT_LABEL_RECORD> labels = host_.Labels();
  ASSERT_EQ(labels.size(), 1u) << "two chips make the batch";
  EXPECT_EQ(labels[0].printer, "Zebra ZT230");
  EXPECT_EQ(labels[0].text.rfind("机位编号:L3-07\n", 0), 0u);

  const std::vector<uint8_t> commands = CommandsSinceMark();
  ASSERT_GE(commands.size(), 4u);
  // Only the first three commands and the last are fixed; how many come between them is left open.
  EXPECT_EQ(std::vector<uint8_t>(commands.begin(), commands.begin() + 3),
            (std::vector<uint8_t>{0x07, 0x0B, 0x0D}));
  EXPECT_EQ(commands.back(), 0x0E);
  EXPECT_FALSE(Sim().InMonitorMode());
  const std::vector<std::string> messages = Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "进入烧录监视状态."), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "停止烧录监视状态."), messages.end());
}

TEST_F(WriteWatchTest, CancelledStationDialogEndsTheCommandWithSuccessAndNoMonitor) {
  Mark();
  // No answer was scripted for the station dialog, which stands for the operator cancelling it.
  const HOST_REPLY reply = Run("write.watch");
  EXPECT_EQ(reply.code, 1);
  EXPECT_FALSE(Asked(PROMPT_QUESTION::Kind::Window));
  EXPECT_TRUE(CommandsSinceMark().empty());
}

TEST_F(WriteWatchTest, ReleaseDoesNotWaitForTheOperator) {
  prompt_.AnswerDialog(kFacIdDialog, IDOK, kStation);
  // With so long a tick, a release that waited for the next one would miss the five-second limit
  // below.
  Executor().SetMonitorTick(60000);
  Json::Value request = Command("write.watch");
  request["target"] = writerId_;
  request["caller"] = "Mcu8V0Test";
  // Run would block until the watch ends, so the request is sent without waiting, and target and
  // caller are filled in by hand.
  ASSERT_EQ(host_.Request(request, true).code, 1);
  // Releasing before the writer is in monitor mode would not exercise a running watch.
  ASSERT_TRUE(testkit::WaitUntil([&] { return Sim().InMonitorMode(); }));
  const auto start = std::chrono::steady_clock::now();
  host_.Release();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(prompt_.Window(prompt_.LastWindow()).closedByOpener);
}

// Uses the base fixture because WriteWatchTest's SetUp would already have opened a writer with the
// default settings.
TEST_F(Mcu8V0Test, WriteWatchRefusesOldFirmwareBeforeAnythingRuns) {
  writersim::SIM_V0_SETTINGS settings;
  settings.firmwareVersion = 0x0413;
  ASSERT_TRUE(OpenWriter(testkit::SimTransport::kHid, 0, settings));
  const HOST_REPLY reply = Run("write.watch");
  EXPECT_EQ(reply.code, 0);
  EXPECT_EQ(reply.json["errorCode"].asInt(), WRITER_E_FAILED);
  EXPECT_EQ(reply.json["errorMsg"].asString(), "烧录器固件程序不支持该功能!");
  EXPECT_TRUE(prompt_.Asked().empty()) << "not even the station dialog";
}

}  // namespace

}  // namespace mcu8v0test

}  // namespace velmora
