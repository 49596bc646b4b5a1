// "writer.download" of the version 1 executor on a simulated writer: the log read first, the
// hooks, the download-options dialogs and their boot merges, the firmware paths, the package
// and the configuration message on the wire, and the copies kept in the program folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Mcu8V1TestKit.h"
#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "testkit/ScriptedPrompt.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

using writersim::SIM_FAULT;
using writersim::SimFault;
using Mcu8V1DownloadTest = Mcu8V1LoadedTest;

// The pairs are command and block: 0x29 reads block 0x05, the log, then 0x27 writes block 0x03,
// the package, and block 0x06, the configuration. The vector is compared whole, so an extra,
// missing or swapped transfer fails the test.
TEST_F(Mcu8V1DownloadTest, LogIsReadThenThePackageAndTheConfigurationGo) {
  // The mark is taken just before the command, so requests sent while the fixture loaded its
  // program do not count.
  const size_t mark = Mark();
  Json::Value reply;
  ASSERT_EQ(Run(Command("writer.download"), reply), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(Transfers(RequestsSince(mark)),
            (std::vector<std::pair<uint8_t, uint8_t>>{{0x29, 0x05}, {0x27, 0x03}, {0x27, 0x06}}));
  EXPECT_EQ(Sim().Operations(), Bytes{0x20});
  EXPECT_EQ(Sim().Program().size(), Context().dataSize);
  EXPECT_EQ(reply["program_id"].asString(), Context().program.filePath);
  EXPECT_EQ(reply["write_num"].asInt(), 0);
  // A writer that wrote nothing leaves its log in the folder, not in the store.
  EXPECT_TRUE(Has(Errors(), "烧录次数为0不记录数据库！"));
  EXPECT_EQ(FilesIn("Log").size(), 1u);
  const std::vector<std::string> backups = FilesIn("backups");
  ASSERT_EQ(backups.size(), 1u);
  // A result of 0 from rfind with start position 0 means the name begins with the prefix; the rest
  // of the name changes from run to run.
  EXPECT_EQ(backups.front().rfind("VLX8A04_", 0), 0u) << backups.front();
  Bytes kept;
  ASSERT_EQ(LoadFileBytes(JoinPath(JoinPath(ProgramFolder(), "backups"), backups.front()).c_str(), kept), 1);
  // The backup has to be the package byte for byte as the writer received it in block 0x03, not
  // the program file it was built from.
  EXPECT_EQ(kept, Sim().LastBlock(0x03));
  EXPECT_TRUE(Has(Messages(), "下载烧录器配置文件成功!"));
}

// The files of the folder, sorted: a copy "<stem>.bin" and those made in the same second after it.
std::vector<std::string> CopiesIn(const char* folder) {
  std::vector<std::string> files = FilesIn(folder);
  // Plain byte order does the job: '.' (0x2E) sorts before '_' (0x5F), so "x.bin" comes ahead of
  // "x_2.bin" and "x_3.bin", and the sorted order is the order of making. That holds for
  // single-digit suffixes; "_10" would sort before "_2".
  std::sort(files.begin(), files.end());
  return files;
}

// Derives the expected names from the first copy, because the test does not spell out the time
// part. The name must end in a four-character extension: "Log_x.bin" gives the stem "Log_x".
std::vector<std::string> CopyNames(const std::string& first) {
  const std::string stem = first.substr(0, first.size() - 4);
  return {stem + ".bin", stem + "_2.bin", stem + "_3.bin"};
}

TEST_F(Mcu8V1DownloadTest, CopiesMadeInTheSameSecondKeepTheirOwnNames) {
  // Holds the local time still for the whole test, so the three downloads ask for the same file
  // name and the suffixes have to keep them apart.
  const CLocalClock clock({2026, 3, 2, 3, 14, 5, 0, 0});
  std::vector<Bytes> packages;
  for (uint32_t serial = 1; serial <= 3; ++serial) {
    // Each package carries its own serial number, so each copy differs from the others.
    Context().hexData.snnumber = serial;
    ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
    packages.push_back(Sim().LastBlock(0x03));
  }
  const std::vector<std::string> backups = CopiesIn("backups");
  // The count is asserted before front() and the index loop, which would be undefined on an empty
  // or shorter list.
  ASSERT_EQ(backups.size(), 3u);
  EXPECT_EQ(backups.front().rfind("VLX8A04_", 0), 0u) << backups.front();
  EXPECT_EQ(backups, CopyNames(backups.front()));
  // Sorted names follow the order of the downloads, so copy i must hold package i. An overwritten
  // file or a suffix given in the wrong order shows up here as different bytes.
  for (size_t i = 0; i < backups.size(); ++i) {
    Bytes kept;
    ASSERT_EQ(LoadFileBytes(JoinPath(JoinPath(ProgramFolder(), "backups"), backups[i]).c_str(), kept), 1);
    EXPECT_EQ(kept, packages[i]) << backups[i];
  }
  const std::vector<std::string> logs = CopiesIn("Log");
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs.front().rfind("Log_", 0), 0u) << logs.front();
  EXPECT_EQ(logs, CopyNames(logs.front()));
  EXPECT_FALSE(Has(Errors(), "备份烧录工程文件失败!"));
  EXPECT_FALSE(Has(Errors(), "备份日志文件失败!"));
}

TEST_F(Mcu8V1DownloadTest, FailedLogReadStopsBeforeAnythingElse) {
  SIM_FAULT silent;
  silent.command = 0x29;
  silent.kind = SimFault::kNoReply;
  Sim().InjectFault(silent);
  // The hook is set up to answer 1, so it would have run and taken over the download if it were
  // asked. An empty script list therefore proves that the log comes first.
  Context().program.programData["script"]["Download"] = "download";
  manager_.user.scriptAnswer = 1;
  const size_t mark = Mark();
  EXPECT_LT(Run(Command("writer.download")), 1);
  EXPECT_TRUE(manager_.user.Scripts().empty()) << "no hook before the log";
  EXPECT_EQ(Transfers(RequestsSince(mark)), (std::vector<std::pair<uint8_t, uint8_t>>{{0x29, 0x05}}));
  EXPECT_EQ(Errors().back(), "读取日志文件失败!");
}

TEST_F(Mcu8V1DownloadTest, DownloadHookAfterTheLogReplacesTheDownload) {
  Context().program.programData["script"]["Download"] = "download";
  // An answer of 1 means the hook has done the download itself: the command reports 1, yet neither
  // the package nor the configuration is sent.
  manager_.user.scriptAnswer = 1;
  const size_t mark = Mark();
  EXPECT_EQ(Run(Command("writer.download")), 1);
  EXPECT_EQ(manager_.user.Scripts(), std::vector<std::string>{"download"});
  EXPECT_EQ(Transfers(RequestsSince(mark)), (std::vector<std::pair<uint8_t, uint8_t>>{{0x29, 0x05}}));
}

// The fault is tied to command 0x27, so the log read with 0x29 still passes and the first write,
// the package, is the one refused. The copy in "backups" must be there all the same, so it does
// not depend on a successful transfer.
TEST_F(Mcu8V1DownloadTest, FailedProgramTransferIsReportedAndStillBackedUp) {
  SIM_FAULT refused;
  refused.command = 0x27;
  refused.kind = SimFault::kStatus;
  refused.value = 23;
  Sim().InjectFault(refused);
  EXPECT_LT(Run(Command("writer.download")), 1);
  EXPECT_TRUE(Has(Errors(), "下载程序发生错误!"));
  EXPECT_EQ(FilesIn("backups").size(), 1u);
  EXPECT_TRUE(Sim().Operations().empty()) << "no configuration after a failed package";
}

TEST_F(Mcu8V1DownloadTest, BodyNameThatIsNoFileNameIsNotBackedUp) {
  // The body name becomes the start of the backup's file name. Seen from "backups", this one would
  // lead up into the program folder itself, so the copy is refused while the download still
  // returns 1.
  Body().BodyName = "../VLX8A04";
  ASSERT_EQ(Run(Command("writer.download")), 1) << "the download goes on";
  EXPECT_TRUE(Has(Errors(), "备份烧录工程文件失败!"));
  EXPECT_TRUE(FilesIn("backups").empty());
  EXPECT_FALSE(std::filesystem::exists(JoinPath(ProgramFolder(), "VLX8A04_0.bin")));
}

// Block 0x02 is the firmware. Whatever becomes of the update, block 0x03 must not follow it, so
// the operator has to start the download again. A refused update and a declined one both end as 0.
TEST_F(Mcu8V1DownloadTest, FirmwareUpdateTakesThePackagesPlaceAndAFailedOneIsTheResult) {
  struct Row {
    const char* name;
    int answer;
    bool refuseFirmware;
    int expected;
    std::vector<std::pair<uint8_t, uint8_t>> transfers;
  };
  for (const Row& row : {
           Row{"update refused by the writer", IDOK, true, 0, {{0x29, 0x05}, {0x27, 0x02}}},
           Row{"operator said no", IDCANCEL, false, 0, {{0x29, 0x05}}},
           // Last: after an update every command waits for the writer's restart.
           Row{"updated", IDOK, false, 1, {{0x29, 0x05}, {0x27, 0x02}}},
       }) {
    SCOPED_TRACE(row.name);
    // A chip the writer's firmware does not serve.
    Context().body.bodyName = "VLX9999";
    // Only the first row injects the fault. It is used up by that row's firmware write, which is
    // why the same write can succeed in the last row.
    if (row.refuseFirmware) {
      SIM_FAULT refused;
      refused.command = 0x27;
      refused.kind = SimFault::kStatus;
      refused.value = 23;
      Sim().InjectFault(refused);
    }
    prompt_.Answer(row.answer);
    const size_t mark = Mark();
    Json::Value reply;
    EXPECT_EQ(Run(Command("writer.download"), reply), row.expected);
    EXPECT_EQ(Transfers(RequestsSince(mark)), row.transfers);
    EXPECT_FALSE(reply.isMember("program_id")) << "no program went";
    EXPECT_TRUE(Sim().Operations().empty());
  }
  // The update was accepted in the last row, so even a command unrelated to downloading is now
  // turned away with its own error code.
  EXPECT_EQ(Run(Command("chip.write")), WRITER_E_FIRMWARE_UPDATED) << "the writer must start again";
}

// This dialog comes before any traffic: after a cancel not even the log has been read, unlike the
// download-options dialogs below, which open after the log.
TEST_F(Mcu8V1DownloadTest, CancelledEraseSettingsKeepTheCommandFromTheQueue) {
  Body().ChipType = 32;
  Body().EraseDialogType = 1;
  prompt_.AnswerDialog("EraseConfig", IDCANCEL);
  const size_t mark = Mark();
  EXPECT_EQ(Run(Command("writer.download")), 0);
  EXPECT_TRUE(RequestsSince(mark).empty());
  EXPECT_EQ(Context().packageFlags[0], 3);
  EXPECT_EQ(Context().packageFlags[2], 1);
}

// Each row sets one part of the file against the operator's choice for it. Keys left out of the
// choices must not trip an earlier check: the boot rows omit "downloadApplication" with
// apromprogram 0 and still reach the boot message.
TEST_F(Mcu8V1DownloadTest, DialogBStopsAtAPartTheChoicesDoNotMatch) {
  struct Row {
    const char* name;
    const char* choices;
    int apromprogram;
    int bootprogram;
    int optionprogram;
    const char* box;
  };
  for (const Row& row : {
           Row{"application in the file", R"({"downloadApplication":0})", 1, 0, 0,
               "导入的文件包含应用程序，请选择下载应用程序!"},
           Row{"no application in the file", R"({"downloadApplication":1})", 0, 0, 0,
               "导入的文件不包含应用程序，请选择不下载应用程序!"},
           Row{"boot in the file", R"({"downloadBoot":0})", 0, 1, 0,
               "导入的文件包含Boot程序，请选择下载Boot程序!"},
           Row{"no boot, and no merge wanted", R"({"downloadBoot":1})", 0, 0, 0,
               "导入的文件不包含Boot程序，请重新选择不下载Boot程序!"},
           Row{"option in the file", R"({"downloadOption":0})", 0, 0, 1,
               "导入的文件包含代码选项，请选择下载代码选项!"},
           Row{"no option in the file", R"({"downloadOption":1})", 0, 0, 0,
               "导入的文件不包含代码选项，请选择不下载代码选项!"},
       }) {
    SCOPED_TRACE(row.name);
    Body().DownloadConfigDialogType = 2;
    // All three parts are set again in each row, so nothing carries over from the row before.
    Context().hexData.apromprogram = row.apromprogram;
    Context().hexData.bootprogram = row.bootprogram;
    Context().hexData.optionprogram = row.optionprogram;
    prompt_.AnswerDialog("DownloadConfig", IDOK, row.choices);
    prompt_.Answer(IDNO);  // the boot-merge question, where it comes
    const size_t mark = Mark();
    EXPECT_EQ(Run(Command("writer.download")), 0);
    // The last prompt is the one compared, because in the row "no boot, and no merge wanted" the
    // merge question is asked first and its No leads to this message.
    EXPECT_EQ(prompt_.Asked().back().text, row.box);
    EXPECT_EQ(Transfers(RequestsSince(mark)), (std::vector<std::pair<uint8_t, uint8_t>>{{0x29, 0x05}}));
  }
}

TEST_F(Mcu8V1DownloadTest, DialogATakesTheBootFileIntoThePackageAndRefusesAMissingConfiguration) {
  Body().DownloadConfigDialogType = 1;
  const std::string bootPath = JoinPath(ProgramFolder(), "boot.hex");
  const Bytes boot = {0xB0, 0x07, 0x10, 0xAD};
  ASSERT_EQ(WriteFileBytes(bootPath.c_str(), boot), 1);
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadBoot":1,"decrypt":1,"downloadApplication":1})");
  // The second answer serves the file prompt that follows the dialog and hands over the boot
  // file's path.
  prompt_.Answer(IDOK, bootPath);
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(Context().downloadChoiceA, 1);
  EXPECT_EQ(Context().downloadChoiceB, 1);
  std::vector<Bytes> images;
  for (const writersim::SIM_PACKAGE_ITEM& item : Sim().Package()) {
    if (item.tag == 0x04) images.push_back(item.data);
  }
  ASSERT_EQ(images.size(), 2u) << "the program, then the boot";
  // Four bytes precede the data in an image item, so the boot file's four bytes are found at
  // positions 4 to 7.
  EXPECT_EQ(Bytes(images[1].begin() + 4, images[1].begin() + 8), boot);

  // Same dialog, now asking for the option part, for which the loaded program has no user
  // configuration. The download stops after the log instead of sending a package without it.
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadOption":1})");
  const size_t mark = Mark();
  EXPECT_EQ(Run(Command("writer.download")), 0);
  EXPECT_EQ(prompt_.Asked().back().text, "用户配置文件异常!");
  EXPECT_EQ(Transfers(RequestsSince(mark)).size(), 1u) << "only the log was read";

  prompt_.AnswerDialog("DownloadConfig", IDCANCEL);
  EXPECT_EQ(Run(Command("writer.download")), 0);
}

}  // namespace

}  // namespace velmora::mcu8v1test
