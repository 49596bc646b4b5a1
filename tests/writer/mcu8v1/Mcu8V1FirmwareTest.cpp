// The version 1 executor's firmware store: finding the timing file of the writer's firmware and
// the newest firmware, the check before a download with its questions, and "firm.update".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Mcu8V1TestKit.h"
#include "common/FileHelpers.h"
#include "common/WriterErrors.h"
#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"

namespace velmora::mcu8v1test {

namespace {

namespace fs = std::filesystem;
using mcu8v1::FIRMWARE_CHECK;
using mcu8v1::TIMING_FILE;

// The prompt is scripted, so a test queues the operator's answer before the call and reads the
// questions back afterwards. Each test starts with the chip VLX8A04 loaded and changes the
// firmware store on disk to get its case.
class Mcu8V1FirmwareTest : public Mcu8V1ExecutorTest {
 protected:
  void SetUp() override {
    Mcu8V1ExecutorTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone; without this check the
    // lines below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    // The replaced prompt is kept so that TearDown can put it back: prompt_ is a member, and a
    // pointer to it must not stay current once the fixture is gone.
    previous_ = SetCurrentPrompt(&prompt_);
    Load("VLX8A04");
  }
  void TearDown() override {
    SetCurrentPrompt(previous_);
    Mcu8V1ExecutorTest::TearDown();
  }

  // The chip of the loaded program; the device information read as before a command.
  void Load(const char* body) {
    executor_->DownloadContext().body.bodyName = body;
    executor_->DownloadContext().bodyInfo.BodyName = body;
    executor_->CheckDevice();
  }
  fs::path Store() const { return station_.Home() / "MCU8/firmdata"; }
  // A version folder with a firmware.xml of the entries (file, chip) and a version record of
  // that firmware version for each file.
  void AddVersion(const std::string& name, uint32_t version,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path folder = Store() / name;
    fs::create_directories(folder);
    std::ofstream list(folder / "firmware.xml");
    list << "<firmware>";
    // The chip follows its file in the list, which is how the list reader pairs them.
    for (const auto& [file, chip] : entries) {
      list << "<file>" << file << "</file><chip><name>" << chip << "</name></chip>";
      WriteRecord(folder / file, {1, version, 0x010000, 1});
    }
    list << "</firmware>";
  }
  static void WriteRecord(const fs::path& path, const std::array<uint32_t, 4>& values) {
    Bytes record = writersim::VersionRecord(values);
    // Filler after the record makes the file longer than the record alone, so a reader has to stop
    // at the record's own end.
    record.insert(record.end(), 64, 0x33);
    // The temporary stream truncates an existing file and closes at the end of the statement, so
    // the record is complete on disk before the next call reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  }
  std::string ErrorText() { return executor_->GetErrorText(); }
  size_t BlocksStarted() {
    size_t count = 0;
    // A request with 0x27 as its second byte starts a block; a count of 0 shows that an update
    // stopped before sending its image.
    for (const Bytes& request : Requests()) count += request.at(1) == 0x27 ? 1 : 0;
    return count;
  }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

// The steps damage the same folder further and further, so their order matters: wrong version, no
// record, file gone, chip not listed, folder gone.
TEST_F(Mcu8V1FirmwareTest, TimingFileOfTheWritersFirmwareIsFoundAndChecked) {
  PROGRAM_BUFFER timing;
  EXPECT_EQ(executor_->LoadTimingFile(timing), TIMING_FILE::kLoaded);
  EXPECT_EQ(timing.name, "clkdata");
  EXPECT_EQ(fs::path(timing.sourceFile).filename(), "VLX8A04.tim");

  // A timing file made for another firmware.
  WriteRecord(Store() / "010203/VLX8A04.tim", {1, 0x010204, 0x010000, 1});
  EXPECT_EQ(executor_->LoadTimingFile(timing), TIMING_FILE::kUnusable);
  EXPECT_EQ(ErrorText(), "时序文件'VLX8A04.tim'失效!");
  std::ofstream(Store() / "010203/VLX8A04.tim") << "not a record";
  EXPECT_EQ(executor_->LoadTimingFile(timing), TIMING_FILE::kUnusable);
  EXPECT_EQ(ErrorText(), "时序文件'VLX8A04.tim'解析失败!");
  // firmware.xml still lists the file, so the result stays kUnusable; kNotFound is for a chip or a
  // version folder that cannot be found.
  fs::remove(Store() / "010203/VLX8A04.tim");
  EXPECT_EQ(executor_->LoadTimingFile(timing), TIMING_FILE::kUnusable);
  EXPECT_EQ(ErrorText(), "读取时序文件'VLX8A04.tim'失败!");

  Load("VLX9999");
  EXPECT_EQ(executor_->LoadTimingFile(timing), TIMING_FILE::kNotFound);
  EXPECT_EQ(ErrorText(), "无法在‘" + (Store() / "010203").string() + "'目录中找到时序文件");
  fs::remove_all(Store() / "010203");
  EXPECT_EQ(executor_->LoadTimingFile(timing), TIMING_FILE::kNotFound);
  EXPECT_EQ(ErrorText(), "无法在‘" + Store().string() + "'目录中找到固件版本010203!\r\n请更新您的固件程序");
}

TEST_F(Mcu8V1FirmwareTest, NewestVersionOfTheStoreIsChosen) {
  PROGRAM_BUFFER timing;
  std::string version;
  // The record says 0x090000, above the 0x010300 of the expected winner, yet the folder loses:
  // versions are ranked by folder name, and "abc" is not a number.
  AddVersion("abc", 0x090000, {{"a.tim", "VLX8A04"}});
  EXPECT_EQ(executor_->LoadFirmwareFiles(timing, version), TIMING_FILE::kLoaded);
  EXPECT_EQ(version, "010300") << "over 010203 and over abc, which counts 0";
  EXPECT_EQ(fs::path(timing.sourceFile).parent_path().filename(), "010300");

  // Names of the same number resolve the same everywhere: the last in name order.
  fs::remove_all(Store());
  // Both names count 0, and "xyz" is created first, so taking the folder created last would give
  // "abc".
  AddVersion("xyz", 0x010500, {{"x.tim", "VLX8A04"}});
  AddVersion("abc", 0x010400, {{"a.tim", "VLX8A04"}});
  EXPECT_EQ(executor_->LoadFirmwareFiles(timing, version), TIMING_FILE::kLoaded);
  EXPECT_EQ(version, "xyz");

  // This removes the store folder itself, so the search must cope with a directory that does not
  // exist.
  fs::remove_all(Store());
  EXPECT_EQ(executor_->LoadFirmwareFiles(timing, version), TIMING_FILE::kNotFound);
  EXPECT_EQ(ErrorText(), "无法在‘" + Store().string() + "'目录中找到固件文件!");
}

TEST_F(Mcu8V1FirmwareTest, ChipNamesMatchWithoutCaseOnBothSides) {
  // The folder's firmware.xml is written anew and holds just these two entries. The match is the
  // second one, so taking the first file of the list would fail here.
  AddVersion("010203", 0x010203, {{"fw.bin", "VLW1"}, {"b16.tim", "vlx8b16"}});
  Load("vlx8b16");
  PROGRAM_BUFFER timing;
  EXPECT_EQ(executor_->LoadTimingFile(timing), TIMING_FILE::kLoaded);
  EXPECT_EQ(fs::path(timing.sourceFile).filename(), "b16.tim");
  EXPECT_EQ(executor_->CheckFirmwareVersion(timing), FIRMWARE_CHECK::kGoOn) << "the writer lists VLX8B16";
  EXPECT_TRUE(prompt_.Asked().empty());
}

TEST_F(Mcu8V1FirmwareTest, CheckAsksTheOperatorWhenTheFirmwareDoesNotFit) {
  struct ROW {
    const char* name;
    // Runs after the store and the chip are set up in good order, and spoils one thing.
    std::function<void()> prepare;
    const char* box;
    FIRMWARE_CHECK ok;
    FIRMWARE_CHECK cancel;
  } rows[] = {
      {"ChipNotServed", [&] { Load("VLX9999"); }, "当前固件程序不支持该型号,请升级固件!",
       FIRMWARE_CHECK::kUpdate, FIRMWARE_CHECK::kStop},
      {"NoFolderOfTheVersion", [&] { fs::remove_all(Store() / "010203"); },
       "找不到当前固件版本,是否需要升级固件?", FIRMWARE_CHECK::kUpdate, FIRMWARE_CHECK::kGoOn},
      {"OlderThanTheFile",
       [&] {
         // The second value still equals the writer's firmware, so the file stays usable. The
         // third is one above the 0x010000 that AddVersion writes, and that alone brings the
         // question.
         WriteRecord(Store() / "010203/VLX8A04.tim", {1, 0x010203, 0x010001, 1});
       },
       "当前固件版本过低,是否需要升级固件?", FIRMWARE_CHECK::kUpdate, FIRMWARE_CHECK::kGoOn},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row rebuilds the store and loads the good chip before prepare(), since the row before
    // may have removed the folder or loaded VLX9999.
    fs::remove_all(Store());
    AddVersion("010203", 0x010203, {{"VLX8A04.tim", "VLX8A04"}});
    Load("VLX8A04");
    row.prepare();
    // IDOK leads to the update in each row. Cancel stops for a chip that is not served, but goes
    // on in the two other cases.
    for (const int answer : {IDOK, IDCANCEL}) {
      prompt_.Answer(answer);
      PROGRAM_BUFFER timing;
      EXPECT_EQ(executor_->CheckFirmwareVersion(timing), answer == IDOK ? row.ok : row.cancel);
      // The questions of earlier rows stay in the list, so the newest is the last.
      const PROMPT_QUESTION asked = prompt_.Asked().back();
      EXPECT_EQ(asked.text, row.box);
      EXPECT_EQ(asked.type, MB_OKCANCEL | MB_SYSTEMMODAL);
    }
  }
}

TEST_F(Mcu8V1FirmwareTest, TimingFileOfAnotherFirmwareFailsTheCheckWithoutAQuestion) {
  // Folder 010203 now holds a file made for 0x010300.
  WriteRecord(Store() / "010203/VLX8A04.tim", {1, 0x010300, 0x010000, 1});
  PROGRAM_BUFFER timing;
  // The check lets the command go on and reports in two places: a general error to the host and
  // the reason in the error text, with the error code left at 0.
  EXPECT_EQ(executor_->CheckFirmwareVersion(timing), FIRMWARE_CHECK::kGoOn);
  EXPECT_EQ(Errors(), std::vector<std::string>{"解析固件失败!"});
  EXPECT_EQ(executor_->GetErrorCode(), 0);
  EXPECT_EQ(ErrorText(), "时序文件'VLX8A04.tim'失效!");
  EXPECT_TRUE(prompt_.Asked().empty());
}

TEST_F(Mcu8V1FirmwareTest, UpdateWritesTheFirstFileOfTheVersionAndEndsTheExecutorsCommands) {
  // Nobody unplugs this writer during the test.
  writersim::SIM_V1_SETTINGS settings = Sim().Settings();
  // Ten minutes, far longer than the test runs, so the executor is still the updated one when the
  // next command is refused.
  settings.replugAfterUpdateMs = 600'000;
  Sim().Configure(settings);
  Json::Value update = Command("firm.update");
  update["firmver"] = "010300";
  ASSERT_EQ(Run(update), 1);
  Bytes image;
  ASSERT_EQ(LoadFileBytes((Store() / "010300/VLW1.fw").c_str(), image), 1);
  // The block equals the whole file, so nothing is stripped from it before sending.
  EXPECT_EQ(Sim().LastBlock(2), image);
  EXPECT_EQ(executor_->IsFirmwareUpdated(), 1);
  const std::vector<std::string> messages = Messages();
  // The running version is shown with dots, the target by its folder name.
  EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()),
            (std::vector<std::string>{"检测到当前固件程序版本为1.2.3,正在更新的版本为010300.",
                                      "开始更新固件程序数据...", "更新固件程序完成!"}));
  EXPECT_EQ(Run(Command("query.devinfo")), WRITER_E_FIRMWARE_UPDATED);

  // Opened again, the writer runs what it was given.
  CFakeQueue queue(&manager_, 4);
  // A new executor on the same device starts without the updated flag of the old one, so its query
  // is served. It is declared after its queue and so destroyed before it.
  std::unique_ptr<CProtocolExecutor> reopened(CreateQuickExecutor(&queue, device_));
  ASSERT_NE(reopened, nullptr);
  Json::Value result;
  Json::Value query = Command("query.devinfo");
  ASSERT_EQ(reopened->Execute(0, query, result), 1);
  EXPECT_EQ(result["固件版本"].asString(), "1.3.0");
}

TEST_F(Mcu8V1FirmwareTest, FirstCommandUpdateReadsNoDeviceInformation) {
  CFakeQueue queue(&manager_, 4);
  std::unique_ptr<CProtocolExecutor> fresh(CreateQuickExecutor(&queue, device_));
  ASSERT_NE(fresh, nullptr);
  // Counted after the executor is created, so requests made by opening it are left out and
  // requests[before] is the first one of the update.
  const size_t before = Requests().size();
  Json::Value update = Command("firm.update");
  update["firmver"] = "010203";
  Json::Value result;
  ASSERT_EQ(fresh->Execute(0, update, result), 1);
  const std::vector<Bytes> requests = Requests();
  ASSERT_GT(requests.size(), before);
  EXPECT_EQ(requests[before].at(1), 0x27) << "the block first, no information read";
}

TEST_F(Mcu8V1FirmwareTest, CancelledUpdateLeavesTheFlagClear) {
  manager_.user.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    // The stop is set at the first progress event with a text, so the cancel falls inside the
    // running update.
    if (event.kind == WCOM_EVENT_PROGRESS && event.hasText) manager_.stop.Set();
    return 1;
  };
  Json::Value update = Command("firm.update");
  update["firmver"] = "010300";
  EXPECT_EQ(Run(update), WRITER_E_CANCELLED);
  // Without the reset, and without removing the handler below, the query at the end could be
  // cancelled too.
  manager_.stop.Reset();
  EXPECT_EQ(executor_->IsFirmwareUpdated(), 0);
  const std::vector<std::string> messages = Messages();
  EXPECT_EQ(messages.back(), "操作已取消");
  EXPECT_TRUE(Errors().empty());
  manager_.user.onEvent = nullptr;
  EXPECT_EQ(Run(Command("query.devinfo")), 1) << "the writer keeps serving";
}

TEST_F(Mcu8V1FirmwareTest, UpdateThatCannotBeDoneSaysSo) {
  // A version of no folder, a folder with nothing listed, a writer that refuses the image.
  Json::Value update = Command("firm.update");
  update["firmver"] = "020000";
  Json::Value result;
  EXPECT_EQ(Run(update, result), 0);
  EXPECT_EQ(Errors().back(), "无法更新固件程序!");
  EXPECT_EQ(ErrorText(), "找不到固件程序！");

  fs::create_directories(Store() / "empty");
  std::ofstream(Store() / "empty/firmware.xml") << "<firmware/>";
  update["firmver"] = "empty";
  EXPECT_EQ(Run(update), 0);
  EXPECT_EQ(BlocksStarted(), 0u);

  writersim::SIM_FAULT refused;
  // Command 0x28 is answered with status 23, so this update fails while sending, unlike the two
  // above, which end before a block starts.
  refused.kind = writersim::SimFault::kStatus;
  refused.command = 0x28;
  refused.value = 23;
  Sim().InjectFault(refused);
  update["firmver"] = "010300";
  EXPECT_EQ(Run(update), 0);
  EXPECT_EQ(Errors().back(), "更新固件程序数据发生错误!");
  EXPECT_EQ(executor_->IsFirmwareUpdated(), 0);

  Json::Value checked;
  // With 1 as the first argument, firmver has to be present but may be empty; with 0, the empty
  // version fails.
  EXPECT_EQ(executor_->Execute(1, Command("firm.update"), checked), 0) << "no firmver";
  update["firmver"] = "";
  EXPECT_EQ(executor_->Execute(1, update, checked), 1);
  EXPECT_EQ(executor_->Execute(0, update, checked), 0);
}

TEST_F(Mcu8V1FirmwareTest, VersionThatIsNoFolderNameReadsAndSendsNothing) {
  // A store outside the firmware store that a path could reach.
  const fs::path outside = station_.Home() / "MCU8/evil";
  fs::create_directories(outside);
  // A complete copy of a good version, so an update that reached it would find its files; the
  // refusal has to come from the name.
  fs::copy(Store() / "010300", outside, fs::copy_options::recursive);
  // The names climb out, stay in the store itself, climb out through a real folder, use a
  // backslash, or are absolute: joined to the store, "/tmp" would replace the whole path.
  for (const char* version : {"../evil", "..", ".", "010300/../../evil", "a\\b", "/tmp"}) {
    SCOPED_TRACE(version);
    manager_.user.Clear();
    Json::Value update = Command("firm.update");
    update["firmver"] = version;
    EXPECT_EQ(Run(update), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"无法更新固件程序!"});
    // An unknown version gives another text, "找不到固件程序！", so this one shows that the name was
    // refused and not searched for.
    EXPECT_EQ(ErrorText(), "无法更新固件程序!");
  }
  EXPECT_EQ(BlocksStarted(), 0u);
}

}  // namespace

}  // namespace velmora::mcu8v1test
