// What reaches the chip, through the writer library as the main program loads it: every program
// sample the project ships on every writer generation that takes its chip, and the bytes that
// each road a program takes (a local file, the local program set-up, a server program, a boot
// merge) hands the writer. A chip is compared with an image made without the program loader:
// objcopy's for HEX text, the file's own bytes for a BIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "console/HexMerge.h"
#include "console/HexRecord.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/programconfig.h"
#include "platform/prompt.h"
#include "program/BodyFiles.h"
#include "testhost/TestHost.h"
#include "testkit/HexText.h"
#include "testkit/Objcopy.h"
#include "testkit/PmServer.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace {

using Bytes = std::vector<uint8_t>;
using testhost::HOST_REPLY;
using testhost::kFirstChipBuffer;

// The memory viewer's buffers: the program, and the writer's first chip.
constexpr int kProgramBuffer = 0;
// A version 0 writer takes a program in chunks of this many bytes, padded with 0xFF.
constexpr size_t kChunkSize = 256;

enum class Generation { kV0, kV1 };

const char* GenerationName(Generation generation) { return generation == Generation::kV0 ? "V0" : "V1"; }

Json::Value Command(const char* name) {
  Json::Value command;
  command["cmd"] = name;
  return command;
}

Bytes FileBytes(const std::string& path) {
  Bytes bytes;
  EXPECT_EQ(LoadFileBytes(path.c_str(), bytes), 1) << path;
  return bytes;
}

// The image of a HEX file from address 0, as objcopy makes it.
Bytes ObjcopyImage(const std::string& hex) {
  const std::filesystem::path bin = std::filesystem::path(hex).replace_extension(".objcopy.bin");
  EXPECT_TRUE(testkit::ObjcopyHexToBin(hex, bin)) << hex;
  return FileBytes(bin.string());
}

// The first count bytes, 0xFF where the bytes end, as a blank chip reads behind a program.
Bytes Head(const Bytes& bytes, size_t count) {
  Bytes head(bytes.begin(), bytes.begin() + static_cast<long>(std::min(count, bytes.size())));
  head.resize(count, 0xFF);
  return head;
}

// The bytes as a version 0 writer holds them after a download: padded to whole chunks.
Bytes Chunked(const Bytes& bytes) {
  return Head(bytes, (bytes.size() + kChunkSize - 1) / kChunkSize * kChunkSize);
}

// Every byte a buffer of the memory access holds.
Bytes BufferBytes(IMemoryAccess& memory, int buffer) {
  uint32_t held = 0;
  uint32_t beyond = 1U << 26;
  while (held < beyond) {
    const uint32_t middle = held + (beyond - held) / 2;
    if (memory.GetAddressState(buffer, middle) == 1) {
      held = middle + 1;
    } else {
      beyond = middle;
    }
  }
  Bytes bytes(held);
  if (held != 0) {
    EXPECT_EQ(memory.ReadMemory(buffer, 0, bytes.data(), held), static_cast<int>(held));
  }
  return bytes;
}

class ProgramPathTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetCurrentPrompt(&prompt_);
    prompt_.AnswerDialog("EraseConfig", IDOK, R"({"erase":1,"reset":1})");
    ASSERT_TRUE(host_.Start());
  }
  void TearDown() override {
    host_.Release();
    SetCurrentPrompt(previous_);
  }

  // A writer of the generation with a blank chip of the body, searched and opened: its id (0
  // when it did not open).
  uint32_t OpenWriter(Generation generation, const std::string& body) {
    index_ = generation == Generation::kV0
                 ? station_.AddWriter(testkit::SimTransport::kHid)
                 : station_.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
    generation_ = generation;
    if (!station_.InsertBodyChip(index_, body)) {
      ADD_FAILURE() << "no body " << body;
      return 0;
    }
    if (generation == Generation::kV1) {
      // Reads in the longest packets, so that a 128 KiB chip reads back in a few seconds.
      writersim::SIM_V1_SETTINGS settings = station_.WriterV1(index_).Settings();
      settings.packetSize = 246;
      station_.WriterV1(index_).Configure(settings);
    }
    return SearchAndOpen();
  }

  // Searches the only writer and opens it: its id (0 when it did not open).
  uint32_t SearchAndOpen() {
    Json::Value search = Command("dev.search");
    search["type"] = 1;
    const Json::Value found = host_.Request(search).json;
    if (found["dev_num"].asInt() != 1) return 0;
    id_ = found["devs"][0]["id"].asUInt();
    return Run(Command("dev.open")).json["dev_num"].asInt() == 1 ? id_ : 0;
  }

  HOST_REPLY Run(Json::Value request) {
    request["target"] = id_;
    request["caller"] = "CTavistoUxDlg";
    return host_.Request(request);
  }

  // Loads the local file as the main program does: for the chip the operator named, if any.
  HOST_REPLY LoadLocal(const std::string& path, const std::string& bodyName = {}) {
    Json::Value load = Command("program.load");
    load["source"] = "local";
    load["program_id"] = path;
    load["write_num"] = 0;
    if (!bodyName.empty()) load["body_name"] = bodyName;
    return Run(load);
  }

  // Runs the steps in order, each to succeed.
  void RunSteps(std::initializer_list<const char*> steps) {
    for (const char* step : steps) {
      const HOST_REPLY reply = Run(Command(step));
      ASSERT_EQ(reply.code, 1) << step << " " << reply.text << Told();
    }
  }

  // Runs the steps, then reads the first chip back.
  void WriteAndReadBack(std::initializer_list<const char*> steps) {
    ASSERT_NO_FATAL_FAILURE(RunSteps(steps));
    Json::Value read = Command("buffer.read");
    read["channel"] = "chip1";
    const HOST_REPLY reply = Run(read);
    ASSERT_EQ(reply.code, 1) << reply.text;
  }

  // What the operator was told: the error events and the boxes, for a failure's message.
  std::string Told() const {
    std::string told;
    for (const std::string& text : host_.EventTexts(WCOM_EVENT_ERROR)) told += "\n error: " + text;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) told += "\n asked: " + question.text;
    return told;
  }

  IMemoryAccess& Memory() { return *host_.Commander()->GetMemoryAccess(id_); }

  // The program the writer was sent, as it holds it, and (version 1) the boot loader.
  Bytes SentProgram() { return SentData(0); }
  Bytes SentBoot() { return SentData(1); }

  // The chip as the simulator holds it.
  writersim::CSimChip Chip() {
    return generation_ == Generation::kV0 ? *station_.Writer(index_).Chip(1) : *station_.WriterV1(index_).Chip();
  }
  Bytes ChipMemory() { return Chip().Memory(); }

  // Whether the chip's areas hold the image (byte n at address n) where it has them.
  bool ChipHolds(const Bytes& image) { return Chip().Holds(image); }

  std::string Home(const char* name) const { return JoinPath(ProgramFolder(), name); }

  std::string SamplePath(const char* name) const {
    return JoinPath(ProgramFolder(), std::string("samples/") + name);
  }

  testkit::CSimStation station_{testkit::ProgramContent::kSampleData};
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  testhost::CTestHost host_;
  Generation generation_ = Generation::kV0;
  size_t index_ = 0;
  uint32_t id_ = 0;

 private:
  // The program-data item of that number (version 1), or the writer's buffer (version 0).
  Bytes SentData(size_t item) {
    if (generation_ == Generation::kV0) return item == 0 ? station_.Writer(index_).WriterBuffer() : Bytes();
    size_t seen = 0;
    for (const writersim::SIM_PACKAGE_ITEM& entry : station_.WriterV1(index_).Package()) {
      if (entry.tag != 0x04) continue;
      // Four zero bytes, the data, a trailer byte and a 32-bit checksum.
      if (seen++ == item) return Bytes(entry.data.begin() + 4, entry.data.end() - 5);
    }
    return {};
  }
};

// ---- every sample on every generation

struct SAMPLE {
  const char* file;
  // The file whose bytes, or whose objcopy image for a HEX file, the chip must hold.
  const char* reference;
  const char* package;
  // The chip the operator names in the local program set-up, which loads the file for it.
  const char* setUpChip;
  // The chip the operator chooses when the file names none and none was named.
  const char* chosenChip;
  // The bytes of the chip's program space (twice its read words), which are compared.
  size_t chipSpace;
  // "本地程序" with a BIN file for this chip: the set-up turns the file into HEX text from
  // address 0 and loads that text for the chip.
  const char* setUpBinChip = nullptr;
};

// The chip a sample is for: the start of its file name.
std::string SampleBody(const SAMPLE& sample) {
  const std::string name = sample.file;
  return name.substr(0, name.find('_'));
}

std::string RowName(const SAMPLE& sample, Generation generation) {
  std::string name = std::string(sample.setUpBinChip != nullptr ? "SetUp_" : "") + sample.file + "_" +
                     GenerationName(generation);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

class SampleWriteTest : public ProgramPathTest,
                        public testing::WithParamInterface<std::tuple<SAMPLE, Generation>> {};

TEST_P(SampleWriteTest, ChipReadsBackTheProgramTheMemoryViewerShows) {
  const auto& [sample, generation] = GetParam();
  prompt_.AnswerDialog("SelectPackage", IDOK, std::string(R"({"package":")") + sample.package + "\"}");
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadApplication":1,"downloadOption":1})");
  if (sample.chosenChip != nullptr)
    prompt_.AnswerDialog("SelectChip", IDOK,
                         std::string(R"({"body":")") + sample.chosenChip + R"(","start":"0"})");
  ASSERT_NE(OpenWriter(generation, SampleBody(sample)), 0u);
  std::string file = SamplePath(sample.file);
  std::string bodyName = sample.setUpChip != nullptr ? sample.setUpChip : "";
  if (sample.setUpBinChip != nullptr) {
    file = Home("config/Temp.hex");
    ASSERT_EQ(WriteHexFile(SamplePath(sample.file), file, 0), kHexOk);
    bodyName = sample.setUpBinChip;
  }
  const HOST_REPLY load = LoadLocal(file, bodyName);
  ASSERT_EQ(load.code, 1) << load.text;
  ASSERT_NO_FATAL_FAILURE(
      WriteAndReadBack({"writer.download", "chip.checkempty", "chip.write", "chip.verify"}));

  const std::string reference = SamplePath(sample.reference);
  const Bytes image =
      std::filesystem::path(reference).extension() == ".hex" ? ObjcopyImage(reference) : FileBytes(reference);
  const size_t space = sample.chipSpace;
  const Bytes readBack = BufferBytes(Memory(), kFirstChipBuffer);
  ASSERT_GE(readBack.size(), space);
  ASSERT_EQ(ChipMemory().size(), space) << "the body's application area";
  const Bytes chip = Head(ChipMemory(), space);
  EXPECT_TRUE(chip == Head(image, space)) << "the chip holds the program's image";
  if (std::filesystem::path(reference).extension() == ".hex") {
    EXPECT_TRUE(ChipHolds(image)) << "its option bytes in the chip's option area";
  }
  // A serial-number program too shows its program and chip as they are, on either generation.
  const Bytes shownProgram = Head(BufferBytes(Memory(), kProgramBuffer), space);
  EXPECT_TRUE(Head(readBack, space) == chip) << "the read back is the chip's";
  EXPECT_TRUE(shownProgram == chip) << "the memory viewer shows the chip's program";
}

constexpr SAMPLE kSamples[] = {
    {"VLX8A04_demo.bin", "VLX8A04_demo.bin", "SOP8", nullptr, nullptr, 0x2000},
    {"VLX8B16_demo.bin", "VLX8B16_demo.bin", "SOP16", nullptr, nullptr, 0x4000},
    {"VLX32M128_demo.hex", "VLX32M128_demo.hex", "LQFP48", "VLX32M128", nullptr, 0x20000},
    {"VLX8A04_noheader.bin", "VLX8A04_noheader.bin", "SOP8", nullptr, "VLX8A04", 0x2000},
    // Made from the BIN of the same name by the program's serial-number file tool
    // ("GenerateVLNFile", serial number 1000, write limit 500).
    {"VLX8B16_demo.vln", "VLX8B16_demo.bin", "SOP16", nullptr, nullptr, 0x4000},
    {"VLX8A04_demo.bin", "VLX8A04_demo.bin", "SOP8", nullptr, nullptr, 0x2000, "VLX8A04"},
    {"VLX8B16_demo.bin", "VLX8B16_demo.bin", "SOP16", nullptr, nullptr, 0x4000, "VLX8B16"},
    {"VLX8A04_noheader.bin", "VLX8A04_noheader.bin", "SOP8", nullptr, nullptr, 0x2000, "VLX8A04"},
};

INSTANTIATE_TEST_SUITE_P(Samples, SampleWriteTest,
                         testing::Combine(testing::ValuesIn(kSamples),
                                          testing::Values(Generation::kV0, Generation::kV1)),
                         [](const auto& info) {
                           return RowName(std::get<0>(info.param), std::get<1>(info.param));
                         });

TEST_F(ProgramPathTest, EverySampleProgramIsInTheTable) {
  for (const auto& entry : std::filesystem::directory_iterator(SamplePath(""))) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".vls") continue;
    EXPECT_TRUE(std::any_of(std::begin(kSamples), std::end(kSamples),
                            [&](const SAMPLE& sample) { return name == sample.file; }))
        << name << " is written by no row";
  }
}

// ---- the bytes each road hands the writer

// A HEX program with its application and option parts, and the boot loader the program folder
// holds for its chip.
constexpr char kHexSample[] = "VLX32M128_demo.hex";
constexpr char kHexChip[] = "VLX32M128";
constexpr char kBootFile[] = "MCU8/Bootloader.hex";
constexpr size_t kBootAddress = 0x100000;
constexpr size_t kOptionAddress = 0x300000;

class ProgramSourceTest : public ProgramPathTest, public testing::WithParamInterface<Generation> {
 protected:
  void SetUp() override {
    ProgramPathTest::SetUp();
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"LQFP48"})");
    prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadApplication":1,"downloadOption":1})");
    // A file dropped on the window names no chip: the operator chooses it.
    prompt_.AnswerDialog("SelectChip", IDOK, std::string(R"({"body":")") + kHexChip + R"(","start":"0"})");
    ASSERT_NE(OpenWriter(GetParam(), kHexChip), 0u);
  }

  // Downloads the loaded program and writes and verifies a chip with it, each to succeed.
  void DownloadAndWrite() { RunSteps({"writer.download", "chip.write", "chip.verify"}); }

  // The program as a writer of this generation was sent it.
  Bytes AsSent(const Bytes& program) const {
    return GetParam() == Generation::kV0 ? Chunked(program) : program;
  }
};

TEST_P(ProgramSourceTest, DroppedHexFileGoesAsItsTextAndItsImageIsWritten) {
  const std::string file = SamplePath(kHexSample);
  ASSERT_EQ(LoadLocal(file).code, 1);
  ASSERT_NO_FATAL_FAILURE(DownloadAndWrite());
  EXPECT_EQ(SentProgram(), AsSent(FileBytes(file)));
  EXPECT_TRUE(ChipHolds(ObjcopyImage(file)));
}

// The local program set-up loads the file it ends with for the chip the operator chose: the
// chosen HEX file, or the set-up's merge of several, or a BIN turned into HEX text.
TEST_P(ProgramSourceTest, SetUpMergeGoesAsTheMergedText) {
  CHexMergeSet merge;
  for (const std::string& part : {SamplePath(kHexSample), Home(kBootFile)}) {
    CHexMergeSet file;
    ASSERT_TRUE(file.MergeHexFile(part));
    merge.MergeFileSet(file);
  }
  const std::string merged = CHexMergeSet::MergedFilePath();
  ASSERT_EQ(merge.WriteMergedFile(merged), 1);
  ASSERT_EQ(LoadLocal(merged, kHexChip).code, 1);
  prompt_.AnswerDialog("DownloadConfig", IDOK,
                       R"({"downloadApplication":1,"downloadBoot":1,"downloadOption":1})");
  ASSERT_NO_FATAL_FAILURE(DownloadAndWrite());
  EXPECT_EQ(SentProgram(), AsSent(FileBytes(merged)));
  EXPECT_TRUE(ChipHolds(ObjcopyImage(merged))) << "the boot loader at 0x100000 among it";
}

TEST_P(ProgramSourceTest, SetUpBinOfAn8BitChipGoesAsHexTextToVersion0AndAsItsImageToVersion1) {
  const std::string hex = Home("config/Temp.hex");
  ASSERT_EQ(WriteHexFile(SamplePath("VLX8B16_demo.bin"), hex, 0), kHexOk);
  prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP16"})");
  ASSERT_TRUE(station_.InsertBodyChip(index_, "VLX8B16"));
  ASSERT_EQ(LoadLocal(hex, "VLX8B16").code, 1);
  ASSERT_NO_FATAL_FAILURE(DownloadAndWrite());
  const Bytes image = FileBytes(SamplePath("VLX8B16_demo.bin"));
  // Version 1 takes an 8-bit chip's first data-size bytes (twice its 0x2000 words) as the
  // image itself: the text's image goes in their place, not the text cut short.
  const Bytes space = Head(image, 0x4000);
  EXPECT_EQ(SentProgram(), GetParam() == Generation::kV0 ? AsSent(FileBytes(hex)) : space);
  EXPECT_TRUE(ChipHolds(space));
}

TEST_P(ProgramSourceTest, ServerHexProgramGoesAsTheTextTheServerDelivered) {
  testkit::CPmServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_NE(WritePrivateProfileString(kConfigGlobal, kConfigHomeUrl, server.BaseUrl().c_str(),
                                      ProgramConfigPath().c_str()),
            0);
  server.Catalogue().AddAccount({"operator", "pw", Json::Value()});
  BODY_XML body;
  ASSERT_TRUE(LoadBodyXml(kHexChip, body));
  server.Catalogue().AddBody({kHexChip, body.bodyFile.json, 100, body.proFile.json, 101});
  const Bytes text = FileBytes(SamplePath(kHexSample));
  testkit::PmProgram program;
  program.guid = "G-HEX";
  program.designGuid = "D-HEX";
  program.bodyName = kHexChip;
  program.config["package"] = "LQFP48";
  // The part description the server made of the program when it was put there.
  program.config["HexData"]["bodyname"] = kHexChip;
  program.config["HexData"]["apromprogram"] = 1;
  program.config["HexData"]["optionprogram"] = 1;
  program.buffers.push_back({"program", "m128.hex", 300, std::string(text.begin(), text.end())});
  server.Catalogue().AddProgram(program);
  Json::Value login = Command("login");
  login["user_id"] = "operator";
  login["user_pwd"] = "pw";
  ASSERT_EQ(host_.Request(login).code, 1);
  Json::Value load = Command("program.load");
  load["source"] = "net";
  load["program_id"] = "G-HEX";
  load["design_id"] = "D-HEX";
  load["body_name"] = kHexChip;
  load["write_num"] = 5;
  const HOST_REPLY loaded = Run(load);
  ASSERT_EQ(loaded.code, 1) << loaded.text;
  ASSERT_NO_FATAL_FAILURE(DownloadAndWrite());
  EXPECT_EQ(SentProgram(), AsSent(text));
  EXPECT_TRUE(ChipHolds(ObjcopyImage(SamplePath(kHexSample))));
  server.Stop();
}

// A record's checksum spoilt: the load is refused with the record's line, and nothing of it
// reaches the writer.
TEST_P(ProgramSourceTest, HexTextWithABadRecordChecksumIsRefusedAtLoadWithItsLine) {
  Bytes text = FileBytes(SamplePath(kHexSample));
  const std::string record = ":10000000276D4A9B79FE0C1333A6A91DF0BD004055";
  const auto at = std::search(text.begin(), text.end(), record.begin(), record.end());
  ASSERT_NE(at, text.end());
  *(at + static_cast<long>(record.size()) - 1) = '6';
  const std::string bad = Home("bad.hex");
  ASSERT_EQ(WriteFileBytes(bad.c_str(), text), 1);
  EXPECT_LT(LoadLocal(bad).code, 1);
  EXPECT_NE(host_.EventTexts(WCOM_EVENT_ERROR).back().find("第2行: 校验和错误"), std::string::npos) << Told();
  EXPECT_LT(Run(Command("writer.download")).code, 1);
  EXPECT_TRUE(SentProgram().empty());
  EXPECT_TRUE(ChipHolds(Bytes(0x20000, 0xFF))) << "nothing was written";
}

// ---- HEX text as the one reading takes it, through the library as the operator meets it

// The 8-bit sample as HEX text, as the local program set-up writes a BIN, behind lead and with
// more records before its end record.
std::string EightBitHexText(const std::string& lead, const std::string& more = {}) {
  const std::string plain = JoinPath(ProgramFolder(), "config/plain.hex");
  EXPECT_EQ(WriteHexFile(JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin"), plain, 0), kHexOk);
  const Bytes bytes = FileBytes(plain);
  std::string text(bytes.begin(), bytes.end());
  text.insert(text.rfind(":00000001FF"), more);
  return lead + text;
}

class HexReadingTest : public ProgramSourceTest {
 protected:
  // Loads the text as a file for the 8-bit chip.
  HOST_REPLY LoadText(const std::string& text, const char* name = "program.hex") {
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP16"})");
    const std::string path = Home(name);
    EXPECT_EQ(WriteFileBytes(path.c_str(), Bytes(text.begin(), text.end())), 1);
    return LoadLocal(path, "VLX8B16");
  }

  // The chip's program space as objcopy reads the text.
  Bytes ObjcopySpace(const std::string& text) {
    const std::string path = Home("objcopy.hex");
    EXPECT_EQ(WriteFileBytes(path.c_str(), Bytes(text.begin(), text.end())), 1);
    return Head(ObjcopyImage(path), kEightBitSpace);
  }

  static constexpr size_t kEightBitSpace = 0x4000;
};

// A file that began with a byte order mark or a blank line was taken as a ready image: the
// chip got the text's characters on both generations, every step green.
TEST_P(HexReadingTest, TextBehindAByteOrderMarkAndBlankLinesIsWrittenAsItsImage) {
  const std::string text = EightBitHexText("\xEF\xBB\xBF\r\n \r\n");
  ASSERT_EQ(LoadText(text).code, 1) << Told();
  ASSERT_NO_FATAL_FAILURE(DownloadAndWrite());
  EXPECT_TRUE(ChipHolds(ObjcopySpace(EightBitHexText(""))));
}

// A boot loader's version word inside its code: the chip gets objcopy's image, and the
// operator is told once where the records overlap.
TEST_P(HexReadingTest, OverlappingRecordsAreWrittenAsObjcopysImageWithOneWarning) {
  const std::string text = EightBitHexText("", HexRecordLine(0x00, 0x0010, {0x12, 0x34}) + "\r\n");
  ASSERT_EQ(LoadText(text).code, 1) << Told();
  ASSERT_NO_FATAL_FAILURE(DownloadAndWrite());
  EXPECT_TRUE(ChipHolds(ObjcopySpace(text)));
  const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
  EXPECT_EQ(std::count_if(
                messages.begin(), messages.end(),
                [](const std::string& message) { return message.find("0x00000010") != std::string::npos; }),
            1);
}

// Each was loaded as a program of what the readers happened to take, or of nothing, with
// "分析程序数据成功！"; the operator is now told why, and nothing goes to the writer.
TEST_P(HexReadingTest, TextTheReadingRefusesIsNotLoadedAndTheOperatorIsToldWhere) {
  const struct {
    const char* name;
    std::string text;
    const char* told;
  } rows[] = {
      {"universal file", EightBitHexText("", HexRecordLine(0x0A, 0, {1, 2}) + "\r\n"), "不支持的记录类型0A"},
      {"far option words",
       EightBitHexText("", LinearBaseLine(0x1000) + "\r\n" + DataLine(0x1000, {0}) + "\r\n"),
       "地址0x10001000处的数据"},
      {"no data record", HexText({kEndLine}), "文件中没有数据记录"},
      {"empty file", "", "文件中没有HEX记录"},
      {"text renamed", "release notes, not a program\r\n", "文件中没有HEX记录"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_LT(LoadText(row.text).code, 1);
    const std::vector<std::string> errors = host_.EventTexts(WCOM_EVENT_ERROR);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find(row.told), std::string::npos) << errors.back();
    EXPECT_LT(Run(Command("writer.download")).code, 1);
    EXPECT_TRUE(SentProgram().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, HexReadingTest, testing::Values(Generation::kV0, Generation::kV1),
                         [](const auto& info) { return std::string(GenerationName(info.param)); });

// Version 0 and version 1's options dialog B merge the boot loader into a file that the
// operator loads; version 1's dialog A sends the boot file beside the program as it is stored.
TEST_P(ProgramSourceTest, BootMergeGoesAsTheMergedFileAndABootFileAsItIsStored) {
  ASSERT_EQ(LoadLocal(SamplePath(kHexSample)).code, 1);
  const std::string merged = Home("merged.hex");
  prompt_.AnswerDialog("DownloadConfig", IDOK,
                       R"({"downloadApplication":1,"downloadBoot":1,"downloadOption":1})");
  prompt_.Answer(IDYES);
  prompt_.Answer(IDOK, merged);
  ASSERT_EQ(Run(Command("writer.download")).code, 0) << "the merge takes the download's place";
  ASSERT_EQ(LoadLocal(merged).code, 1);
  // The merged file keeps the program's option bytes, though the boot loader has none.
  ASSERT_NO_FATAL_FAILURE(DownloadAndWrite());
  EXPECT_EQ(SentProgram(), AsSent(FileBytes(merged)));
  EXPECT_TRUE(SentBoot().empty());
  const Bytes image = ObjcopyImage(merged);
  EXPECT_TRUE(ChipHolds(image));
  const Bytes program = ObjcopyImage(SamplePath(kHexSample));
  ASSERT_EQ(image.size(), program.size()) << "the merged file ends with the program's option bytes";
  EXPECT_TRUE(std::equal(program.begin() + kOptionAddress, program.end(), image.begin() + kOptionAddress));
}

INSTANTIATE_TEST_SUITE_P(Generations, ProgramSourceTest, testing::Values(Generation::kV0, Generation::kV1),
                         [](const auto& info) { return std::string(GenerationName(info.param)); });

TEST_F(ProgramPathTest, Version1DialogASendsTheBootFileAsItIsStoredAndWritesItsImage) {
  // The chip asks the options of dialog A alone.
  const std::string bodyFile = Home("MCU8/body/VLX32M/VLX32M128/VLX32M128.xml");
  Bytes body = FileBytes(bodyFile);
  std::string text(body.begin(), body.end());
  for (const auto& [from, to] : {std::pair{"<DownloadConfigDialogType>2<", "<DownloadConfigDialogType>1<"},
                                 {"<Show3PartChecksum>1<", "<Show3PartChecksum>0<"}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, std::string(from).size(), to);
  }
  ASSERT_EQ(WriteFileBytes(bodyFile.c_str(), Bytes(text.begin(), text.end())), 1);
  prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"LQFP48"})");
  prompt_.AnswerDialog("DownloadConfig", IDOK, R"({"downloadApplication":1,"downloadBoot":1})");
  ASSERT_NE(OpenWriter(Generation::kV1, kHexChip), 0u);
  ASSERT_EQ(LoadLocal(SamplePath(kHexSample), kHexChip).code, 1);
  const std::string boot = Home(kBootFile);
  prompt_.Answer(IDOK, boot);
  ASSERT_NO_FATAL_FAILURE(RunSteps({"writer.download", "chip.write", "chip.verify"}));
  EXPECT_EQ(SentProgram(), FileBytes(SamplePath(kHexSample)));
  EXPECT_EQ(SentBoot(), FileBytes(boot));
  // The program with the boot loader in its gap at 0x100000 (objcopy's image of the boot file
  // starts at its lowest address).
  Bytes image = ObjcopyImage(SamplePath(kHexSample));
  const Bytes bootImage = ObjcopyImage(boot);
  ASSERT_GE(image.size(), kBootAddress + bootImage.size());
  std::copy(bootImage.begin(), bootImage.end(), image.begin() + kBootAddress);
  EXPECT_TRUE(ChipHolds(image));
}

// ---- the firmware versions of the demonstration's writer

TEST_F(ProgramPathTest, WritersTwoFirmwareVersionsReadAlikeBeforeAndAfterTheDemonstrationsUpdate) {
  ASSERT_NE(OpenWriter(Generation::kV0, "VLX8A04"), 0u);
  writersim::SIM_V0_SETTINGS settings = station_.Writer(index_).Settings();
  settings.replugAfterUpdateMs = 20;
  station_.Writer(index_).Configure(settings);
  const uint32_t updated = id_;
  const HOST_REPLY before = Run(Command("query.devinfo"));
  ASSERT_EQ(before.code, 1) << before.text;
  EXPECT_EQ(before.json["固件版本"].asString(), "04.14.00.00");
  // The demonstration's firmware package is named after the firmware version 1044 (4.20).
  Json::Value update = Command("firm.update");
  update["firmver"] = "04.20";
  ASSERT_EQ(Run(update).code, 1);
  const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
  EXPECT_NE(
      std::find(messages.begin(), messages.end(), "检测到当前固件程序版本为04.14,正在更新的版本为04.20."),
      messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "更新固件程序完成，请对烧录器重新上电!"),
            messages.end());
  // The operator unplugs it and plugs it in again: a new writer.
  ASSERT_TRUE(host_.WaitForEvent([&](const WCOM_EVENT_RECORD& event) {
    return IsDeviceEvent(event, updated, DEVICE_REMOVED);
  })) << "the updated writer never went away";
  ASSERT_TRUE(testkit::WaitUntil([&] { return SearchAndOpen() != 0; })) << "it never came back" << Told();
  EXPECT_NE(id_, updated);
  const HOST_REPLY after = Run(Command("query.devinfo"));
  ASSERT_EQ(after.code, 1) << after.text;
  EXPECT_EQ(after.json["固件版本"].asString(), "04.14.00.00");
  EXPECT_EQ(station_.Writer(index_).Settings().firmwareVersion, 0x0414);
}

}  // namespace

}  // namespace velmora
