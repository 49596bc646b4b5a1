/*
 * Drives a complete CWriterManager through its JSON command interface, with a simulated station
 * for the hardware and a recording host for events and results. Exec sends a command as text; a
 * synchronous one answers in its reply, an asynchronous one runs on a worker and its result is
 * awaited in user_. Writers have to be found by a search before they can be opened, and opened
 * before they run commands. The clock is a counter owned by the fixture, so a removed writer ages
 * when a test moves it. The server tests add a local server, whose address must be in the config
 * before the manager starts.
 */
#include "writer/WriterManager.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ExecutorTestKit.h"
#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/ticks.h"
#include "testkit/PmServer.h"
#include "testkit/RecordingUser.h"
#include "testkit/SimStation.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace coretest {
namespace {

using namespace std::chrono_literals;
using velmora::CWriterManager;

// The return code of ExecCommand with its parsed reply; json stays null when the manager returned
// no text.
struct REPLY {
  int code;
  Json::Value json;
};

// The caller's name is handed back in the result record, where the first test checks it.
Json::Value Command(const char* name) {
  Json::Value command;
  command["cmd"] = name;
  command["caller"] = "ManagerTest";
  return command;
}

// The target may be a single id, a list of ids or the text "ALL".
Json::Value Targeted(const char* name, const Json::Value& target) {
  Json::Value command = Command(name);
  command["target"] = target;
  return command;
}

Json::Value Ids(std::initializer_list<int> ids) {
  Json::Value list(Json::arrayValue);
  for (const int id : ids) list.append(id);
  return list;
}

class ManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the manager exists, so its threads see the test's clock from the start.
    SetTickSource([this] { return tick_.load(); });
    manager_ = new CWriterManager(creators_);
    ASSERT_EQ(manager_->Init(nullptr, &user_), 1);
  }
  void TearDown() override {
    // The pointer is null when SetUp stopped at a failed assertion. The manager goes before the
    // tick source is reset, because its threads may still be asking for the time.
    if (manager_ != nullptr) manager_->Release();
    SetTickSource(nullptr);
  }

  REPLY Exec(const Json::Value& command, bool async = false) {
    char* text = nullptr;
    REPLY reply{manager_->ExecCommand(velmora::JsonToCompactText(command).c_str(), &text, async ? 1 : 0), {}};
    if (text != nullptr) {
      Json::Reader().parse(text, reply.json);
      // The reply text belongs to the manager and has to be given back to it after parsing.
      manager_->FreeString(text);
    }
    return reply;
  }

  // Plugs writers with the tags and finds them; they get ids 1, 2, ... in tag order.
  Json::Value Search(std::initializer_list<const char*> tags = {}) {
    // Called without tags, this plugs in nothing and searches the writers that are already there.
    for (const char* tag : tags) station_.PlugHid(tag);
    Json::Value command = Command("dev.search");
    command["type"] = 1;
    const REPLY reply = Exec(command);
    EXPECT_EQ(reply.code, 1);
    return reply.json;
  }

  void Open(std::initializer_list<int> ids) {
    const REPLY reply = Exec(Targeted("dev.open", Ids(ids)));
    // dev_num counts the writers opened by this call, so naming one that is already open would
    // fail here.
    ASSERT_EQ(reply.json["dev_num"].asUInt(), ids.size());
  }

  Json::Value List() { return Exec(Command("dev.list")).json; }

  // Lets the idle step see the clock one millisecond past the removed writers' lifetime.
  void AgeRemovedWriters(uint32_t ms) { tick_ += ms; }

  testkit::CSimStation station_;
  CRecordingUser user_;
  // Atomic, because the manager's own threads read the clock while a test advances it.
  std::atomic<uint32_t> tick_{5000};
  const velmora::EXECUTOR_CREATORS creators_ = StepExecutorCreators();
  CWriterManager* manager_ = nullptr;
};

TEST_F(ManagerTest, SearchListsTheWritersAndOpenStartsThem) {
  const Json::Value found = Search({"a", "b"});
  ASSERT_EQ(found["dev_num"].asInt(), 2);
  EXPECT_EQ(found["devs"][0]["id"].asUInt(), 1u);
  EXPECT_EQ(found["devs"][1]["id"].asUInt(), 2u);
  EXPECT_EQ(found["devs"][0]["name"].asString(), station_.ListedPath(0));
  EXPECT_EQ(found["devs"][0]["state"].asInt(), 0);
  const std::vector<std::string> progress = user_.EventTexts(velmora::WCOM_EVENT_PROGRESS);
  // The search reports its start, then one line per writer, and an empty text to end the progress.
  EXPECT_EQ(progress,
            (std::vector<std::string>{"开始搜索设备...", "找到设备1: " + station_.ListedPath(0) + " [未打开]",
                                      "找到设备2: " + station_.ListedPath(1) + " [未打开]", ""}));

  // For an asynchronous command the code 1 only says it was accepted; how it went arrives later as
  // a result.
  EXPECT_EQ(Exec(Targeted("dev.open", Ids({1, 2})), true).code, 1);
  ASSERT_TRUE(user_.WaitForResultsOf("dev.open", 1));
  const WCOM_RESULT_RECORD opened = user_.ResultsOf("dev.open")[0];
  EXPECT_EQ(opened.cmd, "dev.open");
  EXPECT_EQ(opened.caller, "ManagerTest");
  // The result must come from the manager's worker, not from the thread that sent the command.
  EXPECT_NE(opened.thread, std::this_thread::get_id());
  EXPECT_EQ(opened.json["dev_num"].asInt(), 2);
  EXPECT_EQ(opened.json["errorCode"].asInt(), 0);
  EXPECT_TRUE(user_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 2, velmora::DEVICE_OPENED); }));
  EXPECT_EQ(List()["devs"][1]["state"].asInt(), 1);

  // A second search keeps the writers it finds again, open as they are.
  user_.Clear();
  const Json::Value again = Search();
  EXPECT_EQ(again["devs"][0]["id"].asUInt(), 1u);
  // Entry 0 is the line that starts the search, so entry 1 describes the first writer, now marked
  // as open.
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_PROGRESS)[1],
            "找到设备1: " + station_.ListedPath(0) + " [已打开]");
  // Opening an open writer counts nothing.
  EXPECT_EQ(Exec(Targeted("dev.open", 1)).json["dev_num"].asInt(), 0);
}

// The worker cannot join itself: releasing the manager from it used to delete the manager
// under its running worker, which ends the process.
TEST_F(ManagerTest, ReleaseFromAHostCallbackOnTheManagersWorkerLeavesTheManagerWorking) {
  std::atomic<bool> released{false};
  user_.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    // The command runs asynchronously, so this callback is on the manager's own worker. The
    // exchange makes sure Release is called at the first progress event and not again.
    if (event.kind == velmora::WCOM_EVENT_PROGRESS && !released.exchange(true)) manager_->Release();
    return 1;
  };
  station_.PlugHid("a");
  Json::Value command = Command("dev.search");
  command["type"] = 1;
  ASSERT_EQ(Exec(command, true).code, 1);
  ASSERT_TRUE(user_.WaitForResults(1));
  EXPECT_TRUE(released.load());
  // The manager still answers, and it is TearDown's Release that ends it.
  EXPECT_EQ(List()["dev_num"].asInt(), 1);
}

TEST_F(ManagerTest, SearchRefusesOtherDeviceTypesBeforeTouchingDevices) {
  Json::Value command = Command("dev.search");
  command["type"] = 2;
  EXPECT_EQ(Exec(command).code, velmora::WRITER_E_BAD_DEVICE_TYPE);
  command.removeMember("type");
  EXPECT_EQ(Exec(command).code, velmora::WRITER_E_BAD_DEVICE_TYPE);
  // No device manager was created, which shows the type is checked before a search begins; a
  // missing type is refused like a wrong one.
  EXPECT_EQ(manager_->GetDeviceManager(), nullptr);
  EXPECT_TRUE(user_.Results().empty());
  // Without a device manager nothing can be opened or closed.
  EXPECT_EQ(Exec(Targeted("dev.open", 1)).code, 0);
}

TEST_F(ManagerTest, ArrivalsAndRemovalsAreReportedAndRemovedWritersGoAfterASecond) {
  // A search with nothing plugged in sets up the device manager, without which the arrival below
  // would go unnoticed.
  Search();
  const size_t index = station_.PlugHid("c");
  ASSERT_TRUE(user_.WaitForEvent([](const WCOM_EVENT_RECORD& e) {
    return e.kind == velmora::WCOM_EVENT_DEVICE && e.value == velmora::DEVICE_ARRIVED;
  }));
  const uint32_t id = static_cast<uint32_t>(user_.Events().back().number);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(List()["devs"][0]["id"].asUInt(), id);
  Open({static_cast<int>(id)});

  station_.Hid(index).Unplug();
  ASSERT_TRUE(user_.WaitForEvent(
      [id](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, id, velmora::DEVICE_REMOVED); }));
  EXPECT_EQ(List()["dev_num"].asInt(), 0);
  // The removed writer is gone for commands and lists at once, although its object lives on until
  // its lifetime has passed.
  EXPECT_EQ(Exec(Targeted("NextDifference", id)).code, velmora::WRITER_E_NO_TARGET);

  const auto closed = [id](const WCOM_EVENT_RECORD& e) {
    return IsDeviceEvent(e, id, velmora::DEVICE_CLOSED);
  };
  // At exactly the lifetime the writer must still be there; it is closed one millisecond later, so
  // the comparison is strictly greater.
  AgeRemovedWriters(velmora::kRemovedWriterLifetimeMs);
  EXPECT_FALSE(user_.WaitForEvent(closed, 300ms));
  AgeRemovedWriters(1);
  EXPECT_TRUE(user_.WaitForEvent(closed));
}

TEST_F(ManagerTest, SearchNeverGivesANewWriterTheIdOfALiveOne) {
  Search({"a", "b"});
  station_.Hid(0).Unplug();
  ASSERT_TRUE(user_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 1, velmora::DEVICE_REMOVED); }));
  // "b" is now the first writer found and "c" the second, whose number 2 "b" holds.
  station_.PlugHid("c");
  // A number counted from the search order would give "c" the id 2 as well. "b" has to keep 2 and
  // "c" has to get a free one.
  const Json::Value found = Search();
  ASSERT_EQ(found["dev_num"].asInt(), 2);
  std::set<uint32_t> ids;
  // A set drops duplicates, so a size of 2 proves that the ids differ.
  for (const Json::Value& device : found["devs"]) ids.insert(device["id"].asUInt());
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(found["devs"][0]["id"].asUInt(), 2u);
  EXPECT_EQ(found["devs"][0]["name"].asString(), station_.ListedPath(1));
}

TEST_F(ManagerTest, RequestsReachEveryLiveWriterTheyTarget) {
  Search({"a", "b"});
  Open({1, 2});
  Json::Value command = Targeted("NextDifference", "ALL");
  command["bufferid"] = "1,2";
  REPLY reply = Exec(command);
  EXPECT_EQ(reply.code, 1);
  // With two writers targeted the reply itself stays empty; each writer's outcome comes as a
  // separate result.
  EXPECT_EQ(reply.json, Json::Value(Json::objectValue));
  std::vector<WCOM_RESULT_RECORD> results = user_.ResultsOf("NextDifference");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].deviceId, 1u);
  EXPECT_EQ(results[1].deviceId, 2u);
  EXPECT_EQ(results[1].json["found"].asInt(), 0);

  // Id 99 belongs to no writer and is passed over as long as another target is found, so just one
  // result is added.
  command["target"] = Ids({2, 99});
  EXPECT_EQ(Exec(command).code, 1);
  results = user_.ResultsOf("NextDifference");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results.back().deviceId, 2u);

  // With "issupport" the command is asked about but not run: the code tells whether it is known,
  // and the number of results stays at 3.
  command["issupport"] = "1";
  EXPECT_EQ(Exec(command).code, 1);
  command["cmd"] = "query.nothing";
  EXPECT_EQ(Exec(command).code, 0);
  EXPECT_EQ(user_.ResultsOf("NextDifference").size(), 3u);
  EXPECT_TRUE(user_.ResultsOf("query.nothing").empty());

  // Closing also passes over the unknown id 55 and names the writers it did close.
  reply = Exec(Targeted("dev.close", Ids({1, 55})));
  EXPECT_EQ(reply.json["dev_num"].asInt(), 1);
  EXPECT_EQ(reply.json["devs"], Ids({1}));
  command.removeMember("issupport");
  command["target"] = 1;
  // Writer 1 was the only target and is now closed, so no target is left, while writer 2 stays in
  // the list.
  EXPECT_EQ(Exec(command).code, velmora::WRITER_E_NO_TARGET);
  EXPECT_EQ(List()["dev_num"].asInt(), 1);
}

TEST_F(ManagerTest, BusyOnlyForOtherThreadsWhileACommandRuns) {
  std::atomic<int> idleInside{-1};
  user_.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    // Asked from inside the running command, on the thread that runs it. The id test leaves out
    // progress that is not writer 1's.
    if (event.kind == velmora::WCOM_EVENT_PROGRESS && event.deviceId == 1) idleInside = manager_->IsIdle(0);
    return 1;
  };
  Search({"a"});
  Open({1});
  Json::Value steps = Targeted("test.steps", 1);
  // Twenty steps of 20 ms keep the command running for about 400 ms, long enough for the checks
  // below to find it busy.
  steps["steps"] = 20;
  steps["pauseMs"] = 20;
  EXPECT_EQ(Exec(steps, true).code, 1);
  ASSERT_TRUE(user_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return e.kind == velmora::WCOM_EVENT_PROGRESS && e.deviceId == 1; }));
  EXPECT_EQ(manager_->IsIdle(1), 0);
  EXPECT_EQ(manager_->IsIdle(0), 0);
  EXPECT_EQ(manager_->IsNotBusy(1), 0);
  ASSERT_TRUE(user_.WaitForResultsOf("test.steps", 1));
  // The command's own thread is told the manager is idle, while the other thread got 0 for the
  // same question.
  EXPECT_EQ(idleInside.load(), 1);
  // The command counts as running until its worker has reported it.
  EXPECT_TRUE(testkit::WaitUntil([this] { return manager_->IsIdle(1) == 1; }));
  EXPECT_EQ(manager_->IsNotBusy(0), 1);
  // A writer that does not exist counts as not idle.
  EXPECT_EQ(manager_->IsIdle(42), 0);
}

TEST_F(ManagerTest, RemovalCancelsTheRunningCommandAndDropsTheWaitingOnes) {
  Search({"a"});
  Open({1});
  // The counter is static and shared by the executors, so an earlier test may have left a value in
  // it.
  CStepExecutor::stepsStarted = 0;
  Json::Value steps = Targeted("test.steps", 1);
  // 500 steps of 10 ms would take five seconds, so the removal surely meets the first command
  // while it runs and the second while it waits.
  steps["steps"] = 500;
  steps["pauseMs"] = 10;
  EXPECT_EQ(Exec(steps, true).code, 1);
  EXPECT_EQ(Exec(steps, true).code, 1);
  ASSERT_TRUE(user_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return e.kind == velmora::WCOM_EVENT_PROGRESS && e.deviceId == 1; }));
  EXPECT_EQ(Exec(Targeted("dev.close", 1)).json["dev_num"].asInt(), 1);
  ASSERT_TRUE(user_.WaitForResultsOf("test.steps", 1));
  // The running command still reports, with the cancel code, so its caller is not left waiting.
  EXPECT_EQ(user_.ResultsOf("test.steps")[0].json["errorCode"].asInt(), velmora::WRITER_E_CANCELLED);
  // Passes when nothing happens for 200 ms: the second command must neither start nor send a
  // result.
  EXPECT_FALSE(testkit::WaitUntil(
      [this] { return CStepExecutor::stepsStarted.load() > 1 || user_.ResultsOf("test.steps").size() > 1; },
      200ms))
      << "the waiting command was dropped";
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_MESSAGE).back(), "设备1已移除!");
}

// The idle step used to stop a removed writer's worker while it held the manager's lock, so
// every host query hung until the writer's running command ended.
TEST_F(ManagerTest, IdleStepShutsRemovedWritersDownOutsideTheManagersLock) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> blocking{false};
  user_.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    // The first progress event of writer 1 blocks its worker until the promise is set; later
    // events pass straight through.
    if (event.kind == velmora::WCOM_EVENT_PROGRESS && event.deviceId == 1 && !blocking.exchange(true)) {
      released.wait();
    }
    return 1;
  };
  Search({"a"});
  Open({1});
  Json::Value steps = Targeted("test.steps", 1);
  steps["steps"] = 3;
  steps["pauseMs"] = 0;
  Exec(steps, true);
  ASSERT_TRUE(testkit::WaitUntil([&] { return blocking.load(); }));
  Exec(Targeted("dev.close", 1));
  // Makes the closed writer old enough to be shut down while its worker is still held in the
  // callback.
  AgeRemovedWriters(velmora::kRemovedWriterLifetimeMs + 1);
  // Time for the idle step to start waiting for the writer's worker.
  std::this_thread::sleep_for(200ms);
  // The query runs on a thread of its own, so a held lock shows as a timeout here instead of
  // hanging the test.
  auto query =
      std::async(std::launch::async, [this] { return manager_->IsIdle(0) + manager_->IsNotBusy(0); });
  const bool answered = query.wait_for(2s) == std::future_status::ready;
  // Set before the expectation is checked, so that the worker and the query can finish; the
  // future's destructor waits for its thread.
  release.set_value();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(user_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 1, velmora::DEVICE_CLOSED); }));
}

TEST_F(ManagerTest, MemoryAccessStaysSafeAfterTheWriterIsDeleted) {
  Search({"a"});
  Open({1});
  // Neither 0 nor an id without a writer has memory to offer.
  EXPECT_EQ(manager_->GetMemoryAccess(0), nullptr);
  EXPECT_EQ(manager_->GetMemoryAccess(2), nullptr);
  velmora::IMemoryAccess* access = manager_->GetMemoryAccess(1);
  ASSERT_NE(access, nullptr);
  // Asking again gives the same object, so a host may keep the pointer.
  EXPECT_EQ(manager_->GetMemoryAccess(1), access);
  Exec(Targeted("dev.close", 1));
  AgeRemovedWriters(velmora::kRemovedWriterLifetimeMs + 1);
  // Wait for the close event before using the pointer: from then on the calls must be answered
  // without the writer's executor.
  ASSERT_TRUE(user_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 1, velmora::DEVICE_CLOSED); }));
  uint8_t bytes[4] = {};
  EXPECT_EQ(access->GetAddressState(1, 0), 4);
  EXPECT_EQ(access->ReadMemory(1, 0, bytes, 4), 4);
  // The array started as zeros, so 0xFF shows that the read filled it, just like an empty buffer.
  EXPECT_EQ(bytes[3], 0xFF);
}

// A serial writer closed and found again within a second got a counter id, since its port
// number was still held by the closed writer, and "dev.open" then opened the port of that
// number: "打开设备75673失败! 找不到文件".
TEST_F(ManagerTest, SerialWriterFoundAgainUnderAnotherIdStillOpensItsOwnPort) {
  writersim::CSimWriter writer;
  writersim::CSimSerialTransport serial(writer);
  ASSERT_TRUE(serial.Open());
  // The mapped port number becomes the writer's id, 5 for COM5, as long as no other writer holds
  // that number.
  ASSERT_TRUE(writersim::MapSerialPort(5, serial.DevicePath()));
  Json::Value found = Search();
  ASSERT_EQ(found["dev_num"].asInt(), 1);
  EXPECT_EQ(found["devs"][0]["id"].asUInt(), 5u);
  EXPECT_EQ(found["devs"][0]["name"].asString(), "\\\\.\\COM5");
  ASSERT_EQ(Exec(Targeted("dev.close", 5)).json["dev_num"].asInt(), 1);

  // The clock has not moved since the close, so the old writer still holds id 5 and the port gets
  // another id. Opening must therefore use the stored path and not build a port name from the id.
  found = Search();
  ASSERT_EQ(found["dev_num"].asInt(), 1);
  const uint32_t id = found["devs"][0]["id"].asUInt();
  EXPECT_NE(id, 5u);
  EXPECT_EQ(Exec(Targeted("dev.open", id)).json["dev_num"].asInt(), 1);
  EXPECT_TRUE(user_.EventTexts(velmora::WCOM_EVENT_ERROR).empty());

  // Its device speaks for it under its own id, up to the close.
  Exec(Targeted("dev.close", id));
  AgeRemovedWriters(velmora::kRemovedWriterLifetimeMs + 1);
  EXPECT_TRUE(user_.WaitForEvent(
      [id](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, id, velmora::DEVICE_CLOSED); }));
}

// A command no executor knows used to be refused with an empty "errorMsg".
TEST_F(ManagerTest, UnsupportedCommandSaysWhyInItsReply) {
  Search({"a"});
  Open({1});
  // With a single target the reply carries that writer's own code and message.
  const REPLY reply = Exec(Targeted("query.nothing", 1));
  EXPECT_EQ(reply.code, velmora::WRITER_E_UNSUPPORTED);
  EXPECT_EQ(reply.json["errorMsg"].asString(), "命令不支持");
}

// A removed writer that was never opened used to answer -40, as if it had had an executor.
TEST_F(ManagerTest, RemovedWriterThatWasNeverOpenedHasNothingToRunCommandsWith) {
  // Built directly, without a search or an open, so it has no executor when it is marked as
  // removed.
  velmora::CWriterCom writer(manager_, 4, "\\\\.\\COM4", creators_);
  writer.MarkRemoved();
  Json::Value result;
  SetLastError(0);
  // The answer is 0 with an invalid argument, not the not-open code that an executor gives after a
  // removal.
  EXPECT_EQ(writer.Execute(0, Command("NextDifference"), result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(ManagerTest, WriterThatDoesNotIdentifyStaysUnopened) {
  // Plugged in by hand, because this writer must stay silent when asked to identify itself, which
  // Search cannot set up.
  station_.PlugHid("s", 0x0483, 0x5751, writersim::IdentifyAnswer::kSilent);
  Search();
  EXPECT_EQ(Exec(Targeted("dev.open", 1)).json["dev_num"].asInt(), 0);
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_ERROR), std::vector<std::string>{"设备1无法连接!"});
  // The writer stays in the list after the failed open, with state 0, so opening it can be tried
  // again.
  EXPECT_EQ(List()["devs"][0]["state"].asInt(), 0);
}

TEST_F(ManagerTest, RawDeviceWriteAndReadGoStraightToTheWriter) {
  Search({"a"});
  Open({1});
  Json::Value write = Targeted("dev.dwrite", 1);
  write["data"] = "A50200072233B1";
  // The text is read as hex digits in pairs: 14 digits are 7 bytes, and the code is the number of
  // bytes written.
  EXPECT_EQ(Exec(write).code, 7);
  Json::Value read = Targeted("dev.dread", 1);
  REPLY reply = Exec(read);
  // The code is again a byte count, and the data comes back as hex text, so its first 6 characters
  // are 3 bytes.
  EXPECT_EQ(reply.code, 65);
  EXPECT_EQ(reply.json["frame_bytes"].asInt(), 65);
  EXPECT_EQ(reply.json["data"].asString().substr(0, 6), "005A80");
  // The answer has already been read, so a second read finds nothing; the short timeout keeps the
  // test from waiting long.
  read["timeout"] = 50;
  EXPECT_EQ(Exec(read).code, velmora::WRITER_E_IO_FAILED);

  // Three digits do not make whole bytes, so the text is refused. Empty text, further down, simply
  // writes 0 bytes.
  write["data"] = "ABC";
  reply = Exec(write);
  EXPECT_EQ(reply.code, velmora::WRITER_E_FAILED);
  EXPECT_EQ(reply.json["errorMsg"].asString().rfind("将写入", 0), 0u);
  write["data"] = "";
  EXPECT_EQ(Exec(write).code, 0);
  EXPECT_EQ(user_.ResultsOf("dev.dwrite").size(), 2u);
  // A number is read as its decimal text, which used to be refused.
  write["data"] = 1234;
  // 1234 becomes the text "1234" and from that two bytes, 12 and 34 in hex.
  EXPECT_EQ(Exec(write).code, 2);
}

// Adds a local server with one account and a firmware list. The manager's own set-up comes last,
// after the config names the server's address.
class ServerManagerTest : public ManagerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    Json::Value customer;
    customer["type"] = 2;
    server_.Catalogue().AddAccount({"operator", "pw", customer});
    Json::Value versions(Json::arrayValue);
    versions.append("1.0.1");
    server_.Catalogue().SetFirmwareList(versions);
    const std::string config = (station_.Home() / "config/config.txt").string();
    // The server has to be running before this, since its address goes into the file.
    ASSERT_TRUE(WritePrivateProfileString("Global", "HomeURL", server_.BaseUrl().c_str(), config.c_str()));
    ManagerTest::SetUp();
  }

  REPLY Login(const char* user, const char* password) {
    Json::Value login = Command("login");
    login["user_id"] = user;
    login["user_pwd"] = password;
    return Exec(login);
  }

  testkit::CPmServer server_;
};

TEST_F(ServerManagerTest, LoginNeedsBothFieldsBeforeAskingTheServer) {
  const REPLY reply = Login("operator", "");
  EXPECT_EQ(reply.code, 0);
  EXPECT_EQ(reply.json["errorCode"].asInt(), 3);
  EXPECT_EQ(reply.json["errorMsg"].asString(), "请提供登录用户名和密码!");
  // No event and no request: the empty password is noticed before the login is even announced.
  EXPECT_TRUE(user_.Events().empty());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ServerManagerTest, LoginKeepsTheServersRecordForTheWritersRequests) {
  Search({"a"});
  Open({1});
  // Search and open have sent messages of their own; clearing them makes the first remaining
  // message the login's.
  user_.Clear();
  const REPLY reply = Login("operator", "pw");
  EXPECT_EQ(reply.code, 1);
  EXPECT_EQ(reply.json["errorCode"].asInt(), 0);
  EXPECT_EQ(reply.json["customer"]["type"].asInt(), 2);
  const std::vector<std::string> messages = user_.EventTexts(velmora::WCOM_EVENT_MESSAGE);
  EXPECT_EQ(messages.front(), "开始登录服务器...");
  EXPECT_EQ(messages.back(), "用户operator登录成功!");
  EXPECT_FALSE(manager_->GetLoginInfo()->token.empty());
  EXPECT_EQ(manager_->GetLoginInfo()->userId, "operator");

  // The writer was opened before the login, so it has to use the manager's current login record
  // and not one taken when it was opened.
  REPLY list = Exec(Targeted("ListFirmVer", 1));
  EXPECT_EQ(list.code, 1);
  EXPECT_EQ(list.json["VerList"][0].asString(), "1.0.1");
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_MESSAGE).back(), "获取固件程序版本列表成功！");
  list = Exec(Targeted("program.list", 1));
  EXPECT_EQ(list.code, 1);
  EXPECT_TRUE(list.json["ProductList"].isArray());
}

TEST_F(ServerManagerTest, RefusedLoginLeavesTheManagerLoggedOut) {
  // A good login first, so that the empty token below proves the refused one removed the old
  // record.
  ASSERT_EQ(Login("operator", "pw").code, 1);
  const REPLY reply = Login("operator", "wrong");
  EXPECT_EQ(reply.code, 0);
  EXPECT_EQ(reply.json["errorCode"].asInt(), velmora::WRITER_E_FAILED);
  const std::string reason = reply.json["errorMsg"].asString();
  EXPECT_FALSE(reason.empty());
  // The reason in the reply and the one shown to the host have to be the same text.
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_ERROR).back(), "登录失败, " + reason);
  EXPECT_TRUE(manager_->GetLoginInfo()->token.empty());
  // The password that was tried must not appear in the text of an event.
  for (const WCOM_EVENT_RECORD& event : user_.Events())
    EXPECT_EQ(event.text.find("wrong"), std::string::npos);
}

// A reply without a token used to count as a login: "用户…登录成功!" with every queue left
// without a login, so each server request after it failed without a reason.
TEST_F(ServerManagerTest, LoginReplyWithoutATokenIsAFailedLogin) {
  // Replaces the server's login answer with one that reports error code 0 but has no token, so the
  // code alone cannot decide the outcome.
  server_.SetHandler("ts_login_ex", [](const Json::Value&) {
    testkit::PmReply reply;
    reply.json["errorCode"] = 0;
    return reply;
  });
  const REPLY reply = Login("operator", "pw");
  EXPECT_EQ(reply.code, 0);
  EXPECT_EQ(reply.json["errorCode"].asInt(), velmora::WRITER_E_FAILED);
  EXPECT_EQ(reply.json["errorMsg"].asString(), "服务器应答数据错误");
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_ERROR).back(), "登录失败, 服务器应答数据错误");
  for (const std::string& message : user_.EventTexts(velmora::WCOM_EVENT_MESSAGE))
    EXPECT_EQ(message.find("登录成功"), std::string::npos) << message;
  EXPECT_TRUE(manager_->GetLoginInfo()->token.empty());
}

// "login" used to refuse a user or password given as a number.
TEST_F(ServerManagerTest, LoginTakesNumbersAsTheirDecimalText) {
  server_.Catalogue().AddAccount({"4711", "2024", Json::Value()});
  Json::Value login = Command("login");
  login["user_id"] = 4711;
  login["user_pwd"] = 2024;
  EXPECT_EQ(Exec(login).code, 1);
  EXPECT_EQ(manager_->GetLoginInfo()->userId, "4711");
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_MESSAGE).back(), "用户4711登录成功!");
}

TEST_F(ServerManagerTest, WriterListsNeedALogin) {
  Search({"a"});
  Open({1});
  const REPLY reply = Exec(Targeted("ListFirmVer", 1));
  EXPECT_EQ(reply.code, 0);
  EXPECT_EQ(reply.json["errorCode"].asInt(), velmora::WRITER_E_FAILED);
  // The check is for the start of the text, as the reason after the comma is not fixed here.
  EXPECT_EQ(user_.EventTexts(velmora::WCOM_EVENT_ERROR).back().rfind("获取固件程序版本列表失败, ", 0), 0u);
}

TEST_F(ServerManagerTest, UploadLogSendsTheFileUnderItsProgram) {
  Search({"a"});
  Open({1});
  const std::filesystem::path file = station_.Home() / "write.log";
  std::ofstream(file) << "written 4";
  Json::Value upload = Targeted("UploadLog", 1);
  upload["program_guid"] = "{9A0C}";
  // Without "local_file" the command fails and sends nothing, which is why one upload is counted
  // at the end.
  EXPECT_EQ(Exec(upload).code, 0);
  upload["local_file"] = file.string();
  EXPECT_EQ(Exec(upload).code, 1);
  const std::vector<std::string> uploads = server_.Catalogue().Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].rfind("{9A0C}", 0), 0u);
  EXPECT_NE(uploads[0].find("written 4"), std::string::npos);
}

// Writer threads read the login record while "login" replaces it.
TEST_F(ServerManagerTest, LoginRecordStaysReadableWhileLoginsReplaceIt) {
  std::atomic<bool> done{false};
  std::atomic<size_t> seen{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The pointer is used after GetLoginInfo has returned, so the record behind it must stay
      // valid even if a login replaces it in between. Reading the sizes touches its contents.
      const velmora::LOGIN_INFO* login = manager_->GetLoginInfo();
      seen += login->token.size() + login->userId.size() + login->customer.size();
    }
  });
  // Good and bad passwords alternate, so the record is filled and emptied in turn while the reader
  // looks at it.
  for (int i = 0; i < 10; ++i) Login("operator", i % 2 == 0 ? "pw" : "wrong");
  // The loop ends with a refused login; this one leaves a filled record, so the reader is sure to
  // count something.
  Login("operator", "pw");
  EXPECT_TRUE(testkit::WaitUntil([&] { return seen.load() > 0; }));
  // Has to come before the join, because the reader loops until it sees the flag.
  done = true;
  reader.join();
}

}  // namespace
}  // namespace coretest

}  // namespace velmora
