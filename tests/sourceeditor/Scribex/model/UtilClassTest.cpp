/*
 * Checks the small building blocks of the editor model: strings, properties, interned names, icon
 * and memory owners, text conversions, code pages and colours. Each group of tests builds its own
 * objects. The icon tests also share a static count of live copies and a set of callbacks that
 * SetUp installs and TearDown removes. Many cases sit on an edge, such as a position past the end,
 * a null text, a cut byte sequence or a buffer that is one unit too short.
 */
#include "model/utilclass.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AssertionCounter.h"

namespace velmora {

namespace {

// ---- CSEString

TEST(SEStringTest, GrowthRoomDoublesOnlyForLongAppends) {
  CSEString shortText;
  shortText.Append(std::string(100, 'a').c_str());
  EXPECT_EQ(shortText.GetLength(), 100);
  // 100 characters plus a growth room of 64. The 400 characters below get twice that room: 400 +
  // 128 = 528.
  EXPECT_EQ(shortText.Size(), 164);
  CSEString longText;
  longText.Append(std::string(400, 'a').c_str());
  EXPECT_EQ(longText.Size(), 528);
}

TEST(SEStringTest, EditingOperations) {
  CSEString text("abcdef");
  // A count that reaches past the end is cut to what is there.
  text.Remove(2, 100);
  EXPECT_TRUE(text == "ab");
  // Insert returns the string itself, so calls chain, and each position counts in the text as it
  // stands by then. After \"!\" the text has 5 characters, so position 9 lies past the end and
  // that insertion does nothing.
  text.Insert(1, "XY").Insert(4, "!").Insert(9, "never");
  EXPECT_TRUE(text == "aXYb!");
  text.Remove(1, 2);
  EXPECT_TRUE(text == "ab!");
  text.AppendSeparated("c", ',').AppendChar('d');
  EXPECT_TRUE(text == "ab!,cd");
  EXPECT_EQ(text.Search("cd"), 4);
  // The second argument is where the search starts, so the match at 0 is no longer found.
  EXPECT_EQ(text.Search("ab", 1), -1);
  EXPECT_TRUE(text.StartsWith("ab!"));
  EXPECT_TRUE(text.EndsWith(",cd"));
  // The suffix has 7 characters and the text 6, so the comparison must not start before the text.
  EXPECT_FALSE(text.EndsWith("xab!,cd"));
  EXPECT_TRUE(text.Substr(2, 3) == "!,c");
  EXPECT_TRUE(text.Substr(9) == "");
  // The argument is the first position to change: \"ab!,\" stays as it is.
  text.UpperCase(4);
  EXPECT_TRUE(text == "ab!,CD");
  EXPECT_EQ(text.CharAt(100), '\0');
}

// A count of 0 once cut the text at the position.
TEST(SEStringTest, RemovingNothingKeepsTheText) {
  CSEString text("abcdef");
  text.Remove(2, 0);
  EXPECT_TRUE(text == "abcdef");
  // Position 6 is the end of the text, so there is nothing to remove.
  text.Remove(6, 1);
  EXPECT_TRUE(text == "abcdef");
  // A negative count removes everything from the position on, which a count of 0 must not do.
  text.Remove(4, -1);
  EXPECT_TRUE(text == "abcd");
}

TEST(SEStringTest, SubstituteReplacesEveryOccurrence) {
  CSEString text("aaaa");
  // Matches do not overlap: the search goes on behind the replaced part, so four letters hold two
  // matches.
  EXPECT_EQ(text.Substitute("aa", "b"), 2);
  EXPECT_TRUE(text == "bb");
  // An empty search text would match at each position, so it is refused with a count of 0.
  EXPECT_EQ(text.Substitute("", "x"), 0);
  // The replacement contains the search text. The count stays at 2 because inserted text is not
  // searched again; otherwise the replacing would never end.
  EXPECT_EQ(text.Substitute("b", "bb"), 2);
  EXPECT_TRUE(text == "bbbb");
  EXPECT_EQ(text.RemoveAll("b"), 4);
  EXPECT_EQ(text.GetLength(), 0);
  CSEString path("a\\b\\c");
  EXPECT_EQ(path.SubstituteChar('\\', '/'), 2);
  EXPECT_TRUE(path == "a/b/c");
}

TEST(SEStringTest, AppendingItselfSurvivesTheReallocation) {
  CSEString text("abc");
  // The source lies in the very buffer that may be replaced, so its characters must be copied
  // before the old buffer goes. The next line does the same with a pointer into the middle, adding
  // \"bcabc\" to \"abcabc\".
  text += text;
  text += text.Text() + 1;
  EXPECT_TRUE(text == "abcabcbcabc");
}

TEST(SEStringTest, EqualityTellsMissingTextsApart) {
  CSEString none;
  CSEString empty("");
  EXPECT_TRUE(none == CSEString());
  // A string without a text differs from one with an empty text, and a null pointer compares equal
  // to the former.
  EXPECT_FALSE(none == empty);
  EXPECT_TRUE(none == static_cast<const char*>(nullptr));
  EXPECT_TRUE(empty == "");
  // An empty search text does not count as contained, not even in an empty string.
  EXPECT_FALSE(empty.Contains(""));
  EXPECT_FALSE(empty.ContainsChar('a'));
}

TEST(SEStringTest, NumbersAreWrittenWithoutTheLocale) {
  // Copied into a string, because a later setlocale call may overwrite the storage the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // This locale writes a comma as the decimal sign, so a conversion that follows the locale would
  // give \"3,25\".
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_TRUE(CSEString(3.25, 2) == "3.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(CSEString(-42) == "-42");
  EXPECT_EQ(CSEString("0x1F").Value(), 31);
}

TEST(SEStringTest, ContainerHandsItsBufferOver) {
  CSEStringContainer container(5);
  // Five characters are copied without a terminator, yet the string below compares as a complete
  // text, so the container has to provide the end.
  std::memcpy(container.Data(), "hello", 5);
  CSEString text(container);
  // The buffer now belongs to the string. The null pointer keeps the container from releasing it a
  // second time.
  EXPECT_EQ(container.Data(), nullptr);
  EXPECT_EQ(text.GetLength(), 5);
  EXPECT_TRUE(text == "hello");
  // Detach passes the buffer to the caller, who frees it with delete[], and leaves the string with
  // length 0.
  char* detached = text.Detach();
  EXPECT_STREQ(detached, "hello");
  delete[] detached;
  EXPECT_EQ(text.GetLength(), 0);
}

struct ParseCase {
  const char* name;
  const char* text;
  int expected;
};

class ParseBoolOrIntTest : public testing::TestWithParam<ParseCase> {};

// The words count in either case and give 1 or 0; other text is read as a number up to the first
// character that does not fit, so \"-12abc\" gives -12. Null, empty and plain text give 0, and a
// number too large for an int stops at 2147483647.
TEST_P(ParseBoolOrIntTest, ReadsFlagsAndNumbers) {
  EXPECT_EQ(ParseBoolOrInt(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseBoolOrIntTest,
                         testing::Values(ParseCase{"Yes", "yes", 1}, ParseCase{"True", "TRUE", 1},
                                         ParseCase{"False", "False", 0}, ParseCase{"Hex", "0xff", 255},
                                         ParseCase{"TrailingText", "-12abc", -12},
                                         ParseCase{"Text", "abc", 0}, ParseCase{"Null", nullptr, 0},
                                         ParseCase{"Empty", "", 0},
                                         ParseCase{"Saturates", "99999999999", 2147483647}),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// ---- CSEPropertySet

TEST(PropertySetTest, KeysHoldOneValue) {
  CSEPropertySet properties;
  properties.Set("k", "1");
  properties.Set("k", "2");
  EXPECT_STREQ(properties.Get("k"), "2");
  // The second argument is the default, returned when the key is missing, as after Unset below.
  EXPECT_EQ(properties.GetInt("k", 7), 2);
  properties.Unset("k");
  EXPECT_EQ(properties.GetInt("k", 7), 7);
  EXPECT_EQ(properties.Get("k"), nullptr);
  EXPECT_TRUE(properties.GetString("k") == "");
  // An empty key is ignored, so the set stays empty and its text ends at once.
  properties.Set("", "x");
  EXPECT_EQ(properties.ToText()[0], '\0');
}

TEST(PropertySetTest, LinesAndText) {
  CSEPropertySet properties;
  // Leading blanks are skipped and reading stops at the line break. A line without an equals sign
  // gets the value \"1\", and just the first equals sign splits, so \"name=a=b\" keeps \"a=b\" as
  // its value.
  properties.SetLine("  fold=1\nignored");
  properties.SetLine("flag");
  properties.SetLine("name=a=b");
  // The lengths cut key and value to \"key\" and \"value\", so neither needs a terminator at that
  // place.
  properties.Set("keyXY", "valueZ", 3, 5);
  EXPECT_STREQ(properties.Get("fold"), "1");
  EXPECT_STREQ(properties.Get("flag"), "1");
  EXPECT_STREQ(properties.Get("name"), "a=b");
  EXPECT_STREQ(properties.Get("key"), "value");
  const std::string text = properties.ToText().get();
  // Compared as a set, so the test does not depend on the order in which the properties are
  // listed.
  std::set<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    // The last line has no break behind it; find then reports no position and the minimum falls
    // back to the text's end. The start moves past the size and the loop stops. A trailing break
    // would add an empty line and fail the comparison.
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.insert(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(lines, (std::set<std::string>{"fold=1", "flag=1", "name=a=b", "key=value"}));
}

TEST(PropertySetTest, HashSignExtendsHighBytes) {
  // Each step shifts the hash by 4 bits and mixes in the next character: 0x610 ^ 0x62 = 0x672.
  EXPECT_EQ(CSEPropertySet::HashKey("ab", 2), (static_cast<uint32_t>('a') << 4) ^ 'b');
  // The byte is taken as signed, so 0xE4 fills the upper bits with ones. Reading it as unsigned
  // would give 0xE4 and a different hash.
  EXPECT_EQ(CSEPropertySet::HashKey("\xE4", 1), 0xFFFFFFE4u);
  CSEPropertySet properties;
  properties.Set("\xE4\xB8\xAD", "zh");
  EXPECT_STREQ(properties.Get("\xE4\xB8\xAD"), "zh");
}

// ---- CStringPool

TEST(StringPoolTest, InternedNamesKeepTheirAddress) {
  CStringPool pool;
  const char* courier = pool.Intern("Courier New", false, true);
  EXPECT_EQ(pool.Intern("Courier New", false, true), courier);
  // The second argument asks for a search that ignores case, which finds the existing entry.
  // Without it the lower-case spelling gets an entry of its own.
  EXPECT_EQ(pool.Intern("courier new", true, true), courier);
  EXPECT_NE(pool.Intern("courier new", false, true), courier);
  // The third argument belongs to the identity of an entry, so the same name with another value is
  // stored separately.
  EXPECT_NE(pool.Intern("Courier New", false, false), courier);
  std::vector<const char*> names;
  // Enough names to make the pool grow. Callers hold on to the returned pointers, so growth must
  // not move the characters already stored.
  for (int i = 0; i < 500; ++i)
    names.push_back(pool.Intern(("Face " + std::to_string(i)).c_str(), false, true));
  EXPECT_STREQ(courier, "Courier New");
  for (int i = 0; i < 500; ++i) ASSERT_STREQ(names[i], ("Face " + std::to_string(i)).c_str());
  EXPECT_EQ(pool.At(0), courier);
  // Entries are numbered in order of creation: the three variants above take 0 to 2, so \"Face 0\"
  // is 3 and \"Face 499\" is 502. An index past the last gives null.
  EXPECT_EQ(pool.At(3), names[0]);
  EXPECT_EQ(pool.At(502), names[499]);
  EXPECT_EQ(pool.At(503), nullptr);
  EXPECT_EQ(pool.Intern(nullptr, false, true), nullptr);
}

// ---- CIconSet

class IconSetTest : public testing::Test {
 protected:
  // The address of a member is installed, so TearDown has to remove it before the fixture is
  // destroyed.
  void SetUp() override { SetIconOps(&ops_); }
  void TearDown() override { SetIconOps(nullptr); }

  // The handles are plain numbers in disguise. They are compared and counted but never
  // dereferenced here.
  static SEIconHandle Icon(int n) { return reinterpret_cast<SEIconHandle>(static_cast<uintptr_t>(n)); }
  // Static because the callbacks are static functions without access to a fixture object. It
  // therefore outlives a single test, and each test clears it first.
  static inline std::map<uintptr_t, int> live;

 private:
  // A copy gets the number of its source plus 1000, so a test can tell copy from original: icon 2
  // comes back as 1002.
  static SEIconHandle Copy(SEIconHandle icon) {
    const uintptr_t copy = reinterpret_cast<uintptr_t>(icon) + 1000;
    ++live[copy];
    return reinterpret_cast<SEIconHandle>(copy);
  }
  static void Destroy(SEIconHandle icon) { --live[reinterpret_cast<uintptr_t>(icon)]; }
  const SEIconOps ops_{&Copy, &Destroy};
};

TEST_F(IconSetTest, CopiedIconsAreDestroyedByTheSet) {
  live.clear();
  {
    CIconSet icons;
    icons.SetIcon(1, Icon(1));
    // Setting a type again replaces its icon, and the earlier copy, 1001, has to be destroyed.
    icons.SetIcon(1, Icon(2));
    EXPECT_EQ(icons.Find(1), Icon(1002));
    EXPECT_EQ(icons.Find(3), nullptr);
    for (int type = 2; type < 100; ++type) icons.SetIcon(type, Icon(type));
    EXPECT_EQ(icons.Find(99), Icon(1099));
    icons.Clear();
    // Clear also forgets the measured size; -1 means that no width is known.
    EXPECT_EQ(icons.GetImageWidth(), -1);
    EXPECT_EQ(icons.Find(99), nullptr);
  }
  // Runs after the inner scope, so the set's destructor has had its turn too. A count above 0
  // would be a leaked copy, one below 0 a copy destroyed twice.
  for (const auto& [icon, count] : live) EXPECT_EQ(count, 0) << icon;
}

TEST_F(IconSetTest, BorrowedIconsAreLeftAlone) {
  live.clear();
  CIconSet icons;
  icons.SetCopyIcons(false);
  icons.SetIcon(5, Icon(5));
  EXPECT_EQ(icons.Find(5), Icon(5));
  icons.Clear();
  // Both callbacks create an entry in the map even when its count ends at 0, so an empty map shows
  // that neither was called.
  EXPECT_TRUE(live.empty());
}

// ---- CGlobalMemoryLock

TEST(GlobalMemoryLockTest, AllocatedMemoryIsZeroedAndDetachedUnlocked) {
  CGlobalMemoryLock lock;
  lock.Allocate(16);
  ASSERT_NE(lock.Pointer(), nullptr);
  EXPECT_EQ(static_cast<const char*>(lock.Pointer())[15], 0);
  const SEGlobalHandle handle = lock.Detach();
  EXPECT_EQ(SEGlobalSize(handle), 16u);
  // There is no lock left to undo, which shows that Detach released it before handing the handle
  // over.
  EXPECT_FALSE(SEGlobalUnlock(handle));
  CGlobalMemoryLock again;
  again.Attach(handle);
  EXPECT_NE(again.Pointer(), nullptr);
  // After Detach the caller owns the memory again and must free it.
  SEGlobalFree(again.Detach());
}

TEST(GlobalMemoryLockTest, MisuseAsserts) {
  AssertionCounter assertions;
  const SEGlobalHandle handle = SEGlobalAlloc(4);
  {
    // The lock goes out of scope with memory still attached, which counts as misuse and asserts
    // once. The handle stays with the test, which frees it below.
    CGlobalMemoryLock lock;
    lock.Attach(handle);
  }
  EXPECT_EQ(assertions.Count(), 1);
  SEGlobalFree(handle);
  CGlobalMemoryLock empty;
  EXPECT_EQ(empty.Detach(), nullptr);
  EXPECT_EQ(assertions.Count(), 2);
}

// ---- Text conversions

std::u16string Wide(const std::string& bytes, int codePage) {
  CWideText text;
  text.Convert(bytes.data(), static_cast<int>(bytes.size()), codePage == 65001, codePage);
  return std::u16string(text.Units(), text.Length());
}

TEST(WideTextTest, ConvertsFromTheCodePage) {
  EXPECT_EQ(Wide("a\xE4\xB8\xAD", 65001), u"a\u4E2D");
  EXPECT_EQ(Wide("a\xD6\xD0", 936), u"a\u4E2D");
  EXPECT_EQ(Wide("\x82\xA0", 932), u"\u3042");
  // A byte the code page cannot decode becomes one U+FFFD. So does the lead byte 0xD6 in the next
  // check, whose second byte is missing.
  EXPECT_EQ(Wide("a\xFF", 936), u"a\uFFFD");
  EXPECT_EQ(Wide("a\xD6", 936), u"a\uFFFD");
  EXPECT_EQ(Wide("\xE9", 1252), u"\u00E9");
  const std::string large(20000, 'x');
  EXPECT_EQ(Wide(large, 65001).size(), 20000u);
}

// A lead byte that announced more bytes than remained was read past the end of the text.
TEST(Utf8Test, CutSequenceStopsAtTheEnd) {
  for (const std::string text : {"a\xE4\xB8", "a\xF0\x9F\x98", "\xC3"}) {
    // An exact-size copy without the terminator a string keeps, so that reading past the end
    // leaves the allocation and a memory checker can notice it.
    const std::vector<char> bytes(text.begin(), text.end());
    const int units = WideUnitsForUtf8Bytes(bytes.data(), static_cast<int>(bytes.size()));
    // Four spare units give the conversion room to write more than it counted; the returned number
    // must still match.
    std::vector<char16_t> wide(units + 4, u'#');
    EXPECT_EQ(Utf8BytesToWideText(bytes.data(), static_cast<int>(bytes.size()), wide.data(), units + 4),
              units);
    EXPECT_EQ(wide[units - 1], u'\uFFFD');
  }
}

TEST(Utf8Test, SurrogatePairs) {
  const char emoji[] = "\xF0\x9F\x98\x80";
  EXPECT_EQ(WideUnitsForUtf8Bytes(emoji, 4), 2);
  char16_t units[2] = {};
  // With room for one unit nothing is written: a pair is never split in two.
  EXPECT_EQ(Utf8BytesToWideText(emoji, 4, units, 1), 0);
  ASSERT_EQ(Utf8BytesToWideText(emoji, 4, units, 2), 2);
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits are 0x3D, giving 0xD83D, and its lower ten
  // 0x200, giving 0xDE00.
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(Utf8BytesForWideText(units, 2), 4);
  // One byte more than the length passed below, for the terminator the conversion adds.
  char back[5];
  WideTextAsUtf8Bytes(units, 2, back, 4);
  EXPECT_STREQ(back, emoji);

  const char16_t lone[] = {u'a', 0xD83D};
  // A high surrogate without its partner is written as U+FFFD in three bytes, which with the \"a\"
  // makes four.
  ASSERT_EQ(Utf8BytesForWideText(lone, 2), 4);
  char replaced[5];
  WideTextAsUtf8Bytes(lone, 2, replaced, 4);
  EXPECT_STREQ(replaced, "a\xEF\xBF\xBD");
}

TEST(Utf8Test, RoundTripOfRandomCodePoints) {
  // A fixed seed gives the same code points on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    std::u32string points;
    for (int i = 0; i < 20; ++i) {
      char32_t c = rng() % 0x110000;
      // Surrogate values are no code points of their own and would not survive the round trip, so
      // they are replaced. So is 0, in the next line.
      if (c >= 0xD800 && c <= 0xDFFF) c = 0x41;
      points += c == 0 ? U'z' : c;
    }
    std::u16string wide;
    // The UTF-16 text is built by hand here, so the conversions are measured against something
    // other than themselves.
    for (char32_t c : points) {
      if (c < 0x10000) {
        wide += static_cast<char16_t>(c);
      } else {
        wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        // The low ten bits need no subtraction, because 0x10000 has none of them set.
        wide += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      }
    }
    const int byteCount = Utf8BytesForWideText(wide.data(), static_cast<int>(wide.size()));
    std::string bytes(byteCount + 1, '\0');
    WideTextAsUtf8Bytes(wide.data(), static_cast<int>(wide.size()), bytes.data(), byteCount);
    // Carries the state of a sequence from its lead byte to its trail bytes, so the bytes must be
    // offered in order, starting with 0.
    int pending = 0;
    for (int i = 0; i < byteCount; ++i) {
      ASSERT_FALSE(IsInvalidUTF8Step(reinterpret_cast<const unsigned char*>(bytes.data()) + i, byteCount - i,
                                     pending));
    }
    ASSERT_EQ(WideUnitsForUtf8Bytes(bytes.data(), byteCount), static_cast<int>(wide.size()));
    std::u16string back(wide.size(), u'\0');
    Utf8BytesToWideText(bytes.data(), byteCount, back.data(), static_cast<int>(back.size()));
    ASSERT_EQ(back, wide);
  }
}

struct StepCase {
  const char* name;
  std::string bytes;
  bool invalid;
};

class InvalidUtf8StepTest : public testing::TestWithParam<StepCase> {};

// A sequence is invalid if it is overlong (C0 80 would spell 0 in two bytes), lies above U+10FFFF,
// starts with a trail byte, ends too early or has a wrong trail byte.
TEST_P(InvalidUtf8StepTest, JudgesTheFirstSequence) {
  int pending = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(GetParam().bytes.data());
  EXPECT_EQ(IsInvalidUTF8Step(bytes, static_cast<int>(GetParam().bytes.size()), pending), GetParam().invalid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidUtf8StepTest,
    testing::Values(StepCase{"Ascii", "a", false}, StepCase{"TwoBytes", "\xC3\xA4", false},
                    StepCase{"ThreeBytes", "\xE4\xB8\xAD", false},
                    StepCase{"FourBytes", "\xF0\x9F\x98\x80", false},
                    StepCase{"OverlongC0", "\xC0\x80", true}, StepCase{"OverlongC1", "\xC1\xBF", true},
                    StepCase{"AboveF4", "\xF5\x80\x80\x80", true}, StepCase{"FF", "\xFF", true},
                    StepCase{"StrayContinuation", "\x80", true}, StepCase{"CutShort", "\xE4\xB8", true},
                    StepCase{"BadTrail", "\xE4\x41\xAD", true}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// ---- Code pages and colours

TEST(CodePageTest, CharacterSetsMapToConvertibleCodePages) {
  EXPECT_EQ(LookupCharSetCodePage(134, 65001), 936);
  EXPECT_EQ(LookupCharSetCodePage(128, 65001), 932);
  EXPECT_EQ(LookupCharSetCodePage(130, 65001), 1361);
  // The system's own character set yields the code page passed as second argument. That argument
  // is no general fallback: character set 2 gives 0 in the next check.
  EXPECT_EQ(LookupCharSetCodePage(GetSystemCharSet(), GetAnsiCodePage()), 65001);
  EXPECT_EQ(LookupCharSetCodePage(2, 65001), 0);
  EXPECT_EQ(GetAnsiCodePage(), 65001);
}

TEST(CodePageTest, LeadBytesOfTheDoubleByteCodePages) {
  EXPECT_TRUE(IsCodePageLeadByte(932, 0x81));
  // In 932 the lead bytes form two ranges with single-byte characters between them, and 0xA1 lies
  // in that gap.
  EXPECT_FALSE(IsCodePageLeadByte(932, 0xA1));
  EXPECT_TRUE(IsCodePageLeadByte(932, 0xFC));
  EXPECT_TRUE(IsCodePageLeadByte(936, 0xFE));
  EXPECT_FALSE(IsCodePageLeadByte(936, 0x80));
  EXPECT_TRUE(IsCodePageLeadByte(949, 0x81));
  EXPECT_TRUE(IsCodePageLeadByte(950, 0xA4));
  EXPECT_FALSE(IsCodePageLeadByte(1361, 0xD4));
  EXPECT_TRUE(IsCodePageLeadByte(1361, 0xD8));
  // UTF-8 has sequences but no lead bytes in this double-byte sense, and 1252 has one byte per
  // character, so both answer false for high bytes.
  EXPECT_FALSE(IsCodePageLeadByte(65001, 0xE4));
  EXPECT_FALSE(IsCodePageLeadByte(1252, 0xD6));
}

TEST(ColourTest, HexColoursReadAsRedGreenBlue) {
  // The first pair of digits, red, lands in the lowest byte: FF, 80, 00 becomes 0x0080FF.
  EXPECT_EQ(ColourFromHexString("#FF8000"), 0x0080FFu);
  // Missing digits count as 0, so \"12\" sets just the red part. Blanks and several hash signs in
  // front are skipped, and text without hex digits gives 0.
  EXPECT_EQ(ColourFromHexString("12"), 0x000012u);
  EXPECT_EQ(ColourFromHexString(" \t##0a0B0c"), 0x0C0B0Au);
  EXPECT_EQ(ColourFromHexString("zz"), 0u);
}

}  // namespace

}  // namespace velmora
