/*
 * Checks how a 32-bit program's hex file is split by address into an application, a boot part,
 * option data and flash data, and how these are described in a JSON header. Two families are
 * covered, each with its own describing function and layout: the application lies at 0 for
 * Describe32BitParts and at 0x08000000 for Describe32BitPartsB. The last tests go through
 * Load32BitProgram, which decides whether a file counts as such a program, fills the image buffer
 * and collects option words. The hex files are composed from record lists and written to the
 * test's folder, where MCU8 holds the boot files.
 */
#include "program/Program32Bit.h"

#include <gtest/gtest.h>

#include <string>

#include "BodyJson.h"
#include "Checks.h"
#include "LoaderTest.h"
#include "program/ProgramFileLoader.h"
#include "testkit/HexText.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::WriteTextFile;

namespace fs = std::filesystem;

// 16-byte data records from offset on, covering count bytes counting up from first.
std::vector<std::string> DataRecords(uint32_t offset, size_t count, uint8_t first = 0) {
  std::vector<std::string> lines;
  const Bytes bytes = Counting(count, first);
  // The last record is shorter if count is no multiple of 16: 513 gives 32 full records and one of
  // a single byte. The data wraps to 0 after 255.
  for (size_t at = 0; at < count; at += 16) {
    lines.push_back(DataLine(offset + static_cast<uint32_t>(at),
                             Bytes(bytes.begin() + at, bytes.begin() + std::min(count, at + 16))));
  }
  return lines;
}

class Program32BitTest : public LoaderTest {
 protected:
  // Adds the end record itself, so the parts must not carry one. Files are named program.hex
  // unless told otherwise, so a test that needs two at once has to name the second.
  fs::path Hex(const std::vector<std::vector<std::string>>& parts, const char* name = "program.hex") {
    std::string text;
    for (const auto& part : parts) {
      for (const std::string& line : part) text += line + "\n";
    }
    text += kEndLine + "\n";
    WriteTextFile(home / name, text);
    return home / name;
  }

  // Load32BitProgram of the file for the body, found as source says.
  int Load32Bit(const fs::path& path, BODY_XML body, int32_t source, PROGRAM_INFO& into) {
    // body is a copy, so the caller's record keeps its own source.
    body.source = source;
    return loader.Load32BitProgram(path.c_str(), ReadBytes(path), header, body, into);
  }

  CProgramFileLoader loader;
  PROGRAM_INFO program;
  // Passed to the loader by Load32Bit. Tests that call the describing functions directly declare a
  // local header that hides this one.
  Json::Value header;
};

TEST_F(Program32BitTest, FirstFamilyApplicationGrowsToTheNextBlockOrTheDataFlashEnd) {
  BOOT_MERGE_PARTS parts;
  const fs::path plain = Hex({{LinearBaseLine(0)}, DataRecords(0x100, 0x3000 - 0x100)});
  ASSERT_EQ(ReadHexRegionsA(plain.c_str(), parts), 1);
  // The first record after the linear base is placed at its offset.
  ASSERT_EQ(parts.application.size(), 0x3000u);
  EXPECT_EQ(parts.application[0xFF], 0xFF);
  Json::Value header;
  ASSERT_EQ(Describe32BitParts(plain.c_str(), header), 1);
  // The size grows to the next 512-byte block even when it already ends on one: 0x3000 becomes
  // 0x3200.
  EXPECT_EQ(header["apromprogramsize"].asInt(), 0x3200);
  EXPECT_EQ(header["apromprogram"].asInt(), 1);

  const fs::path withDataFlash =
      Hex({{LinearBaseLine(0)}, DataRecords(0, 0x100), {SegmentBaseLine(0x0E80)}, DataRecords(0, 0x20)},
          "df.hex");
  ASSERT_EQ(Describe32BitParts(withDataFlash.c_str(), header), 1);
  // Segment base 0x0E80 puts the last records at 0xE800. Data there stretches the application to
  // 61440, which is 0xF000, instead of to the next block after 0xE820.
  EXPECT_EQ(header["apromprogramsize"].asInt(), 61440);
}

TEST_F(Program32BitTest, FirstFamilyPartsAndChecksums) {
  // The bases put the application at 0, the boot part at 0x100000 and the option data at 0x300000.
  // The 513 bytes of the boot part take two blocks of 512, hence 1024.
  const fs::path path = Hex({{LinearBaseLine(0)},
                             DataRecords(0, 0x200),
                             {LinearBaseLine(0x0010)},
                             DataRecords(0, 513, 0x40),
                             {LinearBaseLine(0x0030)},
                             DataRecords(0, 4, 0x80)});
  Json::Value header;
  ASSERT_EQ(Describe32BitParts(path.c_str(), header), 1);
  EXPECT_EQ(header["bootprogram"].asInt(), 1);
  EXPECT_EQ(header["bootprogramsize"].asInt(), 1024);
  EXPECT_EQ(header["optionprogram"].asInt(), 1);
  // Stays at all ones although option bytes are present; the second family reads its value from
  // them.
  EXPECT_EQ(header["option_value"].asUInt(), 0xFFFFFFFFu);
  // 0x200 bytes of data grow by a whole block.
  Bytes application = Counting(0x200);
  application.resize(0x400, 0xFF);
  // Both checksums cover the padded application. The v1 one differs in two ways: the bytes are
  // reversed within each word, and the last argument is 0.
  EXPECT_EQ(header["aprom_checksum"].asUInt(), BitwiseCrc32(application, 0x04C11DB7, 0xFFFFFFFF));
  EXPECT_EQ(header["aprom_checksum_v1"].asUInt(), BitwiseCrc32(ReverseWordBytes(application), 0x04C11DB7, 0));
  // The four option bytes are padded with 0xFF to 512 before the checksum is taken.
  Bytes option = Counting(4, 0x80);
  option.resize(512, 0xFF);
  EXPECT_EQ(header["option_checksum"].asUInt(), BitwiseCrc32(option, 0x04C11DB7, 0xFFFFFFFF));
  EXPECT_FALSE(header.isMember("flash_data"));
}

TEST_F(Program32BitTest, MissingBootPartComesFromTheBootFile) {
  const fs::path path = Hex({{LinearBaseLine(0)}, DataRecords(0, 0x10)});
  Json::Value header;
  ASSERT_EQ(Describe32BitParts(path.c_str(), header), 1);
  // Without a boot part in the file the flag is 0, but a size is still reported, taken from
  // MCU8/Bootloader.hex.
  EXPECT_EQ(header["bootprogram"].asInt(), 0);
  EXPECT_EQ(header["bootprogramsize"].asInt(), 512);

  // Once that file is gone the description fails as a whole, and the output must not be left half
  // filled.
  fs::remove(home / "MCU8/Bootloader.hex");
  Json::Value untouched;
  EXPECT_EQ(Describe32BitParts(path.c_str(), untouched), 0);
  EXPECT_TRUE(untouched.isNull());
}

TEST_F(Program32BitTest, SecondFamilyOptionsFlashDataAndBackwardAddresses) {
  Hex({{LinearBaseLine(0x0810)}, DataRecords(0, 0x10)}, "BootloaderW484.hex");
  fs::rename(home / "BootloaderW484.hex", home / "MCU8/BootloaderW484.hex");
  const fs::path path = Hex({{LinearBaseLine(0x0800)},
                             DataRecords(0, 0x10),
                             {LinearBaseLine(0x0830)},
                             DataRecords(0, 4, 0x21),
                             {DataLine(0x0802, {0xAA, 0xBB})}});
  Json::Value header;
  ASSERT_EQ(Describe32BitPartsB(path.c_str(), header), 1);
  // The option bytes 0x21 to 0x24 are read low byte first. The record with AA BB still follows
  // base 0x0830, so it lies at 0x08300802. The flash block begins at 0x08300800, which puts the
  // two bytes at indexes 2 and 3 of its 2048.
  EXPECT_EQ(header["option_value"].asUInt(), 0x24232221u);
  EXPECT_EQ(header["flash_data"].asInt(), 1);
  Bytes block(2048, 0xFF);
  block[2] = 0xAA;
  block[3] = 0xBB;
  EXPECT_EQ(header["flash_checksum"].asUInt(), BitwiseCrc32(block, 0x04C11DB7, 0xFFFFFFFF));
  EXPECT_EQ(header["apromprogramsize"].asInt(), 512);

  // The second base leads back from 0x08000100 to 0x08000000. Falling addresses are refused with a
  // prompt, and the header stays null.
  const fs::path backwards = Hex(
      {{LinearBaseLine(0x0800)}, DataRecords(0x100, 0x10), {LinearBaseLine(0x0800)}, DataRecords(0, 0x10)},
      "back.hex");
  Json::Value untouched;
  EXPECT_EQ(Describe32BitPartsB(backwards.c_str(), untouched), 0);
  EXPECT_TRUE(untouched.isNull());
  EXPECT_EQ(prompt.Asked().back().text, "HEX地址异常");
}

TEST(ReverseWordBytesTest, ReversesEachGroupOfFour) {
  EXPECT_EQ(ReverseWordBytes({1, 2, 3, 4, 5, 6, 7, 8}), (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
  // A short group at the end is reversed within itself.
  EXPECT_EQ(ReverseWordBytes({1, 2, 3, 4, 5, 6}), (Bytes{4, 3, 2, 1, 6, 5}));
}

TEST_F(Program32BitTest, OptionWordsComeFromBlocksWhollyInsideTheArea) {
  // A block from below the area into it, then one inside it with three words.
  const fs::path path = Hex({{LinearBaseLine(0x002F), DataLine(0xFFFC, {7, 7, 7, 7}), LinearBaseLine(0x0030),
                              DataLine(0x0000, {7, 7, 7, 7})},
                             {DataLine(0x0010, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0})}});
  const BODY_XML body = BodyWith("VLX32M128", {{"BodySeries", "VLX32M"},
                                               {"OptionReadHexFile", "1"},
                                               {"OptionMaxSize", "24"},
                                               {"OptionMinAddress", "0x300000"},
                                               {"OptionMaxAddress", "0x3001FF"}});
  ASSERT_EQ(Load32Bit(path, body, BODY_XML::kChosenWithStart, program), 1);
  // The block from 0x2FFFFC is left out whole, even its word at 0x300000. The keys are word
  // indexes from OptionMinAddress: 0x300010 gives 0x10 / 4 = 4. The third word has the offset 24,
  // which is OptionMaxSize, so it is dropped.
  EXPECT_EQ(program.optionWords, (std::map<uint32_t, uint32_t>{{4, 1}, {5, 2}}));
  ASSERT_NE(program.FindBuffer("32bit_program"), nullptr);
  EXPECT_EQ(header["filesize"].asUInt(), program.FindBuffer("32bit_program")->size);
}

TEST_F(Program32BitTest, HexTextIsA32BitProgramOnlyWithTheLowerCaseExtensionOrA32BitSeries) {
  const fs::path lower = Hex({{LinearBaseLine(0)}, DataRecords(0, 0x10)});
  const fs::path upper = Hex({{LinearBaseLine(0)}, DataRecords(0, 0x10)}, "program.HEX");
  const BODY_XML body = BodyWith("VLX8B16", {{"BodySeries", "VLX8B"}});
  ASSERT_EQ(Load32Bit(lower, body, BODY_XML::kFromChipIdList, program), 1);
  EXPECT_NE(program.FindBuffer("32bit_program"), nullptr);

  PROGRAM_INFO other;
  // The call still succeeds with the upper-case extension; it just stores no image, since VLX8B is
  // no 32-bit series.
  ASSERT_EQ(Load32Bit(upper, body, BODY_XML::kFromChipIdList, other), 1);
  EXPECT_EQ(other.FindBuffer("32bit_program"), nullptr);
}

TEST_F(Program32BitTest, CallerNamedBodyNeedsValidRecordChecksums) {
  std::string line = DataLine(0, {1, 2, 3, 4});
  line.back() = line.back() == '0' ? '1' : '0';
  const fs::path path = Hex({{LinearBaseLine(0), line}});
  EXPECT_EQ(
      Load32Bit(path, BodyWith("VLX32M128", {{"BodySeries", "VLX32M"}}), BODY_XML::kFromChipIdList, program),
      0);
  EXPECT_EQ(loader.errorText, "不支持的Hex文件!");
}

}  // namespace
}  // namespace velmora
