/*
 * Checks two ways of joining a boot loader to a program, and the dialog that offers the first. Hex
 * texts are merged record by record, and the expected output is spelled out line by line, because
 * the place of each boot record matters as much as its data. Binary images instead get the start
 * of the boot copied over their first block, followed by two check values, the second covering the
 * first. The dialog tests queue answers in the prompt before calling OfferBootMerge, then read
 * back the questions it asked.
 */
#include "program/BootMerge.h"

#include <gtest/gtest.h>

#include <string>

#include "Checks.h"
#include "LoaderTest.h"
#include "platform/errors.h"
#include "program/HexFile.h"
#include "program/ProgramFileLoader.h"
#include "testkit/HexText.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::ReadTextFile;

namespace fs = std::filesystem;

// Merged files end their lines with CR LF whatever the inputs used, so expected texts are built
// that way.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Record type 05 holds a start address rather than data. The boot below carries one too, and no
// expected text takes it over from there.
const std::string kStartLinear = HexRecordLine(0x05, 0, {0, 0, 0, 0});
const std::string kAppLow = DataLine(0x0000, {1, 2, 3, 4});
const std::string kAppHigh = DataLine(0x0010, {5, 6});
// The boot data lines use offset 0; the linear base line in front supplies the upper 16 bits, so
// 0x0010 puts this one at 0x100000.
const std::string kBootLow = DataLine(0x0000, {0xB0, 0xB1});
const std::string kBootHigh = DataLine(0x0000, {0xC0});
const std::string kConfig = DataLine(0x0000, {0xCF});

// A boot whose low records sit at 0x100000 and whose high part at 0x300000.
const Bytes kBoot =
    HexBytes({LinearBaseLine(0x0010), kBootLow, LinearBaseLine(0x0030), kBootHigh, kStartLinear, kEndLine});

// One merge case: two input texts and the exact file expected from them. The name becomes part of
// the test's name, so it may hold only letters and digits and must be unique.
struct MergeRow {
  const char* name;
  Bytes program;
  Bytes boot;
  std::string merged;
};

class MergeTest : public LoaderTest, public testing::WithParamInterface<MergeRow> {};

TEST_P(MergeTest, PlacesTheBootRecords) {
  CProgramFileLoader loader;
  const fs::path output = home / "merged.hex";
  ASSERT_EQ(loader.MergeHexText(GetParam().program, GetParam().boot, output.c_str(), kBootMergeLimit), 1);
  EXPECT_EQ(ReadTextFile(output), GetParam().merged);
}

// The low boot part goes before the program's first record above the limit, or else before the end
// record. The high part goes before the program's start address record, or before the end record
// if there is none. If the program has data of its own at 0x300000, the boot's high part is left
// out; a bare switch to that base does not count as data, so the base line then appears twice.
// Each boot part brings its own base line, and only one end record remains.
INSTANTIATE_TEST_SUITE_P(
    Placements, MergeTest,
    testing::Values(
        MergeRow{"LowBeforeTheEndAndHighBeforeIt", HexBytes({LinearBaseLine(0), kAppLow, kEndLine}), kBoot,
                 Lines({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0010), kBootLow, LinearBaseLine(0x0030),
                        kBootHigh, kEndLine})},
        MergeRow{"HighBeforeTheStartAddress", HexBytes({LinearBaseLine(0), kAppLow, kStartLinear, kEndLine}),
                 kBoot,
                 Lines({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0030), kBootHigh, kStartLinear,
                        LinearBaseLine(0x0010), kBootLow, kEndLine})},
        MergeRow{"LowBeforeTheFirstRecordAboveTheLimit",
                 HexBytes({LinearBaseLine(0x0020), kAppLow, kEndLine}), kBoot,
                 Lines({LinearBaseLine(0x0010), kBootLow, LinearBaseLine(0x0020), kAppLow,
                        LinearBaseLine(0x0030), kBootHigh, kEndLine})},
        MergeRow{"ProgramConfigurationDataReplacesTheBoots",
                 HexBytes({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0030), kConfig, kEndLine}), kBoot,
                 Lines({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0010), kBootLow, LinearBaseLine(0x0030),
                        kConfig, kEndLine})},
        MergeRow{"SwitchIntoTheRegionWithoutDataKeepsTheBoots",
                 HexBytes({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0030), kEndLine}), kBoot,
                 Lines({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0010), kBootLow, LinearBaseLine(0x0030),
                        LinearBaseLine(0x0030), kBootHigh, kEndLine})},
        // The program's option bytes were dropped when the boot had none of its own.
        MergeRow{"ProgramConfigurationKeptWhenTheBootHasNone",
                 HexBytes({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0030), kConfig, kEndLine}),
                 HexBytes({LinearBaseLine(0x0010), kBootLow, kStartLinear, kEndLine}),
                 Lines({LinearBaseLine(0), kAppLow, LinearBaseLine(0x0010), kBootLow, LinearBaseLine(0x0030),
                        kConfig, kEndLine})},
        // The first record behind a byte order mark was dropped from the merged file.
        MergeRow{"ByteOrderMarkBlankLinesAndCrLfAreReadAsEveryReaderReadsThem",
                 HexBytes({"\xEF\xBB\xBF", " ", LinearBaseLine(0), kAppLow, kAppHigh, kEndLine}, "\r\n"),
                 HexBytes({LinearBaseLine(0x0010), kBootLow, kEndLine}, "\r\n"),
                 Lines({LinearBaseLine(0), kAppLow, kAppHigh, LinearBaseLine(0x0010), kBootLow, kEndLine})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, BadRecordsAndUnwritableOutputFailTheMerge) {
  CProgramFileLoader loader;
  const fs::path output = home / "merged.hex";
  const Bytes program = HexBytes({LinearBaseLine(0), kAppLow, kEndLine});
  // The cut leaves a record that announces four data bytes but holds three and no checksum.
  EXPECT_EQ(loader.MergeHexText(HexBytes({kAppLow.substr(0, 15), kEndLine}), kBoot, output.c_str(),
                                kBootMergeLimit),
            0);
  // The boot text is checked as well: record type 09 lies outside the Intel HEX types 00 to 05,
  // and the bytes do not sum to zero.
  EXPECT_EQ(loader.MergeHexText(program, HexBytes({":0100000906F6"}), output.c_str(), kBootMergeLimit), 0);
  // Texts the one reading refuses: a cut text, a record with more behind it on its line.
  EXPECT_EQ(loader.MergeHexText(HexBytes({LinearBaseLine(0), kAppLow}), kBoot, output.c_str(), kBootMergeLimit),
            0);
  EXPECT_EQ(loader.MergeHexText(HexBytes({kAppLow + kAppHigh, kEndLine}), kBoot, output.c_str(), kBootMergeLimit),
            0);
  EXPECT_EQ(loader.MergeHexText({}, kBoot, output.c_str(), kBootMergeLimit), 0);
  // Checked before the unwritable path is tried: input that is refused must leave no output file
  // behind.
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(
      loader.MergeHexText(program, kBoot, (home / "no/such/folder/merged.hex").c_str(), kBootMergeLimit), 0);
  EXPECT_EQ(loader.MergeBootFile(program, (home / "missing.hex").c_str(), output.c_str(), kBootMergeLimit),
            0);
}

// Compares loaded blocks instead of text, so the way records are split into lines does not matter,
// only addresses and bytes.
TEST_F(LoaderTest, SampleBootMergedIntoASampleProgramReadsBackWithBothParts) {
  CProgramFileLoader loader;
  const fs::path output = home / "merged.hex";
  const fs::path boot = home / "MCU8/Bootloader.hex";
  ASSERT_EQ(loader.MergeBootFile(ReadBytes(home / "samples/VLX32M128_demo.hex"), boot.c_str(), output.c_str(),
                                 kBootMergeLimit),
            1);
  HexFile merged, program, loaderFile;
  ASSERT_TRUE(merged.Load(output.c_str()));
  ASSERT_TRUE(program.Load((home / "samples/VLX32M128_demo.hex").c_str()));
  ASSERT_TRUE(loaderFile.Load(boot.c_str()));
  // The application, the boot loader at 0x100000 and the program's option bytes.
  ASSERT_EQ(program.blocks().size(), 2u);
  // The program's two blocks plus the boot loader's between them; a block order other than by
  // address would break the index checks below.
  ASSERT_EQ(merged.blocks().size(), 3u);
  EXPECT_EQ(merged.blocks()[0].address, program.blocks()[0].address);
  EXPECT_EQ(merged.blocks()[0].bytes, program.blocks()[0].bytes);
  EXPECT_EQ(merged.blocks()[1].address, 0x100000u);
  EXPECT_EQ(merged.blocks()[1].bytes, loaderFile.blocks()[0].bytes);
  EXPECT_EQ(merged.blocks()[2].address, program.blocks()[1].address);
  EXPECT_EQ(merged.blocks()[2].bytes, program.blocks()[1].bytes);
  EXPECT_TRUE(ValidateHexFile(output.c_str()));
}

class BootImageTest : public LoaderTest {
 protected:
  // Writes a patterned boot file and returns the same bytes. Each value is i * 13 + 1 cut to eight
  // bits, so byte 1 is 14 and byte 20 is 261 - 256 = 5; neighbours differ, which makes a copy
  // shifted by a byte show up.
  Bytes Boot(size_t size) {
    Bytes boot(size);
    for (size_t i = 0; i < size; ++i) boot[i] = static_cast<uint8_t>(i * 13 + 1);
    WriteBytes(bootPath, boot);
    return boot;
  }

  fs::path bootPath = home / "boot.bin";
  fs::path output = home / "image.bin";
  Bytes image = Bytes(20000, 0x42);
};

TEST_F(BootImageTest, BootReplacesTheFirstBlockAndBothCheckValuesAreStored) {
  const Bytes boot = Boot(17000);
  ASSERT_EQ(BuildBootImage(image, bootPath.c_str(), output.c_str()), 1);
  const Bytes built = ReadBytes(output);
  ASSERT_EQ(built.size(), image.size());
  // The boot's check value covers its first 2046 bytes, padded with 0xFF to 16384. The padding is
  // part of the sum, so the two check bytes and the rest of the boot file have no influence on it.
  Bytes check(boot.begin(), boot.begin() + 2046);
  check.resize(16384, 0xFF);
  const uint16_t bootCheck = FoldedCheck(BitwiseCrc64Ecma(check));
  // Stored high byte first in the last two bytes of the 2048-byte block, replacing what the boot
  // file had there.
  EXPECT_EQ(built[2046] << 8 | built[2047], bootCheck);
  EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 2046, built.begin()));
  // The image check runs over the finished first 16384 bytes, boot check included, so the boot
  // check must be in place before this one is computed.
  const uint16_t imageCheck = FoldedCheck(BitwiseCrc64Ecma(Bytes(built.begin(), built.begin() + 16384)));
  EXPECT_EQ(built[16404] << 8 | built[16405], imageCheck);
  // Everything from the end of the boot block up to the second check value, including the bytes
  // from 16384 that it does not cover, comes from the image unchanged.
  EXPECT_TRUE(std::equal(built.begin() + 2048, built.begin() + 16404, image.begin() + 2048));
  // The caller's image is left as it was; the changes go only to the output.
  EXPECT_EQ(image, Bytes(20000, 0x42));
}

TEST_F(BootImageTest, ShortInputsAreRefusedAndNothingIsWritten) {
  // One byte short of the 2048-byte block that the boot has to fill.
  Boot(2047);
  EXPECT_EQ(BuildBootImage(image, bootPath.c_str(), output.c_str()), 0);
  Boot(2048);
  // The second check value ends at index 16405, so 16406 bytes is the smallest image with room for
  // it; the last line of this test shows that size accepted.
  EXPECT_EQ(BuildBootImage(Bytes(16405, 0x42), bootPath.c_str(), output.c_str()), 0);
  EXPECT_EQ(BuildBootImage(image, "", output.c_str()), 0);
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(BuildBootImage(image, bootPath.c_str(), (home / "no/such/image.bin").c_str()), 0);
  EXPECT_EQ(BuildBootImage(Bytes(16406, 0x42), bootPath.c_str(), output.c_str()), 1);
}

class OfferBootMergeTest : public LoaderTest {
 protected:
  fs::path program = home / "samples/VLX32M128_demo.hex";
  fs::path output = home / "out.hex";
};

TEST_F(OfferBootMergeTest, YesAndASavedNameMergeAndLeaveTheProgramAsItIs) {
  const Bytes before = ReadBytes(program);
  // Answers are used in the order asked: the yes/no question, the save dialog with its path, then
  // the closing message.
  prompt.Answer(IDYES);
  prompt.Answer(IDOK, output.string());
  prompt.Answer(IDOK);
  EXPECT_TRUE(OfferBootMerge(program.c_str()));
  EXPECT_EQ(ReadBytes(program), before);
  EXPECT_TRUE(fs::exists(output));
  const std::vector<PROMPT_QUESTION> asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].file.fileName, "MergedFile.hex");
  EXPECT_EQ(asked[1].file.filter, "Hex File(*.hex)|*.hex||");
  EXPECT_TRUE(asked[1].file.overwritePrompt);
  EXPECT_EQ(asked[2].text, "合并完成！");
}

TEST_F(OfferBootMergeTest, EachWayOut) {
  prompt.Answer(IDNO);
  // Declining is not a failure: the call returns true after a single question.
  EXPECT_TRUE(OfferBootMerge(program.c_str()));
  EXPECT_EQ(prompt.Asked().size(), 1u);

  EXPECT_FALSE(OfferBootMerge((home / "missing.hex").c_str()));
  EXPECT_EQ(prompt.Asked().back().text, "打开文件失败!");

  // Only the first question has an answer queued, so the save dialog counts as cancelled. The call
  // returns false, and the dialog being the last question shows that no error box follows.
  prompt.Answer(IDYES);
  EXPECT_FALSE(OfferBootMerge(program.c_str()));
  EXPECT_EQ(prompt.Asked().back().kind, PROMPT_QUESTION::Kind::File);

  // An empty program gets a message that blames the application file, unlike the general one below
  // for a missing boot loader.
  WriteBytes(home / "empty.hex", {});
  prompt.Answer(IDYES);
  prompt.Answer(IDOK, output.string());
  EXPECT_FALSE(OfferBootMerge((home / "empty.hex").c_str()));
  EXPECT_EQ(prompt.Asked().back().text, "合成文件失败,APP文件异常!");

  // The boot loader is taken from this fixed place in the program folder, so removing it makes the
  // merge fail after the user has already chosen a name.
  fs::remove(home / "MCU8/Bootloader.hex");
  prompt.Answer(IDYES);
  prompt.Answer(IDOK, output.string());
  EXPECT_FALSE(OfferBootMerge(program.c_str()));
  EXPECT_EQ(prompt.Asked().back().text, "合成文件失败!");
  EXPECT_FALSE(fs::exists(output));
}

// The boxes used to have an empty caption, which shows the host's title, and a missing path
// failed without a word.
TEST_F(OfferBootMergeTest, EveryBoxHasTheLibraryTitleAndAMissingPathIsAFileThatCannotBeOpened) {
  prompt.Answer(IDYES);
  prompt.Answer(IDOK, output.string());
  prompt.Answer(IDOK);
  EXPECT_TRUE(OfferBootMerge(program.c_str()));
  EXPECT_FALSE(OfferBootMerge(nullptr));
  EXPECT_FALSE(OfferBootMerge(""));

  const std::vector<PROMPT_QUESTION> asked = prompt.Asked();
  // Three questions from the completed merge and one box for each unusable path, which means the
  // path is tried before the user is asked anything.
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[3].text, "打开文件失败!");
  EXPECT_EQ(asked[4].text, "打开文件失败!");
  for (const PROMPT_QUESTION& question : asked) {
    // File dialogs are skipped, as the caption and type checked here belong to message boxes.
    if (question.kind != PROMPT_QUESTION::Kind::MessageBox) continue;
    EXPECT_EQ(question.caption, "TavistUx") << question.text;
    EXPECT_NE(question.type & MB_SYSTEMMODAL, 0u) << question.text;
  }
}

}  // namespace
}  // namespace velmora
