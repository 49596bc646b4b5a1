/*
 * Checks how a 32-bit code option value becomes address and value words, how a single word that
 * was read back is normalised, and how stored option values are listed as text. The first two
 * checks are driven by tables whose rows mostly pick a chip through a name taken from a ChipGroup,
 * so they follow the group data instead of spelling names out. The word check also needs entries
 * in codeoption.ini, which it writes before it converts anything. Both generations go through all
 * three checks, including cases where a list of one generation must have no effect in the other.
 * The text check reuses one body and one output string, so the order of its calls matters.
 */
#include "mcu8/CodeOptionWords.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/ini.h"
#include "program/ChipGroups.h"
#include "testkit/ProgramFolderTest.h"

namespace velmora {

namespace {

using mcu8v0::MCU8_GENERATION;
using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr MCU8_GENERATION V0 = MCU8_GENERATION::V0;
constexpr MCU8_GENERATION V1 = MCU8_GENERATION::V1;

// The one name of the group that the row's body carries; the groups' members are data.
std::string NameIn(ChipGroup group, size_t index = 0) { return std::string(ChipGroupNames(group)[index]); }

// One conversion case. The chip is matched by series or by body name: the option family rows carry
// a series that belongs to no rule and rely on bodyName alone.
struct WORDS_ROW {
  // Becomes the suffix of the generated test name, so it must be unique within its suite and made
  // of letters, digits or underscores, as GoogleTest demands.
  const char* name;
  MCU8_GENERATION generation;
  // Selects between two layouts of the same value in version 1. For rule 7 and 0x12345678, false
  // gives 0x1234FF at 0x0800 and 0x5678 at 0x0801, while true gives 0x5678 and then 0x1234. Rule 1
  // gives the same word with the flag set.
  bool wordLayout;
  std::string series;
  std::string bodyName;
  uint32_t value;
  // The order counts, because the vectors are compared element by element. An empty list means
  // that no rule applies, which is still a successful call with a count of zero.
  Words words;  // address, value
};

class CodeOptionWordsTest : public testkit::ProgramFolderTest,
                            public testing::WithParamInterface<WORDS_ROW> {};

// Runs each row twice, first with the series and body name set directly, then with the series
// given only as the base series.
TEST_P(CodeOptionWordsTest, ValueBecomesTheRulesWords) {
  const WORDS_ROW& row = GetParam();
  // The entry is wider than 16 bits on purpose: the rule 26 rows expect 0xABCD, so only the low
  // half of 0x1ABCD may arrive. The key is the body name X26 followed by ICD. Rows with body X27
  // find no entry and show the defaults instead, 15 for rule 26 and 0 for the words at 0xF800.
  ASSERT_NE(WritePrivateProfileString("CODE_OP", "X26ICD", "0x1ABCD", (home / "codeoption.ini").c_str()), 0);
  // The suffix _1 addresses the second word of the family, counted from zero. Hence 0x55 is
  // expected at 0x1FFFF804, while the words at 0x1FFFF800 and 0x1FFFF808, which have no entry,
  // come out as 0xFFFFFFFF.
  ASSERT_NE(WritePrivateProfileString("CODE_OP", (NameIn(ChipGroup::MODELS_V1_OPTION_WORDS_3) + "_1").c_str(),
                                      "0x55", (home / "codeoption.ini").c_str()),
            0);
  BODY_INFO body;
  body.BodySeries = row.series;
  body.BodyName = row.bodyName;
  PROGRAM_CODE_OPTIONS options;
  // A leftover count that the call has to overwrite. Rows without a rule expect zero words, so a
  // count that is merely left alone would fail them.
  options.options.count = 99;
  // The result is 1 for rows without a matching rule too, so the return value does not tell
  // whether words were produced; the count does.
  ASSERT_EQ(mcu8v0::ReadCodeOptionIni(row.generation, row.value, body, options, row.wordLayout), 1);
  Words words;
  for (int32_t i = 0; i < options.options.count; ++i)
    words.emplace_back(options.options.addresses[i], options.options.values[i]);
  EXPECT_EQ(words, row.words);

  // The base series counts as the series.
  BODY_INFO based;
  // BodySeries stays unset here, so a series rule can be found only through BaseBodySeries.
  based.BaseBodySeries = row.series;
  based.BaseBodyName = row.bodyName;
  based.BodyName = row.bodyName;
  ASSERT_EQ(mcu8v0::ReadCodeOptionIni(row.generation, row.value, based, options, row.wordLayout), 1);
  EXPECT_EQ(options.options.count, static_cast<int32_t>(row.words.size()));
}

// All four bytes differ, so a swapped, shifted or dropped byte shows in the result: the low half
// is 0x5678, the high half 0x1234, and a shift left by one byte gives 0x34567800 once the top byte
// falls out of 32 bits.
constexpr uint32_t v = 0x12345678;

// Builds a row for the first series name of the group. The body is fixed to X26 so that the X26ICD
// entry of the ini file applies; rows that need another body or another name of the group are
// written out as WORDS_ROW.
WORDS_ROW Rule(const char* name, ChipGroup group, Words words, MCU8_GENERATION generation = V0,
               bool layout = false, uint32_t value = v) {
  return {name, generation, layout, NameIn(group), "X26", value, std::move(words)};
}

using G = ChipGroup;

// Rules 7, 22 and 24 get their own input because the default would not show their effect as
// plainly: 0x00123456 is split into 0x12FF and 0x3456, the high part moved up a byte and filled
// with FF. The row Version1SeriesOfRule9 takes the name at index 3, so that group needs at least
// four names, and that name must stay out of the version 0 rules for the row to yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Version0, CodeOptionWordsTest,
    testing::Values(
        Rule("Rule1", G::SERIES_CODE_RULE_1, {{0x0FFC, v}}),
        Rule("Rule2", G::SERIES_CODE_RULE_2, {{0x07FF, v}}),
        Rule("Rule3", G::SERIES_CODE_RULE_3, {{0x2070, 0x34567800}}),
        Rule("Rule4", G::SERIES_CODE_RULE_4, {{0x2000, v}}),
        Rule("Rule5", G::SERIES_CODE_RULE_5, {{0x2080, v}}),
        Rule("Rule6", G::SERIES_CODE_RULE_6, {{0x2080, 0x5678}, {0x2081, 0x1234}}),
        Rule("Rule7", G::SERIES_CODE_RULE_7, {{0x0800, 0x12FF}, {0x0801, 0x3456}}, V0, false, 0x00123456),
        Rule("Rule8", G::SERIES_CODE_RULE_8, {{0x0400, 0x5678}}),
        Rule("Rule9", G::SERIES_CODE_RULE_9, {{0x0800, 0x5678}}),
        Rule("Rule10", G::SERIES_CODE_RULE_10, {{0x0400, v}}),
        Rule("Rule11", G::SERIES_CODE_RULE_11, {{0x1010, 0x5678}, {0x1011, 0x1234FF}}),
        Rule("Rule12", G::SERIES_CODE_RULE_12, {{0x2000, 0x5678}, {0x2001, 0x1234}}),
        Rule("Rule13", G::SERIES_CODE_RULE_13, {{0x2038, 0x34567800}}),
        Rule("Rule14", G::SERIES_CODE_RULE_14, {{0x2088, v}}),
        Rule("Rule15", G::SERIES_CODE_RULE_15, {{0x041C, 0x34567800}}),
        Rule("Rule16", G::SERIES_CODE_RULE_16, {{0x1038, 0x7800}}),
        Rule("Rule17", G::SERIES_CODE_RULE_17, {{0x0838, 0x7800}, {0x083A, 0xFF00}}),
        Rule("Rule18", G::SERIES_CODE_RULE_18, {{0x1000, 0x3400}, {0x1001, 0x5678}, {0x100A, 0x12}}),
        Rule("Rule19", G::SERIES_CODE_RULE_19, {{0x07FD, v}}),
        Rule("Rule20", G::SERIES_CODE_RULE_20, {{0x0800, 0x5678}, {0x0801, 0x1234}}),
        Rule("Rule21", G::SERIES_CODE_RULE_21, {{0x2080, v}}),
        Rule("Rule22", G::SERIES_CODE_RULE_22, {{0x0FFF, 1}}, V0, false, 0x12345679),
        Rule("Rule23", G::SERIES_CODE_RULE_23, {{0x0FFC, 0}}),
        Rule("Rule24", G::SERIES_CODE_RULE_24, {{0x0FFF, 1}}, V0, false, 0xFFFFFFFF),
        Rule("Rule25", G::SERIES_CODE_RULE_25, {{0x0400, 0x5678}, {0x0401, 0x1234}}),
        Rule("Rule26ReadsItsIcdWord", G::SERIES_CODE_RULE_26,
             {{0x0800, 0x5678}, {0x0801, 0x1234}, {0x0802, 0xABCD}}),
        WORDS_ROW{"Version1SeriesOfRule9", V0, false, NameIn(G::SERIES_V1_CODE_RULE_9, 3), "X26", v, {}},
        Rule("Version1FurtherRule", G::SERIES_V1_CODE_RULE_2000, {}),
        WORDS_ROW{"NoRule", V0, false, "VLX9NONE", "X26", v, {}}),
    [](const testing::TestParamInfo<WORDS_ROW>& info) { return info.param.name; });

// Version 1: the same rules, its own rule 9 series, its layout flag, its further rules (the
// third and fourth words of which are 0xFFFF) and its option family.
INSTANTIATE_TEST_SUITE_P(
    Version1, CodeOptionWordsTest,
    testing::Values(
        Rule("Rule7WithoutFlag", G::SERIES_CODE_RULE_7, {{0x0800, 0x1234FF}, {0x0801, 0x5678}}, V1),
        Rule("Rule7WithFlag", G::SERIES_CODE_RULE_7, {{0x0800, 0x5678}, {0x0801, 0x1234}}, V1, true),
        Rule("Rule11WithFlag", G::SERIES_CODE_RULE_11, {{0x1010, 0x5678}, {0x1011, 0x1234}}, V1, true),
        Rule("Rule15WithFlag", G::SERIES_CODE_RULE_15, {{0x041C, 0x5678}}, V1, true),
        Rule("Rule16WithFlag", G::SERIES_CODE_RULE_16, {{0x1038, 0x5678}}, V1, true),
        Rule("Rule17WithFlag", G::SERIES_CODE_RULE_17, {{0x0838, 0x5678}, {0x083A, 0x1234}}, V1, true),
        Rule("Rule18WithFlag", G::SERIES_CODE_RULE_18, {{0x1000, 0x5670}, {0x1001, 0x1234}, {0x100A, 0x12}},
             V1, true),
        Rule("Rule18WithoutFlag", G::SERIES_CODE_RULE_18,
             {{0x1000, 0x3400}, {0x1001, 0x5678}, {0x100A, 0x12}}, V1),
        Rule("Rule21WithFlag", G::SERIES_CODE_RULE_21, {{0x2080, 0x5678}}, V1, true),
        Rule("Rule1Unchanged", G::SERIES_CODE_RULE_1, {{0x0FFC, v}}, V1, true),
        Rule("Rule9HasAFurtherSeries", G::SERIES_V1_CODE_RULE_9, {{0x0800, 0x5678}}, V1),
        WORDS_ROW{
            "Rule9OwnSeries", V1, false, NameIn(G::SERIES_V1_CODE_RULE_9, 3), "X26", v, {{0x0800, 0x5678}}},
        Rule("Rule26IcdDefault", G::SERIES_CODE_RULE_26,
             {{0x0800, 0x5678}, {0x0801, 0x1234}, {0x0802, 0xABCD}}, V1),
        WORDS_ROW{"Rule26IcdWithoutEntry",
                  V1,
                  false,
                  NameIn(G::SERIES_CODE_RULE_26),
                  "X27",
                  v,
                  {{0x0800, 0x5678}, {0x0801, 0x1234}, {0x0802, 15}}},
        Rule("ThreeWordsAt2020", G::SERIES_V1_CODE_RULE_2020_3,
             {{0x2020, 0x5678}, {0x2022, 0x1234}, {0x2023, 0xFFFF}}, V1),
        WORDS_ROW{"ThreeWordsAtF800",
                  V1,
                  false,
                  NameIn(G::SERIES_V1_CODE_RULE_F800),
                  "X27",
                  v,
                  {{0xF800, 0x5678}, {0xF801, 0x1234}, {0xF802, 0}}},
        Rule("OneWordAt2000", G::SERIES_V1_CODE_RULE_2000, {{0x2000, v}}, V1),
        Rule("ThreeWordsAt1020", G::SERIES_V1_CODE_RULE_1020_3,
             {{0x1020, 0x5678}, {0x1021, 0x1234}, {0x1022, 0xFFFF}}, V1),
        Rule("FourWordsAt1020", G::SERIES_V1_CODE_RULE_1020_4,
             {{0x1020, 0x5678}, {0x1021, 0x1234}, {0x1022, 0xFFFF}, {0x1023, 0xFFFF}}, V1),
        Rule("FourWordsAt2020", G::SERIES_V1_CODE_RULE_2020_4,
             {{0x2020, 0x5678}, {0x2021, 0x1234}, {0x2022, 0xFFFF}, {0x2023, 0xFFFF}}, V1),
        WORDS_ROW{"OptionFamilyTakesItsWordsFromTheFile",
                  V1,
                  false,
                  "VLX9NONE",
                  NameIn(G::MODELS_V1_OPTION_WORDS_3),
                  v,
                  {{0x1FFFF800, 0xFFFFFFFF}, {0x1FFFF804, 0x55}, {0x1FFFF808, 0xFFFFFFFF}}},
        WORDS_ROW{"OptionFamilyOfFiveWords",
                  V1,
                  false,
                  "VLX9NONE",
                  NameIn(G::MODELS_V1_OPTION_WORDS_5),
                  v,
                  {{0x1FFFF800, 0xFFFFFFFF},
                   {0x1FFFF804, 0xFFFFFFFF},
                   {0x1FFFF808, 0xFFFFFFFF},
                   {0x1FFFF80C, 0xFFFFFFFF},
                   {0x1FFFF810, 0xFFFFFFFF}}},
        WORDS_ROW{"OptionFamilyLowFourWords",
                  V1,
                  false,
                  "VLX9NONE",
                  NameIn(G::MODELS_V1_OPTION_LOW_WORDS_4),
                  v,
                  {{0x08000000, 0xFFFFFFFF},
                   {0x08000004, 0xFFFFFFFF},
                   {0x08000008, 0xFFFFFFFF},
                   {0x0800000C, 0xFFFFFFFF}}},
        WORDS_ROW{"OptionFamilyIsNoVersion0Rule",
                  V0,
                  false,
                  "VLX9NONE",
                  NameIn(G::MODELS_V1_OPTION_WORDS_3),
                  v,
                  {}},
        WORDS_ROW{"NoRule", V1, true, "VLX9NONE", "X26", v, {}}),
    [](const testing::TestParamInfo<WORDS_ROW>& info) { return info.param.name; });

// One normalisation case; either bodyName or series may be empty, so that a match can come from
// the other one alone.
struct ADJUST_ROW {
  const char* name;
  MCU8_GENERATION generation;
  std::string bodyName;
  std::string series;
  // Position of the word among the option words. The same rule can treat positions differently: N1
  // turns 0x1234 into 0x1200 at index 0, leaves it alone at index 1 and makes it 0x0034 at index
  // 2.
  int wordIndex;
  uint16_t in;
  uint16_t out;
};

class AdjustWordTest : public testing::TestWithParam<ADJUST_ROW> {};

// The word is changed in place, and the call returns 1 even when no rule matches and the word
// stays as it was.
TEST_P(AdjustWordTest, ReadBackWordIsNormalised) {
  const ADJUST_ROW& row = GetParam();
  BODY_INFO body;
  body.BodyName = row.bodyName;
  body.BodySeries = row.series;
  uint16_t word = row.in;
  EXPECT_EQ(mcu8v0::AdjustCodeOptionWord(row.generation, body, row.wordIndex, word), 1);
  EXPECT_EQ(word, row.out);
}

// BodyRuleBeforeSeriesRule gives a body of N1 and a series of N7 at once. For 0x00A5, N1 clears
// the low byte and leaves 0, whereas N7 would give 1, so the expected 0 proves that the body name
// wins. The N7 rows show that only the low byte decides: 0x00A5 becomes 1 but 0xA500 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Table, AdjustWordTest,
    testing::Values(ADJUST_ROW{"N1Word0", V0, NameIn(G::MODELS_ADJUST_N1), "", 0, 0x1234, 0x1200},
                    ADJUST_ROW{"N1Word1", V0, NameIn(G::MODELS_ADJUST_N1), "", 1, 0x1234, 0x1234},
                    ADJUST_ROW{"N1Word2", V0, NameIn(G::MODELS_ADJUST_N1), "", 2, 0x1234, 0x0034},
                    ADJUST_ROW{"N2Body", V0, NameIn(G::MODELS_ADJUST_N2), "", 0, 0x1200, 0x12FF},
                    ADJUST_ROW{"N2Series", V0, "", NameIn(G::SERIES_ADJUST_N2), 0, 0x1200, 0x12FF},
                    ADJUST_ROW{"N3", V0, NameIn(G::MODELS_ADJUST_N3, 2), "", 0, 0xABCD, 0xAB00},
                    ADJUST_ROW{"N4Word1", V0, NameIn(G::MODELS_ADJUST_N4), "", 1, 0x1200, 0x12FF},
                    ADJUST_ROW{"N4Word0", V0, NameIn(G::MODELS_ADJUST_N4), "", 0, 0x1200, 0x1200},
                    ADJUST_ROW{"N5Word0", V0, NameIn(G::MODELS_ADJUST_N5), "", 0, 0x1234, 0x1200},
                    ADJUST_ROW{"N5Word1", V0, NameIn(G::MODELS_ADJUST_N5), "", 1, 0x0034, 0xFF34},
                    ADJUST_ROW{"N6", V0, NameIn(G::MODELS_ADJUST_N6, 1), "", 0, 0x1235, 0x0001},
                    ADJUST_ROW{"N7Clear", V0, "", NameIn(G::SERIES_ADJUST_N7), 0, 0x0000, 0},
                    ADJUST_ROW{"N7Set", V0, "", NameIn(G::SERIES_ADJUST_N7), 0, 0x00A5, 1},
                    ADJUST_ROW{"N7HighByteOnly", V0, "", NameIn(G::SERIES_ADJUST_N7), 0, 0xA500, 0},
                    ADJUST_ROW{"BodyRuleBeforeSeriesRule", V0, NameIn(G::MODELS_ADJUST_N1),
                               NameIn(G::SERIES_ADJUST_N7), 0, 0x00A5, 0x0000},
                    ADJUST_ROW{"NoRule", V0, "VLX8A04", "VLX8A", 0, 0x1234, 0x1234},
                    ADJUST_ROW{"Version1N1", V1, "", NameIn(G::SERIES_V1_ADJUST_N1), 2, 0x1234, 0x0034},
                    ADJUST_ROW{"Version1N5", V1, "", NameIn(G::SERIES_V1_ADJUST_N5), 1, 0x0034, 0xFF34},
                    ADJUST_ROW{"Version1N7", V1, "", NameIn(G::SERIES_V1_ADJUST_N7), 0, 0x0001, 1},
                    ADJUST_ROW{"Version1IgnoresVersion0Lists", V1, NameIn(G::MODELS_ADJUST_N1), "", 0, 0x1234,
                               0x1234},
                    ADJUST_ROW{"Version0IgnoresVersion1Lists", V0, "", NameIn(G::SERIES_V1_ADJUST_N1), 0,
                               0x1234, 0x1234}),
    [](const testing::TestParamInfo<ADJUST_ROW>& info) { return info.param.name; });

// Builds a program whose option list holds the given values as decimal text, so 0x1234 is stored
// as "4660" and the listing has to parse it before printing hexadecimal. All entries share one
// address.
PROGRAM_INFO WithOptions(const std::vector<uint32_t>& values) {
  PROGRAM_INFO program;
  program.programData["CodeOption"]["OldValue"] = 1;
  // Assigning an array value first makes the list exist even when no values are given, which is a
  // different case from a program without any list. The reference points into the program's own
  // JSON tree, so the appends below fill it directly.
  Json::Value& list = program.programData["CodeOption"]["Option"] = Json::Value(Json::arrayValue);
  for (const uint32_t value : values) {
    Json::Value entry;
    entry["addr"] = "0x2000";
    entry["value"] = std::to_string(value);
    list.append(entry);
  }
  return program;
}

// Covers the difference between no option data and an empty list, then which source each
// generation reads, then the width of the printed numbers.
TEST(CodeOptionRowsTest, ValuesAreListedAsTextOrNotAtAll) {
  BODY_INFO body;
  // Starts non-empty so that the first call has to clear it, even though that call returns 0.
  std::string text = "stale";
  EXPECT_EQ(mcu8v0::BuildCodeOptionRows(V0, PROGRAM_INFO(), body, text), 0);
  EXPECT_EQ(text, "");
  // An empty list counts as present: the result is 1, with empty text.
  EXPECT_EQ(mcu8v0::BuildCodeOptionRows(V0, WithOptions({}), body, text), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(mcu8v0::BuildCodeOptionRows(V0, WithOptions({0x1234, 0xFF}), body, text), 1);
  // Values are padded to four digits, and each one is followed by a space, the last one included.
  EXPECT_EQ(text, "0x1234 0x00FF ");

  PROGRAM_INFO program = WithOptions({0x1234, 0xFF});
  // Only the second option word is set. Version 1 prints it in place of the list's 0xFF, while the
  // first position, left at its default, still shows 0x1234 from the list. A value that needs more
  // than four digits is printed in full.
  program.optionWords[1] = 0xABCDEF01;
  EXPECT_EQ(mcu8v0::BuildCodeOptionRows(V1, program, body, text), 1);
  EXPECT_EQ(text, "0x1234 0xABCDEF01 ");
  EXPECT_EQ(mcu8v0::BuildCodeOptionRows(V0, program, body, text), 1);
  EXPECT_EQ(text, "0x1234 0x00FF ") << "version 0 keeps the list";
  // Matching through the base body name is enough to switch version 1 to eight digits, so 0x1234
  // is now printed as 0x00001234. This must come after the calls above, which expect the
  // four-digit form from the same body.
  body.BaseBodyName = NameIn(G::MODELS_V1_OPTION_TEXT);
  EXPECT_EQ(mcu8v0::BuildCodeOptionRows(V1, program, body, text), 1);
  EXPECT_EQ(text, "0x00001234 0xABCDEF01 ");
}

}  // namespace

}  // namespace velmora
