// "program.load" of the version 1 executor: the request's checks, a local sample through the
// program loader, and the analysis with its checksums, IRC-trim addresses and boot probe.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Mcu8V1TestKit.h"
#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/programconfig.h"
#include "platform/prompt.h"
#include "program/BodyFiles.h"
#include "testkit/HexText.h"
#include "testkit/Objcopy.h"
#include "testkit/PmServer.h"
#include "testkit/ScriptedPrompt.h"
#include "writer/WriterDataAccess.h"
#include "writer/WriterWebAPI.h"

namespace velmora::mcu8v1test {

namespace {

// The program checksum written out afresh: CRC-64/ECMA-182 most significant bit first over the
// counted bytes, then folded to 24 bits.
uint32_t Fold(uint32_t half) { return (((half >> 16) ^ (half & 0xFFFF)) >> 4) & 0xFFF; }

// The flags choose how much is counted: with length 1024 a word image counts 2 * 1024 - 1 = 2047
// bytes, an exact word image 1024 - 1 = 1023, and a plain image 1024 bytes. Without wordImage the
// exact flag has no effect. A length of 0 would wrap the count in the word forms.
uint32_t ExpectedChecksum(const Bytes& data, uint32_t length, bool wordImage, bool exact) {
  const size_t count = wordImage ? (exact ? length - 1 : 2 * size_t{length} - 1) : length;
  uint64_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    // Data shorter than the counted range is padded with 0xFF, the value of blank bytes, so a
    // short image sums like a full one with a blank tail.
    uint8_t byte = i < data.size() ? data[i] : 0xFF;
    // Bytes 4096 to 8191 count as blank in the non-exact word form. This takes effect from length
    // 2049, where 4097 bytes are counted; at 2048 the count ends at 4095.
    if (wordImage && !exact && i >= 4096 && i < 8192) byte = 0xFF;
    // The byte enters at the top of the register because the shift below moves left, most
    // significant bit first.
    crc ^= uint64_t{byte} << 56;
    for (int bit = 0; bit < 8; ++bit)
      crc = crc & (uint64_t{1} << 63) ? crc << 1 ^ 0x42F0E1EBA9EA3693 : crc << 1;
  }
  // The upper half's fold fills bits 12 to 23 and the lower half's bits 0 to 11. A half of
  // 0x12345678 folds as 0x1234 ^ 0x5678 = 0x444C, then 0x444 once the low four bits are dropped.
  return Fold(static_cast<uint32_t>(crc >> 32)) << 12 | Fold(static_cast<uint32_t>(crc));
}

// The added i >> 8 keeps the 256-byte pages from repeating: i * 37 alone starts over at each page,
// whereas here byte 0 is 0 and byte 256 is 1. A sum over a wrong range or page therefore shows up.
Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  return bytes;
}

// Counted in two-byte words: a full image in these tests is 2 * 1024 = 2048 bytes.
constexpr uint32_t kRomSpace = 1024;

// Builds chip data in memory with just the properties the analysis tests rely on. Name, series and
// chip type pick the chip's group, so a test varies these and adds further properties itself.
BODY_XML Body(const std::string& name, const std::string& series = "VLX8", int chipType = 8) {
  BODY_XML body;
  body.bodyName = name;
  Json::Value& properties = body.bodyFile.json["Properties"];
  properties["BodyName"] = name;
  properties["BodySeries"] = series;
  properties["ChipType"] = chipType;
  properties["ChecksumRomSpace"] = kRomSpace;
  properties["DispRomSpace"] = kRomSpace;
  // Keeps the options file from being empty; UnreadableChipDataIsBadData clears this JSON and the
  // analysis then fails.
  body.proFile.json["ProOption"]["VoltageVDD"] = 50;
  return body;
}

// Builds a loaded program without touching a file. A checksum of 0 stands for a file that brings
// none, which makes the analysis compute one; tests with no interest in that pass 1.
PROGRAM_INFO Program(const std::string& body, const Bytes& data, uint32_t checksum = 0) {
  PROGRAM_INFO program;
  program.filePath = "/programs/" + body + ".hex";
  program.programData["HexData"]["bodyname"] = body;
  program.programData["HexData"]["checksum"] = checksum;
  program.programData["package"] = "SOP8";
  auto buffer = std::make_unique<PROGRAM_BUFFER>();
  // The analysed image is looked up by this buffer name, as LocalSampleLoadsWithItsCrcAndModeByte
  // does with FindBuffer.
  buffer->name = "program";
  buffer->data = data;
  buffer->size = static_cast<uint32_t>(data.size());
  program.buffers.push_back(std::move(buffer));
  return program;
}

// Puts a scripted prompt in place of the real one and offers two ways in: a whole "program.load"
// command, or Analyse for the analysis alone on data built in memory. Results are read from the
// executor's download context.
class Mcu8V1ProgramLoadTest : public Mcu8V1ExecutorTest {
 protected:
  void SetUp() override {
    Mcu8V1ExecutorTest::SetUp();
    // Read before the stop, which would end the read of the first command.
    executor_->CheckDevice();
    // The views' pause before they refresh ends at once.
    manager_.stop.Set();
    previous_ = SetCurrentPrompt(&prompt_);
  }
  void TearDown() override {
    // The prompt is a member of this fixture, so the global pointer has to be put back before the
    // object goes away.
    SetCurrentPrompt(previous_);
    Mcu8V1ExecutorTest::TearDown();
  }

  // Goes straight to the analysis, past the request checks and the program loader. The program is
  // cleared first so that a loop over rows does not see the limit, checksum or flags of the row
  // before. Returns 1 on success or the analysis's error code.
  int Analyse(const PROGRAM_INFO& program, const BODY_XML& body, int32_t writeCount, Json::Value& reply) {
    executor_->ClearProgram();
    EXECUTOR_INFO writer;
    return executor_->AnalyseProgram(writer, writeCount, nullptr, program, body, reply);
  }
  const mcu8v0::MCU8_DOWNLOAD_CTX& Context() { return executor_->DownloadContext(); }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

// Fills the fields common to local and server loads; tests add "mode", "design_id" and "body_name"
// where they need them. A write_num of 0 asks for unlimited writes.
Json::Value Load(const char* source, const char* programId, int writeNum) {
  Json::Value load = Command("program.load");
  load["source"] = source;
  load["program_id"] = programId;
  load["write_num"] = writeNum;
  return load;
}

TEST_F(Mcu8V1ProgramLoadTest, ChecksRefuseBadRequestsAndServerLoadsWithoutLogin) {
  struct Row {
    const char* name;
    const char* source;
    const char* programId;
    int writeNum;
    const char* token;
    int customerType;
    // 1 means that the request was accepted, not that a program was loaded; 0 is a plain refusal.
    int expected;
  };
  // The login row has a valid count and customer type 1, so the empty token is what refuses it.
  // The two unlimited rows differ in customer type, 2 being refused and 1 accepted, and the
  // spellings "NET" and "Net" show that the source's case does not matter.
  for (const Row& row : {
           Row{"local negative count", "local", "/p.hex", -1, "", 0, 0},
           Row{"local without program", "local", "", 3, "", 0, 0},
           Row{"local", "local", "/p.hex", 0, "", 0, 1},
           Row{"server without login", "net", "G-1", 5, "", 1, WRITER_E_LOGIN_REQUIRED},
           Row{"server unlimited for a counted customer", "net", "G-1", 0, "T", 2, 0},
           Row{"server unlimited for a free customer", "NET", "G-1", 0, "T", 1, 1},
           Row{"server counted", "Net", "G-1", 4, "T", 2, 1},
       }) {
    SCOPED_TRACE(row.name);
    // Token and customer type are both set for each row, since the manager keeps them from one row
    // to the next.
    manager_.login.token = row.token;
    manager_.login.customer["type"] = row.customerType;
    Json::Value reply;
    EXPECT_EQ(executor_->Execute(1, Load(row.source, row.programId, row.writeNum), reply), row.expected);
  }
}

TEST_F(Mcu8V1ProgramLoadTest, LocalSampleLoadsWithItsCrcAndModeByte) {
  Json::Value choice(Json::objectValue);
  choice["package"] = "QFN32";
  // The answer has to be in place before the load runs, because the package is asked for during
  // it.
  prompt_.AnswerDialog("SelectPackage", IDOK, choice.toStyledString());
  const std::string path = JoinPath(JoinPath(ProgramFolder(), "samples"), "VLX32M128_demo.hex");
  Json::Value load = Load("local", path.c_str(), 7);
  // Wider than a byte on purpose: the low byte of 0x105 is what arrives in packageFlags[1], as 5.
  load["mode"] = 0x105;
  load["body_name"] = "VLX32M128";
  Json::Value reply;
  ASSERT_EQ(Run(load, reply), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(reply["program_id"].asString(), path);
  EXPECT_EQ(reply["write_num"].asInt(), 7);
  const mcu8v0::MCU8_DOWNLOAD_CTX& context = Context();
  EXPECT_TRUE(context.IsValid());
  EXPECT_EQ(context.isLocalProgram, 1);
  EXPECT_EQ(context.packageFlags[1], 5);
  const PROGRAM_BUFFER* image = context.program.FindBuffer("program");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(context.hexData.checksum, ZlibCrc(image->data));
  // DispRomSpace counts words and dataSize counts bytes, hence the factor of two.
  EXPECT_EQ(context.dataSize, 2 * context.bodyInfo.DispRomSpace);
  const std::vector<std::string> messages = Messages();
  ASSERT_GE(messages.size(), 3u);
  // Compares the last two messages, the analysis starting and succeeding; what the loader reported
  // before them is left open.
  EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
            (std::vector<std::string>{"分析程序数据...", "分析程序数据成功！"}));
}

TEST_F(Mcu8V1ProgramLoadTest, MissingLocalFileIsReportedAndLeavesNoProgram) {
  ASSERT_EQ(Run(Load("local", "/nonexistent/none.hex", 0)), 0);
  EXPECT_FALSE(Context().IsValid());
  ASSERT_FALSE(Errors().empty());
  // rfind with position 0 tests for a prefix, so the reason that follows the fixed text may vary.
  EXPECT_EQ(Errors().back().rfind("读取程序数据失败! ", 0), 0u) << Errors().back();
}

TEST_F(Mcu8V1ProgramLoadTest, ChecksumsFollowTheChipsGroup) {
  const Bytes data = Pattern(2 * kRomSpace);
  struct Row {
    const char* name;
    BODY_XML body;
    // 0x55 is a sum that no group should keep: where a row gives it, the group's own calculation
    // must replace it.
    uint32_t fileChecksum;
    uint32_t expected;
    int computed;
  };
  // The three masked sums cover different ranges of the same 2048 bytes: A the first 2047, B the
  // first 1023 and C the full 2048. The last two rows share one chip and differ in the file's
  // checksum: 0x1234 is kept, while 0 gives a computed sum cut to 16 bits and sets
  // checksumComputed.
  const Row rows[] = {
      {"CRC-32 by name fragment", Body("VLK10P001"), 0x55, ZlibCrc(data), 0},
      {"CRC-32 by chip type", Body("VLXQ001", "VLXQ", 32), 0, ZlibCrc(data), 0},
      {"masked sum A", Body("VLX8C01"), 0x55, ExpectedChecksum(data, kRomSpace, true, false), 0},
      {"masked sum B", Body("VLX8C12"), 0x55, ExpectedChecksum(data, kRomSpace, true, true), 0},
      {"masked sum C", Body("VLX8C21"), 0x55, ExpectedChecksum(data, 2 * kRomSpace, false, true), 0},
      {"the file's own", Body("VLX8Z00"), 0x1234, 0x1234, 0},
      {"computed when the file has none", Body("VLX8Z00"), 0,
       ExpectedChecksum(data, 2 * kRomSpace, false, false) & 0xFFFF, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Json::Value reply;
    ASSERT_EQ(Analyse(Program(row.body.bodyName, data, row.fileChecksum), row.body, 0, reply), 1);
    EXPECT_EQ(Context().hexData.checksum, row.expected);
    EXPECT_EQ(Context().hexData.checksumComputed, row.computed);
  }
}

TEST_F(Mcu8V1ProgramLoadTest, PartSumsComeFromTheProgramForTheirModels) {
  PROGRAM_INFO program = Program("VLX32M064", Pattern(64));
  program.programData["HexData"]["aprom_checksum"] = 0xA1;
  program.programData["HexData"]["flash_checksum"] = 0xF1;
  // This key ends up under another name, as codeoption in the context.
  program.programData["HexData"]["option_value"] = 0x0C;
  Json::Value reply;
  ASSERT_EQ(Analyse(program, Body("VLX32M064", "VLX32M", 32), 0, reply), 1);
  EXPECT_EQ(Context().hexData.aprom_checksum, 0xA1u);
  EXPECT_EQ(Context().hexData.flash_checksum, 0xF1u);
  EXPECT_EQ(Context().hexData.codeoption, 0x0Cu);
}

// The program's own limit of 500 replaces the 10 writes asked for, in the context as well as in
// the reply.
TEST_F(Mcu8V1ProgramLoadTest, SerialNumberProgramTakesItsLimit) {
  PROGRAM_INFO program = Program("VLX8Z00", Pattern(64), 1);
  program.description["encryptfile"] = 1;
  program.description["limitnumber"] = 500;
  program.description["snnumber"] = 42;
  Json::Value reply;
  ASSERT_EQ(Analyse(program, Body("VLX8Z00"), 10, reply), 1);
  EXPECT_EQ(Context().writeLimit, 500);
  EXPECT_EQ(reply["write_num"].asInt(), 500);
  EXPECT_EQ(Context().hexData.snnumber, 42u);

  // The same chip without the serial number description: the requested 10 stands, and 0xFFFFFFFF
  // marks the absence of a number. A leftover 500 or 42 from the first analysis would fail here.
  ASSERT_EQ(Analyse(Program("VLX8Z00", Pattern(64), 1), Body("VLX8Z00"), 10, reply), 1);
  EXPECT_EQ(Context().writeLimit, 10);
  EXPECT_EQ(Context().hexData.snnumber, 0xFFFFFFFFu);
}

TEST_F(Mcu8V1ProgramLoadTest, UnreadableChipDataIsBadData) {
  BODY_XML body = Body("VLX8Z00");
  // The chip description stays valid, so the emptied options file alone causes the error.
  body.proFile.json = Json::Value();
  Json::Value reply;
  EXPECT_EQ(Analyse(Program("VLX8Z00", Pattern(64), 1), body, 0, reply), WRITER_E_BAD_DATA);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back(), "无法分析程序和芯片数据! 原因:无法识读的数据格式。");
}

TEST_F(Mcu8V1ProgramLoadTest, IrcTrimAddressFollowsTheCodeOptions) {
  struct Row {
    const char* name;
    const char* body;
    const char* series;
    std::vector<uint32_t> values;
    uint32_t expected;
  };
  // In the low rows the closing 0xFF is the same throughout, so an option before it decides. There
  // 0x02 counts as "other" and not as 0, so bits outside 0x18 matter too. In the high rows the low
  // 13 bits do not: 0x1FFF gives the address for 0, while 0x8000 falls under "other".
  for (const Row& row : {
           Row{"low 0", "VLX8T100", "VLX8T1", {0x00, 0x00, 0xFF}, 0x105B},
           Row{"low 8", "VLX8T100", "VLX8T1", {0x08, 0xFF}, 0x105B},
           Row{"low 16", "VLX8T100", "VLX8T1", {0x10, 0xFF}, 0x105B},
           Row{"low 24", "VLX8T100", "VLX8T1", {0x18, 0xFF}, 0x1059},
           Row{"low other", "VLX8T100", "VLX8T1", {0x02, 0xFF}, 0x1057},
           Row{"high 0", "VLX8T201", "VLX8T2", {0x1FFF}, 0x4005},
           Row{"high 2000", "VLX8T202", "VLX8T2", {0x2000}, 0x4007},
           Row{"high 4000", "VLX8T201", "VLX8T2", {0x4000}, 0x4008},
           Row{"high 6000", "VLX8T201", "VLX8T2", {0x6000}, 0x4009},
           Row{"high other", "VLX8T201", "VLX8T2", {0x8000}, 0x4006},
           Row{"other body keeps its own", "VLX8Z00", "VLX8", {0x0}, 0x77},
           Row{"no options keep it", "VLX8T201", "VLX8T2", {}, 0x77},
       }) {
    SCOPED_TRACE(row.name);
    BODY_XML body = Body(row.body, row.series);
    // A value that none of the calculated addresses has, so an untouched property can be told from
    // a rewritten one.
    body.bodyFile.json["Properties"]["IrcTrimChipAddrOfBytes"] = 0x77;
    PROGRAM_INFO program = Program(row.body, Pattern(64), 1);
    // With no values the loop adds nothing and the program has no "CodeOption" entry at all, which
    // is the last row's case.
    for (const uint32_t value : row.values) {
      Json::Value item;
      item["addr"] = 0x8000;
      item["value"] = value;
      program.programData["CodeOption"]["Option"].append(item);
    }
    Json::Value reply;
    ASSERT_EQ(Analyse(program, body, 0, reply), 1);
    EXPECT_EQ(Context().bodyInfo.IrcTrimChipAddrOfBytes, row.expected);
  }
}

// Two conditions must both hold: the image is longer than the chip's 2048 program bytes, and some
// byte in its first 2048 is not 0xFF. With 2064 bytes, a mark at 2047 is the last that counts and
// one at 2048 is just outside.
TEST_F(Mcu8V1ProgramLoadTest, BootDataIsFoundBeyondTheProgramData) {
  struct Row {
    const char* name;
    size_t size;
    size_t marked;  // a byte other than 0xFF here, or none past the size
    bool hexText;   // the program is the image as Intel HEX text
    int expected;
  };
  for (const Row& row : {Row{"longer with data early", 2 * kRomSpace + 16, 2047, false, 1},
                         Row{"longer but blank in its first 2048", 2 * kRomSpace + 16, 2048, false, 0},
                         Row{"no longer than the data", 2 * kRomSpace, 0, false, 0},
                         // Text is always longer than the data and never blank: its image counts.
                         Row{"HEX text whose image is blank in its first 2048", 4 * kRomSpace, 2048, true, 0},
                         Row{"HEX text whose image is no longer than the data", 2 * kRomSpace, 0, true, 0},
                         Row{"HEX text whose image has data early", 4 * kRomSpace, 100, true, 1}}) {
    SCOPED_TRACE(row.name);
    Bytes data(row.size, 0xFF);
    if (row.marked < data.size()) data[row.marked] = 0;
    if (row.hexText) {
      // A copy is needed because data is both the source of the conversion and the place its text
      // goes.
      const Bytes image = data;
      ASSERT_TRUE(testkit::ObjcopyHexText(image, data));
    }
    Json::Value reply;
    ASSERT_EQ(Analyse(Program("VLX8Z00", data, 1), Body("VLX8Z00"), 0, reply), 1);
    EXPECT_EQ(executor_->HasBootData(), row.expected);
  }
}

TEST_F(Mcu8V1ProgramLoadTest, EraseSettingsAreAskedForTheChipsThatOfferThem) {
  struct Row {
    const char* name;
    const char* body;
    const char* series;
    int chipType;
    int eraseDialogType;
    int answer;
    const char* output;
    int expected;
    int dialogMode;  // -2: no dialog; -1: the first form
    // Stays 3 unless the dialog's "erase" is 1, which gives 2; the full-erase name keeps 3 in
    // spite of that answer.
    uint8_t eraseMode;
    // Taken over from the dialog's "reset" as it stands, and 1 where no dialog is shown or it is
    // cancelled.
    uint8_t resetLevel;
  };
  for (const Row& row : {
           Row{"outside the erase series", "VLX8Z00", "VLX8", 8, 0, IDOK, "", 1, -2, 3, 1},
           Row{"dialog type 3", "VLX32M001", "VLX32M", 32, 3, IDOK, "", 1, -2, 3, 1},
           Row{"no-dialog name", "VLX32E900", "VLX32M", 32, 2, IDOK, "", 1, -2, 3, 1},
           Row{"kind 1", "VLX32E101", "VLX32M", 32, 2, IDOK, R"({"erase":1,"reset":2})", 1, 1, 2, 2},
           Row{"kind 0", "VLX32E002", "VLX32M", 32, 2, IDOK, R"({"erase":1,"reset":3})", 1, 0, 2, 3},
           Row{"kind 0 by dialog type", "VLX32M002", "VLX32M", 32, 0, IDOK, R"({"erase":0,"reset":2})", 1, 0,
               3, 2},
           Row{"full-erase name", "VLX32E001", "VLX32M", 32, 2, IDOK, R"({"erase":1,"reset":1})", 1, 0, 3, 1},
           Row{"first form", "VLX32M003", "VLX32M", 32, 2, IDOK, R"({"erase":1,"reset":2})", 1, -1, 2, 2},
           Row{"cancelled", "VLX32E101", "VLX32M", 32, 1, IDCANCEL, "", 0, 1, 3, 1},
       }) {
    SCOPED_TRACE(row.name);
    BODY_XML body = Body(row.body, row.series, row.chipType);
    body.bodyFile.json["Properties"]["EraseDialogType"] = row.eraseDialogType;
    Json::Value reply;
    ASSERT_EQ(Analyse(Program(row.body, Pattern(64), 1), body, 0, reply), 1);
    // The prompt's list grows across the rows, so the count is taken after the analysis and just
    // before the call; the difference is what AskEraseSettings itself asked.
    const size_t asked = prompt_.Asked().size();
    prompt_.AnswerDialog("EraseConfig", row.answer, row.output);
    EXPECT_EQ(executor_->AskEraseSettings(), row.expected);
    const std::vector<PROMPT_QUESTION> questions = prompt_.Asked();
    if (row.dialogMode == -2) {
      EXPECT_EQ(questions.size(), asked);
    } else {
      // Fatal on a mismatch, since questions.back() below would otherwise be another row's dialog
      // or an empty list's end.
      ASSERT_EQ(questions.size(), asked + 1);
      Json::Value input;
      ASSERT_TRUE(ParseJsonText(questions.back().input, input));
      // The first form's input has no "mode" at all, which is mapped to -1 to match the row.
      EXPECT_EQ(input.isMember("mode") ? input["mode"].asInt() : -1, row.dialogMode);
    }
    EXPECT_EQ(Context().packageFlags[0], row.eraseMode);
    EXPECT_EQ(Context().packageFlags[2], row.resetLevel);
  }
}

// No Analyse call comes first, so there is no program to set flags for; the result is the same 0
// as for a cancelled dialog.
TEST_F(Mcu8V1ProgramLoadTest, EraseSettingsNeedALoadedProgram) {
  EXPECT_EQ(executor_->AskEraseSettings(), 0);
}

}  // namespace

}  // namespace velmora::mcu8v1test

namespace velmora::mcu8v1test {

namespace {

// The 32-bit sample with its upper segment moved in front, so the first record is not the lowest.
std::string ServerHex() {
  std::vector<uint8_t> bytes;
  // EXPECT and not ASSERT, because a fatal assertion cannot return from a function with a result.
  // If the read fails, the text is empty and is returned as it is by the check below.
  EXPECT_EQ(LoadFileBytes(JoinPath(ProgramFolder(), "samples/VLX32M128_demo.hex").c_str(), bytes), 1);
  const std::string text(bytes.begin(), bytes.end());
  // An Intel HEX extended linear address record setting the upper half to 0x0030, so the data
  // after it start from 0x00300000.
  const size_t upper = text.find(":020000040030CA");
  const size_t end = text.find(":00000001FF");
  if (upper == std::string::npos || end == std::string::npos || end < upper) return text;
  // The end record has to stay last. The lower part must open with its own address record, because
  // the base set by the part now in front holds until another replaces it.
  return text.substr(upper, end - upper) + text.substr(0, upper) + text.substr(end);
}

// The program folder's private temporary folder's ".hex" files.
std::vector<std::string> TemporaryHexFiles() {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code, a folder that does not exist gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(PrivateTempFolder(), error)) {
    if (entry.path().extension() == ".hex") files.push_back(entry.path().string());
  }
  return files;
}

// Adds a local program server to the fixture: it serves one chip and one program, the
// configuration's home address points to it, and the manager is logged in. Loads with source "net"
// then run the whole way from the grant to the analysis.
class Mcu8V1ServerLoadTest : public Mcu8V1ProgramLoadTest {
 protected:
  void SetUp() override {
    Mcu8V1ProgramLoadTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.Start());
    // Must come after Start, which settles the address, and before the login, which needs it.
    ASSERT_NE(WritePrivateProfileString(kConfigGlobal, kConfigHomeUrl, server_.BaseUrl().c_str(),
                                        ProgramConfigPath().c_str()),
              0);
    server_.Catalogue().AddAccount({"operator", "pw", Json::Value()});
    testkit::PmBody body;
    body.name = "VLX32M128";
    BODY_XML sample;
    // The server hands out the same chip data as the local sample, so a server load can be
    // compared with a local one.
    ASSERT_TRUE(LoadBodyXml("VLX32M128", sample));
    body.info = sample.bodyFile.json;
    body.infoStamp = 100;
    body.pro = sample.proFile.json;
    body.proStamp = 101;
    server_.Catalogue().AddBody(body);
    testkit::PmProgram program;
    program.guid = "G-HEX";
    program.designGuid = "D-HEX";
    program.bodyName = "VLX32M128";
    program.buffers.push_back({"program", "m128.hex", 300, ServerHex()});
    program.writesLeft = 100;
    server_.Catalogue().AddProgram(program);
    // One instance serves the whole process, so it is emptied here and again in TearDown to keep
    // chip data from passing between tests.
    CWriterDataAccess::Instance().Clear();
    CWriterWebAPI login(&manager_);
    // Fills the login whose token the request check asks for; without it a "net" load ends in
    // WRITER_E_LOGIN_REQUIRED.
    ASSERT_EQ(login.Login("operator", "pw", manager_.login), 1);
    manager_.user.Clear();
  }
  void TearDown() override {
    CWriterDataAccess::Instance().Clear();
    Mcu8V1ProgramLoadTest::TearDown();
  }

  testkit::CPmServer server_;
};

TEST_F(Mcu8V1ServerLoadTest, GrantedProgramLoadsFromAPrivateFileThatIsRemoved) {
  // Taken before the load so that files already in the folder do not count; the list must be the
  // same afterwards.
  const std::vector<std::string> before = TemporaryHexFiles();
  Json::Value choice(Json::objectValue);
  choice["package"] = "QFN32";
  prompt_.AnswerDialog("SelectPackage", IDOK, choice.toStyledString());
  Json::Value load = Load("net", "G-HEX", 20);
  load["design_id"] = "D-HEX";
  load["body_name"] = "VLX32M128";
  Json::Value reply;
  ASSERT_EQ(Run(load, reply), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(reply["program_id"].asString(), "G-HEX");
  EXPECT_EQ(reply["write_num"].asInt(), 20);
  // The first record of the served text lies at 0x00300000, so a start of 0 shows that the lowest
  // address is used and not the first one met.
  EXPECT_EQ(reply["start_addr"].asUInt(), 0u);
  const mcu8v0::MCU8_DOWNLOAD_CTX& context = Context();
  EXPECT_TRUE(context.IsValid());
  EXPECT_EQ(context.isLocalProgram, 0);
  EXPECT_TRUE(context.program.rawFile);
  EXPECT_EQ(context.packageFlags[1], 12);
  EXPECT_EQ(context.body.startAddress, 0u);
  EXPECT_EQ(TemporaryHexFiles(), before);
  // The private file must not be replaced by one with a fixed name in the shared folder either.
  EXPECT_FALSE(std::filesystem::exists(JoinPath(ProgramFolder(), "_temp/temp.hex")));
}

// Every program whose lines end in CR LF, as most tools write them, started at 0: its extended
// linear address line was refused by the reader that finds the start.
TEST_F(Mcu8V1ServerLoadTest, CrLfProgramStartsWhereItsDataStart) {
  testkit::PmProgram program;
  program.guid = "G-CRLF";
  program.designGuid = "D-CRLF";
  program.bodyName = "VLX32M128";
  // The base 0x0800 becomes the upper half of the address and 0x0100 the offset: 0x08000000 +
  // 0x0100 = 0x08000100, the start expected below. Losing the base line to its line ending would
  // give a different start.
  program.buffers.push_back(
      {"program", "crlf.hex", 300,
       HexText({LinearBaseLine(0x0800), DataLine(0x0100, Counting(32)), kEndLine}, "\r\n")});
  program.writesLeft = 100;
  // Added to the server that SetUp has already started, under ids of its own beside the first
  // program.
  server_.Catalogue().AddProgram(program);
  prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"QFN32"})");
  Json::Value load = Load("net", "G-CRLF", 20);
  load["design_id"] = "D-CRLF";
  load["body_name"] = "VLX32M128";
  Json::Value reply;
  ASSERT_EQ(Run(load, reply), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(reply["start_addr"].asUInt(), 0x08000100u);
  EXPECT_EQ(Context().body.startAddress, 0x08000100u);
}

}  // namespace

}  // namespace velmora::mcu8v1test
