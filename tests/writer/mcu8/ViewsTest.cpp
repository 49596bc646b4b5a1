// The program and option views of both MCU8 generations, and the protection rule the
// checksum views and the code-option editor share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerTestKit.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "mcu8/ChecksumRows.h"
#include "mcu8/OptionViews.h"
#include "mcu8/ProgramView.h"
#include "mcu8/ProtectionRule.h"

namespace velmora {

namespace mcu8test {

namespace {

using mcu8v0::IsChipProtected;
constexpr MCU8_GENERATION V0 = MCU8_GENERATION::V0;
constexpr MCU8_GENERATION V1 = MCU8_GENERATION::V1;

// One case of the rule. Entries of addresses, bits and inverted belong together by index, and an
// empty inverted list means that no bit is inverted. Options are pairs of address and value.
struct PROTECT_ROW {
  const char* name;
  std::vector<int32_t> addresses, bits, inverted;
  int32_t reverse;
  std::vector<std::pair<uint32_t, uint32_t>> options;
  bool isProtected;
};

class ProtectionRuleTest : public testing::TestWithParam<PROTECT_ROW> {};

// Copies the row into a body and an option buffer. The buffer's count must match the filled
// entries, since a row without options relies on a count of 0.
TEST_P(ProtectionRuleTest, WordsOfTheProtectionAddressesDecide) {
  const PROTECT_ROW& row = GetParam();
  BODY_INFO body;
  body.ProtectChipAddrOfWords = row.addresses;
  body.ProtectChipBitOfAddr = row.bits;
  body.EnableProtectChipBitOfValue = row.inverted;
  body.ProtectReserse = row.reverse;
  CODE_OPTION_BUFFER options{};
  options.count = static_cast<int32_t>(row.options.size());
  for (size_t i = 0; i < row.options.size(); ++i) {
    options.addresses[i] = row.options[i].first;
    options.values[i] = row.options[i].second;
  }
  EXPECT_EQ(IsChipProtected(body, options), row.isProtected);
}

// A clear bit means protected, 0xFFF7 having bit 3 clear; an inverted entry wants the bit set, and
// reverse turns the verdict round. With two addresses both bits must agree. A word with no option
// reads as all ones, so a plain entry is unprotected and an inverted one protected. Words are 16
// bits wide: bit 16 tests nothing, and 0x10000 counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ProtectionRuleTest,
    testing::Values(
        PROTECT_ROW{"Bit3Clear", {0x2088}, {3}, {}, 0, {{0x2088, 0xFFF7}}, true},
        PROTECT_ROW{"Bit3Set", {0x2088}, {3}, {}, 0, {{0x2088, 0x0008}}, false},
        PROTECT_ROW{"InvertedBit3Set", {0x2088}, {3}, {1}, 0, {{0x2088, 0x0008}}, true},
        PROTECT_ROW{"ReversedClear", {0x2088}, {3}, {}, 1, {{0x2088, 0xFFF7}}, false},
        PROTECT_ROW{"ReversedInvertedSet", {0x2088}, {3}, {1}, 1, {{0x2088, 0x0008}}, false},
        // Bit 2 of the first word, then the mask moves on by 3: bit 5 of the second.
        PROTECT_ROW{"ShiftsAddUp", {0x10, 0x11}, {2, 3}, {}, 0, {{0x10, 0xFFFB}, {0x11, 0xFFDF}}, true},
        PROTECT_ROW{
            "SecondTestsBit5NotBit3", {0x10, 0x11}, {2, 3}, {}, 0, {{0x10, 0xFFFB}, {0x11, 0xFFF7}}, false},
        PROTECT_ROW{"NoOptionsReadAllOnes", {0x2088}, {0}, {}, 0, {}, false},
        PROTECT_ROW{"NoOptionsInverted", {0x2088}, {0}, {1}, 0, {}, true},
        PROTECT_ROW{"BitBeyond15TestsNothing", {0x2088}, {16}, {}, 0, {{0x2088, 0}}, false},
        PROTECT_ROW{"NoAddresses", {}, {}, {}, 0, {{0x2088, 0}}, false},
        PROTECT_ROW{"HighHalfOfAWordIsIgnored", {0x2088}, {0}, {}, 0, {{0x2088, 0x10000}}, true}),
    [](const testing::TestParamInfo<PROTECT_ROW>& info) { return std::string(info.param.name); });

// Eight options and Protect take rows 1 to 9, so the override becomes row 10. It does not replace
// row 9 but is added after it with the value "--". Unpadded, "10 Protect" would sort before "9
// Protect" and the override would no longer come last.
TEST(ChecksumRowsTest, OrdinalsArePaddedSoThatAnOverrideAfterRowNineWins) {
  mcu8v0::CChecksumRows rows;
  for (int i = 0; i < 8; ++i) rows.Add("CodeOption" + std::to_string(i), "0x0000");
  rows.Add("Protect", "YES");
  rows.Override("Protect");
  const Json::Value document = rows.Document(0);
  EXPECT_EQ(document["column"], 0);
  const std::vector<std::string> names = document["items"].getMemberNames();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[8], "009 Protect");
  EXPECT_EQ(names[9], "010 Protect") << "the override comes last in byte order";
  EXPECT_EQ(document["items"]["010 Protect"], "--");
}

class ProgramViewTest : public LayerTest {
 protected:
  // The sample values are picked to be recognisable in the documents: 16383 shows as 0x3FFF and
  // 1234567 bytes as 0x12D687. The whole checksum and the aprom checksum differ, so a text tells
  // which one was used.
  void SetUp() override {
    Make(V0);
    LoadSampleBody("VLX8A04", R"("CodeOption":{"OldValue":16383,"Option":[{"addr":8328,"value":16383}]})");
    MCU8_DOWNLOAD_CTX& context = executor_->Ctx();
    context.program.description = ParseJson(
        R"({"product_label":"演示","ver":3,"modify_time":"2024-01-02 03:04:05","contacts":"张三","remark":"备注|说明"})");
    context.hexData.filesize = 1234567;
    context.hexData.checksum = 0x1234;
    context.hexData.aprom_checksum = 0xABCD;
    context.hexData.package = "SOP8";
  }
  // The generation is an argument, so one loaded context serves to compare the views of both
  // generations.
  Json::Value Document(MCU8_GENERATION generation) const {
    return mcu8v0::ProgramViewDocument(generation, executor_->Ctx());
  }
};

// The digits in front of the names fix the order, as members come out sorted by bytes; "_name"
// sorts after them. A local program shows "-" as its version although its description holds 3, and
// the pipe in the remark passes unchanged.
TEST_F(ProgramViewTest, LocalProgramGivesItsGoldenDocument) {
  EXPECT_EQ(
      JsonToCompactText(Document(V0)),
      "{\"0芯片信息\":{\"0系列\":\"VLX8A\",\"1型号\":\"VLX8A04\",\"2存储类型\":\"-\",\"3 ROM Size\":\"0x1000 "
      "words\",\"4描述\":\"8位OTP单片机, 4K字程序空间, 内置RC振荡器 "
      "(示例型号)\"},\"1程序信息\":{\"0产品名称\":"
      "\"演示\",\"1程序版本\":\"-\",\"2字节数\":\"0x12D687 "
      "(1,234,567)\",\"3CheckSum\":\"0x1234\",\"4代码选项\":"
      "\"0x3FFF \",\"5包名\":\"SOP8\",\"6修改时间\":\"2024-01-02 "
      "03:04:05\",\"7联系人\":\"张三\",\"8联系电话\":"
      "\"\",\"9备注\":\"备注|说明\"},\"_name\":\"芯片型号: VLX8A04\"}\n");
}

// Clearing the file path makes this a server's program. 999 is 0x3E7, padded to four digits. Where
// the body was found by the chip id list, version 1 shows a general 32-bit text in place of the
// series; version 0 keeps the series.
TEST_F(ProgramViewTest, ServerProgramShowsItsVersionAsDelivered) {
  MCU8_DOWNLOAD_CTX& context = executor_->Ctx();
  context.program.filePath.clear();
  context.hexData.filesize = 999;
  context.body.source = BODY_XML::kFromChipIdList;
  const Json::Value v0 = Document(V0);
  EXPECT_EQ(v0["1程序信息"]["1程序版本"], 3) << "a number stays a number";
  EXPECT_EQ(v0["1程序信息"]["2字节数"], "0x03E7 (999)");
  EXPECT_EQ(v0["0芯片信息"]["0系列"], "VLX8A");
  EXPECT_EQ(Document(V1)["0芯片信息"]["0系列"], "32位芯片") << "a body the program's header did not name";
  context.body.source = BODY_XML::kFromHeader;
  EXPECT_EQ(Document(V1)["0芯片信息"]["0系列"], "VLX8A");
}

// The two characters backslash and n become "; ". A real line break stays, and so does the
// backslash at the very end, which has no character after it.
TEST_F(ProgramViewTest, OnlyBackslashNBecomesASeparator) {
  executor_->Ctx().bodyInfo.BodyDescription = "第一\\n第二\n第三\\";
  EXPECT_EQ(Document(V0)["0芯片信息"]["4描述"], "第一; 第二\n第三\\");
}

struct CHECKSUM_ROW {
  const char* name;
  const char* series;
  int32_t showChecksum, threePart, chipType;
  uint32_t checksum;
  const char* v0;
  const char* v1;
};

// Takes over the sample program, whose aprom checksum 0xABCD differs from the rows' own checksums.
class ProgramChecksumTest : public ProgramViewTest, public testing::WithParamInterface<CHECKSUM_ROW> {};

TEST_P(ProgramChecksumTest, EachGenerationPicksItsForm) {
  const CHECKSUM_ROW& row = GetParam();
  BODY_INFO& body = executor_->Ctx().bodyInfo;
  body.BodySeries = body.BaseBodySeries = row.series;
  body.ShowChecksum = row.showChecksum;
  body.Show3PartChecksum = row.threePart;
  body.ChipType = row.chipType;
  executor_->Ctx().hexData.checksum = row.checksum;
  EXPECT_EQ(Document(V0)["1程序信息"]["3CheckSum"], row.v0);
  EXPECT_EQ(Document(V1)["1程序信息"]["3CheckSum"], row.v1);
}

// Four digits are a minimum, so 0x12345 keeps its five; the 24-bit sum has six. Eight digits mean
// that the aprom checksum was taken. The three-part flag counts in version 0 but not in version 1.
// WideSumB, NoSum and a ShowChecksum of 0 change version 1 alone, and -1, not given, still shows
// the sum.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramChecksumTest,
    testing::Values(CHECKSUM_ROW{"Plain", "VLX8A", 1, 0, 8, 0x1234, "0x1234", "0x1234"},
                    CHECKSUM_ROW{"WidthIsAMinimum", "VLX8A", 1, 0, 8, 0x12345, "0x12345", "0x12345"},
                    CHECKSUM_ROW{"Sum24", "VLO99YY", 1, 0, 8, 0x1234, "0x001234", "0x001234"},
                    CHECKSUM_ROW{"ThreePartSeries", "VL17W4Y74", 1, 0, 8, 0x1234, "0x0000ABCD", "0x0000ABCD"},
                    CHECKSUM_ROW{"ThreePartFlag", "VLX8A", 1, 1, 8, 0x1234, "0x0000ABCD", "0x1234"},
                    CHECKSUM_ROW{"ChipType32", "VLX8A", 1, 0, 32, 0x1234, "0x0000ABCD", "0x0000ABCD"},
                    CHECKSUM_ROW{"WideSumA", "VLK10PY24", 1, 0, 8, 0x1234, "0x0000ABCD", "0x0000ABCD"},
                    CHECKSUM_ROW{"WideSumB", "VL17H49Y", 1, 0, 8, 0x1234, "0x1234", "0x0000ABCD"},
                    CHECKSUM_ROW{"NoSum", "VLT37PY08", 1, 0, 8, 0x1234, "0x1234", "-"},
                    CHECKSUM_ROW{"ChecksumHidden", "VLX8A", 0, 0, 8, 0x1234, "0x1234", "-"},
                    CHECKSUM_ROW{"ChecksumNotGiven", "VLX8A", -1, 0, 8, 0x1234, "0x1234", "0x1234"}),
    [](const testing::TestParamInfo<CHECKSUM_ROW>& info) { return std::string(info.param.name); });

class OptionViewsTest : public LayerTest {
 protected:
  // A program of the sample body with user configuration, rolling code and code options.
  void Load(MCU8_GENERATION generation, bool local = true, const std::string& extra = "") {
    Make(generation);
    // The extra text follows the closed CodeOption object, so it has to start with a comma, as in
    // ,"encryptshow":1. The option value 74565 is wider than 16 bits on purpose.
    LoadSampleBody("VLX8A04",
                   R"("UserCfg":[{"addr":8192,"value":1},{"addr":8193,"value":43981}],)"
                   R"("RollCode":{"addr":4080,"bytes":2,"begin":100,"step":1},)"
                   R"("CodeOption":{"OldValue":0,"Option":[{"addr":1,"value":2},{"addr":2,"value":74565},)"
                   R"({"addr":3,"value":4}]})" +
                       extra,
                   local);
    executor_->Ctx().writeLimit = 50;
    SetProgramBytes(std::vector<uint8_t>(16, 0x5A));
  }
};

// Four entries marked 9 come before the six documents marked 7. One of the two addrvalue documents
// is the configuration checksum, which BuildUserConfigView sends along with its own view.
TEST_F(OptionViewsTest, ViewsAfterALoadComeInTheirOrder) {
  Load(V0);
  executor_->NotifyViewsChanged();
  EXPECT_EQ(ViewEvents(), (std::vector<std::string>{"9 addrvalue", "9 codeoption", "9 userconfig",
                                                    "9 rollcode", "7 program", "7 addrvalue", "7 addrvalue",
                                                    "7 userconfig", "7 rollcode", "7 codeoption"}));
  for (const WCOM_EVENT_RECORD& event : Host().Events()) {
    if (event.kind == WCOM_EVENT_VIEW_VALUE) {
      EXPECT_EQ(event.value, 1) << event.text;
    }
  }
  EXPECT_EQ(owner_.waits, 0) << "version 0 does not wait";
  const CViewHost views = Host().Views();
  EXPECT_TRUE(views.IsShown("rollcode"));
  EXPECT_EQ(views.ListCell("ConfigCheckSum", 1),
            FormatText("0x%04X", mcu8v0::UserConfigChecksum(executor_->Ctx())));
  EXPECT_EQ(views.ProgramCaption(), "芯片型号: VLX8A04");
}

// Row names give the address in decimal and hexadecimal. Row numbers are negative, the mark of a
// read-only row, even for a local program. The checksum is lower case in this view and upper case
// in the addrvalue list.
TEST_F(OptionViewsTest, UserConfigurationRowsAndChecksum) {
  Load(V0);
  executor_->BuildUserConfigView();
  const uint16_t checksum = mcu8v0::UserConfigChecksum(executor_->Ctx());
  const Json::Value expected = ParseJson(
      R"({"UserConfig":{"8192 0x2000":"|-1|0x0001||2|4","8193 0x2001":"|-2|0xabcd||2|4","_commands":"1",)"
      R"("ConfigCheckSum":")" +
      FormatText("|-100|0x%04x|用户选项校验和", checksum) + "\"}}");
  EXPECT_EQ(LastDocument("userconfig"), expected);
  EXPECT_EQ(LastDocument("addrvalue")["items"]["ConfigCheckSum"], FormatText("0x%04X", checksum));
  EXPECT_EQ(LastDocument("addrvalue")["column"], 0);
}

TEST_F(OptionViewsTest, WithoutUserConfigurationOnlyTheCommandIsSent) {
  Make(V0);
  LoadSampleBody("VLX8A04", R"("RollCode":{})", false);
  executor_->BuildUserConfigView();
  EXPECT_EQ(LastDocument("userconfig"), ParseJson(R"({"UserConfig":{"_commands":"0"}})"));
  EXPECT_TRUE(Host().ViewTexts("addrvalue").empty());
}

// Clearing programLoaded silences three of the builders even though the program data is still
// there.
TEST_F(OptionViewsTest, NothingIsSentWhileNoProgramIsLoaded) {
  Load(V0);
  executor_->Ctx().programLoaded = 0;
  executor_->BuildUserConfigView();
  executor_->BuildRollCodeView();
  executor_->BuildCodeOptionView();
  EXPECT_TRUE(Host().Events().empty());
  executor_->BuildProgramView();
  EXPECT_EQ(ViewEvents(), std::vector<std::string>{"7 program"}) << "the program view is built all the same";
}

// A row's text is its number, the value, a help text and then format fields, separated by pipes.
// In the length row the current choice stands first and the choices follow, divided by line
// breaks. 4080 shows as 0x0FF0.
TEST_F(OptionViewsTest, LocalRollingCodeRowsAreEditable) {
  Load(V0);
  executor_->BuildRollCodeView();
  EXPECT_EQ(
      LastDocument("rollcode"),
      ParseJson(
          R"({"滚动码":{"0 滚动码开始地址":"|1|0x0FF0|设置滚动码的地址,范围:0x0000--0x1FFF|2|4",)"
          R"("1 滚动码长度":"|2|2字节\n不设置\n2字节\n4字节|设置滚动码值的字节数",)"
          R"("2 当前值":"|3|0x0064|设置滚动码的起始值|2|4",)"
          R"("3 步进值":"|4|1|设置滚动码的间隔值，比如起始值为100 步进值为2，则滚动码为100, 102, 104, 106...|1|0-10"},)"
          R"("烧录次数":{"0 烧录次数":"|5|50|设置程序最大的烧录次数, 0表示不限制次数|1"}})"));
}

// For a server's program the row numbers turn negative and the length offers just the current
// choice, so it stands there twice: as value and as single choice.
TEST_F(OptionViewsTest, ServerRollingCodeRowsAreReadOnlyWithTheCurrentLengthAlone) {
  Load(V0, false);
  executor_->BuildRollCodeView();
  const Json::Value document = LastDocument("rollcode");
  EXPECT_EQ(document["滚动码"]["1 滚动码长度"], "|-2|2字节\n2字节|设置滚动码值的字节数");
  EXPECT_EQ(document["烧录次数"]["0 烧录次数"].asString().substr(0, 4), "|-5|");
  EXPECT_EQ(document["滚动码"]["0 滚动码开始地址"].asString().substr(0, 4), "|-1|");
  EXPECT_EQ(Host().Views().PropertyView("rollcode")->groups[0].rows[1].choices,
            std::vector<std::string>{"2字节"});
}

struct LENGTH_ROW {
  int bytes;
  const char* length;
  const char* value;
};

class RollCodeLengthTest : public OptionViewsTest, public testing::WithParamInterface<LENGTH_ROW> {};

// The label and the digits of the value follow different rules. The digits are twice the stored
// length, so 9 bytes give 18 digits although the label says 4. One byte is labelled 2 but has two
// digits, and an unset length keeps four.
TEST_P(RollCodeLengthTest, LengthTextAndValueDigits) {
  Load(V0);
  executor_->Ctx().program.programData["RollCode"]["bytes"] = GetParam().bytes;
  executor_->BuildRollCodeView();
  const Json::Value code = LastDocument("rollcode")["滚动码"];
  EXPECT_EQ(code["1 滚动码长度"].asString().substr(0, code["1 滚动码长度"].asString().find('\n')),
            std::string("|2|") + GetParam().length);
  EXPECT_EQ(code["2 当前值"], GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, RollCodeLengthTest,
                         testing::Values(LENGTH_ROW{0, "不设置", "|3|0x0064|设置滚动码的起始值|2|4"},
                                         LENGTH_ROW{1, "2字节", "|3|0x64|设置滚动码的起始值|2|2"},
                                         LENGTH_ROW{3, "3字节", "|3|0x000064|设置滚动码的起始值|2|6"},
                                         LENGTH_ROW{9, "4字节",
                                                    "|3|0x000000000000000064|设置滚动码的起始值|2|18"}),
                         [](const testing::TestParamInfo<LENGTH_ROW>& info) {
                           return "Bytes" + std::to_string(info.param.bytes);
                         });

// This series gets one more group. With no mode stored, mode one is current and both modes are
// offered.
TEST_F(OptionViewsTest, RollingCodeModeGroupForItsSeries) {
  Load(V0);
  executor_->Ctx().bodyInfo.BodySeries = "VLX8Q2";
  executor_->BuildRollCodeView();
  EXPECT_EQ(LastDocument("rollcode")["滚动码方式"]["0 滚动码方式"],
            "|6|方式一\n方式一\n方式二|设置滚动码方式");
  executor_->Ctx().program.programData.removeMember("RollCode");
  // Drops the events of the first build, or the check for no events below would see them.
  Host().Clear();
  executor_->BuildRollCodeView();
  EXPECT_TRUE(Host().Events().empty()) << "no rolling code, no view";
}

// The leading number is the sort order and starts at 1, while the option's own number starts at 0.
// 74565, 0x12345, is cut to 0x2345.
TEST_F(OptionViewsTest, ThreeCodeOptionsNumberedFromOneBeforeAndZeroAfter) {
  Load(V0);
  executor_->BuildCodeOptionView();
  EXPECT_EQ(LastDocument("codeoption"),
            ParseJson(R"({"items":{"1 CodeOption0":"|-1|0x0002||2|4","2 CodeOption1":"|-1|0x2345||2|4",)"
                      R"("3 CodeOption2":"|-1|0x0004||2|4","_commands":"1"}})"));
}

// With encryptshow set, reads give 0x00 where the program holds 0x5A but still report four bytes.
// Clearing it and notifying again brings 0x5A back, so the stored bytes were not overwritten.
TEST_F(OptionViewsTest, EncryptShowHidesEveryBufferBehindZero) {
  Load(V0, true, R"(,"encryptshow":1)");
  executor_->NotifyViewsChanged();
  uint8_t bytes[4] = {};
  ASSERT_EQ(executor_->ReadMemory(BUFFER_PROGRAM, 0, bytes, sizeof bytes), 4);
  EXPECT_EQ(bytes[0], 0x00);
  executor_->Ctx().program.programData["encryptshow"] = 0;
  executor_->NotifyViewsChanged();
  ASSERT_EQ(executor_->ReadMemory(BUFFER_PROGRAM, 0, bytes, sizeof bytes), 4);
  EXPECT_EQ(bytes[0], 0x5A);
}

// The stop event is set beforehand, so the test need not sit out the second. The wait is still
// counted, and the views are sent after it.
TEST_F(OptionViewsTest, Version1WaitsASecondUnlessTheLibraryStops) {
  Load(V1);
  owner_.stop.Set();
  executor_->NotifyViewsChanged();
  EXPECT_EQ(owner_.waits, 1);
  EXPECT_EQ(ViewEvents().size(), 10u) << "the views follow the wait";
}

// Version 1 puts the length before the address and writes the address with eight digits. Option
// word 1 replaces the 0x2345 of the program data.
TEST_F(OptionViewsTest, Version1Formats) {
  Load(V1, true, R"(,"encryptshow":0)");
  executor_->Ctx().program.optionWords[1] = 0x1F00;
  executor_->BuildRollCodeView();
  executor_->BuildCodeOptionView();
  const Json::Value code = LastDocument("rollcode")["滚动码"];
  EXPECT_EQ(code["1 滚动码开始地址"], "|1|0x00000FF0|设置滚动码的地址,范围:0x00000000--0x00001FFF|2|8");
  EXPECT_EQ(code["0 滚动码长度"].asString().substr(0, 10), "|2|2字节");
  EXPECT_EQ(LastDocument("codeoption")["items"]["2 CodeOption1"], "|-1|0x1F00||2|4")
      << "the option word wins";

  executor_->Ctx().hexData.encryptfile = 1;
  executor_->BuildRollCodeView();
  EXPECT_EQ(LastDocument("rollcode")["滚动码"]["2 当前值"].asString().substr(0, 4), "|-3|")
      << "an encrypted local program is read-only in version 1";

  // This body name widens the options to eight digits. Option 2, whose option word the test does
  // not set, keeps the 4 of the program data.
  executor_->Ctx().bodyInfo.BodyName = "VL17P41Y option 16K";
  executor_->BuildCodeOptionView();
  EXPECT_EQ(LastDocument("codeoption")["items"]["2 CodeOption1"], "|-1|0x00001F00||2|8");
  EXPECT_EQ(LastDocument("codeoption")["items"]["3 CodeOption2"], "|-1|0x00000004||2|8");
}

}  // namespace

}  // namespace mcu8test

}  // namespace velmora
