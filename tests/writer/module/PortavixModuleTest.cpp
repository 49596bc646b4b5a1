// The writer library as the main program meets it: loaded from its file, bound by its
// exported names, driven by JSON texts, answering through the host's callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "platform/ticks.h"
#include "testhost/SimStation.h"
#include "testhost/TestHost.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;
using testhost::HOST_REPLY;

size_t ThreadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// The threads before the library starts. A sanitizer's runtime starts a thread of its own
// with the process's first one, so one is made and joined first.
size_t ThreadsBefore() {
  std::thread([] {}).join();
  return ThreadCount();
}

// Threads end right after they are joined; give the system a moment to forget them.
bool ThreadsBackTo(size_t count) {
  for (int wait = 0; wait < 100 && ThreadCount() != count; ++wait) std::this_thread::sleep_for(10ms);
  return ThreadCount() == count;
}

Json::Value Command(const char* name, const Json::Value& target = Json::Value()) {
  Json::Value command;
  command["cmd"] = name;
  command["caller"] = "CTavistoUxDlg";
  if (!target.isNull()) command["target"] = target;
  return command;
}

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    SetTickSource([this] { return tick_.load(); });
    ASSERT_TRUE(host_.Start());
  }
  void TearDown() override {
    host_.Release();
    SetTickSource(nullptr);
  }

  void SearchAndOpen(std::initializer_list<const char*> tags) {
    for (const char* tag : tags) station_.PlugHid(tag);
    Json::Value search = Command("dev.search");
    search["type"] = 1;
    ASSERT_EQ(host_.Request(search).code, 1);
    Json::Value ids(Json::arrayValue);
    for (size_t id = 1; id <= tags.size(); ++id) ids.append(static_cast<int>(id));
    ASSERT_EQ(host_.Request(Command("dev.open", ids)).json["dev_num"].asUInt(), tags.size());
  }

  testhost::CSimStation station_;
  testhost::CTestHost host_;
  std::atomic<uint32_t> tick_{1000};
};

TEST_F(ModuleTest, RequestFrameRefusesWhatItCannotRoute) {
  // Deeper than the JSON reader goes: it throws, and the request is no command text.
  const std::string nested(2000, '[');
  struct Row {
    const char* name;
    const char* text;
    int code;
    bool written;
    const char* reply;
  } rows[] = {
      {"NotJson", "{\"cmd\":", velmora::WRITER_E_BAD_COMMAND_TEXT, false, ""},
      {"NestedBeyondTheReadersDepth", nested.c_str(), velmora::WRITER_E_BAD_COMMAND_TEXT, false, ""},
      {"EmptyObject", "{}", 0, true, "null\n"},
      {"NotAnObject", "[1,2]", 0, true, "null\n"},
      {"EmptyCommandName", "{\"cmd\":\"\"}", 0, true, "null\n"},
      {"WriterCommandWithoutTarget", "{\"cmd\":\"chip.write\"}", velmora::WRITER_E_NO_TARGET, true, "null\n"},
      {"TargetNobodyHolds", "{\"cmd\":\"chip.write\",\"target\":[4,5]}", velmora::WRITER_E_NO_TARGET, true,
       "null\n"},
      {"SupportQueryRunsNothing", "{\"cmd\":\"dev.search\",\"type\":1,\"issupport\":\"1\"}", 1, true,
       "null\n"},
      {"RefusedByItsCheck", "{\"cmd\":\"login\",\"user_id\":\"op\"}", 0, true,
       "{\"errorCode\":3,\"errorMsg\":\"请提供登录用户名和密码!\"}\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HOST_REPLY reply = host_.RequestText(row.text);
    EXPECT_EQ(reply.code, row.code);
    EXPECT_EQ(reply.written, row.written);
    EXPECT_EQ(reply.text, row.reply);
  }
  SetLastError(0);
  const HOST_REPLY empty = host_.RequestText("");
  EXPECT_EQ(empty.code, 0);
  EXPECT_FALSE(empty.written);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(host_.Commander()->Exec(nullptr, 0), 0);
  EXPECT_TRUE(host_.Results().empty());
  EXPECT_TRUE(host_.Events().empty());
  host_.Commander()->FreeString(nullptr);
}

TEST_F(ModuleTest, SynchronousCommandsReportOnTheCallersThreadAsynchronousOnesLater) {
  const HOST_REPLY sync = host_.Request(Command("dev.list"));
  EXPECT_EQ(sync.code, 1);
  EXPECT_EQ(sync.text, "{\"dev_num\":0,\"errorCode\":0}\n");
  ASSERT_EQ(host_.Results().size(), 1u);
  EXPECT_EQ(host_.Results()[0].thread, std::this_thread::get_id());
  EXPECT_EQ(host_.Results()[0].caller, "CTavistoUxDlg");
  EXPECT_EQ(host_.Results()[0].reply, sync.text);

  const HOST_REPLY async = host_.Request(Command("dev.list"), true);
  EXPECT_EQ(async.code, 1);
  EXPECT_EQ(async.text, "null\n");
  ASSERT_TRUE(host_.WaitForResults(2));
  EXPECT_NE(host_.Results()[1].thread, std::this_thread::get_id());
  EXPECT_EQ(host_.Results()[1].json["dev_num"].asInt(), 0);
}

TEST_F(ModuleTest, WritersAreFoundOpenedRoutedClosedAndDeleted) {
  SearchAndOpen({"a", "b"});
  Json::Value difference = Command("NextDifference", "all");
  difference["bufferid"] = "1,2";
  HOST_REPLY reply = host_.Request(difference);
  EXPECT_EQ(reply.code, 1);
  EXPECT_EQ(reply.text, "{}\n");
  EXPECT_EQ(host_.ResultsOf("NextDifference").size(), 2u);

  Json::Value both(Json::arrayValue);
  both.append(1);
  both.append("2");
  reply = host_.Request(Command("dev.close", both));
  EXPECT_EQ(reply.json["devs"], both);
  EXPECT_EQ(host_.Request(Command("dev.list")).json["dev_num"].asInt(), 0);
  difference["target"] = 2;
  EXPECT_EQ(host_.Request(difference).code, velmora::WRITER_E_NO_TARGET);

  tick_ += 1001;
  EXPECT_TRUE(host_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 1, velmora::DEVICE_CLOSED); }));
  EXPECT_TRUE(host_.WaitForEvent(
      [](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, 2, velmora::DEVICE_CLOSED); }));
  // The closed writers' devices are found again as new writers.
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  EXPECT_EQ(host_.Request(search).json["dev_num"].asInt(), 2);
}

TEST_F(ModuleTest, HostQueriesFromInsideACallbackOnTheCommandsThreadSeeTheLibraryIdle) {
  std::atomic<int> idle{-1};
  host_.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    if (event.kind == velmora::WCOM_EVENT_PROGRESS && idle.load() < 0) idle = host_.Commander()->IsIdle(0);
    return 1;
  };
  station_.PlugHid("a");
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  EXPECT_EQ(host_.Request(search).code, 1);
  EXPECT_EQ(idle.load(), 1);
  EXPECT_EQ(host_.Commander()->GetMemoryAccess(0), nullptr);
}

TEST_F(ModuleTest, AHostThatAnswersNoEndsTheSearch) {
  station_.PlugHid("a");
  station_.PlugHid("b");
  host_.eventAnswer = 0;
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  EXPECT_EQ(host_.Request(search).json["dev_num"].asInt(), 1);
}

TEST(ModuleLifetime, ReleaseRightAfterCreationLeavesNoThread) {
  const size_t before = ThreadsBefore();
  testhost::CTestHost host;
  ASSERT_TRUE(host.Start());
  EXPECT_GT(ThreadCount(), before);
  host.Release();
  EXPECT_TRUE(ThreadsBackTo(before));
}

TEST(ModuleLifetime, ReleaseDuringARunningCommandWaitsForItAndLeavesNoThread) {
  testhost::CSimStation station;
  station.PlugHid("a");
  const size_t before = ThreadsBefore();
  testhost::CTestHost host;
  ASSERT_TRUE(host.Start());
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  host.Request(search);
  host.Request(Command("dev.open", 1));
  Json::Value read = Command("dev.dread", 1);
  read["timeout"] = 600;
  EXPECT_EQ(host.Request(read, true).code, 1);
  while (host.Commander()->IsNotBusy(1) != 0) std::this_thread::sleep_for(5ms);
  host.Release();
  ASSERT_EQ(host.ResultsOf("dev.dread").size(), 1u);
  EXPECT_EQ(host.ResultsOf("dev.dread")[0].json["errorCode"].asInt(), velmora::WRITER_E_IO_FAILED);
  EXPECT_TRUE(ThreadsBackTo(before));
}

TEST(ModuleEntry, CreationNeedsAHostAndAnOutPointer) {
  testhost::CTestHost host;
  ASSERT_TRUE(host.Start());
  host.Release();
  SetLastError(0);
  EXPECT_EQ(host.CreateCommander()(nullptr, &host, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

class ParseProgramTest : public testkit::ProgramFolderTest {
 protected:
  ParseProgramTest() {
    std::filesystem::create_directory(home / "MCU8");
    std::filesystem::copy_file(std::filesystem::path(BinaryFolder()) / "MCU8/Bootloader.hex",
                               home / "MCU8/Bootloader.hex");
  }
  void SetUp() override {
    ASSERT_TRUE(host_.Start());
    previous_ = SetCurrentPrompt(&prompt_);
  }
  void TearDown() override { SetCurrentPrompt(previous_); }

  std::string File(const char* name, const std::string& content) {
    const std::filesystem::path path = home / name;
    std::ofstream(path) << content;
    return path.string();
  }
  std::string LastBox() const {
    const auto asked = prompt_.Asked();
    return asked.empty() ? std::string() : asked.back().text;
  }

  testhost::CTestHost host_;
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

TEST_F(ParseProgramTest, OffersTheMergeAndReportsEachOutcomeInABox) {
  EXPECT_EQ(host_.ParseProgram()((home / "missing.hex").c_str()), 0);
  EXPECT_EQ(LastBox(), "打开文件失败!");

  const std::string program = File("app.hex", ":00000001FF\n");
  prompt_.Answer(IDNO);
  EXPECT_EQ(host_.ParseProgram()(program.c_str()), 1);
  EXPECT_EQ(prompt_.Asked().back().type & MB_TYPEMASK, MB_YESNO);

  prompt_.Answer(IDYES);
  prompt_.Answer(IDCANCEL);
  EXPECT_EQ(host_.ParseProgram()(program.c_str()), 0);
  EXPECT_EQ(prompt_.Asked().back().file.fileName, "MergedFile.hex");

  const std::string empty = File("empty.hex", "");
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, (home / "out.hex").string());
  EXPECT_EQ(host_.ParseProgram()(empty.c_str()), 0);
  EXPECT_EQ(LastBox(), "合成文件失败,APP文件异常!");
  EXPECT_FALSE(std::filesystem::exists(home / "out.hex"));

  const std::string application = File("app4.hex", ":0400000001020304F2\n:00000001FF\n");
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, (home / "out.hex").string());
  EXPECT_EQ(host_.ParseProgram()(application.c_str()), 1);
  EXPECT_EQ(LastBox(), "合并完成！");
  EXPECT_TRUE(std::filesystem::exists(home / "out.hex"));
}

// The library's boxes used to show the host's title, and a missing path failed without a box.
TEST_F(ParseProgramTest, BoxesShowTheLibrarysTitleAndAMissingPathCannotBeOpened) {
  EXPECT_EQ(host_.ParseProgram()(nullptr), 0);
  EXPECT_EQ(host_.ParseProgram()(""), 0);
  prompt_.Answer(IDNO);
  EXPECT_EQ(host_.ParseProgram()(File("app.hex", ":00000001FF\n").c_str()), 1);

  const std::vector<PROMPT_QUESTION> asked = prompt_.Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, "打开文件失败!");
  EXPECT_EQ(asked[1].text, "打开文件失败!");
  for (const PROMPT_QUESTION& box : asked) {
    EXPECT_EQ(box.caption, "TavistUx");
    EXPECT_EQ(box.type & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
  }
}

}  // namespace

}  // namespace velmora
