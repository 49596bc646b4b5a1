// "writer.download" of the version 0 executor: the frames on the wire and what they carry, the
// hooks, the 32-bit series' choices and boot merges, the server's tickets, and where the
// timing data comes from.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Mcu8V0TestKit.h"
#include "common/FileHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testhost/InProcessCommander.h"
#include "testkit/Objcopy.h"
#include "testkit/ProcessThreads.h"

namespace velmora {

namespace mcu8v0test {

namespace {

using Bytes = std::vector<uint8_t>;
using writersim::SIM_FAULT;
using writersim::SimFault;

// The CRC of the closing record, written out afresh: fed most significant bit first, no
// reflection, start 0, no final XOR.
uint32_t ExpectedCrc(const Bytes& bytes, uint32_t polynomial) {
  // The start value 0 means that an empty input gives 0. The result is compared with the four
  // bytes the closing record carries high byte first.
  uint32_t crc = 0;
  for (const uint8_t byte : bytes) {
    // The byte enters the top eight bits because the register shifts left. The inner loop then
    // runs once for each of those eight bits, adding the polynomial when a 1 is about to be
    // shifted out.
    crc ^= uint32_t{byte} << 24;
    // The shift binds tighter than the xor, so this is (crc << 1) ^ polynomial. The top bit is
    // tested before the shift drops it.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? crc << 1 ^ polynomial : crc << 1;
  }
  return crc;
}

// The parentheses matter: Repeat(0x1A, 8) is eight bytes of 0x1A, while braces would pick the
// initializer-list constructor and give a list of two values.
Bytes Repeat(uint8_t command, size_t times) { return Bytes(times, command); }

// An empty part adds nothing to the result. The frame test relies on this to leave out the
// commands a row does not expect while the others keep their order.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The payload of the writer's last request with that command.
Bytes PayloadOf(const std::vector<Bytes>& requests, uint8_t command) {
  // The command stands in the second byte of a request. The payload is what remains without the
  // first four bytes and the last one, so a 69-byte request yields 64 bytes. A command that was
  // not sent gives an empty payload, which is why callers check the size before they index into
  // it.
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    if ((*it)[1] == command) return Bytes(it->begin() + 4, it->end() - 1);
  }
  return {};
}

class DownloadTest : public Mcu8V0Test {
 protected:
  // The mark is set after the writer is open and the sample is loaded, so CommandsSinceMark and
  // RequestsSinceMark hold just the frames of the download under test.
  void SetUp() override {
    ASSERT_TRUE(OpenWriter());
    ASSERT_EQ(LoadSample("VLX8A04_demo.bin", "SOP8").code, 1);
    Mark();
  }
  // Returns a reference into the executor's own context, so a test that edits it changes what the
  // next download reads.
  Json::Value& ProgramData() { return Executor().DownloadContext().program.programData; }
};

struct FRAME_ROW {
  const char* name;
  // Runs after the sample is loaded and before the download starts, so it alters the analysed
  // program and not the file on disk.
  std::function<void(mcu8v0::MCU8_DOWNLOAD_CTX&, CRecordingUser&)> prepare;
  // The three flags say which optional commands are expected: codeOptions stands for 0x9F and
  // 0xE0, rollCode for 0x18, and program for the 0x16 data frames with the closing 0xC8 and 0x0A.
  bool codeOptions;
  bool rollCode;
  bool program;
  Bytes userConfigStart;  // the first bytes of the user-configuration block
};

class DownloadFramesTest : public DownloadTest, public testing::WithParamInterface<FRAME_ROW> {};

TEST_P(DownloadFramesTest, FramesGoOutInTheirOrder) {
  const FRAME_ROW& row = GetParam();
  row.prepare(Executor().DownloadContext(), host_);
  const HOST_REPLY reply = Run("writer.download");
  ASSERT_EQ(reply.code, 1) << reply.text;
  EXPECT_EQ(reply.json["program_id"].asString(), SamplePath("VLX8A04_demo.bin"));
  EXPECT_EQ(reply.json["write_num"].asInt(), 0);
  // Timing data of 1536 bytes padded to 2048, a program of 8217 bytes in 256-byte chunks.
  const Bytes expected = Join({{0x20, 0x1D},
                               Repeat(0x1A, 8),
                               {0x8D, 0x10},
                               row.codeOptions ? Bytes{0x9F, 0xE0} : Bytes{},
                               {0x08},
                               row.rollCode ? Bytes{0x18} : Bytes{},
                               {0x09},
                               row.program ? Join({Repeat(0x16, 33), {0xC8, 0x0A}}) : Bytes{}});
  // The counts follow from the sizes: 2048 / 256 gives 8 frames of 0x1A, and 8217 = 32 * 256 + 25
  // gives 33 frames of 0x16, the last one holding 25 program bytes. The comparison covers the
  // whole list, so an extra, missing or swapped frame fails it.
  EXPECT_EQ(CommandsSinceMark(), expected);
  const std::vector<Bytes> requests = RequestsSinceMark();
  const Bytes block = PayloadOf(requests, 0x08);
  ASSERT_EQ(block.size(), 64u);
  // The comparison is as long as the row's own list, so a row may give four bytes or seven. The
  // size check above keeps the iterators inside the block.
  EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<long>(row.userConfigStart.size())),
            row.userConfigStart);
  EXPECT_EQ(block.back(), 0xFF);
  const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
  EXPECT_EQ(messages.back(), row.program ? "下载程序成功!" : "无程序数据下载!");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFramesTest,
    testing::Values(FRAME_ROW{"AsLoaded", [](auto&, auto&) {}, true, true, true, {0xFF, 0xFF, 0x00, 0xFF}},
                    FRAME_ROW{"WithoutCodeOption",
                              [](mcu8v0::MCU8_DOWNLOAD_CTX& c, CRecordingUser&) {
                                c.program.programData.removeMember("CodeOption");
                              },
                              false,
                              true,
                              true,
                              {0xFF, 0xFF, 0x00, 0xFF}},
                    FRAME_ROW{"EmptyCodeOptionList",
                              [](mcu8v0::MCU8_DOWNLOAD_CTX& c, CRecordingUser&) {
                                // The member is emptied but stays in place, and the row still
                                // expects 0x9F and 0xE0. The presence of "CodeOption" decides
                                // about these frames, not the number of its entries.
                                c.program.programData["CodeOption"]["Option"] = Json::Value(Json::arrayValue);
                              },
                              true,
                              true,
                              true,
                              {0xFF, 0xFF, 0x00, 0xFF}},
                    FRAME_ROW{"WithoutUserConfiguration",
                              [](mcu8v0::MCU8_DOWNLOAD_CTX& c, CRecordingUser&) {
                                // Without the entries the block starts with four 0xFF bytes, while
                                // the sample's own configuration puts 0x00 in the third.
                                c.program.programData.removeMember("UserCfg");
                              },
                              true,
                              true,
                              true,
                              {0xFF, 0xFF, 0xFF, 0xFF}},
                    FRAME_ROW{"OtherUserConfiguration",
                              [](mcu8v0::MCU8_DOWNLOAD_CTX& c, CRecordingUser&) {
                                // The assignment yields the stored member, so the entries appended
                                // below land in the program's data. The values go out high byte
                                // first: "0x1234" becomes 0x12, 0x34 and "0x0056" becomes 0x00,
                                // 0x56. The seventh expected byte, 0xFF, shows that filler follows
                                // the three words.
                                Json::Value& entries = c.program.programData["UserCfg"] =
                                    Json::Value(Json::arrayValue);
                                for (const char* value : {"0x1234", "0x0056", "0xABCD"}) {
                                  Json::Value entry;
                                  // All three entries carry the same address, yet their words are
                                  // expected one after the other, so the position in the block
                                  // comes from the order of the list.
                                  entry["addr"] = "0x2000";
                                  entry["value"] = value;
                                  entries.append(entry);
                                }
                              },
                              true,
                              true,
                              true,
                              {0x12, 0x34, 0x00, 0x56, 0xAB, 0xCD, 0xFF}},
                    FRAME_ROW{"WithoutRollCode",
                              [](mcu8v0::MCU8_DOWNLOAD_CTX& c, CRecordingUser&) {
                                c.program.programData.removeMember("RollCode");
                              },
                              true,
                              false,
                              true,
                              {0xFF, 0xFF, 0x00, 0xFF}},
                    FRAME_ROW{"EmptyProgram",
                              [](mcu8v0::MCU8_DOWNLOAD_CTX& c, CRecordingUser&) {
                                // The buffer is taken out of the list altogether. The timing, chip
                                // and configuration frames are still expected, and the download
                                // still returns 1, but with the message that there was no program
                                // data.
                                std::erase_if(c.program.buffers,
                                              [](const auto& buffer) { return buffer->name == "program"; });
                              },
                              true,
                              true,
                              false,
                              {0xFF, 0xFF, 0x00, 0xFF}}),
    [](const testing::TestParamInfo<FRAME_ROW>& info) { return info.param.name; });

TEST_F(DownloadTest, FramesCarryTheChipTheSettingsAndTheProgramsRecord) {
  const std::pair<const char*, const char*> rollCells[] = {
      {"id:1", "0x1FF0"}, {"id:2", "2"}, {"id:3", "100"}, {"id:4", "1"}, {"id:5", "50"}};
  // The fourth character of the key is its digit, so "id:5" is written to column 1 of the view and
  // the other four to column 0.
  for (const auto& [key, text] : rollCells)
    host_.SetViewItemText("rollcode", key, key[3] == '5' ? 1 : 0, text);
  ASSERT_EQ(Run("writer.download").code, 1);
  const std::vector<Bytes> requests = RequestsSinceMark();

  // The two leading numbers are text lengths: "VLX8A04" has 7 characters and "VLX8A04-SOP8" has
  // 12. With the 12 characters behind them 14 bytes are used, and resize fills the other 18 with
  // 0xFF.
  Bytes chipInfo = {7, 12};
  const std::string combined = "VLX8A04-SOP8";
  chipInfo.insert(chipInfo.end(), combined.begin(), combined.end());
  chipInfo.resize(32, 0xFF);
  EXPECT_EQ(PayloadOf(requests, 0x20), chipInfo);
  EXPECT_EQ(PayloadOf(requests, 0x1D), (Bytes{0x8A, 0x04, 0xFF, 0x02, 0x10, 0xFF}));
  // The cells are not sent in the order of their ids. 0x1FF0 comes from id:1, then 0x0032 is the
  // 50 of id:5, 0x00000064 the 100 of id:3, 0x02 the value of id:2 and 0x01 that of id:4. Values
  // wider than a byte go high byte first.
  EXPECT_EQ(PayloadOf(requests, 0x18), (Bytes{0x1F, 0xF0, 0x00, 0x32, 0x00, 0x00, 0x00, 0x64, 0x02, 0x01}));
  EXPECT_EQ(PayloadOf(requests, 0x9F), (Bytes{0x00, 0x00, 0x3F, 0xFF}));
  const Bytes config = PayloadOf(requests, 0x09);
  ASSERT_EQ(config.size(), 29u);
  // The file has 8217 bytes, and 8217 - 1 = 8216 = 0x2018.
  EXPECT_EQ(Bytes(config.begin() + 6, config.begin() + 10), (Bytes{0x00, 0x00, 0x20, 0x18}))
      << "the program's byte count less one";
  EXPECT_EQ(Bytes(config.begin() + 10, config.begin() + 14), (Bytes{0x00, 0x00, 0x0F, 0xFF}));

  Bytes program;
  ASSERT_EQ(LoadFileBytes(SamplePath("VLX8A04_demo.bin").c_str(), program), 1);
  // The polynomial is read from the loaded program's context, and the bytes come straight from the
  // file. The sum therefore covers exactly the 8217 program bytes, without any filler of the last
  // chunk.
  const uint32_t crc = ExpectedCrc(program, Executor().DownloadContext().hexData.checksum);
  EXPECT_EQ(PayloadOf(requests, 0x0A),
            (Bytes{0, 0, static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                   static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc), 0, 0, 0, 0}));
  Bytes held = Sim().WriterBuffer();
  // The writer's buffer may be longer than the program, so the size is checked as a lower bound
  // and just the front is compared.
  ASSERT_GE(held.size(), program.size());
  EXPECT_EQ(Bytes(held.begin(), held.begin() + static_cast<long>(program.size())), program);
}

// Frame 0x18 holds a 16-bit write count: a larger one goes out as the largest it holds, never as
// its low bits (65536 would read as 0, which the writer takes for no limit), and the operator is
// told.
TEST_F(DownloadTest, WriteCountPastSixteenBitsIsSentAsTheLargestTheFrameHolds) {
  // One write count as the operator enters it, the two bytes expected in frame 0x18, and whether a
  // message about the reduced count is expected.
  struct Row {
    const char* count;
    Bytes sent;
    bool told;
  };
  for (const auto& [key, text] : {std::pair{"id:1", "0x1FF0"}, {"id:2", "4"}, {"id:3", "0"}, {"id:4", "1"}})
    host_.SetViewItemText("rollcode", key, 0, text);
  // The rows sit on both sides of the limit: 65535 still fits and brings no message, 65536 is the
  // first count to be cut down and reported. 0 must go out unchanged as 0, and 1 shows the byte
  // order.
  for (const Row& row :
       {Row{"65535", {0xFF, 0xFF}, false}, Row{"65536", {0xFF, 0xFF}, true}, Row{"70000", {0xFF, 0xFF}, true},
        Row{"1", {0x00, 0x01}, false}, Row{"0", {0x00, 0x00}, false}}) {
    SCOPED_TRACE(row.count);
    host_.SetViewItemText("rollcode", "id:5", 1, row.count);
    // A fresh mark for each row keeps PayloadOf from finding the 0x18 frame of the row before.
    Mark();
    ASSERT_EQ(Run("writer.download").code, 1);
    const Bytes frame = PayloadOf(RequestsSinceMark(), 0x18);
    ASSERT_EQ(frame.size(), 10u);
    EXPECT_EQ(Bytes(frame.begin() + 2, frame.begin() + 4), row.sent);
    const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
    // The text contains the row's own count, so a message left by another row cannot match it.
    const std::string told = FormatText("烧录次数%s超过滚动码可记录的65535次, 按65535次下发!", row.count);
    EXPECT_EQ(std::find(messages.begin(), messages.end(), told) != messages.end(), row.told);
  }
}

TEST_F(DownloadTest, DownloadHookTakesTheDownloadOverAndTheOtherHooksFrameIt) {
  ProgramData()["script"]["Download"] = "download";
  // An answer of 1 from the "Download" script means that the script has done the download, so the
  // command succeeds without a single frame.
  host_.scriptAnswer = 1;
  EXPECT_EQ(Run("writer.download").code, 1);
  EXPECT_TRUE(CommandsSinceMark().empty()) << "the script replaced the download";

  // With the answer 0 the normal download goes on after the "Download" script. That script still
  // runs first, then "before", the frames, and "after".
  host_.scriptAnswer = 0;
  ProgramData()["script"]["DownloadBefore"] = "before";
  ProgramData()["script"]["DownloadAfter"] = "after";
  EXPECT_EQ(Run("writer.download").code, 1);
  // Just the last three scripts are compared, because the run above has already left its own
  // "download" call in the list.
  const std::vector<std::string> scripts = host_.Scripts();
  EXPECT_EQ(std::vector<std::string>(scripts.end() - 3, scripts.end()),
            (std::vector<std::string>{"download", "before", "after"}));
  EXPECT_EQ(CommandsSinceMark().back(), 0x0A);
}

TEST_F(DownloadTest, FailedFrameEndsTheDownloadWithItsReason) {
  // The fault hits 0x10, which follows the timing data, so the download is already under way when
  // it fails. The result carries the general reason for the code, while the error event names the
  // step that failed.
  SIM_FAULT wrong;
  wrong.kind = SimFault::kBadCheck;
  wrong.command = 0x10;
  Sim().InjectFault(wrong);
  const HOST_REPLY failed = Run("writer.download");
  EXPECT_EQ(failed.code, WRITER_E_BAD_DATA);
  EXPECT_EQ(failed.json["errorMsg"].asString(), "数据格式错误");
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "发送型号信息发生错误!");
  EXPECT_EQ(CommandsSinceMark().back(), 0x10) << "nothing after the failed frame";
}

TEST_F(DownloadTest, NothingLoadedIsNothingToDownload) {
  Executor().ClearProgram();
  Json::Value result;
  // The executor is called directly here and not through the host, so the 0 is the return value of
  // Execute itself.
  EXPECT_EQ(Executor().Execute(1, Command("writer.download"), result), 0);
}

struct CHOICE_ROW {
  const char* name;
  const char* choices;       // the dialog's answer, null: cancelled
  std::vector<int> answers;  // then the boxes' and the save dialog's answers
  const char* savePath;      // the file the save dialog names, relative to the home
  const char* lastBox;       // null: no box after the last answer
  // These three say which parts the loaded program is made to contain. The defaults are an
  // application and options but no boot. Rows set them by position, so the order of the members
  // must not change.
  int apromprogram = 1;
  int bootprogram = 0;
  int optionprogram = 1;
};

class ThirtyTwoBitChoiceTest : public Mcu8V0Test, public testing::WithParamInterface<CHOICE_ROW> {};

TEST_P(ThirtyTwoBitChoiceTest, ChoicesThatDoNotMatchTheProgramEndTheDownload) {
  const CHOICE_ROW& row = GetParam();
  ASSERT_TRUE(OpenWriter());
  ASSERT_EQ(LoadSample("VLX32M128_demo.hex", "QFN32", "VLX32M128").code, 1);
  mcu8v0::HEX_DATA_INFO& parts = Executor().DownloadContext().hexData;
  // The flags found by the load are overwritten, so that one sample file can serve for each
  // combination of parts in the table.
  parts.apromprogram = row.apromprogram;
  parts.bootprogram = row.bootprogram;
  parts.optionprogram = row.optionprogram;
  if (row.choices != nullptr) prompt_.AnswerDialog("DownloadConfig", IDOK, row.choices);
  for (const int answer : row.answers) {
    // The path is built for an IDOK answer alone, so savePath may be null in a row without IDOK
    // but must be set in a row that has one.
    prompt_.Answer(answer, answer == IDOK ? (station_.Home() / row.savePath).string() : std::string());
  }
  Mark();
  // Loading may have asked questions of its own. Their number is kept so that the first question
  // of the download can be found below.
  const size_t asked = prompt_.Asked().size();
  // The result is 0 even in the row where the merge succeeds: the merged file has to be loaded
  // before it can be downloaded.
  EXPECT_EQ(Run("writer.download").code, 0);
  EXPECT_TRUE(CommandsSinceMark().empty()) << "no frame goes out";
  const std::vector<PROMPT_QUESTION> questions = prompt_.Asked();
  ASSERT_GT(questions.size(), asked);
  EXPECT_EQ(questions[asked].text, "DownloadConfig");
  EXPECT_EQ(questions[asked].input, R"({"showApplication":1,"showDecrypt":1,"showOption":1})"
                                    "\n");
  const PROMPT_QUESTION& last = questions.back();
  // A null lastBox marks the row in which the save dialog is cancelled. No box may follow then, so
  // the last question is the save dialog itself, and its preset name, filter and extension are
  // checked.
  if (row.lastBox != nullptr) {
    EXPECT_EQ(last.kind, PROMPT_QUESTION::Kind::MessageBox);
    EXPECT_EQ(last.text, row.lastBox);
    EXPECT_EQ(last.type & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
  } else {
    EXPECT_EQ(last.kind, PROMPT_QUESTION::Kind::File);
    EXPECT_EQ(last.file.fileName, "MergedFile.hex");
    EXPECT_EQ(last.file.filter, "Hex File(*.hex)|*.hex||");
    EXPECT_EQ(last.file.defaultExt, "hex");
    EXPECT_TRUE(last.file.overwritePrompt);
  }
  // An answer left over would mean that the download ended sooner than the row describes.
  EXPECT_EQ(prompt_.UnusedAnswers(), 0u);
}

// The two answers differ in downloadBoot alone. Against the default parts of CHOICE_ROW the first
// one matches, while the second asks for a boot that the program lacks and so leads to the offer
// to merge one.
constexpr char kAllParts[] = R"({"downloadApplication":1,"downloadBoot":0,"downloadOption":1,"decrypt":0})";
constexpr char kWithBoot[] = R"({"downloadApplication":1,"downloadBoot":1,"downloadOption":1,"decrypt":0})";

// In the cancelled row both the application and the options are present and neither is chosen, yet
// the box speaks of the application: that check comes first. A declined merge ends with a box, a
// cancelled save dialog without one.
INSTANTIATE_TEST_SUITE_P(
    Table, ThirtyTwoBitChoiceTest,
    testing::Values(
        CHOICE_ROW{"CancelledDialogChoosesNothing",
                   nullptr,
                   {},
                   nullptr,
                   "导入的文件包含应用程序，请选择下载应用程序!"},
        CHOICE_ROW{"ApplicationThatIsNotThere",
                   kAllParts,
                   {},
                   nullptr,
                   "导入的文件不包含应用程序，请选择不下载应用程序!",
                   0},
        CHOICE_ROW{"OptionsLeftOut",
                   R"({"downloadApplication":1,"downloadOption":0})",
                   {},
                   nullptr,
                   "导入的文件包含代码选项，请选择下载代码选项!"},
        CHOICE_ROW{"OptionsThatAreNotThere",
                   kAllParts,
                   {},
                   nullptr,
                   "导入的文件不包含代码选项，请选择不下载代码选项!",
                   1,
                   0,
                   0},
        CHOICE_ROW{
            "BootLeftOut", kAllParts, {}, nullptr, "导入的文件包含Boot程序，请选择下载Boot程序!", 1, 1},
        CHOICE_ROW{"BootMergeDeclined",
                   kWithBoot,
                   {IDNO},
                   nullptr,
                   "导入的文件不包含Boot程序，请重新选择不下载Boot程序!"},
        CHOICE_ROW{"BootMergeFileCancelled", kWithBoot, {IDYES, IDCANCEL}, nullptr, nullptr},
        CHOICE_ROW{
            "BootMerged", kWithBoot, {IDYES, IDOK}, "merged.hex", "合成文件成功，请重新导入合成后的文件!"}),
    [](const testing::TestParamInfo<CHOICE_ROW>& info) { return info.param.name; });

TEST_F(Mcu8V0Test, BootMergeTakesTheProgramsOwnFileForAFlatImageAndFailsForNoProgram) {
  ASSERT_TRUE(OpenWriter());
  ASSERT_EQ(LoadSample("VLX32M128_demo.hex", "QFN32", "VLX32M128").code, 1);
  mcu8v0::MCU8_DOWNLOAD_CTX& context = Executor().DownloadContext();
  prompt_.AnswerDialog("DownloadConfig", IDOK, kWithBoot);
  // A program held as its flat image, as a 32-bit program may be, is merged from its file.
  context.program.FindBuffer("program")->data = context.program.FindBuffer("32bit_program")->data;
  const std::filesystem::path merged = station_.Home() / "flat.hex";
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, merged.string());
  EXPECT_EQ(Run("writer.download").code, 0);
  EXPECT_EQ(prompt_.Asked().back().text, "合成文件成功，请重新导入合成后的文件!");
  std::vector<uint8_t> text;
  ASSERT_EQ(LoadFileBytes(merged.c_str(), text), 1);
  ASSERT_FALSE(text.empty());
  // Intel HEX records start with a colon, so this shows that the merge wrote HEX text although the
  // "program" buffer held a flat image.
  EXPECT_EQ(text.front(), ':');

  // Regression: an empty program reported a merge that wrote nothing as a success.
  context.program.FindBuffer("program")->data.clear();
  // The questions are the same as in the first merge, so the save path is chosen before the
  // failure shows. The test then wants the failure box and no file left at that path.
  const std::filesystem::path nothing = station_.Home() / "nothing.hex";
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, nothing.string());
  EXPECT_EQ(Run("writer.download").code, 0);
  EXPECT_EQ(prompt_.Asked().back().text, "合成文件失败!");
  EXPECT_FALSE(std::filesystem::exists(nothing));
}

TEST_F(Mcu8V0Test, MatchingChoicesDownloadTheThirtyTwoBitProgramWithItsPartFlags) {
  ASSERT_TRUE(OpenWriter());
  ASSERT_EQ(LoadSample("VLX32M128_demo.hex", "QFN32", "VLX32M128").code, 1);
  prompt_.AnswerDialog("DownloadConfig", IDOK, kAllParts);
  Mark();
  ASSERT_EQ(Run("writer.download").code, 1);
  const mcu8v0::MCU8_DOWNLOAD_CTX& context = Executor().DownloadContext();
  EXPECT_EQ(context.downloadApplication, 1);
  EXPECT_EQ(context.downloadBoot, 0);
  EXPECT_EQ(context.downloadOption, 1);
  const Bytes block = PayloadOf(RequestsSinceMark(), 0x08);
  ASSERT_EQ(block.size(), 64u);
  // In these flag bytes 0x00 stands for a part that is downloaded and 0xFF for one that is not, so
  // byte 14 is 0xFF while 37 and 38 are 0x00. Twenty words fill bytes 0 to 39, which makes byte 40
  // the first one behind them.
  EXPECT_EQ(block[14], 0xFF) << "boot not downloaded";
  EXPECT_EQ(block[37], 0x00) << "application downloaded";
  EXPECT_EQ(block[38], 0x00) << "options downloaded";
  EXPECT_EQ(block[40], 0xFF) << "twenty words";
}

TEST_F(Mcu8V0Test, SeparateBootModelOffersItsBootImage) {
  ASSERT_TRUE(OpenWriter());
  ASSERT_EQ(LoadSample("VLX8B16_demo.bin", "SOP16").code, 1);
  mcu8v0::MCU8_DOWNLOAD_CTX& context = Executor().DownloadContext();
  // The model name is changed after the load, so an ordinary sample is treated as the model with a
  // separate boot. The name also decides which boot file is read and the "15q74" in the suggested
  // file name.
  context.body.bodyName = "VLX15Q74";
  context.dataSize = 0x10000;  // no boot beyond the program's data
  const Bytes boot(2048, 0x5B);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the download reads it. The content is 2048 raw bytes in spite of the .hex name.
  std::ofstream(station_.Home() / "MCU8/Bootloader_15q74.hex", std::ios::binary)
      .write(reinterpret_cast<const char*>(boot.data()), static_cast<std::streamsize>(boot.size()));
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadBoot":1})");
  const std::filesystem::path image = station_.Home() / "boot.hex";
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, image.string());
  Mark();
  EXPECT_EQ(Run("writer.download").code, 0);
  EXPECT_TRUE(CommandsSinceMark().empty());
  const std::vector<PROMPT_QUESTION> asked = prompt_.Asked();
  const auto dialog = std::find_if(asked.begin(), asked.end(),
                                   [](const PROMPT_QUESTION& q) { return q.text == "DownloadConfig"; });
  ASSERT_NE(dialog, asked.end());
  EXPECT_EQ(dialog->input, R"({"showApplication":0,"showDecrypt":0,"showOption":0})"
                           "\n");
  // The save dialog is the last question but one, and the box with the outcome is the last.
  EXPECT_EQ(asked[asked.size() - 2].file.fileName, "mergehex_15q74.hex");
  EXPECT_EQ(asked.back().text, "合成文件成功，请重新导入合成后的文件!");
  Bytes written;
  ASSERT_EQ(LoadFileBytes(image.c_str(), written), 1);
  // The comparison covers 2046 of the 2048 boot bytes, so the last two are left open by this test.
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 2046), Bytes(boot.begin(), boot.begin() + 2046));

  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadBoot":0})");
  EXPECT_EQ(Run("writer.download").code, 1) << "without the boot the download goes on";
}

TEST_F(Mcu8V0Test, SeparateBootModelJudgesAndMergesAHexProgramByItsImage) {
  ASSERT_TRUE(OpenWriter());
  // An application behind an empty boot area, as Intel HEX text.
  Bytes image(0x4800, 0xFF);
  // The low byte of i * 7 repeats after 256 bytes, and within that stretch no value occurs twice.
  // Data shifted by a few bytes would therefore not compare equal. Byte 2048 is 0 and byte 2049 is
  // 7.
  for (size_t i = 2048; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  Bytes text;
  ASSERT_TRUE(testkit::ObjcopyHexText(image, text));
  ASSERT_EQ(WriteFileBytes(SamplePath("app_15q74.hex").c_str(), text), 1);
  ASSERT_EQ(LoadSample("app_15q74.hex", "SOP16", "VLX8B16").code, 1);
  mcu8v0::MCU8_DOWNLOAD_CTX& context = Executor().DownloadContext();
  context.body.bodyName = "VLX15Q74";
  // 0x800 is 2048, the offset at which the application starts in the image built above.
  context.dataSize = 0x800;
  const Bytes boot(2048, 0x5B);
  ASSERT_EQ(WriteFileBytes((station_.Home() / "MCU8/Bootloader_15q74.hex").c_str(), boot), 1);
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadBoot":1})");
  const std::filesystem::path merged = station_.Home() / "boot.hex";
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, merged.string());
  EXPECT_EQ(Run("writer.download").code, 0) << "the missing boot loader is offered";
  EXPECT_EQ(prompt_.Asked().back().text, "合成文件成功，请重新导入合成后的文件!");
  Bytes written;
  ASSERT_EQ(LoadFileBytes(merged.c_str(), written), 1);
  // Equal sizes show that the boot loader replaces the empty area at the front and is not put
  // before it. They also rule out the HEX text, which needs two digits for each byte and would be
  // more than twice as long.
  ASSERT_EQ(written.size(), image.size());
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 2046), Bytes(boot.begin(), boot.begin() + 2046));
  // The application is compared from offset 2048 up to 16384. The image goes on to 0x4800 = 18432,
  // and this check says nothing about that rest.
  EXPECT_EQ(Bytes(written.begin() + 2048, written.begin() + 16384),
            Bytes(image.begin() + 2048, image.begin() + 16384))
      << "the application's image behind the boot loader, not its text";
}

TEST_F(ServerProgramTest, UsedTicketIsFetchedAgainAndEveryDownloadIsReported) {
  ASSERT_TRUE(OpenWriter());
  Login("operator");
  ASSERT_EQ(Run(ServerLoad(2)).code, 1);
  ASSERT_EQ(Run("writer.download").code, 1);
  EXPECT_FALSE(Executor().DownloadContext().pendingFinishToken) << "the ticket went to the server";
  ASSERT_EQ(Run("writer.download").code, 1);
  // The first request was made by the load and used up by the first download, so the second
  // download had to make the other one.
  EXPECT_EQ(Calls("ts_request_write").size(), 2u) << "a new ticket for the second download";

  SIM_FAULT lost;
  lost.kind = SimFault::kNoReply;
  // The silent 0x09 comes after the configuration block and before the program data. The download
  // fails with a timeout, and that code is what the server must be told.
  lost.command = 0x09;
  Sim().InjectFault(lost);
  EXPECT_EQ(Run("writer.download").code, WRITER_E_IO_TIMEOUT);
  const std::vector<Json::Value> finished = Calls("ts_download_finish");
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_EQ(finished[0]["result"].asInt(), 1);
  EXPECT_EQ(finished[1]["result"].asInt(), 1);
  EXPECT_EQ(finished[2]["result"].asInt(), WRITER_E_IO_TIMEOUT) << "the final result after a frame failure";
  // This searches all requests and not just those since a mark. The third download broke off
  // before its closing record, so the one found belongs to the second.
  const Bytes record = PayloadOf(Sim().Requests(), 0x0A);
  ASSERT_EQ(record.size(), 10u);
  // The same byte is 0 in the record of a program loaded from a local file.
  EXPECT_EQ(record[1], 1) << "a server program";
}

// Regression: a grant whose program could not be analysed, at its load or at a download's new
// request, was never finished, and the server kept its writes as taken.
TEST_F(ServerProgramTest, GrantWhoseProgramCannotBeAnalysedIsFinishedWithTheFailure) {
  ASSERT_TRUE(OpenWriter());
  Login("operator");
  ASSERT_EQ(Run(ServerLoad(2)).code, 1);
  // This download uses up the ticket of the load. The next one must ask the server again and is
  // thus the first to meet the changed program.
  ASSERT_EQ(Run("writer.download").code, 1);
  // The server's program loses its data block before the download asks for it again.
  testkit::PmProgram broken = SampleProgram();
  broken.config.removeMember("HexData");
  server_.Catalogue().AddProgram(broken);
  Mark();
  EXPECT_EQ(Run("writer.download").code, WRITER_E_BAD_DATA);
  EXPECT_TRUE(RequestsSinceMark().empty()) << "nothing reached the writer";
  EXPECT_EQ(Run(ServerLoad(2)).code, WRITER_E_BAD_DATA);
  const std::vector<testkit::PmTicket> tickets = server_.Catalogue().Tickets();
  // The tickets stand in the order in which they were granted: the first load, the second
  // download, the second load. The first download needed no ticket of its own, so there are three
  // and not four.
  ASSERT_EQ(tickets.size(), 3u);
  for (const testkit::PmTicket& ticket : tickets) EXPECT_TRUE(ticket.finished) << ticket.token;
  EXPECT_EQ(tickets[0].result, 1);
  EXPECT_EQ(tickets[1].result, WRITER_E_BAD_DATA) << "the download's new grant";
  EXPECT_EQ(tickets[2].result, WRITER_E_BAD_DATA) << "the load's grant";
  EXPECT_FALSE(Executor().DownloadContext().pendingFinishToken);
}

struct TIMING_ROW {
  const char* name;
  const char* package;
  const char* generic;  // the body file's "ProClHex"; null: none
  // The version names the folder in decimal: 0x0414 is 1044, the folder used in the test below.
  // 0x0415 would be 1045, and the refusal for it prints the version in hexadecimal as 415.
  uint16_t firmware;
  // The writer model decides the extension: the rows with 0 read a .sl file, the row with 1 a .sc
  // file.
  int writerType;
  const char* extraFile;  // made in the firmware's folder first
  const char* loaded;     // the file read, null: refused
  const char* error;      // the error text of a refusal ("%s": the store)
};

class TimingFileTest : public Mcu8V0Test, public testing::WithParamInterface<TIMING_ROW> {};

TEST_P(TimingFileTest, TimingFileIsFoundOrRefusedWithItsReason) {
  const TIMING_ROW& row = GetParam();
  ASSERT_TRUE(OpenWriter(testkit::SimTransport::kHid, row.writerType));
  ASSERT_EQ(LoadSample("VLX8A04_demo.bin", "SOP8").code, 1);
  mcu8v0::MCU8_DOWNLOAD_CTX& context = Executor().DownloadContext();
  // This replaces the package set by the load. An empty one skips the package's own file and goes
  // straight to the generic name.
  context.hexData.package = row.package;
  Json::Value& handler = context.body.bodyFile.json["Cmdhandler"];
  if (row.generic == nullptr) {
    handler.removeMember("ProClHex");
  } else {
    handler["ProClHex"] = row.generic;
  }
  const std::filesystem::path store = station_.Home() / "MCU8/firmdata";
  if (row.extraFile != nullptr) std::ofstream(store / "1044" / row.extraFile) << "package timing";
  Executor().Protocol().SetFirmwareVersion(row.firmware);
  PROGRAM_BUFFER timing;
  const bool loaded = Executor().LoadTimingFile(timing);
  EXPECT_EQ(loaded, row.loaded != nullptr);
  if (loaded) {
    EXPECT_EQ(std::filesystem::path(timing.sourceFile).filename(), row.loaded);
    EXPECT_EQ(timing.name, "clkdata");
    EXPECT_FALSE(timing.data.empty());
  } else {
    // A row without a loaded file must give an error text, since a std::string cannot be built
    // from null. The store's path is known just at run time and takes the place of "%s"; a text
    // without that mark is compared as it stands.
    std::string expected = row.error;
    const size_t at = expected.find("%s");
    if (at != std::string::npos) expected.replace(at, 2, JoinPath(ProgramFolder(), "MCU8/firmdata"));
    EXPECT_EQ(Executor().GetErrorText(), expected);
  }
}

// The package's own file wins over the generic one when both exist. A package that leads out of
// the folder is refused and does not fall back to the generic file. "../1044/VLX8A04" leads back
// to a file that exists, so that refusal depends on the form of the name and not on a missing
// file.
INSTANTIATE_TEST_SUITE_P(
    Table, TimingFileTest,
    testing::Values(
        TIMING_ROW{"PackageFile", "SOP8", "VLX8A04", 0x0414, 0, "updataVLX8A04-SOP8.sl",
                   "updataVLX8A04-SOP8.sl", nullptr},
        TIMING_ROW{"GenericFileWhenThePackageHasNone", "SOP8", "VLX8A04", 0x0414, 0, nullptr, "VLX8A04.sl",
                   nullptr},
        TIMING_ROW{"GenericFileWithoutPackage", "", "VLX8A04", 0x0414, 0, nullptr, "VLX8A04.sl", nullptr},
        TIMING_ROW{"OtherWriterModel", "", "VLX8A04", 0x0414, 1, nullptr, "VLX8A04.sc", nullptr},
        TIMING_ROW{"NoFirmwareFolder", "", "VLX8A04", 0x0415, 0, nullptr, nullptr,
                   "无法在‘%s'目录中找到固件版本415!\r\n请更新您的固件程序"},
        TIMING_ROW{"NoName", "", nullptr, 0x0414, 0, nullptr, nullptr, "无法在‘%s'目录中找到时序文件"},
        TIMING_ROW{"PackageOutOfTheFolder", "../../../x", "VLX8A04", 0x0414, 0, nullptr, nullptr,
                   "无法在‘%s'目录中找到时序文件"},
        TIMING_ROW{"GenericNameOutOfTheFolder", "", "../1044/VLX8A04", 0x0414, 0, nullptr, nullptr,
                   "无法在‘%s'目录中找到时序文件"},
        TIMING_ROW{"MissingFile", "", "VLX9Z99", 0x0414, 0, nullptr, nullptr,
                   "读取时序文件'VLX9Z99.sl'失败!"}),
    [](const testing::TestParamInfo<TIMING_ROW>& info) { return info.param.name; });

// A download that is running when the host lets go of the library, or when the writer goes.
class DownloadCutTest : public DownloadTest {
 protected:
  // Starts the download on the writer's thread and waits until its data flows.
  void StartDownload() {
    Json::Value download = Command("writer.download");
    download["target"] = writerId_;
    download["caller"] = "Mcu8V0Test";
    // The code 1 says that the request was accepted, not that the download has ended. The outcome
    // arrives later as a result of "writer.download".
    ASSERT_EQ(host_.Request(download, true).code, 1);
    const uint32_t id = writerId_;
    // Waiting for the progress text makes sure that program data is flowing before a test cuts the
    // download off. The device id keeps an event of another writer from ending the wait.
    ASSERT_TRUE(host_.WaitForEvent([id](const WCOM_EVENT_RECORD& event) {
      return event.kind == WCOM_EVENT_PROGRESS && event.deviceId == id && event.hasText &&
             event.text == "正在下载程序...";
    }));
  }
};

TEST(DownloadReleaseTest, ReleaseDuringADownloadEndsItAndLeavesNoThread) {
  testkit::CSimStation station(testkit::ProgramContent::kSampleData);
  const size_t index = station.AddWriter(testkit::SimTransport::kHid);
  // The pace slows the simulated writer down, so that the download is still running when Release
  // is called.
  station.Hid(index).SetPace(std::chrono::milliseconds(1));
  CScriptedPrompt prompt;
  // The prompt is a local object, so the previous one has to be put back before it goes out of
  // scope. The host lives in the inner block and is gone by then.
  IPrompt* previous = SetCurrentPrompt(&prompt);
  prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
  // The count is taken after the simulated writer is set up and before the host starts, so the
  // threads added later are those of the host and the library.
  const size_t before = testkit::ThreadsBefore();
  {
    testhost::CTestHost host;
    ASSERT_TRUE(host.Start(testhost::InProcessCommander(TestCreators())));
    Json::Value search = Command("dev.search");
    search["type"] = 1;
    ASSERT_EQ(host.Request(search).json["dev_num"].asInt(), 1);
    const auto targeted = [](const char* name) {
      Json::Value request = Command(name);
      request["target"] = 1;
      return request;
    };
    ASSERT_EQ(host.Request(targeted("dev.open")).json["dev_num"].asInt(), 1);
    Json::Value load = targeted("program.load");
    load["program_id"] = JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin");
    load["write_num"] = 0;
    ASSERT_EQ(host.Request(load).code, 1);
    ASSERT_EQ(host.Request(targeted("writer.download"), true).code, 1);
    ASSERT_TRUE(host.WaitForEvent([](const WCOM_EVENT_RECORD& event) {
      return event.kind == WCOM_EVENT_PROGRESS && event.hasText && event.text == "正在下载程序...";
    }));
    host.Release();
    EXPECT_TRUE(testkit::ThreadsBackTo(before)) << "no thread of the library is left";
    // The release may leave no result at all, and the loop then checks nothing. A result that did
    // arrive must not report success.
    for (const WCOM_RESULT_RECORD& result : host.ResultsOf("writer.download"))
      EXPECT_NE(result.json["errorCode"].asInt(), 0) << "a download cut short is no success";
  }
  SetCurrentPrompt(previous);
  // 0x0A is the last frame of a complete download, so any other last command shows that this one
  // was cut short.
  EXPECT_NE(CommandsOf(station.Writer(index).Requests()).back(), 0x0A) << "no closing record";
}

TEST_F(DownloadCutTest, RemovedWriterEndsTheDownload) {
  // The pace is set before the download starts, so that there is still data to send when the
  // writer is unplugged.
  station_.Hid(0).SetPace(std::chrono::milliseconds(1));
  StartDownload();
  station_.Hid(0).Unplug();
  // The waiting caller still gets a result, although the writer is gone. After the removal event
  // the id is no longer a valid target, so a new command for it fails.
  ASSERT_TRUE(host_.WaitForResultsOf("writer.download", 1));
  EXPECT_NE(host_.ResultsOf("writer.download")[0].json["errorCode"].asInt(), 0);
  const uint32_t id = writerId_;
  EXPECT_TRUE(
      host_.WaitForEvent([id](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, id, DEVICE_REMOVED); }));
  EXPECT_EQ(Run("query.devinfo").code, WRITER_E_NO_TARGET);
}

TEST_F(DownloadTest, MissingTimingFileEndsTheDownloadBeforeItsData) {
  Executor().DownloadContext().body.bodyFile.json["Cmdhandler"]["ProClHex"] = "VLX9Z99";
  const HOST_REPLY failed = Run("writer.download");
  EXPECT_EQ(failed.code, 0);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "加载时序文件失败!");
  EXPECT_EQ(failed.json["errorMsg"].asString(), "读取时序文件'VLX9Z99.sl'失败!");
  // The timing file is loaded after 0x20 and 0x1D and before the first 0x1A, so these two frames
  // are all that reaches the writer. The event tells which step failed, and errorMsg names the
  // file.
  EXPECT_EQ(CommandsSinceMark(), (Bytes{0x20, 0x1D}));
}

}  // namespace

}  // namespace mcu8v0test

}  // namespace velmora
