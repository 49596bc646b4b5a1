// The writer library as the main program meets it: loaded from its file, bound by its
// exported names, driven by JSON texts, answering through the host's callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testhost/TestHost.h"
#include "testkit/ProcessThreads.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace {

using testhost::ConsoleCommand;
using testhost::HOST_REPLY;

// The library as loaded: it finds and lists writers and answers what needs no open writer;
// its own executors serve the generations of its table.
class ModuleTest : public testing::Test {
 protected:
  // The content defaults to a plain configuration folder; a derived fixture that needs the
  // firmware store passes kSampleData instead. The choice is made here because station_ takes it
  // at construction, before SetUp starts the host.
  explicit ModuleTest(testkit::ProgramContent content = testkit::ProgramContent::kConfigFolder)
      : station_(content) {}
  // A failed assertion here skips the test body, so no test sends a request to a host that did not
  // start; TearDown still runs.
  void SetUp() override { ASSERT_TRUE(host_.Start()); }
  void TearDown() override { host_.Release(); }

  // Returns the parsed reply, from which the tests read dev_num and, for each entry of devs, its
  // id, name and state. The ids are what later commands take as their target.
  Json::Value Search() {
    Json::Value search = ConsoleCommand("dev.search");
    search["type"] = 1;
    return host_.Request(search).json;
  }

  // Declared before host_, so it is destroyed after it: the simulated devices and the program
  // folder outlast the host that uses them.
  testkit::CSimStation station_;
  testhost::CTestHost host_;
};

// The rows separate two kinds of refusal. Text that cannot be read as JSON gets an error code and
// no reply at all, while JSON that leads to no command still gets a written reply, "null" and a
// line feed.
TEST_F(ModuleTest, RequestFrameRefusesWhatItCannotRoute) {
  // Deeper than the JSON reader goes: it throws, and the request is no command text.
  const std::string nested(2000, '[');
  // The rows hold bare pointers, one of them into nested, so that string has to stay alive and
  // unchanged for as long as the table is used.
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
  // Cleared first, so that the E_INVALIDARG read below can only have been set by the empty request
  // and not by an earlier call on this thread.
  SetLastError(0);
  const HOST_REPLY empty = host_.RequestText("");
  EXPECT_EQ(empty.code, 0);
  EXPECT_FALSE(empty.written);
  // E_INVALIDARG is a signed HRESULT and GetLastError returns an unsigned DWORD; the cast compares
  // the same 32 bits without a sign mismatch.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(host_.Commander()->Exec(nullptr, 0), 0);
  // Covers the whole table as well as the empty and null requests: even the login that its check
  // refused answers through the reply alone and calls the host back with nothing.
  EXPECT_TRUE(host_.Results().empty());
  EXPECT_TRUE(host_.Events().empty());
  host_.Commander()->FreeString(nullptr);
}

TEST_F(ModuleTest, SynchronousCommandsReportOnTheCallersThreadAsynchronousOnesLater) {
  // A synchronous request has delivered its result callback by the time it returns, which is why
  // the results are read below without waiting. The callback carries the same text as the direct
  // reply.
  const HOST_REPLY sync = host_.Request(ConsoleCommand("dev.list"));
  EXPECT_EQ(sync.code, 1);
  EXPECT_EQ(sync.text, "{\"dev_num\":0,\"errorCode\":0}\n");
  ASSERT_EQ(host_.Results().size(), 1u);
  EXPECT_EQ(host_.Results()[0].thread, std::this_thread::get_id());
  EXPECT_EQ(host_.Results()[0].caller, "CTavistoUxDlg");
  EXPECT_EQ(host_.Results()[0].reply, sync.text);

  // The second argument asks for the asynchronous way: the direct reply is only "null", and the
  // real answer arrives later as a result.
  const HOST_REPLY async = host_.Request(ConsoleCommand("dev.list"), true);
  EXPECT_EQ(async.code, 1);
  EXPECT_EQ(async.text, "null\n");
  // The count includes the synchronous result above, so waiting for 2 means waiting for one more,
  // which is then found at index 1.
  ASSERT_TRUE(host_.WaitForResults(2));
  EXPECT_NE(host_.Results()[1].thread, std::this_thread::get_id());
  EXPECT_EQ(host_.Results()[1].json["dev_num"].asInt(), 0);
}

struct GENERATION_ROW {
  const char* name;
  uint16_t vendor;
  uint16_t product;
  // The catalog of the executor that serves it; null while the table has none.
  const char* catalog;
};

// Every generation's writers are found and listed; only those whose executor is in the
// library's table open.
TEST_F(ModuleTest, WritersOpenOnlyWhereTheTableHasTheirGenerationsExecutor) {
  const GENERATION_ROW rows[] = {
      {"Mcu8Version0", 0x0483, 0x5751, "MCU8"},
      {"Mcu8Version1", 0x0484, 0x5753, "MCU8"},
      {"Wireless", 0x0484, 0x5752, "wifi"},
  };
  for (const GENERATION_ROW& row : rows) station_.PlugHid(row.name, row.vendor, row.product);
  const Json::Value found = Search();
  ASSERT_EQ(found["dev_num"].asUInt(), std::size(rows));
  // The list's order is the devices', not the rows'.
  const auto rowOf = [&](const Json::Value& device) {
    const std::string name = device["name"].asString();
    for (const GENERATION_ROW& row : rows) {
      char marks[32];
      std::snprintf(marks, sizeof marks, "VID_%04X&PID_%04X", row.vendor, row.product);
      if (name.find(marks) != std::string::npos) return &row;
    }
    // The cast gives both return statements the same type; a bare nullptr would keep the lambda's
    // return type from being deduced.
    return static_cast<const GENERATION_ROW*>(nullptr);
  };
  for (const Json::Value& device : found["devs"]) {
    const GENERATION_ROW* row = rowOf(device);
    ASSERT_NE(row, nullptr) << device["name"].asString();
    SCOPED_TRACE(row->name);
    const uint32_t id = device["id"].asUInt();
    // Forgets what the previous device's requests left behind, so that the error events checked
    // below belong to this device's opening.
    host_.Clear();
    const HOST_REPLY reply = host_.Request(ConsoleCommand("dev.open", id));
    EXPECT_EQ(reply.code, 1);
    // The reply's code is 1 whether or not the writer opened; dev_num is what tells the two apart.
    EXPECT_EQ(reply.json["dev_num"].asInt(), row->catalog != nullptr ? 1 : 0);
    if (row->catalog != nullptr) {
      EXPECT_TRUE(host_.EventTexts(velmora::WCOM_EVENT_ERROR).empty());
      EXPECT_EQ(host_.Request(ConsoleCommand("query.devinfo", id)).json["_catalog"].asString(), row->catalog);
    } else {
      EXPECT_EQ(host_.EventTexts(velmora::WCOM_EVENT_ERROR),
                std::vector<std::string>{"设备" + std::to_string(id) + "无法连接!"});
      EXPECT_EQ(host_.Request(ConsoleCommand("NextDifference", id)).code, velmora::WRITER_E_NO_TARGET);
    }
  }
  // A second search shows that opening is remembered in the list: state is 1 for a writer that was
  // opened above.
  for (const Json::Value& device : Search()["devs"]) {
    const GENERATION_ROW* row = rowOf(device);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(device["state"].asInt(), row->catalog != nullptr ? 1 : 0) << row->name;
  }
}

// A wireless writer from search to the data read back from the module it programmed.
TEST_F(ModuleTest, AWirelessWriterIsLoadedDownloadedWrittenAndReadBack) {
  // The index addresses the simulated writer in station_, while the commands address the same
  // writer by the library's id, which is 1 for this single device.
  const size_t index = station_.PlugHid("wl", testkit::kWifiVendor, testkit::kWifiProduct);
  ASSERT_EQ(Search()["dev_num"].asInt(), 1);
  ASSERT_EQ(host_.Request(ConsoleCommand("dev.open", 1)).json["dev_num"].asInt(), 1);
  std::string program(1500, '\0');
  // The pattern runs 7, 38, 69 and so on, modulo 256. Because 31 is odd, all 256 byte values occur
  // before it repeats, so data shifted by fewer than 256 bytes or written in the wrong order does
  // not compare equal.
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 31 + 7);
  const std::filesystem::path file = station_.Home() / "module.bin";
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before program.load opens it.
  std::ofstream(file, std::ios::binary) << program;

  Json::Value load = ConsoleCommand("program.load", 1);
  load["program_id"] = file.string();
  load["write_num"] = 2;
  EXPECT_EQ(host_.Request(load).code, 1);
  const HOST_REPLY download = host_.Request(ConsoleCommand("writer.download", 1));
  EXPECT_EQ(download.code, 1);
  EXPECT_EQ(download.json["mac_end"].asString(), "020000000001");
  Json::Value write = ConsoleCommand("chip.write", 1);
  write["channel"] = "dev1";
  EXPECT_EQ(host_.Request(write).json["reslist"].asString(), "0");
  Json::Value read = ConsoleCommand("buffer.read", 1);
  read["channel"] = "dev1";
  const HOST_REPLY readBack = host_.Request(read);
  // This is the buffer number that ReadMemory is given below to fetch what was read back.
  EXPECT_EQ(readBack.json["bufferid"].asInt(), 2);

  const std::vector<uint8_t> module = station_.WifiWriter(index).Module(1);
  // The module may be larger than the program, so only the program's 1500 bytes are compared with
  // the file; the whole module is compared with the read-back buffer further down.
  ASSERT_GE(module.size(), program.size());
  // Where char is signed, bytes from 0x80 up are negative and would never equal a uint8_t. At i =
  // 4 the pattern gives 131, which is -125 as a signed char, hence the cast.
  EXPECT_TRUE(std::equal(program.begin(), program.end(), module.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  IMemoryAccess* memory = host_.Commander()->GetMemoryAccess(1);
  ASSERT_NE(memory, nullptr);
  std::vector<uint8_t> shown(module.size());
  // ReadMemory returns the number of bytes it delivered, so a short read stops the test before the
  // contents are compared.
  ASSERT_EQ(memory->ReadMemory(2, 0, shown.data(), static_cast<uint32_t>(shown.size())),
            static_cast<int>(shown.size()));
  EXPECT_EQ(shown, module);
  EXPECT_TRUE(host_.EventTexts(velmora::WCOM_EVENT_ERROR).empty());
}

// A version 1 writer from search to a firmware update out of the sample firmware store.
TEST(ModuleVersion1, AWriterOpensAnswersItsInformationAndTakesFirmwareFromTheStore) {
  testkit::CSimStation station(testkit::ProgramContent::kSampleData);
  testhost::CTestHost host;
  ASSERT_TRUE(host.Start());
  const size_t index = station.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
  Json::Value search = ConsoleCommand("dev.search");
  search["type"] = 1;
  const Json::Value found = host.Request(search).json;
  ASSERT_EQ(found["dev_num"].asInt(), 1);
  const uint32_t id = found["devs"][0]["id"].asUInt();
  ASSERT_EQ(host.Request(ConsoleCommand("dev.open", id)).json["dev_num"].asInt(), 1);

  const HOST_REPLY info = host.Request(ConsoleCommand("query.devinfo", id));
  EXPECT_EQ(info.code, 1);
  EXPECT_EQ(info.json["_catalog"].asString(), "MCU8");
  EXPECT_EQ(info.json["固件版本"].asString(), "1.2.3");
  EXPECT_EQ(info.json["烧录器ID"].asString(), "564C57313030303030303031");

  Json::Value update = ConsoleCommand("firm.update", id);
  // The version doubles as the name of the folder under firmdata, from which the expected image is
  // read below.
  update["firmver"] = "010300";
  EXPECT_EQ(host.Request(update).code, 1);
  std::ifstream file(station.Home() / "MCU8/firmdata/010300/VLW1.fw", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A missing file would read as an empty image, which could match a writer that received nothing;
  // this rules that out before the comparison.
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(station.WriterV1(index).LastBlock(2), image);
  const HOST_REPLY refused = host.Request(ConsoleCommand("query.devinfo", id));
  // Once updated, the writer refuses even an information query. ReplugTest goes on from this
  // state, with a simulator set to unplug the writer and plug it in again.
  EXPECT_EQ(refused.code, velmora::WRITER_E_FIRMWARE_UPDATED) << refused.text;
  EXPECT_TRUE(host.EventTexts(velmora::WCOM_EVENT_ERROR).empty());
  host.Release();
}

struct REPLUG_ROW {
  const char* name;
  uint16_t vendor;
  uint16_t product;
  const char* version;
  // What the new writer reports: the version 1 writer the flashed version, the wireless writer
  // its own, since its image names none.
  const char* reported;
};

// The program folder's firmware store holds the version 1 writer's firmware.
class ReplugTest : public ModuleTest, public testing::WithParamInterface<REPLUG_ROW> {
 protected:
  ReplugTest() : ModuleTest(testkit::ProgramContent::kSampleData) {}
};

// Regression: the updated writer waited for a power cycle that nobody gave, and every command
// answered that it needs one. The operator unplugs it and plugs it in again: the library loses
// it and finds a new writer, which runs the new firmware.
TEST_P(ReplugTest, UpdatedWriterIsPluggedInAgainAndReportsItsFirmware) {
  const REPLUG_ROW& row = GetParam();
  const size_t index = station_.PlugHid("w", row.vendor, row.product);
  // The settings are read, changed in one field and written back, so the others keep their values.
  // The wireless branch also creates its own image, 700 equal bytes in a folder named after the
  // version; the version 1 branch relies on the store in the sample data.
  if (row.vendor == testkit::kWifiVendor && row.product == testkit::kWifiProduct) {
    writersim::SIM_WIFI_SETTINGS settings = station_.WifiWriter(index).Settings();
    settings.replugAfterUpdateMs = 20;
    station_.WifiWriter(index).Configure(settings);
    const std::filesystem::path image = station_.Home() / "wifi/firmdata" / row.version / "firmcode.bin";
    std::filesystem::create_directories(image.parent_path());
    std::ofstream(image, std::ios::binary) << std::string(700, '\x5A');
  } else {
    writersim::SIM_V1_SETTINGS settings = station_.WriterV1(index).Settings();
    settings.replugAfterUpdateMs = 20;
    station_.WriterV1(index).Configure(settings);
  }
  const uint32_t id = Search()["devs"][0]["id"].asUInt();
  ASSERT_EQ(host_.Request(ConsoleCommand("dev.open", id)).json["dev_num"].asInt(), 1);
  Json::Value update = ConsoleCommand("firm.update", id);
  update["firmver"] = row.version;
  ASSERT_EQ(host_.Request(update).code, 1);

  // The removal has to be seen before searching again; until then a search could still list the
  // old writer, and the test would take its id for the new one.
  ASSERT_TRUE(host_.WaitForEvent([&](const WCOM_EVENT_RECORD& event) {
    return IsDeviceEvent(event, id, DEVICE_REMOVED);
  })) << "the updated writer never went away";
  uint32_t again = 0;
  // Searching is repeated until exactly one device is listed. Zero stands for "not back yet",
  // which makes an empty list and an unexpected count both count as another try.
  ASSERT_TRUE(testkit::WaitUntil([&] {
    const Json::Value found = Search();
    again = found["dev_num"].asInt() == 1 ? found["devs"][0]["id"].asUInt() : 0;
    return again != 0;
  })) << "the updated writer never came back";
  // A different id shows that the library treats the returned device as a new writer, which has to
  // be opened again before it answers.
  EXPECT_NE(again, id);
  ASSERT_EQ(host_.Request(ConsoleCommand("dev.open", again)).json["dev_num"].asInt(), 1);
  const HOST_REPLY info = host_.Request(ConsoleCommand("query.devinfo", again));
  ASSERT_EQ(info.code, 1) << info.text;
  EXPECT_EQ(info.json["固件版本"].asString(), row.reported);
}

INSTANTIATE_TEST_SUITE_P(Generations, ReplugTest,
                         testing::Values(REPLUG_ROW{"Version1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product,
                                                    "010300", "1.3.0"},
                                         REPLUG_ROW{"Wireless", testkit::kWifiVendor, testkit::kWifiProduct, "2.0.1",
                                                    "1.0.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, HostQueriesFromInsideACallbackOnTheCommandsThreadSeeTheLibraryIdle) {
  // Starts at -1, meaning not asked yet, so only the first progress event stores an answer. The
  // final check for 1 therefore also fails if no progress event came at all.
  std::atomic<int> idle{-1};
  host_.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    if (event.kind == velmora::WCOM_EVENT_PROGRESS && idle.load() < 0) idle = host_.Commander()->IsIdle(0);
    // Answering 1 lets the search go on; an answer of 0 would end it, as the next test shows.
    return 1;
  };
  station_.PlugHid("a");
  EXPECT_EQ(Search()["dev_num"].asInt(), 1);
  EXPECT_EQ(idle.load(), 1);
  EXPECT_EQ(host_.Commander()->GetMemoryAccess(0), nullptr);
}

TEST_F(ModuleTest, AHostThatAnswersNoEndsTheSearch) {
  station_.PlugHid("a");
  station_.PlugHid("b");
  // Every event is now answered with 0. With two writers plugged in, the search stops after the
  // first and reports one.
  host_.eventAnswer = 0;
  EXPECT_EQ(Search()["dev_num"].asInt(), 1);
}

TEST(ModuleLifetime, ReleaseRightAfterCreationLeavesNoThread) {
  // Counted before the host exists, so the threads that starting it adds lie above this figure.
  // The check that the count has grown gives the later return to it a meaning.
  const size_t before = testkit::ThreadsBefore();
  testhost::CTestHost host;
  ASSERT_TRUE(host.Start());
  EXPECT_GT(testkit::ThreadCount(), before);
  host.Release();
  EXPECT_TRUE(testkit::ThreadsBackTo(before));
}

TEST(ModuleEntry, CreationNeedsAHostAndAnOutPointer) {
  testhost::CTestHost host;
  ASSERT_TRUE(host.Start());
  // The entry point stays callable after the release, so the refused creation below is tried with
  // no commander in existence.
  host.Release();
  SetLastError(0);
  EXPECT_EQ(host.CreateCommander()(nullptr, &host, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

class ParseProgramTest : public testkit::ProgramFolderTest {
 protected:
  // Runs before SetUp starts the host, so the boot loader that a merge needs is already in the
  // test's own program folder.
  ParseProgramTest() {
    std::filesystem::create_directory(home / "MCU8");
    std::filesystem::copy_file(std::filesystem::path(BinaryFolder()) / "MCU8/Bootloader.hex",
                               home / "MCU8/Bootloader.hex");
  }
  void SetUp() override {
    ASSERT_TRUE(host_.Start());
    // The scripted prompt replaces the current one, so boxes are answered from the queue and
    // recorded. The previous prompt is kept because prompt_ dies with the fixture and must not
    // remain installed; TearDown puts the old one back.
    previous_ = SetCurrentPrompt(&prompt_);
  }
  void TearDown() override { SetCurrentPrompt(previous_); }

  std::string File(const char* name, const std::string& content) {
    const std::filesystem::path path = home / name;
    std::ofstream(path) << content;
    return path.string();
  }
  // With no box shown this gives an empty text, so a comparison fails normally instead of reading
  // the last element of an empty list.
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

  // The file holds an end record and no data. That is enough here, because declining the merge
  // already counts as success and returns 1.
  const std::string program = File("app.hex", ":00000001FF\n");
  prompt_.Answer(IDNO);
  EXPECT_EQ(host_.ParseProgram()(program.c_str()), 1);
  // The mask keeps only the bits that choose the buttons, so icon and modality flags do not affect
  // the comparison.
  EXPECT_EQ(prompt_.Asked().back().type & MB_TYPEMASK, MB_YESNO);

  // Answers are used in the order they are queued: yes to the merge, then cancel in the save
  // dialog. Cancelling there makes the call return 0.
  prompt_.Answer(IDYES);
  prompt_.Answer(IDCANCEL);
  EXPECT_EQ(host_.ParseProgram()(program.c_str()), 0);
  EXPECT_EQ(prompt_.Asked().back().file.fileName, "MergedFile.hex");

  const std::string empty = File("empty.hex", "");
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, (home / "out.hex").string());
  EXPECT_EQ(host_.ParseProgram()(empty.c_str()), 0);
  EXPECT_EQ(LastBox(), "合成文件失败,APP文件异常!");
  // A failed merge leaves no output file. This has to be checked before the successful merge
  // below, which writes to the same path.
  EXPECT_FALSE(std::filesystem::exists(home / "out.hex"));

  // The data record's checksum is the two's complement of its byte sum: 04 + 01 + 02 + 03 + 04 is
  // 0x0E, and 0x100 - 0x0E is 0xF2.
  const std::string application = File("app4.hex", ":0400000001020304F2\n:00000001FF\n");
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, (home / "out.hex").string());
  EXPECT_EQ(host_.ParseProgram()(application.c_str()), 1);
  // Texts are compared exactly: this one ends in a full-width exclamation mark, the failure texts
  // in an ASCII one.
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
  // One box for the null path, one for the empty path and the merge question for the readable
  // file. The count is asserted first because the elements are then read by index.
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
