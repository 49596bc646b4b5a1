/*
 * Covers the conversions between Json::Value and plain text or numbers, plus parsing, compact
 * writing and the ProgramConfig lookup. Tables of rows feed values of each JSON kind to the text
 * and integer conversions, and single tests add what a table cannot show, such as the locale, the
 * buffer size and broken UTF-8. Several functions write into a caller's array and return text from
 * it, so the checks also fix where a long text is cut.
 */
#include "common/JsonHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

namespace velmora {
namespace {

struct TextRow {
  const char* name;
  Json::Value value;
  const char* text;
};

class JsonToTextTest : public testing::TestWithParam<TextRow> {};

TEST_P(JsonToTextTest, GivesTheValueAsText) {
  char buffer[64];
  EXPECT_STREQ(JsonToText(GetParam().value, buffer), GetParam().text);
  // The buffer and the std::string variants have to agree, so rows in this table need texts that
  // fit into 63 characters.
  EXPECT_EQ(JsonToString(GetParam().value), GetParam().text);
}

// Booleans become 1 and 0, reals get six decimals, and null, arrays and objects give an empty
// text. The 2^40 and largest unsigned rows would come out wrong if a number passed through a
// narrower or signed type.
INSTANTIATE_TEST_SUITE_P(Table, JsonToTextTest,
                         testing::Values(TextRow{"True", true, "1"}, TextRow{"False", false, "0"},
                                         TextRow{"Null", Json::Value(), ""}, TextRow{"Negative", -5, "-5"},
                                         TextRow{"Beyond32Bits", Json::Int64(1) << 40, "1099511627776"},
                                         TextRow{"LargestUnsigned", std::numeric_limits<Json::UInt64>::max(),
                                                 "18446744073709551615"},
                                         TextRow{"Real", 1.5, "1.500000"}, TextRow{"Text", "abc", "abc"},
                                         TextRow{"Array", Json::Value(Json::arrayValue), ""},
                                         TextRow{"Object", Json::Value(Json::objectValue), ""}),
                         [](const testing::TestParamInfo<TextRow>& info) {
                           return std::string(info.param.name);
                         });

struct Int64Row {
  const char* name;
  Json::Value value;
  int64_t number;
};

class JsonToInt64Test : public testing::TestWithParam<Int64Row> {};

TEST_P(JsonToInt64Test, GivesTheValueAsA64BitInteger) {
  EXPECT_EQ(JsonToInt64(GetParam().value), GetParam().number);
}

// Out-of-range input depends on the kind: the unsigned value 2^63 keeps its bits and turns into
// the smallest int64_t, while the real 1e300 is held at the largest one. Reals are cut towards
// zero, so -2.9 gives -2, and texts are read up to the first character that does not fit.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonToInt64Test,
    testing::Values(Int64Row{"HexText", "0x1F", 31}, Int64Row{"BlankThenNegativeText", " -12", -12},
                    Int64Row{"TextStopsAtTheFirstNonDigit", "42kB", 42}, Int64Row{"EmptyText", "", 0},
                    Int64Row{"True", true, 1}, Int64Row{"False", false, 0},
                    Int64Row{"Beyond32Bits", Json::Int64(-1) << 40, -(int64_t{1} << 40)},
                    Int64Row{"Unsigned", Json::UInt64(1) << 63, std::numeric_limits<int64_t>::min()},
                    Int64Row{"RealTruncated", -2.9, -2},
                    Int64Row{"RealBeyondTheRange", 1e300, std::numeric_limits<int64_t>::max()},
                    Int64Row{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0},
                    Int64Row{"Null", Json::Value(), 0}, Int64Row{"Array", Json::Value(Json::arrayValue), 0},
                    Int64Row{"Object", Json::Value(Json::objectValue), 0}),
    [](const testing::TestParamInfo<Int64Row>& info) { return std::string(info.param.name); });

TEST(JsonToTextTest, RealsIgnoreACommaLocale) {
  // Copied into a string because the pointer from setlocale may be invalid after the next call.
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma locale installed";
  char buffer[64];
  // The text is taken and the locale restored before the check, since the locale belongs to the
  // whole process and would affect later tests.
  const std::string text = JsonToText(Json::Value(-2.25), buffer);
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "-2.250000");
}

TEST(JsonToTextTest, HugeRealIsCutToTheBuffer) {
  char buffer[64];
  const std::string text = JsonToText(Json::Value(1e300), buffer);
  // Written out in full, 1e300 has 301 digits before the point. The 64-byte buffer keeps 63
  // characters and the terminator.
  EXPECT_EQ(text.size(), 63u);
  EXPECT_EQ(text.substr(0, 2), "10");
}

TEST(JsonToTextBufferTest, CutsTextsOnACharacterBoundary) {
  // Room for 32 bytes of text and the terminator. Ten of the characters below take 30 bytes, so
  // the last two bytes stay unused rather than hold part of the eleventh.
  char buffer[33];
  // Eleven three-byte characters: the eleventh would end at byte 33.
  EXPECT_STREQ(JsonToTextBuffer(Json::Value("一二三四五六七八九十百"), buffer), "一二三四五六七八九十");
  EXPECT_STREQ(JsonToTextBuffer(Json::Value(std::string(40, 'a')), buffer), std::string(32, 'a').c_str());
  EXPECT_STREQ(JsonToTextBuffer(Json::Value(true), buffer), "1");
  EXPECT_STREQ(JsonToTextBuffer(Json::Value(-17), buffer), "-17");
  EXPECT_EQ(std::string(JsonToTextBuffer(Json::Value(1e40), buffer)).size(), 32u);
  EXPECT_STREQ(JsonToTextBuffer(Json::Value(Json::arrayValue), buffer), "");
}

TEST(JsonToStringTest, KeepsATextWholeIncludingZeros) {
  // The explicit length keeps the inner zero, as building from the bare pointer would stop after
  // "a".
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(JsonToString(Json::Value(withZero)), withZero);
}

TEST(JsonUtf8ToAnsiTest, ReplacesBytesThatAreNotUtf8ThroughoutTheTree) {
  Json::Value reply;
  reply["msg"] = "成功";
  // The literal is split because a hex escape takes as many hex digits as follow, and "\xFFb"
  // would be read as one oversized escape.
  reply["bad"] =
      "a\xFF"
      "b";
  reply["list"].append("\xC3");
  reply["list"].append(5);
  // These are the first two bytes of a three-byte character. Each of them is replaced separately,
  // so two replacement characters are expected below.
  reply["nested"]["deep"] = "\xE4\xB8";
  JsonUtf8ToAnsi(reply);
  EXPECT_EQ(reply["msg"].asString(), "成功");
  EXPECT_EQ(reply["bad"].asString(),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(reply["list"][0].asString(), "\xEF\xBF\xBD");
  EXPECT_EQ(reply["list"][1].asInt(), 5);
  EXPECT_EQ(reply["nested"]["deep"].asString(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(GetProgramConfigTest, GivesTheMemberOrTheSharedPlaceholder) {
  Json::Value program;
  program["ProgramConfig"]["limit"] = 3;
  EXPECT_EQ(GetProgramConfig(program)["limit"].asInt(), 3);

  for (const Json::Value& other :
       {Json::Value(), Json::Value(Json::arrayValue), Json::Value(Json::objectValue)}) {
    const Json::Value& fallback = GetProgramConfig(other);
    EXPECT_EQ(fallback.getMemberNames(), std::vector<std::string>{"xxxx"});
    EXPECT_EQ(fallback["xxxx"].asString(), "");
    // Comparing addresses shows that the fallback is one shared object and not part of the
    // argument, which here is a temporary.
    EXPECT_EQ(&fallback, &GetProgramConfig(Json::Value()));
  }
}

TEST(JsonToCompactTextTest, WritesOneLineWithTextsUnescaped) {
  Json::Value reply;
  reply["errorCode"] = -33;
  reply["errorMsg"] = "操作失败";
  reply["list"].append(1);
  reply["list"].append("x");
  EXPECT_EQ(JsonToCompactText(reply), "{\"errorCode\":-33,\"errorMsg\":\"操作失败\",\"list\":[1,\"x\"]}\n");
  EXPECT_EQ(JsonToCompactText(Json::Value()), "null\n");
}

TEST(ParseJsonTextTest, ReadsJsonAndRefusesTheRestWithANullValue) {
  struct Row {
    const char* name;
    std::string text;
    bool parsed;
  };
  // The 5000 open brackets have to come back as an ordinary refusal, not as an exception. In the
  // last row the text ends at the zero byte, so the junk behind it does not spoil the valid
  // object.
  const Row rows[] = {
      {"Object", R"({"cmd":"dev.search","type":1})", true},
      {"Array", "[1,2]", true},
      {"Cut", R"({"cmd":)", false},
      {"Empty", "", false},
      {"NestedBeyondTheReadersDepth", std::string(5000, '['), false},
      {"ZeroInsideTheText", std::string("{\"a\":1}\0", 8) + "junk", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts with a value so that a refused text must reset it to null. The check on isNull would
    // not suit a row whose text is a valid "null".
    Json::Value value = "stale";
    EXPECT_EQ(ParseJsonText(row.text, value), row.parsed);
    EXPECT_EQ(value.isNull(), !row.parsed);
  }
  Json::Value value;
  ASSERT_TRUE(ParseJsonText(R"({"cmd":"dev.search","type":1})", value));
  EXPECT_EQ(value["cmd"].asString(), "dev.search");
  EXPECT_EQ(value["type"].asInt(), 1);
}

}  // namespace
}  // namespace velmora
