/*
 * Checks a list of text items kept as one string in which a delimiter follows each item, so
 * "a;;b;" holds three items and the middle one is empty. Most tests change a list, then compare
 * its whole text and its item count, which have to agree after each edit. Refused calls must leave
 * the text as it was, and indexes count from 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "qzx/utilstr.h"

namespace velmora {

namespace {

std::string Text(CDelimitedList& list) {
  const char* text = list.GetText();
  // A list that never held text returns null, which std::string cannot take; the marker keeps that
  // state apart from an empty text.
  return text != nullptr ? text : "<null>";
}

CDelimitedList MakeList(const char* text) {
  CDelimitedList list(';', 16);
  EXPECT_EQ(list.SetText(text, static_cast<int32_t>(std::string(text).size())), 1);
  return list;
}

TEST(DelimitedListTest, AppendsEmptyItemsAndRemovesTheFirstMatch) {
  CDelimitedList list(';', 64);
  EXPECT_EQ(list.GetText(), nullptr);
  EXPECT_EQ(list.Append("a"), 0);
  EXPECT_EQ(list.Append(""), 1);
  EXPECT_EQ(list.Append("b"), 2);
  EXPECT_EQ(Text(list), "a;;b;");
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.Find(0, ""), 1);
  // Flag 0 removes the first match only, while flag 1, used in the next test, removes each one.
  list.Remove("a", 0);
  EXPECT_EQ(Text(list), ";b;");
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(DelimitedListTest, FindsFromAStartIndexAndRemovesEveryMatch) {
  CDelimitedList list = MakeList("a;b;b;");
  EXPECT_EQ(list.Find(1, "b"), 1);
  EXPECT_EQ(list.Find(2, "b"), 2);
  // A negative start searches from the first item, and a start at the item count finds nothing.
  EXPECT_EQ(list.Find(-5, "a"), 0);
  EXPECT_EQ(list.Find(3, "a"), -1);
  // Items are compared whole, so "b;b" does not match "bb".
  EXPECT_EQ(list.Find(0, "bb"), -1);
  list.Remove("b", 1);
  EXPECT_EQ(Text(list), "a;");
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(DelimitedListTest, RemoveOfANullTextKeepsEveryItem) {
  CDelimitedList list = MakeList("a;b;");
  // Clears the last error, so the code checked at the end must come from the calls in between.
  SetLastError(0);
  list.Remove(nullptr, 1);
  EXPECT_EQ(Text(list), "a;b;");
  EXPECT_EQ(list.Find(0, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST(DelimitedListTest, InsertRefusesBadArgumentsAndLeavesTheListUnchanged) {
  CDelimitedList list = MakeList("x;");
  SetLastError(0);
  // The delimiter inside the text would make two items, so it is refused. The result 0 is also the
  // index of a successful insert at the front, so the last error and the text show the difference.
  EXPECT_EQ(list.Insert(0, "a;b"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(list.Insert(2, "a"), 0);
  EXPECT_EQ(list.Insert(0, nullptr), 0);
  EXPECT_EQ(Text(list), "x;");
  EXPECT_EQ(list.Insert(0, "first"), 0);
  EXPECT_EQ(list.Insert(1, "mid"), 1);
  EXPECT_EQ(Text(list), "first;mid;x;");
}

struct SetTextCase {
  const char* name;
  const char* text;
  int32_t length;
  int result;
  const char* stored;
  int32_t count;
};

class SetTextTest : public testing::TestWithParam<SetTextCase> {};

TEST_P(SetTextTest, SplitsAtTheDelimiters) {
  const SetTextCase& c = GetParam();
  // The old content makes a refused call visible: it must still be there afterwards.
  CDelimitedList list = MakeList("old;");
  EXPECT_EQ(list.SetText(c.text, c.length), c.result);
  EXPECT_EQ(Text(list), c.stored);
  EXPECT_EQ(list.GetCount(), c.count);
}

// A missing final delimiter is added, and the length wins over the text, so "abc;def" with length
// 2 becomes "ab;". Length 0 is a valid call that empties the list, while a negative length or null
// changes nothing.
INSTANTIATE_TEST_SUITE_P(Table, SetTextTest,
                         testing::Values(SetTextCase{"AppendsADelimiter", "x;y", 3, 1, "x;y;", 2},
                                         SetTextCase{"KeepsAFinalDelimiter", "x;", 2, 1, "x;", 1},
                                         SetTextCase{"TakesOnlyTheLength", "abc;def", 2, 1, "ab;", 1},
                                         SetTextCase{"ZeroLengthEmpties", "x", 0, 1, "", 0},
                                         SetTextCase{"NegativeLengthRefused", "x", -1, 0, "old;", 1},
                                         SetTextCase{"NullRefused", nullptr, 1, 0, "old;", 1}),
                         [](const testing::TestParamInfo<SetTextCase>& info) { return info.param.name; });

TEST(DelimitedListTest, GrowsInWholeGrowSteps) {
  CDelimitedList list(';', 64);
  EXPECT_EQ(list.Append("0123456789"), 0);
  EXPECT_EQ(list.GetCapacity(), 64);
  // Each item takes 10 characters and a delimiter. Five of them need 55 bytes, but the sixth
  // brings the text to 66, so the capacity goes from 64 to 128.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.Append("0123456789"), i + 1);
  EXPECT_EQ(list.GetCapacity(), 128);
  // Asking for less than is there returns the requested size but does not shrink the list.
  EXPECT_EQ(list.Reserve(10), 10);
  EXPECT_EQ(list.GetCapacity(), 128);
}

TEST(DelimitedListTest, SetAtGrowsAndShrinksItemsInPlace) {
  CDelimitedList list = MakeList("a;bb;c;");
  EXPECT_EQ(list.SetAt(1, "longer"), 1);
  EXPECT_EQ(Text(list), "a;longer;c;");
  EXPECT_EQ(list.SetAt(1, ""), 1);
  EXPECT_EQ(Text(list), "a;;c;");
  EXPECT_EQ(list.SetAt(2, "last"), 1);
  EXPECT_EQ(Text(list), "a;;last;");
  // SetAt replaces existing items only: an index equal to the count is refused and nothing is
  // appended.
  EXPECT_EQ(list.SetAt(3, "x"), 0);
  CDelimitedList empty(';', 16);
  EXPECT_EQ(empty.SetAt(0, "x"), 0);
}

TEST(DelimitedListTest, RemoveAtClosesTheGapAndIgnoresBadIndexes) {
  CDelimitedList list = MakeList("a;bb;c;");
  list.RemoveAt(1);
  EXPECT_EQ(Text(list), "a;c;");
  list.RemoveAt(1);
  list.RemoveAt(7);
  list.RemoveAt(-1);
  EXPECT_EQ(Text(list), "a;");
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(DelimitedListTest, ItemAccessStopsAtTheDelimiter) {
  CDelimitedList list = MakeList("alpha;\xE4\xB8\xAD\xE6\x96\x87;");
  EXPECT_EQ(list.GetItemPos(1), 6);
  // Positions are byte offsets. A negative index gives 0, and one past the end gives the total
  // length: 6 bytes for "alpha;" plus 7 for two 3-byte characters and a delimiter.
  EXPECT_EQ(list.GetItemPos(-1), 0);
  EXPECT_EQ(list.GetItemPos(9), 13);
  EXPECT_EQ(list.ItemLength(list.GetAt(0)), 5);
  EXPECT_EQ(list.GetItem(2), nullptr);
  char buffer[8];
  // The result counts the terminator, so alpha gives 6, and a buffer of 3 holds "al" and the
  // terminator.
  EXPECT_EQ(list.CopyItem(0, buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "alpha");
  EXPECT_EQ(list.CopyItem(0, buffer, 3), 3);
  EXPECT_STREQ(buffer, "al");
  // Never splits a character: 5 bytes of room hold only the first 3-byte one.
  EXPECT_EQ(list.CopyItem(1, buffer, 6), 4);
  EXPECT_STREQ(buffer, "\xE4\xB8\xAD");
  EXPECT_EQ(list.CopyItem(2, buffer, sizeof buffer), -1);
}

TEST(DelimitedListTest, CopiesAreIndependent) {
  CDelimitedList list = MakeList("a;b;");
  CDelimitedList copy(list);
  EXPECT_EQ(copy.Append("c"), 2);
  CDelimitedList assigned(',', 16);
  // Assignment takes over the delimiter as well: the list made with a comma appends with a
  // semicolon afterwards.
  assigned = copy;
  assigned.RemoveAt(0);
  EXPECT_EQ(Text(list), "a;b;");
  EXPECT_EQ(Text(copy), "a;b;c;");
  EXPECT_EQ(Text(assigned), "b;c;");
  EXPECT_EQ(assigned.Append("d"), 2);
  EXPECT_EQ(Text(assigned), "b;c;d;");
}

TEST(DelimitedListTest, SetDelimiterRewritesTheText) {
  CDelimitedList list = MakeList("a;b;");
  // Returns the previous delimiter and replaces it in the stored text, so the items can still be
  // found.
  EXPECT_EQ(list.SetDelimiter(','), ';');
  EXPECT_EQ(Text(list), "a,b,");
  EXPECT_EQ(list.SetDelimiter(','), ',');
  EXPECT_EQ(list.Find(0, "b"), 1);
  list.Clear();
  EXPECT_EQ(Text(list), "");
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace

}  // namespace velmora
