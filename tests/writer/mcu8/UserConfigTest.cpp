/*
 * Checks how a program's user configuration and rolling code are read from its JSON, packed into
 * the 64-byte block for the writer, checksummed and saved. A test calls Load first, which puts
 * body names, the local or server flag and JSON members into context_; it then runs the function
 * on that context and compares words or raw bytes. Body name and series pick the layout. View
 * answers from view_, and block_ receives what the builders write. A second Load replaces the
 * program data but leaves hexData, view_ and block_ as they were.
 */
#include "mcu8/UserConfig.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mcu8/ProgramChecksum.h"
#include "platform/ini.h"
#include "program/ChipGroups.h"
#include "testkit/ProgramFolderTest.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;
using velmora::ChipGroup;
using Bytes = std::vector<uint8_t>;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream stream(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << errors;
  return value;
}

// Takes the group's first name, so a test follows the group's table instead of repeating a name.
// The group must not be empty.
std::string Member(ChipGroup group) { return std::string(velmora::ChipGroupNames(group)[0]); }

// "UserCfg" with the values, at addresses 0x2000 on.
std::string UserCfg(const std::vector<int>& values) {
  std::string text = "\"UserCfg\":[";
  // The comma goes before an entry rather than after it, so an empty list still gives valid JSON.
  // Addresses come out in decimal, 0x2000 as 8192.
  for (size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::string("{\"addr\":") + std::to_string(0x2000 + i) +
            ",\"value\":" + std::to_string(values[i]) + "}";
  }
  return text + "]";
}

std::vector<int> Counting(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(0x100 + i);
  return values;
}

class UserConfigTest : public testkit::ProgramFolderTest {
 protected:
  // A loaded program of that body (model and series) with the data document's members.
  void Load(const std::string& model, const std::string& series, const std::string& members,
            bool local = true) {
    context_.program.bodyName = model;
    context_.bodyInfo.BodyName = model;
    context_.bodyInfo.BaseBodyName = model;
    context_.bodyInfo.BodySeries = series;
    context_.bodyInfo.BaseBodySeries = series;
    context_.isLocalProgram = local ? 1 : 0;
    context_.program.programData = Parse("{" + members + "}");
  }

  // The rolling-code view as the host holds it.
  ROLL_CODE_TEXT View() {
    // Reads view_ at the time of the call, so a test may change cells between two builds. Key
    // "id:6" and column 1 give "id:6/1"; a cell that was not set reads as an empty string.
    return [this](const char* key, int column) {
      const auto found = view_.find(std::string(key) + "/" + std::to_string(column));
      return found == view_.end() ? std::string() : found->second;
    };
  }

  // Runs a builder and turns the counted part of block_ back into words, high byte first: 0x12,
  // 0x34 becomes 0x1234. A negative count, a refusal, gives an empty list.
  std::vector<uint16_t> Words(int (*build)(const MCU8_DOWNLOAD_CTX&, const ROLL_CODE_TEXT&,
                                           USER_CONFIG_BLOCK&),
                              int expectedCount) {
    const int count = build(context_, View(), block_);
    EXPECT_EQ(count, expectedCount);
    std::vector<uint16_t> words;
    for (int i = 0; i < std::max(count, 0); ++i)
      words.push_back(static_cast<uint16_t>(block_[2 * i] << 8 | block_[2 * i + 1]));
    return words;
  }

  MCU8_DOWNLOAD_CTX context_;
  std::map<std::string, std::string> view_;
  // Starts as zeros, so 0xFF found past the counted words must have been written by the builder.
  USER_CONFIG_BLOCK block_{};
};

// The count of 9 shows that reading resets it to 0; the number of entries is the return value.
// 74565 is 0x12345 and is cut to 0x2345, a missing value reads as 0, and the text "12" as the
// number 12. Malformed entries keep their place, hence four.
TEST_F(UserConfigTest, TableTakesAtMost256EntriesCutTo16Bits) {
  USER_CFG_TABLE table;
  table.count = 9;
  Load("VLX8Z1234", "VLX8Z",
       "\"UserCfg\":[{\"addr\":\"0x2001\",\"value\":74565},{\"addr\":8194},7,{\"value\":\"12\"}]");
  EXPECT_EQ(ReadUserCfg(context_.program, table), 4);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.address[0], 0x2001);
  EXPECT_EQ(table.value[0], 0x2345);
  EXPECT_EQ(table.address[1], 0x2002);
  EXPECT_EQ(table.value[1], 0);
  EXPECT_EQ(table.address[2], 0) << "an entry that is no object reads as 0";
  EXPECT_EQ(table.value[3], 12);

  Load("VLX8Z1234", "VLX8Z", UserCfg(Counting(300)));
  EXPECT_EQ(ReadUserCfg(context_.program, table), 256);
  EXPECT_EQ(table.value[255], 0x100 + 255);
  Load("VLX8Z1234", "VLX8Z", "\"UserCfg\":{\"addr\":1}");
  EXPECT_EQ(ReadUserCfg(context_.program, table), 0);
}

// Without UserCfg the checksum is 0. Otherwise it is the low 16 bits of ProgramChecksum64 over the
// words laid out high byte first, six bytes for three values.
TEST_F(UserConfigTest, ChecksumFoldsTheValuesBigEndian) {
  Load("VLX8Z1234", "VLX8Z", "\"RollCode\":{}");
  EXPECT_EQ(UserConfigChecksum(context_), 0);
  Load("VLX8Z1234", "VLX8Z", UserCfg({0x1234, 0x5678, 0xFFFF}));
  const Bytes bytes = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF};
  EXPECT_EQ(UserConfigChecksum(context_), 0xDCAA);
  EXPECT_EQ(UserConfigChecksum(context_), ProgramChecksum64(bytes, 6, false, false).value & 0xFFFF);
}

TEST_F(UserConfigTest, ServerProgramOfTheRelocatedSeriesChecksumsWord10AsWord16) {
  std::vector<int> values = Counting(12);
  Load("VLX8Z1234", Member(ChipGroup::SERIES_RELOCATED_WORD), UserCfg(values), false);
  Bytes bytes;
  // The expected bytes cover 13 words for 12 values: word 10 is 0xFFFF and word 12, past the end
  // of values, is 0 and must be chosen before indexing. The moved value 0x10A does not appear in
  // these 26 bytes.
  for (int i = 0; i < 13; ++i) {
    const int value = i == 10 ? 0xFFFF : i == 12 ? 0 : values[static_cast<size_t>(i)];
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
  }
  EXPECT_EQ(UserConfigChecksum(context_), ProgramChecksum64(bytes, 26, false, false).value & 0xFFFF);
}

// With nothing to send the count is 1, not 0. Byte 2 lies past that word and still reads 0xFF, so
// the builder fills the unused part too.
TEST_F(UserConfigTest, ProgramWithoutConfigurationSendsOneEmptyWord) {
  Load("VLX8Z1234", "VLX8Z", "\"CodeOption\":{}");
  EXPECT_EQ(Words(BuildUserConfigBlock, 1), std::vector<uint16_t>{0xFFFF});
  EXPECT_EQ(block_[2], 0xFF);
}

TEST_F(UserConfigTest, ValuesGoOutAsWordsAndStopAt32) {
  Load("VLX8Z1234", "VLX8Z", UserCfg({0x1234, 0x5678, 0xFFFF}));
  EXPECT_EQ(Words(BuildUserConfigBlock, 3), (std::vector<uint16_t>{0x1234, 0x5678, 0xFFFF}));
  Load("VLX8Z1234", "VLX8Z", UserCfg(Counting(40)));
  EXPECT_EQ(Words(BuildUserConfigBlock, 32).back(), 0x100 + 31);
}

// The appended word is the 0xDCAA of the checksum test above. With 32 values the 64 bytes are full
// and the values win: the last word is still entry 31, 0x11F.
TEST_F(UserConfigTest, ChecksumBodySendsItsChecksumAfterTheValues) {
  Load(Member(ChipGroup::MODELS_CONFIG_CHECKSUM), "VLX8Z", UserCfg({0x1234, 0x5678, 0xFFFF}));
  EXPECT_EQ(Words(BuildUserConfigBlock, 4), (std::vector<uint16_t>{0x1234, 0x5678, 0xFFFF, 0xDCAA}));
  Load(Member(ChipGroup::MODELS_CONFIG_CHECKSUM), "VLX8Z", UserCfg(Counting(32)));
  EXPECT_EQ(Words(BuildUserConfigBlock, 32).back(), 0x100 + 31) << "no room for the checksum";
}

TEST_F(UserConfigTest, RelocatedSeriesMovesWord10OfAServerProgram) {
  Load("VLX8Z1234", Member(ChipGroup::SERIES_RELOCATED_WORD), UserCfg(Counting(12)), false);
  const std::vector<uint16_t> words = Words(BuildUserConfigBlock, 13);
  EXPECT_EQ(words[10], 0xFFFF);
  EXPECT_EQ(words[11], 0x100 + 11);
  // Word 16 starts at byte 2 * 16 = 32, beyond the 13 counted words, so it is read from block_
  // directly. The moved value 0x10A is there.
  EXPECT_EQ(block_[32] << 8 | block_[33], 0x100 + 10);
  Load("VLX8Z1234", Member(ChipGroup::SERIES_RELOCATED_WORD), UserCfg(Counting(12)), true);
  EXPECT_EQ(Words(BuildUserConfigBlock, 12)[10], 0x100 + 10) << "a local program keeps it";
}

// Word 2 is given over to the rolling-code mode, so its own value 3 is lost: mode two in cell
// id:6, column 1 makes it 0x00FF, mode one or no rolling code 0xFFFF.
TEST_F(UserConfigTest, RollingCodeModeSeriesMarksModeTwoInWord2) {
  const std::string series = Member(ChipGroup::SERIES_ROLL_CODE_MODE);
  Load("VLX8Z1234", series, UserCfg({1, 2, 3, 4}) + ",\"RollCode\":{}");
  view_["id:6/1"] = "方式二";
  EXPECT_EQ(Words(BuildUserConfigBlock, 5), (std::vector<uint16_t>{1, 2, 0x00FF, 4, 0xFFFF}));
  view_["id:6/1"] = "方式一";
  EXPECT_EQ(Words(BuildUserConfigBlock, 5)[2], 0xFFFF);
  Load("VLX8Z1234", series, UserCfg({1, 2, 3, 4}));
  EXPECT_EQ(Words(BuildUserConfigBlock, 5)[2], 0xFFFF) << "no rolling code";
}

// Each number has digits of its own, so a byte of the layout tells which field it came from. The
// size has a high half, 0xABCD, to show that only 0x1234 goes out.
void Fill32BitContext(MCU8_DOWNLOAD_CTX& context) {
  HEX_DATA_INFO& hex = context.hexData;
  hex.aprom_checksum = 0x11121314;
  hex.aprom_checksum_v1 = 0x21222324;
  hex.apromprogramsize = 0xABCD1234;
  hex.boot_checksum = 0x31323334;
  hex.boot_checksum_v1 = 0x41424344;
  hex.bootprogramsize = 0x5678;
  hex.codeoption = 0x51525354;
  hex.option_checksum = 0x61626364;
  hex.option_checksum_v1 = 0x71727374;
  hex.flash_data = 1;
  hex.flash_checksum = 0x81828384;
  context.downloadBoot = 1;
  context.downloadApplication = 0;
  context.downloadOption = 1;
  context.decrypt = 0;
}

// High byte first: aprom checksums at bytes 4 and 8, the low half of the size at 12, boot
// checksums at 15 and 19, boot size at 23, code option at 25, option checksums at 29 and 33. Bytes
// 14, 37 and 38 hold flags, a set one as 0x00 and a clear one as 0xFF.
const Bytes k32BitLayout = {0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x12, 0x13, 0x14, 0x21, 0x22,
                            0x23, 0x24, 0x12, 0x34, 0x00, 0x31, 0x32, 0x33, 0x34, 0x41,
                            0x42, 0x43, 0x44, 0x56, 0x78, 0x51, 0x52, 0x53, 0x54, 0x61,
                            0x62, 0x63, 0x64, 0x71, 0x72, 0x73, 0x74, 0xFF, 0x00, 0xFF};

TEST_F(UserConfigTest, ThirtyTwoBitModelsSendTheirPartLayout) {
  Load(Member(ChipGroup::MODELS_32BIT_USER_CONFIG), "VLX32M", UserCfg({1, 2}));
  Fill32BitContext(context_);
  EXPECT_EQ(BuildUserConfigBlock(context_, View(), block_), 20);
  EXPECT_EQ(Bytes(block_.begin(), block_.begin() + 40), k32BitLayout);
  EXPECT_EQ(Bytes(block_.begin() + 40, block_.end()), Bytes(24, 0xFF));
}

// Version 1 adds five bytes to the 40, the flash checksum among them. 45 bytes need 23 words, so
// byte 45 is filler, 0xFF.
TEST_F(UserConfigTest, Version1LayoutCountsTheWordsThatCoverItsFortyFiveBytes) {
  const auto models = velmora::ChipGroupNames(ChipGroup::MODELS_V1_32BIT_USER_CONFIG);
  Load(std::string(models.back()), "VLX32M", "\"UserCfg\":[]");
  Fill32BitContext(context_);
  EXPECT_EQ(BuildUserConfigBlockV1(context_, View(), block_), 23);
  EXPECT_EQ(Bytes(block_.begin(), block_.begin() + 40), k32BitLayout);
  EXPECT_EQ(Bytes(block_.begin() + 40, block_.begin() + 46), (Bytes{0x00, 0x81, 0x82, 0x83, 0x84, 0xFF}));
  EXPECT_FALSE(velmora::InChipGroup(ChipGroup::MODELS_32BIT_USER_CONFIG, std::string(models.back())))
      << "a body the version 0 layout does not know";
  EXPECT_EQ(BuildUserConfigBlock(context_, View(), block_), 1);
}

// Ten values fill words 0 to 9 first and the part layout is written over them. Word 7 is 0x0107 at
// bytes 14 and 15: a flag turns the 0x01 into 0x00, while 0x07 remains. The one clear flag,
// apromprogram, gives the 0xFF at byte 37.
TEST_F(UserConfigTest, PartFlagModelsMarkThePartsTheProgramHas) {
  Load(Member(ChipGroup::MODELS_PART_FLAGS), "VLX32W", UserCfg(Counting(10)));
  context_.hexData.bootprogram = 1;
  context_.hexData.apromprogram = 0;
  context_.hexData.optionprogram = 1;
  EXPECT_EQ(BuildUserConfigBlock(context_, View(), block_), 20);
  EXPECT_EQ(Bytes(block_.begin(), block_.begin() + 14), Bytes(14, 0xFF));
  EXPECT_EQ(block_[14], 0x00);
  EXPECT_EQ(block_[15], 0x07) << "step 1's words stay where not overwritten";
  EXPECT_EQ(block_[37], 0xFF);
  EXPECT_EQ(block_[38], 0x00);
}

// With size 10, bytes size - 6 to size - 3 follow the value, that is bytes 4 to 7. The two 0xFF
// after byte 9 show that size, not the length of data, sets the end. A program of 5 bytes is too
// short and adds nothing.
TEST_F(UserConfigTest, Version1LastBytesSeriesAppendsTheProgramsTail) {
  Load("VLX8Z1234", Member(ChipGroup::SERIES_V1_LAST_BYTES), UserCfg({7}));
  auto program = std::make_unique<velmora::PROGRAM_BUFFER>();
  program->name = "program";
  program->data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 0xFF};
  program->size = 10;
  context_.program.buffers.push_back(std::move(program));
  EXPECT_EQ(Words(BuildUserConfigBlockV1, 3), (std::vector<uint16_t>{7, 0x0405, 0x0607}));
  context_.program.buffers[0]->size = 5;
  EXPECT_EQ(Words(BuildUserConfigBlockV1, 1), std::vector<uint16_t>{7});
}

// After the value's two bytes come one byte each for the two choices and the option, 1 as 0x00 and
// 0 as 0xFF, then the four stream bytes: 9 bytes, counted as 5 words. Without the option the
// stream is left out.
TEST_F(UserConfigTest, Version1ImportedSeriesAppendsTheChoicesAndTheStreamOrRefusesWhatDoesNotFit) {
  Load("VLX8Z1234", Member(ChipGroup::SERIES_V1_IMPORTED_CONFIG), UserCfg({0x0102}));
  context_.downloadChoiceA = 1;
  context_.downloadChoiceB = 0;
  context_.downloadOption = 1;
  context_.userCfgStream[0] = 0x20;
  context_.userCfgStream[1] = 0x00;
  context_.userCfgStream[2] = 0x01;
  context_.userCfgStream[3] = 0x5A;
  context_.userCfgStreamLength = 4;
  EXPECT_EQ(BuildUserConfigBlockV1(context_, View(), block_), 5);
  EXPECT_EQ(Bytes(block_.begin(), block_.begin() + 10),
            (Bytes{0x01, 0x02, 0x00, 0xFF, 0x00, 0x20, 0x00, 0x01, 0x5A, 0xFF}));

  context_.downloadOption = 0;
  EXPECT_EQ(BuildUserConfigBlockV1(context_, View(), block_), 3);
  EXPECT_EQ(block_[4], 0xFF);

  context_.downloadOption = 1;
  // 2 + 3 + 59 = 64 bytes just fill the block. One more is refused with -1 instead of cutting the
  // stream short.
  context_.userCfgStreamLength = 59;
  EXPECT_EQ(BuildUserConfigBlockV1(context_, View(), block_), 32) << "exactly the 64 bytes";
  context_.userCfgStreamLength = 60;
  EXPECT_EQ(BuildUserConfigBlockV1(context_, View(), block_), -1);
}

TEST_F(UserConfigTest, SavedTableBecomesTheProgramsConfigurationAndTheLastOneOfTheBody) {
  Load("VLX8Z1234", "VLX8Z", UserCfg({1}));
  USER_CFG_TABLE table;
  table.count = 2;
  table.address[0] = 0x20AB;
  table.value[0] = 0x00FE;
  table.address[1] = 0x20AC;
  table.value[1] = 0x1234;
  EXPECT_TRUE(SaveUserConfig(context_, table));
  const Json::Value& saved = context_.program.programData["UserCfg"];
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["addr"].asUInt(), 0x20ABu);
  EXPECT_EQ(saved[1]["value"].asUInt(), 0x1234u);
  const std::string ini = (home / "lastUserConfig.ini").string();
  char text[32] = {};
  GetPrivateProfileString("VLX8Z1234", "addr0x20ab", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "0x00fe");
  GetPrivateProfileString("VLX8Z1234", "addr0x20ac", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "0x1234");
}

TEST_F(UserConfigTest, SavingReportsAFileThatDidNotTakeTheTable) {
  Load("VLX8Z1234", "VLX8Z", UserCfg({1}));
  // A directory of that name makes writing the file fail. The program has the new value even so:
  // false does not mean that nothing changed.
  std::filesystem::create_directories(home / "lastUserConfig.ini");
  USER_CFG_TABLE table;
  table.count = 1;
  table.address[0] = 0x20AB;
  table.value[0] = 7;
  EXPECT_FALSE(SaveUserConfig(context_, table));
  EXPECT_EQ(context_.program.programData["UserCfg"][0]["value"].asUInt(), 7u)
      << "the program takes it all the same";
}

// An empty table is a success that sets UserCfg to null and creates no file. A program without
// UserCfg does not gain one from saving an entry, and that returns true as well.
TEST_F(UserConfigTest, SavingNoEntriesClearsTheConfigurationAndWritesNothing) {
  Load("VLX8Z1234", "VLX8Z", UserCfg({1}));
  EXPECT_TRUE(SaveUserConfig(context_, USER_CFG_TABLE{}));
  EXPECT_TRUE(context_.program.programData["UserCfg"].isNull());
  EXPECT_TRUE(context_.program.programData.isMember("UserCfg"));
  EXPECT_FALSE(std::filesystem::exists(home / "lastUserConfig.ini"));

  Load("VLX8Z1234", "VLX8Z", "\"RollCode\":{}");
  USER_CFG_TABLE table;
  table.count = 1;
  EXPECT_TRUE(SaveUserConfig(context_, table));
  EXPECT_FALSE(context_.program.programData.isMember("UserCfg")) << "only a program that has one";
}

// For a local program the cells win over the RollCode member, and the write count comes from cell
// id:5, not from the 9 passed in.
TEST_F(UserConfigTest, LocalRollingCodeComesFromTheHostsView) {
  Load("VLX8Z1234", "VLX8Z", "\"RollCode\":{\"addr\":1,\"bytes\":4}");
  view_ = {{"id:1/0", "0x1FF0"}, {"id:2/0", "1"},   {"id:3/0", "100"},   {"id:4/0", "2"},
           {"id:5/1", "500"},    {"id:5/2", "600"}, {"id:6/1", "方式一"}};
  ROLL_CODE code;
  ASSERT_EQ(ReadRollCode(context_, 9, View(), code), 1);
  EXPECT_EQ(code.address, 0x1FF0u);
  EXPECT_EQ(code.bytes, 2) << "one byte is stored as two";
  EXPECT_EQ(code.begin, 100u);
  EXPECT_EQ(code.step, 2);
  EXPECT_EQ(code.writeCount, 500);
  EXPECT_EQ(code.mode, "方式一");

  // The same code object is read into again, so the zeros show that a length of 0 clears what the
  // first read left.
  Load("VLX8Z1234", Member(ChipGroup::SERIES_ROLL_CODE_MODE), "\"RollCode\":{}");
  view_["id:2/0"] = "0";
  ASSERT_EQ(ReadRollCode(context_, 9, View(), code), 1);
  EXPECT_EQ(code.writeCount, 600) << "the mode series keeps it in column 2";
  EXPECT_EQ(code.address, 0u);
  EXPECT_EQ(code.begin, 0u);
  EXPECT_EQ(code.step, 0) << "no rolling code without its length";
}

TEST_F(UserConfigTest, ServerRollingCodeComesFromTheProgram) {
  Load("VLX8Z1234", "VLX8Z", "\"RollCode\":{\"addr\":\"0x3000\",\"bytes\":1,\"begin\":7,\"step\":3}", false);
  ROLL_CODE code;
  code.mode = "old";
  ASSERT_EQ(ReadRollCode(context_, 42, View(), code), 1);
  EXPECT_EQ(code.address, 0x3000u);
  EXPECT_EQ(code.bytes, 2);
  EXPECT_EQ(code.begin, 7u);
  EXPECT_EQ(code.step, 3);
  EXPECT_EQ(code.writeCount, 42);
  EXPECT_EQ(code.mode, "");

  // Without a RollCode member the result is 0 and code is left untouched, so its fields may be
  // those of an earlier read.
  Load("VLX8Z1234", "VLX8Z", UserCfg({1}), false);
  code.step = 77;
  EXPECT_EQ(ReadRollCode(context_, 42, View(), code), 0);
  EXPECT_EQ(code.step, 77);
}

// IsValid turns true once the loaded flag and the body name in both bodyInfo and program are set.
// Reset undoes that but keeps bodyInfo and hexData, so an old checksum can still be read
// afterwards.
TEST(Mcu8DownloadContextTest, StartsZeroedAndResetKeepsTheChipButNotTheProgram) {
  MCU8_DOWNLOAD_CTX context;
  EXPECT_FALSE(context.IsValid());
  EXPECT_EQ(context.proOption.VoltageVPP, 0);
  EXPECT_EQ(context.hexData.checksum, 0u);
  EXPECT_TRUE(context.hexData.package.empty());
  EXPECT_EQ(context.userCfgStreamLength, 0u);
  EXPECT_EQ(context.userCfgRowAddress[1023], 0u);
  EXPECT_EQ(context.downloadBoot, 0);
  EXPECT_EQ(context.packageFlags[2], 0);

  context.programLoaded = 1;
  context.bodyInfo.BodyName = "VLX8Z1234";
  context.program.bodyName = "VLX8Z1234";
  context.hexData.checksum = 7;
  ASSERT_TRUE(context.IsValid());
  context.Reset();
  EXPECT_FALSE(context.IsValid());
  EXPECT_EQ(context.bodyInfo.BodyName, "VLX8Z1234");
  EXPECT_EQ(context.hexData.checksum, 7u);
}

}  // namespace

}  // namespace velmora
