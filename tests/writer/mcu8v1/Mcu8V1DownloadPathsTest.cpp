// The less travelled roads of the version 1 "writer.download": the hooks around the package and
// the finish notice of a server program, dialog C and its boot image, a boot merge of a flat
// image, dialog A's user-configuration file, and the longer first answer of MTP chips' reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Mcu8V1TestKit.h"
#include "common/FileHelpers.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/programconfig.h"
#include "platform/settings.h"
#include "program/BodyFiles.h"
#include "program/ChipGroups.h"
#include "testkit/PmServer.h"
#include "testkit/TimeScale.h"
#include "writer/WriterDataAccess.h"
#include "writer/WriterWebAPI.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

using writersim::SIM_FAULT;
using writersim::SimFault;
using Transfer = std::pair<uint8_t, uint8_t>;
using Mcu8V1DownloadPathTest = Mcu8V1LoadedTest;

// Runs writer.download against the simulated writer and checks what it answers, which questions it
// asks and which transfers it starts. In the full path the log read comes first, then the options
// dialog, the before hook, the package, the configuration and the after hook, and a server
// program's finish notice ends it. A stop at the dialog leaves just the log read on the wire, so
// tests compare the transfers since a mark with kLogRead alone. Tests set the body's
// DownloadConfigDialogType to choose the dialog, and queue the operator's answers in prompt_
// before the command runs.
const Transfer kLogRead{0x29, 0x05};
// The first byte is the wire command, 0x27 for something sent and 0x29 for something read; the
// second tells which thing it is.
const Transfer kPackage{0x27, 0x03};
// The chip commands go out with this same pair, so it stands for the configuration only within a
// download.
const Transfer kConfiguration{0x27, 0x06};

std::string McuPath(const std::string& name) { return JoinPath(JoinPath(ProgramFolder(), "MCU8"), name); }

bool ContainsRun(const Bytes& bytes, const Bytes& run) {
  return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
}

// Which hooks ran, each with the transfers that had started on the wire by then.
struct HOOK_CALL {
  std::string script;
  std::vector<Transfer> transfers;
  bool operator==(const HOOK_CALL&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of HOOK_CALL; without it a mismatch would print raw bytes.
void PrintTo(const HOOK_CALL& call, std::ostream* out) {
  *out << call.script << " after " << testing::PrintToString(call.transfers);
}

TEST_F(Mcu8V1DownloadPathTest, HooksFrameThePackageAndTheConfigurationAndSkipAFailedEnd) {
  struct Row {
    const char* name;
    int dialogType;                // DownloadConfigDialogType; 2 shows dialog B, cancelled here
    std::optional<uint32_t> skip;  // the write start that fails, counted from 0
    int expected;
    const char* error;  // null: none
    std::vector<HOOK_CALL> hooks;
  };
  for (const Row& row : {
           Row{"downloaded",
               0,
               std::nullopt,
               1,
               nullptr,
               {{"before", {kLogRead}}, {"after", {kLogRead, kPackage, kConfiguration}}}},
           Row{"package refused", 0, 0u, 0, "下载程序发生错误!", {{"before", {kLogRead}}}},
           Row{"configuration refused", 0, 1u, 0, "下载烧录器配置文件失败!", {{"before", {kLogRead}}}},
           Row{"options dialog cancelled", 2, std::nullopt, 0, nullptr, {}},
       }) {
    SCOPED_TRACE(row.name);
    Body().DownloadConfigDialogType = row.dialogType;
    Context().program.programData["script"]["DownloadBefore"] = "before";
    Context().program.programData["script"]["DownloadAfter"] = "after";
    if (row.skip) {
      SIM_FAULT refused;
      refused.command = 0x27;
      refused.kind = SimFault::kStatus;
      refused.value = 23;
      // The count lets that many 0x27 announcements pass: 0 refuses the package, 1 accepts the
      // package and refuses the configuration.
      refused.skip = *row.skip;
      Sim().InjectFault(refused);
    }
    const size_t mark = Mark();
    std::vector<HOOK_CALL> hooks;
    manager_.user.onScript = [&](const std::string& script) {
      // Reading the wire inside the callback fixes the moment of the hook: before must see the log
      // read only, and after must see all three transfers. The 0 returned below lets the download
      // go on.
      hooks.push_back({script, Transfers(RequestsSince(mark))});
      return 0;
    };
    const int answer = Run(Command("writer.download"));
    // The callback holds references to this row's locals, which end with the loop pass, so it is
    // removed before they do.
    manager_.user.onScript = nullptr;
    // Every failure code is folded to 0, as the table tells only success from failure.
    EXPECT_EQ(answer < 1 ? 0 : answer, row.expected);
    EXPECT_EQ(hooks, row.hooks);
    if (row.error != nullptr) {
      EXPECT_TRUE(Has(Errors(), row.error)) << testing::PrintToString(Errors());
    }
    manager_.user.Clear();
  }
}

// The 32-bit sample on the test server, granted to a logged-in operator.
class Mcu8V1ServerDownloadTest : public Mcu8V1ExecutorTest {
 protected:
  void SetUp() override {
    Mcu8V1ExecutorTest::SetUp();
    if (HasFatalFailure()) return;
    previous_ = SetCurrentPrompt(&prompt_);
    // The server has to be running before its address goes into the program's configuration, where
    // the login and the load look for it.
    ASSERT_TRUE(server_.Start());
    ASSERT_NE(WritePrivateProfileString(kConfigGlobal, kConfigHomeUrl, server_.BaseUrl().c_str(),
                                        ProgramConfigPath().c_str()),
              0);
    // The test server speaks plain HTTP: its programs' scripts run only when allowed.
    ASSERT_NE(
        WritePrivateProfileString(kConfigGlobal, kConfigAllowHttpScripts, "1", ProgramConfigPath().c_str()),
        0);
    server_.Catalogue().AddAccount({"operator", "pw", Json::Value()});
    testkit::PmBody body;
    body.name = "VLX32M128";
    BODY_XML sample;
    // The server's catalogue gets the sample body's own two files as JSON, so the net load
    // describes the chip as the local files do.
    ASSERT_TRUE(LoadBodyXml("VLX32M128", sample));
    body.info = sample.bodyFile.json;
    body.pro = sample.proFile.json;
    server_.Catalogue().AddBody(body);
    std::vector<uint8_t> hex;
    ASSERT_EQ(LoadFileBytes(JoinPath(ProgramFolder(), "samples/VLX32M128_demo.hex").c_str(), hex), 1);
    program_.guid = "G-HEX";
    program_.designGuid = "D-HEX";
    program_.bodyName = "VLX32M128";
    program_.buffers.push_back({"program", "m128.hex", 300, std::string(hex.begin(), hex.end())});
    program_.description["script"]["DownloadBefore"] = "before";
    program_.description["script"]["DownloadAfter"] = "after";
    program_.writesLeft = 100;
    server_.Catalogue().AddProgram(program_);
    CWriterDataAccess::Instance().Clear();
    CWriterWebAPI login(&manager_);
    // The login has to come before the load: it fills manager_.login, and the program is granted
    // to that operator.
    ASSERT_EQ(login.Login("operator", "pw", manager_.login), 1);
    executor_->CheckDevice();
    manager_.stop.Set();
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"QFN32"})");
    prompt_.AnswerDialog("EraseConfig", IDOK, R"({"eraseChoice":0,"resetLevel":1})");
    Json::Value load = Command("program.load");
    load["source"] = "net";
    load["program_id"] = "G-HEX";
    load["design_id"] = "D-HEX";
    load["body_name"] = "VLX32M128";
    load["write_num"] = 20;
    // The load leaves a grant pending, which the first download uses up; later downloads in a test
    // ask for a new one.
    ASSERT_EQ(Run(load), 1) << testing::PrintToString(Errors());
    manager_.stop.Reset();
    manager_.user.Clear();
  }
  // prompt_ is a member, so the earlier prompt must be current again before the fixture is
  // destroyed. The data access is a singleton and would otherwise carry this server's data into
  // the next test.
  void TearDown() override {
    CWriterDataAccess::Instance().Clear();
    SetCurrentPrompt(previous_);
    Mcu8V1ExecutorTest::TearDown();
  }

  // The list covers the whole test in the order of arrival, so tests compare its size before and
  // after a step.
  std::vector<Json::Value> Finished() const {
    std::vector<Json::Value> calls;
    for (const testkit::PmRequest& request : server_.Requests()) {
      if (request.call["method"] == "ts_download_finish") calls.push_back(request.call);
    }
    return calls;
  }

  // The dialog B choices that match the loaded program's parts.
  std::string MatchingParts() {
    // Uses the flags the load set in hexData, so it must be called after the load. Choosing a boot
    // part that the program lacks would bring up the merge question instead of a plain download.
    const mcu8v0::MCU8_DOWNLOAD_CTX& context = executor_->DownloadContext();
    Json::Value parts(Json::objectValue);
    parts["downloadApplication"] = context.hexData.apromprogram;
    parts["downloadBoot"] = context.hexData.bootprogram;
    parts["downloadOption"] = context.hexData.optionprogram;
    return parts.toStyledString();
  }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  testkit::CPmServer server_;
  testkit::PmProgram program_;
};

TEST_F(Mcu8V1ServerDownloadTest, FinishNoticeFollowsTheAfterHookAndCarriesThePackagesResult) {
  mcu8v0::MCU8_DOWNLOAD_CTX& context = executor_->DownloadContext();
  ASSERT_TRUE(context.pendingFinishToken);
  // Dialog B asks for the parts the program holds.
  Json::Value parts(Json::objectValue);
  parts["downloadApplication"] = context.hexData.apromprogram;
  parts["downloadBoot"] = context.hexData.bootprogram;
  parts["downloadOption"] = context.hexData.optionprogram;
  // A dialog answer stays in force until the next AnswerDialog for that name, so this one serves
  // both downloads below; answers queued with Answer are used up one by one.
  prompt_.AnswerDialog("DownloadConfig", IDOK, parts.toStyledString());
  std::vector<size_t> noticesAtHook;
  manager_.user.onScript = [&](const std::string&) {
    noticesAtHook.push_back(Finished().size());
    return 0;
  };
  Json::Value reply;
  ASSERT_EQ(Run(Command("writer.download"), reply), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(reply["program_id"].asString(), "G-HEX");
  EXPECT_EQ(noticesAtHook, (std::vector<size_t>{0, 0})) << "the notice goes out after both hooks";
  std::vector<Json::Value> finished = Finished();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_GT(finished[0]["result"].asInt(), 0);
  EXPECT_FALSE(context.pendingFinishToken);

  // A failed package is reported with its failure; the after hook does not run.
  SIM_FAULT refused;
  refused.command = 0x27;
  refused.kind = SimFault::kStatus;
  refused.value = 23;
  Sim().InjectFault(refused);
  noticesAtHook.clear();
  // The first download used up the load's grant, so this one asks for a new grant before its
  // hooks; the one notice counted at the hook is the first download's.
  const int failed = Run(Command("writer.download"));
  EXPECT_LT(failed, 1);
  EXPECT_EQ(noticesAtHook, (std::vector<size_t>{1})) << "only the before hook, under the renewed grant";
  finished = Finished();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[1]["result"].asInt(), failed);
  EXPECT_FALSE(context.pendingFinishToken);

  // Refused before the guard: the renewed grant stays for the next download, unreported.
  manager_.user.onScript = nullptr;
  prompt_.AnswerDialog("DownloadConfig", IDCANCEL);
  EXPECT_EQ(Run(Command("writer.download")), 0);
  EXPECT_EQ(Finished().size(), 2u);
  // The token was empty after the failed download, so finding it set now shows that the grant is
  // renewed before the dialog is answered.
  EXPECT_TRUE(context.pendingFinishToken);
}

// A renewed grant whose program can no longer be analysed stops the download with that failure,
// which the server hears for the grant; nothing reaches the writer.
TEST_F(Mcu8V1ServerDownloadTest, RenewedGrantThatCannotBeAnalysedIsReportedWithItsFailure) {
  mcu8v0::MCU8_DOWNLOAD_CTX& context = executor_->DownloadContext();
  Json::Value parts(Json::objectValue);
  parts["downloadApplication"] = context.hexData.apromprogram;
  parts["downloadBoot"] = context.hexData.bootprogram;
  parts["downloadOption"] = context.hexData.optionprogram;
  prompt_.AnswerDialog("DownloadConfig", IDOK, parts.toStyledString());
  // Uses up the load's grant, so that the next download has to ask for a new one and analyse the
  // program again.
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  ASSERT_EQ(Finished().size(), 1u);

  // The chip's description loses its programming options before the next grant is analysed.
  const std::string pro = JoinPath(ProgramFolder(), "MCU8/body/VLX32M/VLX32M128/VLX32M128Pro.xml");
  const std::string broken = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BodyPro><Other/></BodyPro>\n";
  // The file stays well-formed XML, so the failure comes from the analysis of its content rather
  // than from the XML reader.
  ASSERT_EQ(WriteFileBytes(pro.c_str(), Bytes(broken.begin(), broken.end())), 1);
  const size_t mark = Requests().size();
  Json::Value reply;
  EXPECT_EQ(Run(Command("writer.download"), reply), WRITER_E_BAD_DATA);
  EXPECT_FALSE(reply.isMember("program_id"));
  const std::vector<Json::Value> finished = Finished();
  ASSERT_EQ(finished.size(), 2u) << "the renewed grant is told";
  EXPECT_EQ(finished[1]["result"].asInt(), WRITER_E_BAD_DATA);
  EXPECT_FALSE(context.pendingFinishToken);
  // One copy supplies both iterators; begin and end taken from two separate calls could belong to
  // different vectors.
  const std::vector<Bytes> all = Requests();
  EXPECT_EQ(Transfers(std::vector<Bytes>(all.begin() + static_cast<long>(mark), all.end())),
            std::vector<Transfer>{kLogRead})
      << "no package";
}

// Regression: a grant whose program the loader could not read, at a download's new request or
// at its load, was never finished, and the server kept its writes as taken.
TEST_F(Mcu8V1ServerDownloadTest, GrantWhoseProgramCannotBeReadIsFinishedWithTheFailure) {
  prompt_.AnswerDialog("DownloadConfig", IDOK, MatchingParts());
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  testkit::PmProgram broken = program_;
  // ZZ stands where the record's two checksum digits belong, so the record cannot be read. The new
  // buffer id 301 sets this text apart from buffer 300, which the load used.
  broken.buffers = {{"program", "m128.hex", 301, ":0400000001020304ZZ\n:00000001FF\n"}};
  server_.Catalogue().AddProgram(broken);
  const size_t mark = Requests().size();
  EXPECT_EQ(Run(Command("writer.download")), 0);
  const std::vector<Bytes> all = Requests();
  EXPECT_EQ(Transfers(std::vector<Bytes>(all.begin() + static_cast<long>(mark), all.end())),
            std::vector<Transfer>{kLogRead})
      << "no package";
  Json::Value load = Command("program.load");
  load["source"] = "net";
  load["program_id"] = "G-HEX";
  load["body_name"] = "VLX32M128";
  load["write_num"] = 20;
  EXPECT_EQ(Run(load), 0);
  const std::vector<testkit::PmTicket> tickets = server_.Catalogue().Tickets();
  ASSERT_EQ(tickets.size(), 3u) << "the first download's, then the new request's and the load's";
  for (const testkit::PmTicket& ticket : tickets) EXPECT_TRUE(ticket.finished) << ticket.token;
  EXPECT_GT(tickets[0].result, 0);
  EXPECT_EQ(tickets[1].result, 0) << "the download's new grant";
  EXPECT_EQ(tickets[2].result, 0) << "the load's grant";
}

// Dialog C: the boot image merged into a copy of the program, or the download going on.
TEST_F(Mcu8V1DownloadPathTest, DialogCOffersTheBootImageOfAProgramWithoutOne) {
  const Bytes boot(2048, 0x5B);
  ASSERT_EQ(WriteFileBytes(McuPath(kBootFileV1OptionsC).c_str(), boot), 1);
  PROGRAM_BUFFER& program = *Context().program.FindBuffer("program");
  program.data.assign(0x4100, 0x11);
  // With dataSize equal to the buffer's length nothing lies beyond the data, so the program counts
  // as one without a boot image.
  Context().dataSize = static_cast<uint32_t>(program.data.size());
  const std::string output = JoinPath(ProgramFolder(), "merged_c.hex");
  struct Row {
    const char* name;
    int dialogType;
    const char* bodyName;
    const char* choices;
    int dialogResult;
    std::vector<std::pair<int, std::string>> answers;  // the merge question, then the save dialog
    int expected;
    const char* lastBox;  // null: the last question was no box
    bool merged;
  };
  const std::string modelC(ChipGroupNames(ChipGroup::MODELS_V1_OPTIONS_C).front());
  for (const Row& row : {
           Row{"box not ticked", 3, "VLX8A04", R"({"downloadBoot":0})", IDOK, {}, 1, nullptr, false},
           Row{"merge declined",
               3,
               "VLX8A04",
               R"({"downloadBoot":1})",
               IDOK,
               {{IDNO, ""}},
               0,
               "导入的文件不包含Boot程序，请重新选择不下载Boot程序!",
               false},
           Row{"save cancelled",
               3,
               "VLX8A04",
               R"({"downloadBoot":1})",
               IDOK,
               {{IDYES, ""}, {IDCANCEL, ""}},
               0,
               nullptr,
               false},
           Row{"merged for the dialog type",
               3,
               "VLX8A04",
               R"({"downloadBoot":1})",
               IDOK,
               {{IDYES, ""}, {IDOK, output}},
               0,
               "合成文件成功，请重新导入合成后的文件!",
               true},
           Row{"merged for a listed model, the dialog's cancel not looked at",
               0,
               modelC.c_str(),
               R"({"downloadBoot":1})",
               IDCANCEL,
               {{IDYES, ""}, {IDOK, output}},
               0,
               "合成文件成功，请重新导入合成后的文件!",
               true},
       }) {
    SCOPED_TRACE(row.name);
    // Removing the earlier output makes the later load of it a real check: answer 0 then means
    // that this row wrote nothing.
    std::filesystem::remove(output);
    Body().DownloadConfigDialogType = row.dialogType;
    Body().BodyName = row.bodyName;
    prompt_.AnswerDialog("DownloadConfig", row.dialogResult, row.choices);
    for (const auto& [result, text] : row.answers) prompt_.Answer(result, text);
    // Questions pile up over the rows, so this count is the base index: the options dialog is at
    // asked, the merge question at asked + 1 and the save dialog at asked + 2.
    const size_t asked = prompt_.Asked().size();
    const size_t mark = Mark();
    // Even a successful merge answers 0: the merged file has to be imported first, so the download
    // ends without a package.
    EXPECT_EQ(Run(Command("writer.download")), row.expected) << testing::PrintToString(Errors());
    // No answer left over means that each queued box or file dialog really appeared.
    EXPECT_EQ(prompt_.UnusedAnswers(), 0u);
    const std::vector<PROMPT_QUESTION> questions = prompt_.Asked();
    ASSERT_GT(questions.size(), asked);
    EXPECT_EQ(questions[asked].text, "DownloadConfig");
    EXPECT_EQ(questions[asked].input, R"({"showApplication":0,"showDecrypt":0,"showOption":0})"
                                      "\n");
    if (row.expected == 0) {
      EXPECT_EQ(Transfers(RequestsSince(mark)), std::vector<Transfer>{kLogRead})
          << "the writer is left alone";
    }
    if (row.lastBox != nullptr) {
      EXPECT_EQ(questions.back().text, row.lastBox);
    }
    if (row.answers.size() > 1) {
      const PROMPT_QUESTION& save = questions[asked + 2];
      EXPECT_EQ(save.file.fileName, kMergedFileV1OptionsC);
      EXPECT_EQ(save.file.defaultExt, "hex");
      EXPECT_EQ(save.file.filter, "Hex File(*.hex)|*.hex||");
    }
    Bytes written;
    EXPECT_EQ(LoadFileBytes(output.c_str(), written), row.merged ? 1 : 0);
    if (row.merged) {
      ASSERT_EQ(written.size(), program.data.size());
      // The boot image takes bytes 0 to 2047, but the comparison stops before its last two. The
      // program's bytes are compared from 2048 to 16403 out of 16640 (0x4100), so the final 236
      // are not pinned either.
      EXPECT_EQ(Bytes(written.begin(), written.begin() + 2046), Bytes(boot.begin(), boot.begin() + 2046));
      EXPECT_EQ(Bytes(written.begin() + 2048, written.begin() + 16404), Bytes(16404 - 2048, 0x11));
      EXPECT_EQ(program.data, Bytes(0x4100, 0x11)) << "the loaded program is not changed";
    }
  }
}

TEST_F(Mcu8V1DownloadPathTest, DialogCIsNotAskedForAProgramThatHoldsItsBoot) {
  Body().DownloadConfigDialogType = 3;
  PROGRAM_BUFFER& program = *Context().program.FindBuffer("program");
  // Taken before the extra byte is added, so the buffer ends up one byte longer than dataSize. Set
  // after it, the two would be equal and the program would count as having no boot.
  Context().dataSize = static_cast<uint32_t>(program.data.size());
  program.data.push_back(0x00);  // more than the data, and not blank in its first bytes
  program.data.front() = 0x12;
  ASSERT_EQ(executor_->HasBootData(), 1);
  const size_t asked = prompt_.Asked().size();
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(prompt_.Asked().size(), asked);
}

// Dialog B's merge of a program held as a flat image takes the text of the program's own file,
// with the boot file of the chip's family.
TEST_F(Mcu8V1DownloadPathTest, BootMergeOfAFlatImageUsesTheProgramsOwnFile) {
  const std::string sample = JoinPath(ProgramFolder(), "samples/VLX32M128_demo.hex");
  Bytes programText;
  ASSERT_EQ(LoadFileBytes(sample.c_str(), programText), 1);
  const std::string boot1(ChipGroupNames(ChipGroup::MODELS_V1_BOOT_1).front());
  struct Row {
    const char* name;
    std::string bodyName;
    std::string baseBodyName;
    std::string bootFile;
    std::string record;  // a data record only that boot file holds
  };
  // The records are valid Intel HEX: in the first, 02 + A1 + B2 = 0x155, and the checksum AB
  // brings the low byte of the sum to 0.
  for (const Row& row : {
           Row{"any chip", "VLX8A04", "VLX8A04", "Bootloader.hex", ":02000000A1B2AB\n"},
           Row{"family body", boot1, boot1, kBootFileV1Boot1, ":02000000C3D467\n"},
           Row{"derived body", boot1 + "X", boot1, "Bootloader" + boot1 + "X.hex", ":02000000E5F623\n"},
       }) {
    SCOPED_TRACE(row.name);
    const std::string bootText = row.record + ":00000001FF\n";
    ASSERT_EQ(WriteFileBytes(McuPath(row.bootFile).c_str(), Bytes(bootText.begin(), bootText.end())), 1);
    Body().DownloadConfigDialogType = 2;
    Body().BodyName = row.bodyName;
    // The boot file depends on both names: a body listed under its own name takes the family's
    // file, a body whose base alone is listed takes Bootloader plus its own name, and any other
    // takes Bootloader.hex.
    Body().BaseBodyName = row.baseBodyName;
    Context().hexData.apromprogram = 1;
    Context().hexData.bootprogram = 0;
    Context().hexData.optionprogram = 0;
    Context().program.filePath = sample;
    // Intel HEX text begins with a colon, so another first byte shows that the buffer cannot
    // supply the program's records and filePath has to.
    ASSERT_NE(Context().program.FindBuffer("program")->data.front(), ':') << "a flat image";
    prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadApplication":1,"downloadBoot":1})");
    const std::string output = JoinPath(ProgramFolder(), "flat_merged.hex");
    std::filesystem::remove(output);
    prompt_.Answer(IDYES);
    prompt_.Answer(IDOK, output);
    EXPECT_EQ(Run(Command("writer.download")), 0);
    EXPECT_EQ(prompt_.Asked().back().text, "合成文件成功，请重新导入合成后的文件!");
    Bytes merged;
    ASSERT_EQ(LoadFileBytes(output.c_str(), merged), 1);
    const std::string text(merged.begin(), merged.end());
    std::string record = row.record;
    // The boot file is written with bare line feeds, but the merged file ends its lines with CR
    // LF, so the expected record gets a carriage return before its last character.
    record.insert(record.size() - 1, "\r");
    EXPECT_NE(text.find(record), std::string::npos) << "the family's boot records";
    const std::string firstLine(programText.begin(), std::find(programText.begin(), programText.end(), '\n'));
    // rfind with position 0 matches only at the start, so this is a starts-with check; a carriage
    // return in the sample's first line is cut off beforehand.
    EXPECT_EQ(text.rfind(firstLine.substr(0, firstLine.find('\r')), 0), 0u) << "the program's records";
    // The end record has 11 characters, and CR LF makes it 13.
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
  }
}

TEST_F(Mcu8V1DownloadPathTest, DialogAImportsTheUserConfigurationOrStopsWithItsReason) {
  Body().DownloadConfigDialogType = 1;
  Body().BodySeries = std::string(ChipGroupNames(ChipGroup::SERIES_V1_IMPORTED_CONFIG).front());
  const std::string csv = JoinPath(ProgramFolder(), "import.csv");
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "UserConfig", "ImportFile", csv.c_str()));
  const std::string good = "title\n1A2BM\n0102\n";
  ASSERT_EQ(WriteFileBytes(csv.c_str(), Bytes(good.begin(), good.end())), 1);
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadOption":1})");
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  // The head 1A2BM gives the address as three bytes, 00 1A 2B; the field 0102 follows as its
  // length 02 and the bytes 01 02.
  const Bytes imported = {0x00, 0x1A, 0x2B, 0x02, 0x01, 0x02};
  bool sent = false;
  for (const writersim::SIM_PACKAGE_ITEM& item : Sim().Package())
    sent = sent || ContainsRun(item.data, imported);
  EXPECT_TRUE(sent) << "the imported rows go with the package";

  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> boxes;
  };
  // The rows reach the import through the same csv path, rewritten each time, and the dialog's
  // answer is still in force. The last row's field has 256 characters, one more than the 255 a
  // single byte can count.
  for (const Row& row : {
           Row{"one field more", "title\n1A2BM\n01,02\n", {"用户配置数据与地址不符", "用户配置文件异常!"}},
           Row{"no heads", "title\n\n01\n", {"用户配置文件缺失地址", "用户配置文件异常!"}},
           Row{"too large for its length byte",
               "t\n0001X\n" + std::string(256, 'q') + "\n",
               {"用户配置文件异常!"}},
       }) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(WriteFileBytes(csv.c_str(), Bytes(row.text.begin(), row.text.end())), 1);
    const size_t asked = prompt_.Asked().size();
    const size_t mark = Mark();
    EXPECT_EQ(Run(Command("writer.download")), 0);
    std::vector<std::string> boxes;
    const std::vector<PROMPT_QUESTION> questions = prompt_.Asked();
    for (size_t i = asked; i < questions.size(); ++i) {
      // The options dialog is recorded among the questions too, so only message boxes are kept for
      // the comparison.
      if (questions[i].kind == PROMPT_QUESTION::Kind::MessageBox) boxes.push_back(questions[i].text);
    }
    EXPECT_EQ(boxes, row.boxes);
    EXPECT_EQ(Transfers(RequestsSince(mark)), std::vector<Transfer>{kLogRead}) << "no package";
  }
}

// A boot file chosen in dialog A goes out with that download only; the next one sends what its
// own choices ask for.
TEST_F(Mcu8V1DownloadPathTest, BootFileGoesOnlyWithTheDownloadThatChoseIt) {
  Body().DownloadConfigDialogType = 1;
  const std::string path = JoinPath(ProgramFolder(), "chosen_boot.hex");
  const std::string text = ":02000000A1B2AB\n:00000001FF\n";
  const Bytes boot(text.begin(), text.end());
  ASSERT_EQ(WriteFileBytes(path.c_str(), boot), 1);
  const auto images = [this] {
    std::vector<Bytes> sent;
    for (const writersim::SIM_PACKAGE_ITEM& item : Sim().Package()) {
      // Tag 0x04 marks both the program's image and the boot file's, so only their number and
      // order tell them apart.
      if (item.tag == 0x04) sent.push_back(item.data);
    }
    return sent;
  };
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadBoot":1})");
  prompt_.Answer(IDOK, path);
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  std::vector<Bytes> sent = images();
  ASSERT_EQ(sent.size(), 2u) << "the program, then the boot file";
  // The file travels as its text, not as decoded bytes, so the search is for the raw characters of
  // the HEX file.
  EXPECT_TRUE(ContainsRun(sent[1], boot));

  // The second download uses the same context, so a choice kept from the first would show up here
  // as a second image.
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadBoot":0})");
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  sent = images();
  ASSERT_EQ(sent.size(), 1u) << "this download chose no boot file";
  EXPECT_FALSE(ContainsRun(sent[0], boot));
  EXPECT_EQ(prompt_.UnusedAnswers(), 0u);
}

// The first answer of a read waits longer for an MTP chip than for any other. One read per
// writer: the rest of an answer given up on would meet the next request.
struct MTP_ROW {
  const char* name;
  const char* channel;
  uint32_t memoryType;
  bool read;
};

class Mcu8V1MtpReadTest : public Mcu8V1LoadedTest, public testing::WithParamInterface<MTP_ROW> {
 protected:
  // The late answer's pause of 800 must lie between the short waits of 250 and the MTP wait of
  // 10000. All of them go through Scaled, so that order holds when the times are stretched.
  mcu8v1::MCU8V1_TIMEOUTS Timeouts() const override {
    mcu8v1::MCU8V1_TIMEOUTS timeouts = QuickTimeouts();
    timeouts.readMs = testkit::Scaled(250);
    timeouts.chipReadMs = testkit::Scaled(250);
    timeouts.mtpReadMs = testkit::Scaled(10000);
    return timeouts;
  }
};

TEST_P(Mcu8V1MtpReadTest, SlowFirstAnswerIsWaitedForOnlyForAnMtpChip) {
  const MTP_ROW& row = GetParam();
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  Body().AllowReadWriter = 1;
  // Changed only after the download, so that the download runs the same way for every row.
  Body().MemoryType = row.memoryType;
  // The length's answer comes well past the others' wait.
  SIM_FAULT slow;
  slow.command = 0x29;
  slow.kind = SimFault::kLate;
  slow.pauseMs = testkit::Scaled(800);
  // Injected after the download, whose log read also uses 0x29 and would take the late answer
  // instead.
  Sim().InjectFault(slow);
  Json::Value read = Command("buffer.read");
  read["channel"] = row.channel;
  const int answer = Run(read);
  if (row.read) {
    EXPECT_EQ(answer, 1) << testing::PrintToString(Errors());
  } else {
    EXPECT_LT(answer, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Mcu8V1MtpReadTest,
                         testing::Values(MTP_ROW{"MtpWriterBuffer", "writer", 2, true},
                                         MTP_ROW{"FlashWriterBuffer", "writer", 3, false},
                                         MTP_ROW{"MtpChip", "chip1", 2, true},
                                         MTP_ROW{"OtpChip", "chip1", 1, false}),
                         [](const testing::TestParamInfo<MTP_ROW>& info) {
                           // The name becomes part of the test's name, so it may hold only
                           // letters, digits and underscores and must be unique in the table.
                           return std::string(info.param.name);
                         });

}  // namespace

}  // namespace velmora::mcu8v1test
