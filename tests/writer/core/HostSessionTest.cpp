// The writer manager as the host meets it through the commander, with writers opened by the
// test executor: the cases of the library's host session that need an open writer.
#include <gtest/gtest.h>

#include <atomic>

#include "common/WriterErrors.h"
#include "platform/ticks.h"
#include "testexec/TestExecutor.h"
#include "testhost/InProcessCommander.h"
#include "testhost/TestHost.h"
#include "testkit/ProcessThreads.h"
#include "testkit/SimStation.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace {

using testhost::ConsoleCommand;
using testhost::HOST_REPLY;

constexpr EXECUTOR_CREATORS kTestCreators{
    .mcu8v0 = &CTestExecutor::Create,
    .mcu8v1 = &CTestExecutor::Create,
    .wifi = &CTestExecutor::Create,
};

Json::Value Search() {
  Json::Value search = ConsoleCommand("dev.search");
  search["type"] = 1;
  return search;
}

// Drives a started host against simulated writers, with a tick count that moves only when a test
// adds to it. The tick source captures the fixture, so TearDown must replace it before the members
// are destroyed.
class HostSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    SetTickSource([this] { return tick_.load(); });
    ASSERT_TRUE(host_.Start(testhost::InProcessCommander(kTestCreators)));
  }
  void TearDown() override {
    // The host goes first, while the tick source it was started under is still in place.
    host_.Release();
    SetTickSource(nullptr);
  }

  // Expects a host that has found no writer yet, as it counts on the ids running from 1: two tags
  // open [1, 2] and "dev_num" must be 2.
  void SearchAndOpen(std::initializer_list<const char*> tags) {
    for (const char* tag : tags) station_.PlugHid(tag);
    ASSERT_EQ(host_.Request(Search()).code, 1);
    Json::Value ids(Json::arrayValue);
    for (size_t id = 1; id <= tags.size(); ++id) ids.append(static_cast<int>(id));
    ASSERT_EQ(host_.Request(ConsoleCommand("dev.open", ids)).json["dev_num"].asUInt(), tags.size());
  }

  testkit::CSimStation station_;
  testhost::CTestHost host_;
  // Atomic, as the count may be read on another thread while a test adds to it.
  std::atomic<uint32_t> tick_{1000};
};

TEST_F(HostSessionTest, WritersAreFoundOpenedRoutedClosedAndDeleted) {
  SearchAndOpen({"a", "b"});
  Json::Value difference = ConsoleCommand("NextDifference", "all");
  difference["bufferid"] = "1,2";
  HOST_REPLY reply = host_.Request(difference);
  EXPECT_EQ(reply.code, 1);
  EXPECT_EQ(reply.text, "{}\n");
  // One request to "all" gets a single empty reply, while each of the two writers delivers its own
  // result.
  EXPECT_EQ(host_.ResultsOf("NextDifference").size(), 2u);

  Json::Value both(Json::arrayValue);
  both.append(1);
  // An id may come as a number or as text, and the reply must repeat both just as they were sent.
  both.append("2");
  reply = host_.Request(ConsoleCommand("dev.close", both));
  EXPECT_EQ(reply.json["devs"], both);
  EXPECT_EQ(host_.Request(ConsoleCommand("dev.list")).json["dev_num"].asInt(), 0);
  difference["target"] = 2;
  EXPECT_EQ(host_.Request(difference).code, WRITER_E_NO_TARGET);

  // The count stands still until here, so this step is what lets time-based work move on before
  // the closed events are awaited.
  tick_ += 1001;
  EXPECT_TRUE(
      host_.WaitForEvent([](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 1, DEVICE_CLOSED); }));
  EXPECT_TRUE(
      host_.WaitForEvent([](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 2, DEVICE_CLOSED); }));
  // The closed writers' devices are found again as new writers.
  EXPECT_EQ(host_.Request(Search()).json["dev_num"].asInt(), 2);
}

TEST(HostSessionLifetime, ReleaseDuringARunningCommandWaitsForItAndLeavesNoThread) {
  testkit::CSimStation station;
  station.PlugHid("a");
  // Taken after the station is set up and before the host starts, so the threads compared at the
  // end are the host's.
  const size_t before = testkit::ThreadsBefore();
  testhost::CTestHost host;
  ASSERT_TRUE(host.Start(testhost::InProcessCommander(kTestCreators)));
  host.Request(Search());
  host.Request(ConsoleCommand("dev.open", 1));
  Json::Value read = ConsoleCommand("dev.dread", 1);
  read["timeout"] = 600;
  EXPECT_EQ(host.Request(read, true).code, 1);
  // Without this wait the release could come before the read has begun, and the test would not
  // meet a running command.
  ASSERT_TRUE(testkit::WaitUntil([&] { return host.Commander()->IsNotBusy(1) == 0; }));
  host.Release();
  // Looked up right after Release with no further wait, so the command's result must have arrived
  // by the time Release returns.
  ASSERT_EQ(host.ResultsOf("dev.dread").size(), 1u);
  EXPECT_EQ(host.ResultsOf("dev.dread")[0].json["errorCode"].asInt(), WRITER_E_IO_FAILED);
  EXPECT_TRUE(testkit::ThreadsBackTo(before));
}

}  // namespace

}  // namespace velmora
