/*
 * Checks the whole path of CProgramFileLoader::Load: reading the file, finding out which body it
 * is for, and filling a program record with a description, program data and buffers. The body
 * comes from the file's own header, from a name passed in, or from the operator's choice in the
 * chip dialog, and body.source tells which. The package is asked for unless the record already
 * holds one. The scripted prompt answers the dialogs, so answers must be set before Load is
 * called. Failures show in errorText and cancelled, and two tests call BuildProgramInfo directly
 * with headers made by hand.
 */
#include "program/ProgramFileLoader.h"

#include <gtest/gtest.h>

#include <string>

#include "BodyJson.h"
#include "Checks.h"
#include "LoaderTest.h"
#include "platform/errors.h"
#include "program/HexFile.h"
#include "testkit/HexText.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class ProgramFileLoaderTest : public LoaderTest {
 protected:
  // Loads into the fixture's body and program, so a second call in one test starts from what the
  // first left there. Without bodyName the body must come from the header or the chip dialog.
  bool Load(const fs::path& path, const char* bodyName = nullptr) {
    return loader.Load(path.c_str(), body, program, bodyName);
  }
  // A program the operator has to place: 2048 bytes leave no room for a header.
  fs::path HeaderlessFile() {
    const fs::path path = home / "plain.bin";
    WriteBytes(path, Bytes(2048, 0x5A));
    return path;
  }
  void AnswerPackage(const char* package = "DIP8") {
    // Without this answer the package dialog counts as cancelled and the load fails.
    prompt.AnswerDialog(kSelectPackageDialog, IDOK, std::string(R"({"package":")") + package + "\"}");
  }

  CProgramFileLoader loader;
  BODY_XML body;
  PROGRAM_INFO program;
};

TEST_F(ProgramFileLoaderTest, HeaderNamesTheBodyWithoutAskingForIt) {
  AnswerPackage();
  const fs::path path = home / "samples/VLX8A04_demo.bin";
  ASSERT_TRUE(Load(path)) << loader.errorText;
  EXPECT_EQ(body.source, BODY_XML::kFromHeader);
  EXPECT_EQ(body.bodyName, "VLX8A04");
  EXPECT_EQ(program.filePath, path.string());
  EXPECT_EQ(program.bodyName, "VLX8A04");
  // The package is the one question. A chip dialog here would mean that the header was not
  // recognised.
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, kSelectPackageDialog);
  EXPECT_EQ(prompt.Asked()[0].input, R"({"packages":"SOP8;DIP8;SOT23-6;"})");

  const Json::Value& description = program.description;
  EXPECT_EQ(description["product_label"].asString(), "VLX8A04_demo.bin");
  EXPECT_EQ(description["ver"].asString(), "VLX8A04_demo");
  // 8217 is 8192 plus 25, the length of the header that FullHeader lays out.
  EXPECT_EQ(description["file_size"].asUInt64(), 8217u);
  EXPECT_EQ(description["file_bodyname"].asString(), "VLX8A04");
  EXPECT_EQ(description["file_checksum"].asUInt(), 0x631Cu);
  EXPECT_EQ(description["encryptfile"].asInt(), 0);
  const Bytes bytes = ReadBytes(path);
  // The CRC covers the whole file with its header, takes the file checksum 0x631C as an argument
  // and is stored as decimal text.
  EXPECT_EQ(description["file_crc"].asString(), std::to_string(BitwiseCrc32(bytes, 0x631C, 0)));

  const Json::Value& data = program.programData;
  EXPECT_EQ(data["package"].asString(), "DIP8");
  // The header's word at the series' address.
  EXPECT_EQ(data["CodeOption"]["Option"][0]["addr"].asString(), "8328");
  // 16383 is 0x3FFF: a header word is stored as a number, while defaults from the body keep their
  // hex spelling.
  EXPECT_EQ(data["CodeOption"]["Option"][0]["value"].asString(), "16383");
  EXPECT_EQ(data["UserCfg"].size(), 2u);
  EXPECT_EQ(data["RollCode"]["StepSize"].asInt(), 0);
  EXPECT_EQ(data["HexData"]["bodyname"].asString(), "VLX8A04");
  ASSERT_EQ(program.buffers.size(), 1u);
  // The buffer keeps the file as it is, header included.
  EXPECT_EQ(program.FindBuffer("program")->data, bytes);
}

TEST_F(ProgramFileLoaderTest, ReloadIntoTheSameRecordKeepsThePackageAndOneProgramBuffer) {
  AnswerPackage();
  const fs::path path = home / "samples/VLX8A04_demo.bin";
  ASSERT_TRUE(Load(path));
  // DIP8 was chosen for the first body and is kept for the second without a new question. The
  // second program replaces the buffer instead of adding one.
  ASSERT_TRUE(Load(home / "samples/VLX8B16_demo.bin"));
  EXPECT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(program.programData["package"].asString(), "DIP8");
  ASSERT_EQ(program.buffers.size(), 1u);
  EXPECT_EQ(program.buffers[0]->data, ReadBytes(home / "samples/VLX8B16_demo.bin"));
}

TEST_F(ProgramFileLoaderTest, FileWithoutHeaderAsksForTheBodyAndStart) {
  // The start text has no prefix and is read as hex: 1000 becomes 0x1000.
  prompt.AnswerDialog(kSelectChipDialog, IDOK, R"({"body":"VLX8B16","start":"1000"})");
  AnswerPackage("SOP16");
  ASSERT_TRUE(Load(HeaderlessFile())) << loader.errorText;
  EXPECT_EQ(body.source, BODY_XML::kChosenWithStart);
  EXPECT_EQ(body.startAddress, 0x1000u);
  EXPECT_EQ(body.bodyName, "VLX8B16");
  EXPECT_EQ(prompt.Asked()[0].input, R"({"bodies":["VLX8A04","VLX8B16","VLX8B16S","VLX32M128"]})");
  // No header version: the body's default code options.
  EXPECT_EQ(program.programData["CodeOption"]["Option"][0]["value"].asString(), "0xFFFF");
}

// The base body the record named on entry was read through a view of a destroyed temporary
// (a stack use after scope under ASan).
TEST_F(ProgramFileLoaderTest, HeaderlessProgramIntoARecordNamingABaseBodyKeepsThatBaseBody) {
  AnswerPackage("SOP16");
  // VLX8B is no 32-bit series, so the base body already named in the record is what leads to the
  // description by parts checked below.
  body = BodyWith("VLX8B16", {{"BodySeries", "VLX8B"}, {"BaseBodyName", "VLX32M128"}});
  testkit::WriteTextFile(home / "plain.hex", HexText({DataLine(0, Counting(16)), kEndLine}));
  ASSERT_TRUE(Load(home / "plain.hex", "VLX8B16")) << loader.errorText;
  EXPECT_EQ(body.source, BODY_XML::kFromChipIdList);
  // The entry's base body is a 32-bit part, so the program is described by its parts.
  const Json::Value& header = program.programData["HexData"];
  EXPECT_EQ(header["apromprogram"].asInt(), 1);
  EXPECT_EQ(header["bootprogramsize"].asInt(), 512);
}

TEST_F(ProgramFileLoaderTest, CancelledBodyChoiceFailsAsUnsupported) {
  // No answer is scripted, which counts as a cancel. The error text is the same as for a hex file
  // that is not supported, so cancelled is what tells the two apart.
  EXPECT_FALSE(Load(HeaderlessFile()));
  EXPECT_EQ(loader.cancelled, 1);
  EXPECT_EQ(loader.errorText, "不支持的Hex文件!");
}

TEST_F(ProgramFileLoaderTest, GivenBodyListedInAnotherCaseIsTakenWithoutAsking) {
  AnswerPackage("SOP16");
  ASSERT_TRUE(Load(HeaderlessFile(), "vlx8b16")) << loader.errorText;
  EXPECT_EQ(body.source, BODY_XML::kFromChipIdList);
  // The package is the one question, so the name matched its list entry despite the lower case.
  EXPECT_EQ(prompt.Asked().size(), 1u);
}

TEST_F(ProgramFileLoaderTest, SerialNumberFileIsUnscrambledOnlyWithTheLowerCaseExtension) {
  AnswerPackage();
  const Bytes file = BuildSerialNumberFile(ReadBytes(home / "samples/VLX8A04_demo.bin"), 1000, 4464);
  WriteBytes(home / "line.vln", file);
  ASSERT_TRUE(Load(home / "line.vln")) << loader.errorText;
  EXPECT_EQ(program.description["encryptfile"].asInt(), 1);
  EXPECT_EQ(program.description["snnumber"].asUInt(), 1000u);
  EXPECT_EQ(program.description["limitnumber"].asUInt(), 4464u);

  WriteBytes(home / "line.VLN", file);
  // The bytes are the same, but with the upper-case extension they stay scrambled. No header is
  // found, and the loader falls back to the chip dialog, which has no answer here.
  EXPECT_FALSE(Load(home / "line.VLN"));
  EXPECT_EQ(prompt.Asked().back().text, kSelectChipDialog);
}

TEST_F(ProgramFileLoaderTest, ThirtyTwoBitHexIsReadAsItsImageWithItsParts) {
  AnswerPackage("QFN32");
  const fs::path path = home / "samples/VLX32M128_demo.hex";
  ASSERT_TRUE(Load(path, "VLX32M128")) << loader.errorText;
  EXPECT_EQ(body.source, BODY_XML::kFromChipIdList);
  const PROGRAM_BUFFER* image = program.FindBuffer("32bit_program");
  ASSERT_NE(image, nullptr);
  // The expected image is built with HexFile directly, apart from the loader.
  HexFile hex;
  ASSERT_TRUE(hex.Load(path.c_str()));
  Bytes expected;
  hex.ToImage(expected);
  EXPECT_EQ(image->data, expected);
  const Json::Value& header = program.programData["HexData"];
  EXPECT_EQ(header["filesize"].asUInt(), expected.size());
  EXPECT_EQ(header["apromprogram"].asInt(), 1);
  // The file has no boot part of its own, yet a boot size of 512 is still reported.
  EXPECT_EQ(header["bootprogram"].asInt(), 0);
  EXPECT_EQ(header["bootprogramsize"].asInt(), 512);
  EXPECT_FALSE(program.optionWords.empty());
  // The text itself is the "program" buffer.
  EXPECT_EQ(program.FindBuffer("program")->data, ReadBytes(path));
}

// Option words far beyond what a program's image holds (an nRF chip's at 0x10001000) were
// dropped without a word. They are refused with their address, unless the body reads its option
// words there, apart from the image.
TEST_F(ProgramFileLoaderTest, DataTheImageLeavesOutIsRefusedUnlessTheBodyReadsItsOptionWordsThere) {
  // The last data record lies at 0x10000000 + 0x1000 = 0x10001000, far behind the 16 bytes at 0.
  const fs::path path = home / "far.hex";
  testkit::WriteTextFile(path, HexText({DataLine(0, Counting(16)), LinearBaseLine(0x1000),
                                        DataLine(0x1000, {0x78, 0x56, 0x34, 0x12}), kEndLine}));
  AnswerPackage("QFN32");
  EXPECT_FALSE(Load(path, "VLX32M128"));
  EXPECT_EQ(loader.errorText, "不支持的Hex文件! 地址0x10001000处的数据超出了程序映像的范围, 无法烧录");

  const fs::path bodyFile = home / "MCU8/body/VLX32M/VLX32M128/VLX32M128.xml";
  std::string xml = testkit::ReadTextFile(bodyFile);
  // Moves the option area of the body to 0x10001000. Both old addresses must occur in the body
  // file: if find fails, replace throws std::out_of_range.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"0x300000", "0x10001000"},
                                 std::pair<std::string, std::string>{"0x3001FF", "0x100011FF"}})
    xml.replace(xml.find(from), from.size(), to);
  testkit::WriteTextFile(bodyFile, xml);
  AnswerPackage("QFN32");
  ASSERT_TRUE(Load(path, "VLX32M128")) << loader.errorText;
  // Key 0 is the first word of the moved area, its bytes 78 56 34 12 read low byte first. The
  // image stays at 16 bytes, since the option word is kept apart from it.
  EXPECT_EQ(program.optionWords, (std::map<uint32_t, uint32_t>{{0, 0x12345678}}));
  EXPECT_EQ(program.FindBuffer("32bit_program")->data, Counting(16));
}

TEST_F(ProgramFileLoaderTest, HeaderNamingAnUnknownBodyFails) {
  WriteBytes(home / "unknown.bin", ImageWith(1024, FullHeader("VLX8A99", 0, 0, 0, 0, 1)));
  EXPECT_FALSE(Load(home / "unknown.bin"));
  EXPECT_EQ(loader.errorText, "没有该型号相关的配置，请更新软件或咨询FAE是否支持该型号!");
  // Stays 0, which separates a missing configuration from a dialog the operator closed.
  EXPECT_EQ(loader.cancelled, 0);
}

TEST_F(ProgramFileLoaderTest, HeaderNamingAPathIsNotFollowed) {
  // A copy of a real body is put where the name would lead if it were used as a path, so a lookup
  // that followed it would find one. The name has to fail with the same text as an unknown body.
  fs::create_directories(home / "MCU8/body/VLX8A/evil");
  fs::copy(home / "MCU8/body/VLX8A/VLX8A04", home / "MCU8/body/VLX8A/evil/VLX8A04");
  WriteBytes(home / "evil.bin", ImageWith(1024, FullHeader("V/../evil", 0, 0, 0, 0, 1)));
  EXPECT_FALSE(Load(home / "evil.bin"));
  EXPECT_EQ(loader.errorText, "没有该型号相关的配置，请更新软件或咨询FAE是否支持该型号!");
}

TEST_F(ProgramFileLoaderTest, CancelledPackageChoiceStopsTheLoad) {
  // The header names the body, so it is the package dialog that goes unanswered. The buffers are
  // still empty because the load stops before it stores them.
  EXPECT_FALSE(Load(home / "samples/VLX8A04_demo.bin"));
  EXPECT_EQ(loader.cancelled, 1);
  EXPECT_TRUE(program.buffers.empty());
}

TEST_F(ProgramFileLoaderTest, UnreadableFileAndEmptyPathFail) {
  EXPECT_FALSE(Load(home / "missing.bin"));
  EXPECT_EQ(loader.errorText, "打开文件失败!");
  // Cleared first, so that an error left by an earlier call cannot pass the check below.
  // E_INVALIDARG is a negative HRESULT, hence the cast to DWORD.
  SetLastError(0);
  EXPECT_FALSE(loader.Load("", body, program));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(ProgramFileLoaderTest, DescriptionOfAFileThatCannotBeOpenedHasZeroFacts) {
  const BODY_XML described = BodyWith("VLX8ZZ", {});
  Json::Value header;
  header["binver"] = 0;
  // Called directly with a name that no file has and with no bytes. The facts about the file
  // become zeros and the call still returns 1. ver loses just the last extension, so line.old.hex
  // gives line.old.
  ASSERT_EQ(loader.BuildProgramInfo("line.old.hex", {}, header, described, program), 1);
  EXPECT_EQ(program.description["product_label"].asString(), "line.old.hex");
  EXPECT_EQ(program.description["ver"].asString(), "line.old");
  EXPECT_EQ(program.description["file_size"].asUInt64(), 0u);
  EXPECT_EQ(program.description["modify_time"].asString(), "0000-00-00 00:00:00");
  EXPECT_EQ(program.description["file_crc"].asString(), "0");
  // Null rather than 0, as the header passed in holds no checksum.
  EXPECT_TRUE(program.description["file_checksum"].isNull());
  EXPECT_EQ(program.FindBuffer("program")->stamp, 0);
  // No package answer is scripted, and the package becomes an empty text instead of making the
  // call fail.
  EXPECT_EQ(program.programData["package"].asString(), "");
}

TEST_F(ProgramFileLoaderTest, OptionAreaBodiesTakeTheirDefaultsEvenWithAHeaderWord) {
  BODY_XML described =
      BodyWith("DWQ4721T boot",
               {{"BodySeries", "VLX8A"}, {"CodeOptionNum", "1"}, {"CodeOptionValue", "0x2088:0x0001;"}});
  Json::Value header;
  // Both calls get the same body record and the same header word 0x3FFF; just the bodyname in the
  // header differs. With the first name the body's default text 0x0001 is taken, with the second
  // the header word, which is 16383.
  header["binver"] = 1;
  header["codeoption"] = 0x3FFF;
  header["bodyname"] = "DWQ4721T boot";
  ASSERT_EQ(loader.BuildProgramInfo("", {}, header, described, program), 1);
  EXPECT_EQ(program.programData["CodeOption"]["Option"][0]["value"].asString(), "0x0001");
  header["bodyname"] = "VLX8A04";
  ASSERT_EQ(loader.BuildProgramInfo("", {}, header, described, program), 1);
  EXPECT_EQ(program.programData["CodeOption"]["Option"][0]["value"].asString(), "16383");
}

struct ExtensionRow {
  const char* name;
  const char* path;
  const char* extension;
};

class FileExtensionTest : public testing::TestWithParam<ExtensionRow> {};

TEST_P(FileExtensionTest, IsTheNamesPartFromItsLastDot) {
  EXPECT_EQ(GetFileExtension(GetParam().path), GetParam().extension);
}

// A dot counts only behind the last separator, and both slash and backslash separate. The case is
// kept, which matters because the loader treats .hex and .HEX differently. A name whose only dot
// comes first is all extension, and a dot at the end gives just the dot.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileExtensionTest,
    testing::Values(ExtensionRow{"DottedFolderUndottedName", "/work/v1.2/program", ""},
                    ExtensionRow{"DottedFolderBackslash", "C:\\v1.2\\program", ""},
                    ExtensionRow{"UpperCaseKept", "/work/X.HEX", ".HEX"},
                    ExtensionRow{"LastDotOnly", "C:\\work\\a.tar.gz", ".gz"},
                    ExtensionRow{"NameThatIsAllExtension", "/home/op/.profile", ".profile"},
                    ExtensionRow{"MixedSeparators", "C:\\work/sub\\prog.bin", ".bin"},
                    ExtensionRow{"DotAtTheEnd", "prog.", "."}, ExtensionRow{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileExtensionLengthTest, HasNoLimit) {
  // The folder, the name and the extension have 300 characters or more each, past the 260 of the
  // Windows MAX_PATH, so a fixed buffer of that size would not hold them.
  const std::string extension = "." + std::string(300, 'x');
  EXPECT_EQ(GetFileExtension("/" + std::string(300, 'f') + "/" + std::string(300, 'n') + extension),
            extension);
}

}  // namespace
}  // namespace velmora
