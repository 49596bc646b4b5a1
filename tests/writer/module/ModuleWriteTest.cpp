// A whole write through the writer library as the main program loads it: simulated version 0
// writers, made in this process or by the simulator's command line in another one; and a
// version 1 writer of the command line.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "common/ViewHost.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/library.h"
#include "platform/prompt.h"
#include "testhost/TestHost.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"

extern char** environ;

namespace velmora {

namespace {

using testhost::ConsoleCommand;
using testhost::HOST_REPLY;
using testhost::kFirstChipBuffer;

// The buffer of a writer's first chip, as the host's memory viewer numbers it.
class ModuleWriteTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetCurrentPrompt(&prompt_);
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"TSSOP20"})");
    ASSERT_TRUE(host_.Start());
  }
  void TearDown() override {
    host_.Release();
    SetCurrentPrompt(previous_);
  }

  // Searches and opens the only writer: its id, 0 when it did not open.
  uint32_t SearchAndOpen() {
    Json::Value search = ConsoleCommand("dev.search");
    search["type"] = 1;
    const Json::Value found = host_.Request(search).json;
    if (found["dev_num"].asInt() != 1) return 0;
    const uint32_t id = found["devs"][0]["id"].asUInt();
    return host_.Request(ConsoleCommand("dev.open", id)).json["dev_num"].asInt() == 1 ? id : 0;
  }

  HOST_REPLY Run(uint32_t id, Json::Value request) {
    request["target"] = id;
    request["caller"] = "CTavistoUxDlg";
    return host_.Request(request);
  }

  std::string Sample() const { return JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin"); }

  // Loads a local program file with that write limit.
  HOST_REPLY Load(uint32_t id, const std::string& program, int writeNum) {
    Json::Value load = ConsoleCommand("program.load");
    load["source"] = "local";
    load["program_id"] = program;
    load["write_num"] = writeNum;
    return Run(id, load);
  }

  // Loads the program file without a write limit, runs the steps in order and reads chip 1
  // back into its buffer.
  void WriteAndReadBack(uint32_t id, const std::string& program, std::initializer_list<const char*> steps) {
    ASSERT_EQ(Load(id, program, 0).code, 1);
    for (const char* step : steps) {
      const HOST_REPLY reply = Run(id, ConsoleCommand(step));
      ASSERT_EQ(reply.code, 1) << step << " " << reply.text;
    }
    Json::Value read = ConsoleCommand("buffer.read");
    read["channel"] = "chip1";
    read["retdata"] = "0";
    const HOST_REPLY reply = Run(id, read);
    ASSERT_EQ(reply.code, 1) << reply.text;
    ASSERT_EQ(reply.json["bufferid"].asInt(), kFirstChipBuffer);
  }

  testkit::CSimStation station_{testkit::ProgramContent::kSampleData};
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  testhost::CTestHost host_;
};

TEST_F(ModuleWriteTest, LoadedLibraryWritesASampleWhole) {
  station_.AddWriter(testkit::SimTransport::kHid);
  ASSERT_TRUE(station_.InsertBodyChip(0, "VLX8B16"));
  const uint32_t id = SearchAndOpen();
  ASSERT_NE(id, 0u);
  ASSERT_NO_FATAL_FAILURE(
      WriteAndReadBack(id, Sample(), {"chip.checkempty", "writer.download", "chip.write", "chip.verify"}));

  std::vector<uint8_t> program;
  ASSERT_EQ(LoadFileBytes(Sample().c_str(), program), 1);
  const std::vector<uint8_t> chip = station_.Writer(0).Chip(1)->Memory();
  ASSERT_EQ(chip.size(), 0x4000u) << "the body's 8K words";
  program.resize(chip.size());  // the file's header stays behind the chip's data
  EXPECT_EQ(chip, program) << "the chip holds the program";
  IMemoryAccess* memory = host_.Commander()->GetMemoryAccess(id);
  ASSERT_NE(memory, nullptr);
  std::vector<uint8_t> shown(chip.size());
  ASSERT_EQ(memory->ReadMemory(kFirstChipBuffer, 0, shown.data(), static_cast<uint32_t>(shown.size())),
            static_cast<int>(shown.size()));
  EXPECT_EQ(shown, chip) << "the read back is the chip's";
}

TEST_F(ModuleWriteTest, LoadedLibraryWritesASampleWholeOnAVersion1Writer) {
  const size_t index = station_.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
  // The sample's chip, so that its read back stays short.
  constexpr size_t kChipBytes = 0x2000;
  ASSERT_TRUE(station_.InsertBodyChip(index, "VLX8A04"));
  const uint32_t id = SearchAndOpen();
  ASSERT_NE(id, 0u);
  prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
  const std::string sample = JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin");
  ASSERT_NO_FATAL_FAILURE(
      WriteAndReadBack(id, sample, {"writer.download", "chip.checkempty", "chip.write", "chip.verify"}));

  std::vector<uint8_t> program;
  ASSERT_EQ(LoadFileBytes(sample.c_str(), program), 1);
  program.resize(kChipBytes);  // the file's header stays behind the chip's data
  EXPECT_EQ(station_.WriterV1(index).Chip()->Memory(), program) << "the chip holds the program";
  IMemoryAccess* memory = host_.Commander()->GetMemoryAccess(id);
  ASSERT_NE(memory, nullptr);
  std::vector<uint8_t> shown(kChipBytes);
  ASSERT_EQ(memory->ReadMemory(kFirstChipBuffer, 0, shown.data(), static_cast<uint32_t>(shown.size())),
            static_cast<int>(shown.size()));
  EXPECT_EQ(shown, program) << "the read back is the chip's";
}

TEST_F(ModuleWriteTest, LoadedLibraryFillsTheHostsViews) {
  station_.AddWriter(testkit::SimTransport::kHid);
  const uint32_t id = SearchAndOpen();
  ASSERT_NE(id, 0u);
  ASSERT_EQ(Load(id, Sample(), 7).code, 1);

  const CViewHost views = host_.Views();
  EXPECT_EQ(views.ProgramCaption(), "芯片型号: VLX8B16");
  for (const char* view : {"addrvalue", "codeoption", "userconfig", "rollcode"})
    EXPECT_TRUE(views.IsShown(view));
  const PROPERTY_DOCUMENT* program = views.PropertyView("program");
  ASSERT_EQ(program->groups.size(), 2u);
  EXPECT_EQ(program->groups[0].rows[1].caption, "型号");
  EXPECT_EQ(program->groups[0].rows[1].value, "VLX8B16");
  EXPECT_EQ(program->groups[1].rows[1].value, "-") << "a local program shows no version";
  const PROPERTY_DOCUMENT* options = views.PropertyView("codeoption");
  ASSERT_EQ(options->groups.size(), 1u);
  EXPECT_EQ(options->groups[0].commands, true);
  ASSERT_FALSE(options->groups[0].rows.empty());
  EXPECT_EQ(options->groups[0].rows[0].caption, "CodeOption0");
  EXPECT_TRUE(options->groups[0].rows[0].ReadOnly());
  EXPECT_EQ(views.ListCell("CodeOption0", 1), options->groups[0].rows[0].value);
  EXPECT_EQ(views.ListCell("IRC Frequency", 1), "--");
  EXPECT_EQ(host_.ViewTexts("program").size(), 1u);
  EXPECT_EQ(host_.ViewTexts("").size(), 1u) << "the views were cleared before the load";

  Json::Value asked = ConsoleCommand("EditRollCode");
  asked["issupport"] = 1;
  EXPECT_EQ(Run(id, asked).code, 1);
}

// A writer unplugged in the middle of a command, once the library has heard of the removal: at
// the first progress of a transfer with that text that reports data sent.
class ModuleUnplugTest : public ModuleWriteTest {
 protected:
  void SetUp() override {
    host_.onEvent = [this](const WCOM_EVENT_RECORD& event) {
      const bool sent = event.kind == WCOM_EVENT_PROGRESS && event.hasText && event.text == unplugAt_ &&
                        (event.value & 0xFFFF) != 0;
      if (sent && armed_.exchange(false)) Unplug();
      return 1;
    };
    ModuleWriteTest::SetUp();
  }

  // Runs the command, the writer unplugged during its transfer of that text.
  HOST_REPLY RunUnplugging(const char* command, const char* transferText) {
    unplugAt_ = transferText;
    armed_ = true;
    const HOST_REPLY reply = Run(id_, ConsoleCommand(command));
    EXPECT_TRUE(removalSeen_.load()) << "unplugged, and the library knew";
    return reply;
  }

  // The events say the writer went: its removal message and no operator's cancel.
  void ExpectRemovalReported() {
    const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "设备" + std::to_string(id_) + "已移除!"),
              messages.end());
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "操作已取消"), messages.end());
    EXPECT_EQ(host_.Request(ConsoleCommand("dev.close", id_)).json["dev_num"].asInt(), 0)
        << "no writer left open";
    const uint32_t id = id_;
    EXPECT_TRUE(host_.WaitForEvent([id](const WCOM_EVENT_RECORD& e) {
      return IsDeviceEvent(e, id, DEVICE_CLOSED);
    })) << "its device closed";
    EXPECT_EQ(host_.Request(ConsoleCommand("dev.list")).json["dev_num"].asInt(), 0);
  }

  // A sample's download, the writer on that link unplugged while the program goes out.
  void DownloadUnplugged(testkit::SimTransport transport) {
    serial_ = transport == testkit::SimTransport::kSerial;
    station_.AddWriter(transport);
    id_ = SearchAndOpen();
    ASSERT_NE(id_, 0u);
    ASSERT_EQ(Load(id_, Sample(), 0).code, 1);
    const HOST_REPLY download = RunUnplugging("writer.download", "正在下载程序...");
    EXPECT_EQ(download.code, WRITER_E_IO_FAILED);
    EXPECT_EQ(download.json["errorMsg"].asString(), "设备IO失败");
    EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "下载程序发生错误!");
    ExpectRemovalReported();
  }

  bool serial_ = false;
  uint32_t id_ = 0;

 private:
  void Unplug() {
    if (serial_) {
      station_.Serial(0).HangUp();
    } else {
      station_.Hid(0).Unplug();
    }
    const uint32_t id = id_;
    removalSeen_ = host_.WaitForEvent(
        [id](const WCOM_EVENT_RECORD& event) { return IsDeviceEvent(event, id, DEVICE_REMOVED); });
  }

  std::string unplugAt_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> removalSeen_{false};
};

// Regression: a serial writer's removal, which its link tells at once, ended the download as the
// operator's cancel (-35, "用户已取消操作"); a HID writer's, told later, as the device's failure.
TEST_F(ModuleUnplugTest, SerialWriterUnpluggedMidDownloadReportsItsRemovalAsAHidOneDoes) {
  DownloadUnplugged(testkit::SimTransport::kSerial);
}

TEST_F(ModuleUnplugTest, HidWriterUnpluggedMidDownloadReportsItsRemoval) {
  DownloadUnplugged(testkit::SimTransport::kHid);
}

// Regression: a version 1 chip command whose one chunk the writer had taken, and carried out,
// answered -35 ("nothing was done") when the writer went right after.
TEST_F(ModuleUnplugTest, Version1ChipWriteTheWriterTookStandsThroughItsRemoval) {
  const size_t index = station_.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
  station_.WriterV1(index).InsertChip(writersim::CSimChip(0x2000));
  id_ = SearchAndOpen();
  ASSERT_NE(id_, 0u);
  prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
  const std::string sample = JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin");
  ASSERT_EQ(Load(id_, sample, 0).code, 1);
  ASSERT_EQ(Run(id_, ConsoleCommand("writer.download")).code, 1);
  const HOST_REPLY write = RunUnplugging("chip.write", "正在发送烧录程序命令...");
  EXPECT_EQ(write.code, 1) << write.text;
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_MESSAGE).back(), "烧录成功!") << "as the writer answered";
  std::vector<uint8_t> program;
  ASSERT_EQ(LoadFileBytes(sample.c_str(), program), 1);
  const std::vector<uint8_t> chip = station_.WriterV1(index).Chip()->Memory();
  EXPECT_TRUE(std::equal(chip.begin(), chip.end(), program.begin())) << "the chip was written";
  ExpectRemovalReported();
}

// The simulator's command line, run as a process of its own while the test lives.
class CSimulatorProcess {
 public:
  // Starts the command line with the arguments; its standard output and error are kept.
  explicit CSimulatorProcess(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = JoinPath(BinaryFolder(), "writersim");
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = fdopen(out[0], "r");
  }
  ~CSimulatorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
    if (output_ != nullptr) fclose(output_);
  }

  // The next line it wrote, without its line feed; empty at its end.
  std::string Line() {
    char line[512] = {};
    if (output_ == nullptr || fgets(line, sizeof line, output_) == nullptr) return {};
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Its exit status once it ended on its own.
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

TEST_F(ModuleWriteTest, CommandLineSimulatorServesAWholeWriteWithItsChipAndFault) {
  // A chip filled with zeros, and the writer unplugged at its 263rd request: the handshake
  // takes 3, the device query and the blank check 2, a read of the whole chip 257 (256 packets
  // and the end frame), so it is the first packet of the second read.
  CSimulatorProcess simulator(
      {"--hid", "0483:5751:demo", "--chip", "1:0x10000:0x00", "--fault", "unplug:263"});
  ASSERT_EQ(simulator.Line(), testkit::CSimStation::HidPath("demo"));
  const uint32_t id = SearchAndOpen();
  ASSERT_NE(id, 0u);
  ASSERT_EQ(Run(id, ConsoleCommand("chip.checkempty")).code, 1);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_MESSAGE).back(), "芯片查空成功：芯片非空!");
  Json::Value read = ConsoleCommand("buffer.read");
  read["channel"] = "chip1";
  // Without a program the whole 64 KiB chip comes: 256 packets.
  const HOST_REPLY whole = Run(id, read);
  ASSERT_EQ(whole.code, 1) << whole.text;
  EXPECT_EQ(host_.Commander()->GetMemoryAccess(id)->GetAddressState(kFirstChipBuffer, 0xFFFF), 1);
  EXPECT_LT(Run(id, read).code, 1) << "unplugged before its 263rd answer";
}

TEST_F(ModuleWriteTest, CommandLineSimulatorServesAVersion1WriterWithItsFirmware) {
  CSimulatorProcess simulator({"--hid", "0484:5753:v1", "--firmware", "0x010300"});
  ASSERT_EQ(simulator.Line(),
            testkit::CSimStation::HidPath("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product));
  const uint32_t id = SearchAndOpen();
  ASSERT_NE(id, 0u);
  const HOST_REPLY info = Run(id, ConsoleCommand("query.devinfo"));
  ASSERT_EQ(info.code, 1) << info.text;
  EXPECT_EQ(info.json["固件版本"].asString(), "1.3.0");
}

TEST_F(ModuleWriteTest, CommandLineSimulatorRefusesWhatAVersion1WriterHasNot) {
  struct Row {
    std::vector<std::string> arguments;
    const char* reason;
  };
  const Row rows[] = {
      {{"--hid", "0484:5753:v1", "--chip", "2:64"}, "expected 1:SIZE[:FILL]"},
      {{"--hid", "0484:5753:v1", "--info-shift", "4"}, "is no option of a version 1 writer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[2]);
    CSimulatorProcess simulator(row.arguments);
    const std::string said = simulator.Line();
    EXPECT_NE(said.find(row.reason), std::string::npos) << said;
    EXPECT_EQ(simulator.Wait(), 2);
  }
}

TEST(WritersimCommandLineTest, RefusesWhatItCannotRunWithItsReason) {
  struct Row {
    std::vector<std::string> arguments;
    const char* reason;
  };
  const Row rows[] = {
      {{"--chip", "1:64"}, "names no writer"},
      {{"--serial", "3", "--chip", "0:64"}, "expected CHANNEL:SIZE[:FILL]"},
      {{"--serial", "3", "--chip", "1:VLX9Z99"}, "or CHANNEL:BODY"},
      {{"--serial", "3", "--replug", "soon"}, "expected MILLISECONDS"},
      {{"--serial", "3", "--fault", "melt:2"}, "expected KIND:N[:VALUE] of a known kind"},
      {{"--serial", "3", "--fault", "status:2"}, "expected KIND:N[:VALUE] of a known kind"},
      {{"--serial", "3", "--pace", "-5"}, "expected MICROSECONDS"},
      {{"--hid", "0483:5751"}, "expected VID:PID:TAG[:TYPE]"},
      {{"--serial"}, "needs a value"},
      {{"--melt", "1"}, "names no writer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.front());
    CSimulatorProcess simulator(row.arguments);
    const std::string said = simulator.Line();
    EXPECT_NE(said.find(row.reason), std::string::npos) << said;
    EXPECT_EQ(simulator.Wait(), 2);
  }
}

}  // namespace

}  // namespace velmora
