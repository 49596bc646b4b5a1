/*
 * Checks the JSON built for a body's code options and user configuration. Code options come either
 * from a program header, placed at addresses chosen by the body's series, or from the default
 * texts of the body itself. User configuration comes from lastUserConfig.ini in the test's program
 * folder, with defaults for values not found there. Both give lists of entries with addr and
 * value, which EntriesOf flattens to text pairs so that whole lists can be compared.
 */
#include "program/OptionTables.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BodyJson.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::WriteTextFile;

using Entries = std::vector<std::pair<std::string, std::string>>;

// asString turns numbers into decimal text, so an address stored as the number 0x1000 compares as
// 4096, while values stored as text keep their spelling. A null list gives no pairs.
Entries EntriesOf(const Json::Value& list) {
  Entries entries;
  for (const Json::Value& entry : list)
    entries.emplace_back(entry["addr"].asString(), entry["value"].asString());
  return entries;
}

Json::Value Header(const char* codeOption) {
  Json::Value header;
  header["codeoption"] = codeOption;
  return header;
}

struct PlacementRow {
  const char* name;
  const char* series;
  Json::Value header;
  Entries expected;
};

class PlacementTest : public testing::TestWithParam<PlacementRow> {};

TEST_P(PlacementTest, PlacesTheHeaderValueAtTheSeriesAddresses) {
  Json::Value codeOption;
  BuildCodeOptionJson(BodyWith("X", {{"BodySeries", GetParam().series}}), GetParam().header, codeOption);
  EXPECT_EQ(EntriesOf(codeOption["Option"]), GetParam().expected);
}

// Twelve hex digits make 48 bits, or three words. The plain codeoption beside them is 5, so a test
// can tell which of the two was used.
Json::Value WideHeader() {
  Json::Value header = Header("5");
  header["3byte_codeoption"] = "A1B2C3D4E5F6";
  return header;
}

Json::Value WordsHeader() {
  Json::Value header = Header("0");
  for (const unsigned word : {0x11u, 0x22u}) header["arrayCodeoption"].append(word);
  return header;
}

// 0x12345678 is spread over three addresses: 0x3400 (13312) from the low byte of the high word,
// 0x5678 (22136) and 0x12 (18). The wide text A1B2C3D4E5F6 is placed lowest word first: 0xE5F6,
// 0xC3D4, 0xA1B2. The series of the last row has three addresses for two listed words, so the
// third gets 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlacementTest,
    testing::Values(
        PlacementRow{"SplitIntoHighAndLowWords",
                     "VLX8R18A",
                     Header("0x12345678"),
                     {{"4096", "13312"}, {"4097", "22136"}, {"4106", "18"}}},
        PlacementRow{
            "HighByteFilledWithOnes", "VLX8R07A", Header("4660"), {{"2048", "255"}, {"2049", "4660"}}},
        PlacementRow{"BooleanText", "VLX8A", Header("TRUE"), {{"8328", "1"}}},
        PlacementRow{"FortyEightBitsFromTheWideText",
                     "VLX8R26A",
                     WideHeader(),
                     {{"2048", "58870"}, {"2049", "50132"}, {"2050", "41394"}}},
        PlacementRow{"OneEntryPerListedWord", "VLX8R28A", WordsHeader(), {{"8224", "17"}, {"8225", "34"}}},
        PlacementRow{"MissingWordsReadAsZero",
                     "VLX8R30A",
                     WordsHeader(),
                     {{"63488", "17"}, {"63489", "34"}, {"63490", "0"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionTablesTest, SeriesOfNoRowKeepsTheValueWithoutEntries) {
  Json::Value codeOption;
  BuildCodeOptionJson(BodyWith("X", {{"BodySeries", "VLX8ZZ"}}), Header("0x10"), codeOption);
  EXPECT_EQ(codeOption["OldValue"].asUInt(), 0x10u);
  EXPECT_TRUE(codeOption["Option"].isNull());
  EXPECT_FALSE(codeOption.isMember("OldCodeValue"));

  // Reuses codeOption: OldCodeValue was absent before, so the 5 comes from this header's
  // codeoption and not from its wide text.
  BuildCodeOptionJson(BodyWith("X", {{"BodySeries", "VLX8R27A"}}), WideHeader(), codeOption);
  EXPECT_EQ(codeOption["OldCodeValue"].asUInt(), 5u);
}

TEST(OptionTablesTest, DefaultsKeepThePairTextsAndTheirSeriesWord) {
  Json::Value codeOption;
  // Three pairs stand against a count of 2, so the count does not limit the list. A pair without a
  // colon keeps its address and gets an empty value.
  ReadCodeOptionDefaults(BodyWith("X", {{"BodySeries", "VLX8B"},
                                        {"CodeOptionNum", "2"},
                                        {"CodeOptionValue", "0x2000:0x1234;0x2001:7;0x2002"}}),
                         codeOption);
  EXPECT_EQ(EntriesOf(codeOption["Option"]),
            (Entries{{"0x2000", "0x1234"}, {"0x2001", "7"}, {"0x2002", ""}}));
  // The series takes the first word and the second shifted by 16.
  EXPECT_EQ(codeOption["OldValue"].asUInt(), 0x71234u);
}

TEST(OptionTablesTest, DefaultsNeedACodeOptionCount) {
  Json::Value codeOption;
  // Either a count of 0 or an empty value text leaves the output null, even if the other one is
  // filled in.
  ReadCodeOptionDefaults(BodyWith("X", {{"CodeOptionNum", "0"}, {"CodeOptionValue", "0x2000:1;"}}),
                         codeOption);
  EXPECT_TRUE(codeOption.isNull());
  ReadCodeOptionDefaults(BodyWith("X", {{"CodeOptionNum", "1"}, {"CodeOptionValue", ""}}), codeOption);
  EXPECT_TRUE(codeOption.isNull());
}

class UserConfigTest : public testkit::SampleFolderTest {};

TEST_F(UserConfigTest, MissingFileGivesTheGroupDefaults) {
  Json::Value userCfg;
  EXPECT_EQ(BuildUserConfigJson(BodyWith("VLX8U02A", {}), userCfg), 1);
  Entries expected;
  // Address 0x200A, index 10, is expected last and not in its numeric place, so the loop skips it
  // and it is appended as 8202. The order matters because the lists are compared entry by entry.
  for (unsigned i = 0; i <= 16; ++i) {
    if (i == 10) continue;
    const unsigned value = i == 7 || i == 8 ? 0 : i == 9 ? 15 : 65535;
    expected.emplace_back(std::to_string(0x2000 + i), std::to_string(value));
  }
  expected.emplace_back("8202", "15");
  EXPECT_EQ(EntriesOf(userCfg), expected);
}

TEST_F(UserConfigTest, SavedValuesAreReadFromTheBodysSectionToSixteenBits) {
  // The section of VLX8B16S comes first and begins with the other's name, so a match by prefix
  // would read 1. 0x12345 is cut to 0x2345, which is 9029. Addresses absent from the section read
  // 65535.
  WriteTextFile(home / "lastUserConfig.ini",
                "[VLX8B16S]\naddr0x2098=1\n[VLX8B16]\naddr0x2098=0x12345\naddr0x209A=77\n");
  Json::Value userCfg;
  // Named by its base body, read from its own section.
  BuildUserConfigJson(BodyWith("VLX8U11B", {{"BaseBodyName", "VLX8B16"}}), userCfg);
  // The file has no section for VLX8U11B, so the base body supplies the address list but not the
  // saved value.
  EXPECT_EQ(EntriesOf(userCfg)[0], (std::pair<std::string, std::string>("8344", "65535")));
  BuildUserConfigJson(BodyWith("VLX8B16", {}), userCfg);
  const Entries entries = EntriesOf(userCfg);
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>("8344", "9029")));
  EXPECT_EQ(entries[2], (std::pair<std::string, std::string>("8346", "77")));
  EXPECT_EQ(entries[6], (std::pair<std::string, std::string>("8350", "65535")));
}

TEST_F(UserConfigTest, BodyOfNoGroupHasNoUserConfiguration) {
  Json::Value userCfg;
  // Returns 1 here too; the null output is what tells that the body has no group.
  EXPECT_EQ(BuildUserConfigJson(BodyWith("VLX8ZZ", {}), userCfg), 1);
  EXPECT_TRUE(userCfg.isNull());
}

TEST(OptionTablesTest, RollingCodeSettingsStartAtZero) {
  Json::Value rollCode;
  InitRollCodeSettings(rollCode);
  // getMemberNames gives the names sorted, so this list is alphabetical, and it also proves that
  // no other member exists.
  EXPECT_EQ(rollCode.getMemberNames(),
            (std::vector<std::string>{"OrgValue", "RollSize", "StartAddr", "StepSize"}));
  for (const std::string& name : rollCode.getMemberNames())
    EXPECT_TRUE(rollCode[name].isInt() && rollCode[name].asInt() == 0);
}

}  // namespace
}  // namespace velmora
