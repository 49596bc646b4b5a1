/*
 * Tests how CProgramFileLoader reads the trailer behind a program image and upgrades a file whose
 * trailer holds only a body name. Most tests build an image in memory, pass it to
 * ReadProgramSummary and check the JSON header it fills. The UpgradeTest cases write a file in the
 * test's home folder and run the loader on it, so control files and codeoption.ini must be in
 * place before the call. They then compare the rewritten file, the backup and the loaded program
 * with the bytes that went in.
 */
#include <gtest/gtest.h>

#include <string>

#include "BodyJson.h"
#include "Checks.h"
#include "LoaderTest.h"
#include "program/ProgramFileLoader.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::CScopedEnv;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// One image and its expected result. The name becomes part of the gtest case name, so it must be
// unique and hold only letters, digits or underscores.
struct SummaryRow {
  const char* name;
  Bytes data;
  int found;
  const char* bodyName;
};

class SummaryTest : public LoaderTest, public testing::WithParamInterface<SummaryRow> {};

// The file size is expected for refused images too. A bodyName of "" fits those rows, since
// jsoncpp also reads a missing member as an empty string.
TEST_P(SummaryTest, FindsTheHeaderInTheLastBlock) {
  CProgramFileLoader loader;
  Json::Value header;
  EXPECT_EQ(loader.ReadProgramSummary(GetParam().data, header), GetParam().found);
  EXPECT_EQ(header["bodyname"].asString(), GetParam().bodyName);
  EXPECT_EQ(header["filesize"].asUInt64(), GetParam().data.size());
}

// Pads the name with 0xFF up to the given length: "VLX8A04" with length 20 gives 7 name bytes and
// 13 filler bytes. A name longer than the length would be cut.
Bytes NameOnly(const std::string& name, size_t length) {
  Bytes header(name.begin(), name.end());
  header.resize(length, 0xFF);
  return header;
}

// The rows mark the edges of the search. Twenty bytes of name and filler are refused while 24 are
// accepted, yet a trailer of 6 bytes passes when zeros end its name. An image with nothing behind
// its whole blocks has no header, and neither has a run of colons as in HEX text.
INSTANTIATE_TEST_SUITE_P(
    Places, SummaryTest,
    testing::Values(
        SummaryRow{"FullHeader", ImageWith(2048, FullHeader("VLX8A04", 1, 2, 3, 4, 1)), 1, "VLX8A04"},
        SummaryRow{"NoRoomAfterWholeBlocks", Bytes(2048, 0x3F), 0, ""},
        SummaryRow{"TwentyBytesAreNoHeader", ImageWith(1024, NameOnly("VLX8A04", 20)), 0, ""},
        SummaryRow{"ShortNameCutAtItsZero", ImageWith(1024, Bytes{'V', 'L', 'X', '1', 0, 0}), 1, "VLX1"},
        SummaryRow{"TwentyFourBytesNameOnly", ImageWith(1024, NameOnly("VLX8B16", 24)), 1, "VLX8B16"},
        SummaryRow{"HexTextHasNone", ImageWith(0, Bytes(2100, ':')), 0, ""},
        SummaryRow{"SecondPlaceWhenTheFirstIsRejected",
                   ImageWith(1024,
                             [] {
                               // A full header whose name is refused, so the search has to go on
                               // to the next place.
                               Bytes bytes = FullHeader("ZLX8A04", 1, 2, 3, 4, 1);
                               // Stretching the refused header to 256 bytes puts the second one
                               // exactly 256 bytes behind the start of the first.
                               bytes.resize(256, 0x3F);
                               const Bytes second = FullHeader("HLX8A04", 1, 2, 3, 4, 1);
                               bytes.insert(bytes.end(), second.begin(), second.end());
                               return bytes;
                             }()),
                   1, "HLX8A04"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each field gets its own value, so two swapped fields would show up at once.
TEST_F(LoaderTest, FullHeaderGivesEveryField) {
  CProgramFileLoader loader;
  Json::Value header;
  ASSERT_EQ(loader.ReadProgramSummary(
                ImageWith(2048, FullHeader("VLX8A04", 0x01020304, 0x3FFF, 0x631C, 500, 1)), header),
            1);
  EXPECT_EQ(header["snnumber"].asUInt(), 0x01020304u);
  EXPECT_EQ(header["codeoption"].asUInt(), 0x3FFFu);
  EXPECT_EQ(header["checksum"].asUInt(), 0x631Cu);
  EXPECT_EQ(header["limitnumber"].asUInt(), 500u);
  EXPECT_EQ(header["binver"].asUInt(), 1u);
  EXPECT_EQ(header["codeoptionlen"].asUInt(), 4u);
  EXPECT_FALSE(header["isSpecial"].asBool());
  // isMember is used because operator[] on a non-const Json::Value would insert the missing key as
  // null.
  EXPECT_FALSE(header.isMember("3byte_codeoption"));
  // The body's base names come from its body file.
  EXPECT_EQ(loader.baseBodySeries, "VLX8A");
}

// Shows that the version check depends on the trailer's length. Version 7 is refused in 26 bytes
// but accepted in exactly 25.
TEST_F(LoaderTest, HeaderNameAndVersionMustBeKnownUnlessTheBodyIsTakenDirectly) {
  CProgramFileLoader loader;
  Json::Value header;
  EXPECT_EQ(loader.ReadProgramSummary(ImageWith(1024, FullHeader("ZLX8A04", 0, 0, 0, 0, 1)), header), 0);
  Bytes unknownVersion = FullHeader("VLX8A04", 0, 0, 0, 0, 7);
  // One byte more makes the trailer 26 bytes long, which brings the version check into play.
  unknownVersion.push_back(0);
  EXPECT_EQ(loader.ReadProgramSummary(ImageWith(1024, unknownVersion), header), 0);
  // Exactly 25 bytes take any version.
  EXPECT_EQ(loader.ReadProgramSummary(ImageWith(1024, FullHeader("VLX8A04", 0, 0, 0, 0, 7)), header), 1);
  // Version 9 in 26 bytes would be refused for a body like the one above, but this body is
  // accepted. Its option 0x55 also comes back as the text "55".
  Bytes direct = FullHeader("ZLX8D01", 0, 0x55, 0, 0, 9);
  std::copy_n("VLX8D01", 7, direct.begin());
  direct.push_back(0);
  ASSERT_EQ(loader.ReadProgramSummary(ImageWith(1024, direct), header), 1);
  EXPECT_EQ(header["3byte_codeoption"].asString(), "55");
}

// A 27-byte trailer carries its own ICD value, which wins over the 12 in codeoption.ini. A 25-byte
// trailer has no place for one, so the ini value is used.
TEST_F(LoaderTest, IcdBodyWithTwentySevenBytesTakesItsIcdValueFromTheFile) {
  WriteTextFile(home / "codeoption.ini", "[CODE_OP]\nVLX8I01ICD=12\n");
  Bytes special = FullHeader("VLX8I01", 9, 0, 0, 0, 0);
  // Keeps the first 16 bytes, which hold the name and the serial number. The 11 bytes added next
  // are the ICD value 0x000A, the option 0x00001234, the checksum 0xABCD, the limit 0x0010 and the
  // version 1.
  special.resize(16);
  special.insert(special.end(), {0x00, 0x0A, 0x00, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x10, 0x01});
  CProgramFileLoader loader;
  Json::Value header;
  ASSERT_EQ(loader.ReadProgramSummary(ImageWith(1024, special), header), 1);
  EXPECT_TRUE(header["isSpecial"].asBool());
  EXPECT_EQ(header["codeoption"].asUInt(), 0x1234u);
  EXPECT_EQ(header["checksum"].asUInt(), 0xABCDu);
  EXPECT_EQ(header["limitnumber"].asUInt(), 0x10u);
  // The ICD value in hex comes first, then the option in eight digits: A and 00001234.
  EXPECT_EQ(header["3byte_codeoption"].asString(), "A00001234");

  ASSERT_EQ(loader.ReadProgramSummary(ImageWith(1024, FullHeader("VLX8I01", 9, 0x3FFF, 0, 0, 1)), header), 1);
  EXPECT_FALSE(header["isSpecial"].asBool());
  // Here the prefix is C, the 12 from codeoption.ini.
  EXPECT_EQ(header["3byte_codeoption"].asString(), "C00003FFF");
}

// Six option words stand between the 16 leading bytes and the checksum, with the last word first.
// arrayCodeoption keeps all six, while the text form stops after the fourth.
TEST_F(LoaderTest, WordListIsReadBackwardsAndWordsFromTheFifthOnAddNothing) {
  Bytes trailer = FullHeader("VLX8L01", 0, 0, 0, 0, 0);
  trailer.resize(16);
  // Writes 0x6666 first and 0x1111 last, so the word nearest the checksum has to come back as
  // element 0.
  for (int word = 6; word >= 1; --word)
    trailer.insert(trailer.end(), {static_cast<uint8_t>(0x11 * word), static_cast<uint8_t>(0x11 * word)});
  trailer.insert(trailer.end(), {0x12, 0x34, 0x00, 0x20, 0x04});
  CProgramFileLoader loader;
  Json::Value header;
  ASSERT_EQ(loader.ReadProgramSummary(ImageWith(1024, trailer), header), 1);
  EXPECT_EQ(header["codeoptionlen"].asUInt(), 6u);
  EXPECT_EQ(header["arrayCodeoption"].size(), 6u);
  EXPECT_EQ(header["arrayCodeoption"][0].asUInt(), 0x1111u);
  EXPECT_EQ(header["arrayCodeoption"][5].asUInt(), 0x6666u);
  // The second word forms the upper half and the first word the lower half.
  EXPECT_EQ(header["codeoption"].asUInt(), 0x22221111u);
  EXPECT_EQ(header["3byte_codeoption"].asString(), "4444333322221111");
  EXPECT_EQ(header["checksum"].asUInt(), 0x1234u);
  EXPECT_EQ(header["limitnumber"].asUInt(), 0x20u);
  EXPECT_EQ(header["binver"].asUInt(), 4u);
}

// The warning does not stop the read: both calls return 1. Only the last image byte differs
// between them, 0xFF at first and then 0x00.
TEST_F(LoaderTest, ProgramInTheMacAreaIsWarnedAbout) {
  Bytes data = ImageWith(8192, FullHeader("VLX8K01", 0, 0, 0, 0, 1), 0xFF);
  CProgramFileLoader loader;
  Json::Value header;
  EXPECT_EQ(loader.ReadProgramSummary(data, header), 1);
  EXPECT_FALSE(Asked("HEX占用MAC地址区域"));
  data[8191] = 0x00;
  EXPECT_EQ(loader.ReadProgramSummary(data, header), 1);
  EXPECT_TRUE(Asked("HEX占用MAC地址区域"));
}

// An old-format copy of the sample program: its image with the name alone behind it.
class UpgradeTest : public LoaderTest {
 protected:
  // Needs a sample of at least 8192 bytes, because only that much is taken as the image. The name
  // is filled with 0xFF to 16 bytes, and the package dialog gets its answer here so that Load can
  // run without a user.
  UpgradeTest() {
    const Bytes sample = ReadBytes(home / "samples/VLX8A04_demo.bin");
    image.assign(sample.begin(), sample.begin() + 8192);
    original = ImageWith(0, image);
    const Bytes name = {'V',  'L',  'X',  '8',  'A',  '0',  '4',  0xFF,
                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    original.insert(original.end(), name.begin(), name.end());
    WriteBytes(path, original);
    prompt.AnswerDialog(kSelectPackageDialog, IDOK, R"({"package":"SOP8"})");
  }

  bool Load() { return loader.Load(path.c_str(), body, program); }

  std::filesystem::path path = home / "old.bin";
  std::filesystem::path backup = home / "old.bin(backup).hex";
  Bytes image;
  Bytes original;
  CProgramFileLoader loader;
  BODY_XML body;
  PROGRAM_INFO program;
};

// The option word comes from the editor's control file, and the limit becomes 0xFFFF. The image
// bytes must stay the same, while the 16-byte trailer grows to 25 bytes.
TEST_F(UpgradeTest, OldFormatIsRewrittenWithTheEditorsWordAfterABackup) {
  WriteControlFile("Drustel", "[VLX8A04]\nresult=1\nword=0x1ABC\n");
  ASSERT_TRUE(Load()) << loader.errorText;
  EXPECT_EQ(ReadBytes(backup), original);
  const Bytes rewritten = ReadBytes(path);
  ASSERT_EQ(rewritten.size(), 8192u + 25);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), rewritten.begin()));
  EXPECT_EQ(rewritten.back(), 1);
  const Json::Value& header = program.programData["HexData"];
  EXPECT_EQ(header["codeoption"].asUInt(), 0x1ABCu);
  EXPECT_EQ(header["limitnumber"].asUInt(), 0xFFFFu);
  // The check value covers twice the body's checksum space: the whole image here.
  EXPECT_EQ(header["checksum"].asUInt(), FoldedCheck(BitwiseCrc64Ecma(image)));
  EXPECT_TRUE(Asked("当前旧版HEX将会自动更新为5代IDE版本，原始路径保存备份"));
  // The loaded buffer must hold the new file with its header, not the old bytes read at the start.
  EXPECT_EQ(program.FindBuffer("program")->data, rewritten);
}

// The first editor has a control file but no section for this body, so the word must come from the
// second one.
TEST_F(UpgradeTest, SecondEditorServesWhatTheFirstDoesNotKnow) {
  WriteControlFile("Drustel", "[OTHER]\n");
  WriteControlFile("Fennick", "[VLX8A04]\nword=77\n");
  ASSERT_TRUE(Load()) << loader.errorText;
  EXPECT_EQ(program.programData["HexData"]["codeoption"].asUInt(), 77u);
}

// With no control file for either editor the load counts as cancelled, and it has to stop before
// the backup or the program file is written.
TEST_F(UpgradeTest, BodyNeitherEditorKnowsFailsSilentlyAndChangesNothing) {
  ASSERT_FALSE(Load());
  EXPECT_EQ(loader.cancelled, 1);
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST_F(UpgradeTest, MissingEditorLibraryIsToldAndFailsTheLoad) {
  const std::filesystem::path empty = home / "nolibs";
  std::filesystem::create_directories(empty);
  std::filesystem::permissions(empty, std::filesystem::perms::owner_all);
  // Starts as true, so the false expected below can come only from Load.
  bool loaded = true;
  {
    const CScopedEnv libdir("TAVISTO_LIBDIR", empty.c_str());
    loaded = Load();
  }
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loader.errorText, "Drustel is not found");
  EXPECT_EQ(loader.cancelled, 0);
  EXPECT_TRUE(Asked("Drustel is not found"));
  EXPECT_EQ(ReadBytes(path), original);
}

// Calls UpgradeOldHex directly with a body name of 7 bytes and no filler. The control file gives
// no word, and the option bytes match the ini value 305419896, which is 0x12345678.
TEST_F(UpgradeTest, IcdBodiesGetTheTwentySevenByteHeaderWithACurrentIcdValue) {
  WriteTextFile(home / "codeoption.ini", "[CODE_OP]\nVLX8I05ICD=12\nVLX8I05=305419896\n");
  Bytes old = image;
  const std::string name = "VLX8I05";
  old.insert(old.end(), name.begin(), name.end());
  WriteBytes(path, old);
  WriteControlFile("Drustel", "[VLX8I05]\nresult=0\n");
  Json::Value header;
  Bytes data = old;
  ASSERT_TRUE(loader.UpgradeOldHex(path.c_str(), data, header, BodyWith("VLX8I05", {}), program));
  const Bytes rewritten = ReadBytes(path);
  ASSERT_EQ(rewritten.size(), 8192u + 27);
  const Bytes trailer(rewritten.begin() + 8192, rewritten.end());
  const Bytes expected = {'V',  'L',  'X',  '8',  'I',         '0',         '5',  0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF,        0xFF,        0xFF, 0x00, 0x0A,
                          0x12, 0x34, 0x56, 0x78, trailer[22], trailer[23], 0xFF, 0xFF, 1};
  EXPECT_EQ(trailer, expected);
  // The ini entry changes from 12 to 10, the same value as the bytes 00 0A in the trailer.
  EXPECT_NE(ReadTextFile(home / "codeoption.ini").find("VLX8I05ICD=10"), std::string::npos);
}

}  // namespace
}  // namespace velmora
