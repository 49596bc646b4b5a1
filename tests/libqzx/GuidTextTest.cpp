/*
 * Tests the conversion between GUIDs and their braced text, singly and in lists. Known identifiers
 * serve as fixed values, so writing and parsing are checked against the same text. A failed parse
 * of one GUID leaves the zero GUID, so callers must look at the result, and GetLastError tells
 * blank text (0) from malformed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/unknown.h"
#include "qzx/guidtext.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

// The text form of IID_IQZFileArchive: 32 digits, 4 dashes and 2 braces make 38 characters.
const char* const kArchiveText = "{9008519E-D520-44D4-812C-8D854764DB34}";

TEST(GuidTextTest, WritesUpperCaseBracedText) {
  char text[kGuidTextSize];
  EXPECT_EQ(GuidToText(IID_IQZFileArchive, text, sizeof text), 38u);
  EXPECT_STREQ(text, kArchiveText);
  // With no buffer the result is the size needed, 39 with the terminator, while a successful write
  // returns 38 without it. A buffer of 10 gets nine characters and a terminator, and the result is
  // the 9 actually written.
  EXPECT_EQ(GuidToText(GUID{}, nullptr, 0), 39u);
  EXPECT_EQ(GuidToText(GUID{}, text, sizeof text), 38u);
  EXPECT_STREQ(text, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(GuidToText(IID_IQZFileArchive, text, 10), 9u);
  EXPECT_STREQ(text, "{9008519E");
}

struct TextCase {
  const char* name;
  const char* text;
  int result;
  // Compared only when the parse is expected to fail.
  DWORD lastError;
};

class TextToGuidTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextToGuidTest, AcceptsOnlyABracedGuid) {
  const TextCase& c = GetParam();
  GUID guid;
  // A value other than zero, so the failure cases prove that the output is really cleared.
  guid.Data1 = 7;
  // The call itself must replace this value, otherwise the blank case could not end with an error
  // of 0.
  SetLastError(12345);
  EXPECT_EQ(TextToGuid(c.text, &guid), c.result);
  if (c.result == 1) {
    EXPECT_TRUE(IsEqualGUID(guid, IID_IQZFileArchive));
  } else {
    EXPECT_TRUE(IsEqualGUID(guid, GUID{}));
    EXPECT_EQ(GetLastError(), c.lastError);
  }
}

// Blanks are skipped in front but not accepted behind the closing brace, and lower-case digits are
// as good as upper-case ones.
INSTANTIATE_TEST_SUITE_P(Table, TextToGuidTest,
                         testing::Values(TextCase{"Exact", kArchiveText, 1, 0},
                                         TextCase{"LowerCaseAfterBlanks",
                                                  " \t{9008519e-d520-44d4-812c-8d854764db34}", 1, 0},
                                         TextCase{"Empty", "  ", 0, 0},
                                         TextCase{"NoBraces", "9008519E-D520-44D4-812C-8D854764DB34", 0,
                                                  static_cast<DWORD>(CO_E_CLASSSTRING)},
                                         TextCase{"TrailingText", "{9008519E-D520-44D4-812C-8D854764DB34} ",
                                                  0, static_cast<DWORD>(CO_E_CLASSSTRING)},
                                         TextCase{"BadDigit", "{9008519G-D520-44D4-812C-8D854764DB34}", 0,
                                                  static_cast<DWORD>(CO_E_CLASSSTRING)},
                                         TextCase{"MissingDash", "{9008519E-D520-44D4812C-8D854764DB34}", 0,
                                                  static_cast<DWORD>(CO_E_CLASSSTRING)}),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Zero is a valid GUID: the output looks the same as after a failure, and only the result of 1
// tells them apart.
TEST(GuidTextTest, ZeroGuidRoundTrips) {
  char text[kGuidTextSize];
  GuidToText(GUID{}, text, sizeof text);
  GUID guid;
  guid.Data1 = 1;
  EXPECT_EQ(TextToGuid((std::string("  ") + text).c_str(), &guid), 1);
  EXPECT_TRUE(IsEqualGUID(guid, GUID{}));
}

TEST(GuidListTest, ReadsItemsSeparatedBySemicolons) {
  const std::string list = std::string(" ;") + kArchiveText + "; {C4988C5B-BFF6-4083-B5B2-EA0F3AEBF999};, ";
  // Starts with one element to show that parsing replaces the old content instead of adding to it.
  std::vector<GUID> guids{GUID{}};
  // Separators and blanks before the first item and after the last are ignored, including the
  // comma at the end.
  ASSERT_EQ(ParseGuidList(list.c_str(), &guids), 1);
  ASSERT_EQ(guids.size(), 2u);
  EXPECT_TRUE(IsEqualGUID(guids[0], IID_IQZFileArchive));
  EXPECT_TRUE(IsEqualGUID(guids[1], IID_IQZXmlNode));
  EXPECT_EQ(ParseGuidList("", &guids), 1);
  EXPECT_TRUE(guids.empty());
}

// An empty item between two GUIDs fails with error 0, just as blank text does for a single GUID. A
// comma is tolerated at the end of a list but does not separate items.
TEST(GuidListTest, MalformedItemsFailTheList) {
  std::vector<GUID> guids;
  EXPECT_EQ(ParseGuidList(nullptr, &guids), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(ParseGuidList((std::string(kArchiveText) + ";;" + kArchiveText).c_str(), &guids), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ParseGuidList((std::string(kArchiveText) + "," + kArchiveText).c_str(), &guids), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(QZ_E_BADGUIDLIST));
  EXPECT_EQ(ParseGuidList((std::string(30, ' ') + kArchiveText).c_str(), &guids), 1);
}

}  // namespace

}  // namespace velmora
