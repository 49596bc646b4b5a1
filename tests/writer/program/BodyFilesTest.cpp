/*
 * Checks how a chip body's XML files become the records the programmer works with. Tests on the
 * sample folder fixture find a body by name with LoadBodyXml, then hand the resulting BODY_XML to
 * FillBodyInfo and ReadBodyProOption. The plain tests skip the disk and build the JSON tree in
 * memory, so one property or list text can be varied at a time. The rest covers the ini files
 * beside the bodies and the address/value lists from which code option words are built. Several
 * tests put a marker in the output first, to show whether a call replaces it or leaves it alone.
 */
#include "program/BodyFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "program/ChipGroups.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::WriteTextFile;

namespace fs = std::filesystem;

using BodyFilesTest = testkit::SampleFolderTest;

TEST_F(BodyFilesTest, SampleBodyLoadsBothFilesAndFillsItsDescription) {
  BODY_XML body;
  ASSERT_TRUE(LoadBodyXml("VLX8A04", body));
  EXPECT_EQ(body.bodyName, "VLX8A04");
  EXPECT_GT(body.bodyFile.modifiedTime, 0u);
  EXPECT_GT(body.proFile.modifiedTime, 0u);

  BODY_INFO info;
  ASSERT_EQ(FillBodyInfo(body, info), 1);
  EXPECT_EQ(info.BodyName, "VLX8A04");
  EXPECT_EQ(info.BaseBodyName, "VLX8A04");
  EXPECT_EQ(info.BaseBodySeries, "VLX8A");
  EXPECT_EQ(info.MemoryType, kMemoryOtp);
  EXPECT_EQ(info.ChipRomSpace, 0x1000u);
  EXPECT_EQ(info.CodeOptionValue, (std::vector<uint32_t>{0x2088, 0x3FFF}));
  EXPECT_EQ(info.Package, (std::vector<std::string>{"SOP8", "DIP8", "SOT23-6"}));
  EXPECT_EQ(info.ProtectChipAddrOfWords, std::vector<int32_t>{0x2088});
  EXPECT_EQ(info.EnableChipErase, 0);
  EXPECT_EQ(info.SelectEraseIndex, -1);
  EXPECT_EQ(info.AllowReadWriter, 1);
  EXPECT_EQ(info.IrcTrimChipAddrOfBytes, 0x1FF4u);

  PRO_OPTION pro;
  ASSERT_EQ(ReadBodyProOption(body, pro), 1);
  EXPECT_EQ(pro.VoltageVPP, 850);
  EXPECT_EQ(pro.ID1, 0x8A04);
  EXPECT_EQ(pro.CheckMode, 0);
}

TEST_F(BodyFilesTest, DerivedAndThirtyTwoBitSampleBodiesGetTheirDerivedFields) {
  BODY_XML body;
  BODY_INFO info;
  ASSERT_TRUE(LoadBodyXml("VLX8B16S", body));
  ASSERT_EQ(FillBodyInfo(body, info), 1);
  EXPECT_EQ(info.BaseBodyName, "VLX8B16");
  EXPECT_EQ(info.BaseBodySeries, "VLX8B");
  EXPECT_EQ(info.ShowProtectStatus, -1);

  ASSERT_TRUE(LoadBodyXml("VLX32M128", body));
  // The same info record is filled again, so values of the 8-bit body must not survive into the
  // 32-bit one.
  ASSERT_EQ(FillBodyInfo(body, info), 1);
  EXPECT_EQ(info.ChipType, 32);
  // Maximum addresses are inclusive: they name the last address of a region, not the one after it.
  EXPECT_EQ(info.APPMaxAddress, 0x1FFFFu);
  EXPECT_EQ(info.BootMaxAddress, 0x100FFFu);
  EXPECT_EQ(info.OptionMaxAddress, 0x3001FFu);
  for (const uint32_t space : {info.ProFileSize, info.ChipRomSpace, info.ProRomSpace, info.LoadRomSpace,
                               info.ReadRomSpace, info.DispRomSpace, info.ChecksumRomSpace}) {
    EXPECT_EQ(space, 0x10000u);
  }
  EXPECT_EQ(info.Package, (std::vector<std::string>{"LQFP48", "QFN32"}));
  EXPECT_TRUE(InChipGroup(ChipGroup::MODELS_32BIT_PARTS_A, info));
}

TEST_F(BodyFilesTest, NamesThatCouldLeaveTheBodyFolderAreNeverFound) {
  BODY_XML body;
  body.bodyName = "kept";
  // A body name must be one plain folder name. Even "VLX8A04/", an existing body with a separator
  // behind it, is refused rather than tidied up.
  for (const char* name : {"", ".", "..", "../VLX8A/VLX8A04", "VLX8A/VLX8A04", "..\\VLX8A04", "VLX8A04/"}) {
    std::string folder;
    EXPECT_FALSE(SearchBodyDirectory(name, folder)) << name;
    EXPECT_FALSE(LoadBodyXml(name, body)) << name;
  }
  EXPECT_FALSE(LoadBodyXml("VLX9Z99", body));
  // Neither the refused names nor the well-formed but unknown one may touch the caller's record,
  // so the marker is still there.
  EXPECT_EQ(body.bodyName, "kept");
}

TEST_F(BodyFilesTest, SearchTakesTheFirstGroupByNameAndIgnoresLetterCase) {
  // AAA sorts ahead of the group holding the sample VLX8A04, so this second body of the same name
  // must win the search.
  const fs::path early = home / "MCU8/body/AAA/VLX8A04";
  fs::create_directories(early);
  WriteTextFile(early / "vlx8a04.XML",
                "<B>\n<Properties>\n<BodyName>early</BodyName>\n</Properties>\n</B>\n");
  // A plain file among the group folders must be passed over without ending the search.
  WriteTextFile(home / "MCU8/body/loose-file", "not a group");

  std::string folder;
  ASSERT_TRUE(SearchBodyDirectory("VLX8A04", folder));
  EXPECT_EQ(fs::path(folder), early);
  BODY_XML body;
  ASSERT_TRUE(LoadBodyXml("vlx8A04", body));
  // The record keeps the spelling the caller asked for, not that of the folder or of the BodyName
  // property, which reads "early" to show which file was loaded.
  EXPECT_EQ(body.bodyName, "vlx8A04");
  EXPECT_EQ(body.bodyFile.json["Properties"]["BodyName"].asString(), "early");
  // The second file is optional: loading succeeds without it, and a zero time with null JSON marks
  // it as absent.
  EXPECT_EQ(body.proFile.modifiedTime, 0u);
  EXPECT_TRUE(body.proFile.json.isNull());
}

TEST_F(BodyFilesTest, DescriptionFileBecomesNestedMembersWithLaterNamesWinning) {
  const fs::path path = home / "desc.xml";
  // The text packs in the special cases: a repeated name, an empty element, a name="value" line
  // and a nested section.
  WriteTextFile(path,
                "<Root>\n<Properties>\n<A>1</A>\n<A>2</A>\n<Empty></Empty>\nItem=\"3\"\n"
                "<Deep>\n<B>x y</B>\n</Deep>\n</Properties>\n<Other>top</Other>\n</Root>\n");
  TIMED_JSON description;
  ChipDescriptionToJson(path.string(), description);
  EXPECT_GT(description.modifiedTime, 0u);
  const Json::Value& properties = description.json["Properties"];
  EXPECT_EQ(properties["A"].asString(), "2");
  // An empty element yields an empty string, which differs from the null that a missing member
  // gives.
  EXPECT_EQ(properties["Empty"], Json::Value(""));
  EXPECT_EQ(properties["Item"].asString(), "3");
  EXPECT_EQ(properties["Deep"]["B"].asString(), "x y");
  EXPECT_EQ(description.json["Other"].asString(), "top");
  // The root element is dropped and its children become the top-level members, which is why
  // callers can ask for "Properties" directly.
  EXPECT_FALSE(description.json.isMember("Root"));

  WriteTextFile(path, "<Root>\n<Open>\n</Root>\n");
  ChipDescriptionToJson(path.string(), description);
  // Open is never closed, so the parse fails. The time drops to 0 while the JSON of the previous
  // good read stays, which means the time, not the JSON, tells whether the last read worked.
  EXPECT_EQ(description.modifiedTime, 0u);
  EXPECT_EQ(description.json["Other"].asString(), "top");

  // Clearing the error first proves that the code read below was set by this call.
  SetLastError(0);
  ChipDescriptionToJson("", description);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

// Fills only the body file's JSON; the second file stays null and both times keep their defaults.
BODY_XML BodyWithProperties(const Json::Value& properties) {
  BODY_XML body;
  body.bodyFile.json["Properties"] = properties;
  return body;
}

TEST(FillBodyInfoTest, DefaultsAndDerivedFieldsFollowTheProperties) {
  Json::Value properties;
  properties["BodyName"] = "VLX8T01";
  properties["AppMinAddress"] = "0x1000";
  properties["AppMaxSize"] = "0x800";
  properties["ChipRomSpace"] = "0x9999";
  properties["ShowChecksum"] = "";
  properties["ShowCodeOption"] = "0";
  properties["CheckRomSpace"] = "";
  properties["AllowReadWriter"] = "0";
  properties["MemoryType"] = "flash";
  properties["Package"] = "SOP8; DIP8;";
  properties["EFUSEMaxSize"] = "16";
  properties["EFUSEMaxAddress"] = "0x50";
  BODY_INFO info;
  // The stale entry and the doubled call below show that the package list is rebuilt on each fill.
  // Appending would leave "stale" in front or list SOP8 and DIP8 twice.
  info.Package = {"stale"};
  ASSERT_EQ(FillBodyInfo(BodyWithProperties(properties), info), 1);
  ASSERT_EQ(FillBodyInfo(BodyWithProperties(properties), info), 1);
  // The last address is minimum plus size minus one: 0x1000 + 0x800 - 1 = 0x17FF.
  EXPECT_EQ(info.APPMaxAddress, 0x17FFu);
  // The space is half of AppMaxSize, 0x800 / 2 = 0x400, and overrides the 0x9999 given in the
  // properties.
  EXPECT_EQ(info.ChipRomSpace, 0x400u);
  EXPECT_EQ(info.ChecksumRomSpace, 0x400u);
  // A maximum address given outright wins over one worked out from EFUSEMaxSize.
  EXPECT_EQ(info.EFUSEMaxAddress, 0x50u);
  // With neither size nor maximum the result stays 0; subtracting one from an unsigned zero would
  // give 0xFFFFFFFF.
  EXPECT_EQ(info.BootMaxAddress, 0u);
  // For these switches an empty or missing property means -1 and only an explicit "0" gives 0.
  // CheckRomSpace differs: empty text gives 0 there.
  EXPECT_EQ(info.ShowChecksum, -1);
  EXPECT_EQ(info.ShowCodeOption, 0);
  EXPECT_EQ(info.ShowIRCFrequency, -1);
  EXPECT_EQ(info.CheckRomSpace, 0);
  EXPECT_EQ(info.AllowReadWriter, 0);
  EXPECT_EQ(info.MemoryType, kMemoryFlash);
  EXPECT_EQ(info.Package, (std::vector<std::string>{"SOP8", "DIP8"}));
  // Without a BaseBodyName property the body counts as its own base.
  EXPECT_EQ(info.BaseBodyName, "VLX8T01");
}

TEST(FillBodyInfoTest, BodyFileWithoutPropertiesLeavesTheRecordAlone) {
  BODY_INFO info;
  info.BodyName = "kept";
  BODY_XML body;
  EXPECT_EQ(FillBodyInfo(body, info), 0);
  // JsonCpp raises an error when a string value is indexed by member name, so the section's type
  // has to be checked before any property is read.
  body.bodyFile.json["Properties"] = "text, not a section";
  EXPECT_EQ(FillBodyInfo(body, info), 0);
  EXPECT_EQ(info.BodyName, "kept");
  PRO_OPTION pro;
  EXPECT_EQ(ReadBodyProOption(body, pro), 0);
}

TEST(BodyFieldParsersTest, AddressValueListsHexListsAndMemoryTypes) {
  struct PairRow {
    const char* text;
    std::vector<uint32_t> list;
  };
  // Values keep their low 16 bits, so 0x12345 becomes 0x2345. Empty fields read as 0 and TRUE as
  // 1, but a pair whose value is missing at the very end of the text is dropped: "TRUE:;" gives
  // {1, 0} while "0x10:" gives nothing.
  for (const PairRow& row : {PairRow{"0x10:0x3F;0x11:2", {0x10, 0x3F, 0x11, 2}},
                             PairRow{" 0x10 : 0x3F ; 17:0x12345;", {0x10, 0x3F, 17, 0x2345}},
                             PairRow{"0x10:", {}}, PairRow{"0x10:1;0x20:", {0x10, 1}},
                             PairRow{":5;TRUE:;", {0, 5, 1, 0}}, PairRow{"no pairs", {}}, PairRow{"", {}}}) {
    // The 99 must vanish even for empty text, since the parser replaces the list.
    std::vector<uint32_t> list{99};
    ParseAddrValueList(row.text, list);
    EXPECT_EQ(list, row.list) << row.text;
  }
  struct HexRow {
    const char* text;
    std::vector<int32_t> list;
  };
  // Digits are hexadecimal with or without a prefix. Empty or unreadable items still take a place
  // as 0, so later entries keep their position, and FFFFFFFF is capped at the largest signed
  // 32-bit value.
  for (const HexRow& row : {HexRow{"2088;0x1F;", {0x2088, 0x1F}}, HexRow{";zz;7", {0, 0, 7}},
                            HexRow{"FFFFFFFF", {0x7FFFFFFF}}, HexRow{"", {}}}) {
    std::vector<int32_t> list{99};
    ParseHexList(row.text, list);
    EXPECT_EQ(list, row.list) << row.text;
  }
  EXPECT_EQ(MemoryTypeFromName("Otp"), kMemoryOtp);
  EXPECT_EQ(MemoryTypeFromName("MTP"), kMemoryMtp);
  EXPECT_EQ(MemoryTypeFromName("register"), kMemoryRegister);
  EXPECT_EQ(MemoryTypeFromName("EEPROM"), 0);
}

TEST(ReadBodyCodeOptionsTest, ReadsTheOptionListIntoTheBufferAndAtMost256Entries) {
  PROGRAM_INFO program;
  PROGRAM_CODE_OPTIONS options;
  EXPECT_EQ(ReadBodyCodeOptions(program, options), 0);
  // Presence of the member decides the result, not its content: a null CodeOption succeeds with no
  // entries, while a missing one returns 0.
  program.programData["CodeOption"] = Json::Value();
  ASSERT_EQ(ReadBodyCodeOptions(program, options), 1);
  EXPECT_EQ(options.options.count, 0);

  Json::Value codeOption;
  codeOption["OldValue"] = "0x1234";
  // 300 entries exceed the 256 the buffer holds. The last one kept is index 255, with address
  // 0x2000 + 255 = 0x20FF.
  for (uint32_t i = 0; i < 300; ++i) AddAddrValueNumber(codeOption["Option"], 0x2000 + i, i);
  program.programData["CodeOption"] = codeOption;
  ASSERT_EQ(ReadBodyCodeOptions(program, options), 1);
  EXPECT_EQ(options.oldValue, 0x1234u);
  ASSERT_EQ(options.options.count, 256);
  EXPECT_EQ(options.options.addresses[255], 0x20FFu);
  EXPECT_EQ(options.options.values[255], 255u);
}

TEST_F(BodyFilesTest, ChipIdListMatchesListedNamesWithoutLetterCase) {
  EXPECT_TRUE(ReadChipIdList("VLX8B16"));
  EXPECT_TRUE(ReadChipIdList("vlx32m128"));
  // A mere beginning of the listed VLX8B16 is not a match; the whole name must agree.
  EXPECT_FALSE(ReadChipIdList("VLX8B1"));
  EXPECT_FALSE(ReadChipIdList(""));
  const std::string list = JoinPath(ProgramFolder(), "MCU8/chipIdInfo.ini");
  // The name keys stay in the file, yet a count of 0 makes the list empty.
  ASSERT_TRUE(WritePrivateProfileString("BodyList", "BodyNumber", "0", list.c_str()));
  EXPECT_FALSE(ReadChipIdList("VLX8B16"));
}

TEST_F(BodyFilesTest, ChipIdCatalogueListsTheSampleBodiesInKeyOrder) {
  EXPECT_EQ(ReadChipIdCatalogue(), (std::vector<std::string>{"VLX8A04", "VLX8B16", "VLX8B16S", "VLX32M128"}));
  fs::remove(home / "MCU8/chipIdInfo.ini");
  EXPECT_TRUE(ReadChipIdCatalogue().empty());
}

// A count of two thousand million used to be walked key by key, reading the file each time.
TEST_F(BodyFilesTest, ChipIdCatalogueWithAHugeCountStopsAtTheKeysTheSectionHolds) {
  const std::string longName(45, 'L');
  // Keys 1, 3 and 5 are out of order and have gaps, yet come back sorted by number. "01" and "x"
  // are not keys the list would use, the same kind of key in another section is ignored, and the
  // 45-letter name is cut to 39.
  WriteTextFile(home / "MCU8/chipIdInfo.ini",
                "[BodyList]\nBodyNumber=2000000000\n3=Third\n1= First \n01=Padded\n"
                "x=Other\n5=" +
                    longName + "\n[ChipName]\n2=Elsewhere\n");
  EXPECT_EQ(ReadChipIdCatalogue(), (std::vector<std::string>{"First", "Third", longName.substr(0, 39)}));
  // The count still bounds the key numbers, so key 3 is left out.
  WriteTextFile(home / "MCU8/chipIdInfo.ini", "[BodyList]\nBodyNumber=2\n1=A\n2=B\n3=C\n");
  EXPECT_EQ(ReadChipIdCatalogue(), (std::vector<std::string>{"A", "B"}));
}

TEST(GetCodeOptionWordsTest, TheSeriesGroupDecidesHowTheWordsCombine) {
  Json::Value list;
  AddAddrValueNumber(list, 0x2000, 0x1234);
  AddAddrValueNumber(list, 0x2001, 0xABCD);
  AddAddrValueItem(list, "0x2002", "0x1FF");
  struct Row {
    ChipGroup group;
    uint32_t word;
  };
  for (const Row& row :
       {Row{ChipGroup::SERIES_CODE_WORD_A, 0x1234}, Row{ChipGroup::SERIES_CODE_WORD_B, 0x12},
        Row{ChipGroup::SERIES_CODE_WORD_C, 0xABCD1234}, Row{ChipGroup::SERIES_CODE_WORD_E, 0x12ABCD},
        Row{ChipGroup::SERIES_CODE_WORD_I, 0xAB1234}, Row{ChipGroup::SERIES_CODE_WORD_M, 0xFF12BFCD},
        Row{ChipGroup::SERIES_CODE_WORD_P, 0x1234}}) {
    Json::Value properties;
    // A BodySeries outside the groups leaves BaseBodySeries to decide, and taking a group's last
    // name shows the lookup goes beyond its first entry.
    properties["BodySeries"] = "VLX-none";
    properties["BaseBodySeries"] = std::string(ChipGroupNames(row.group).back());
    EXPECT_EQ(GetCodeOptionWords(BodyWithProperties(properties), list), row.word)
        << static_cast<int>(row.group);
  }
  // Without a series the words combine as in group C, and an empty list gives 0.
  EXPECT_EQ(GetCodeOptionWords(BodyWithProperties(Json::Value()), list), 0xABCD1234u);
  EXPECT_EQ(GetCodeOptionWords(BodyWithProperties(Json::Value()), Json::Value()), 0u);
}

TEST_F(BodyFilesTest, AddressValueEntriesAndCodeOptionValuesAreWrittenAsTexts) {
  Json::Value array;
  AddAddrValueNumber(array, 0x2088, 0xFFFF);
  AddAddrValueItem(array, nullptr, "0x0fff");
  ASSERT_EQ(array.size(), 2u);
  // Numbers are stored as decimal text, 0x2088 being 8328, whereas texts are kept as given and a
  // null address becomes an empty string.
  EXPECT_EQ(array[0]["addr"], Json::Value("8328"));
  EXPECT_EQ(array[0]["value"], Json::Value("65535"));
  EXPECT_EQ(array[1]["addr"], Json::Value(""));

  EXPECT_EQ(CodeOptionIniPath(), JoinPath(ProgramFolder(), "codeoption.ini"));
  EXPECT_EQ(WriteCodeOptionIni(CodeOptionIniPath(), "VLX8A04", -2), 1);
  EXPECT_EQ(ReadProfileValue("CODE_OP", "VLX8A04", CodeOptionIniPath()), "-2");
  EXPECT_EQ(WriteCodeOptionIni(JoinPath(ProgramFolder(), "none/codeoption.ini"), "VLX8A04", 1), 0)
      << "a value that was not stored is not reported as stored";
}

}  // namespace
}  // namespace velmora
