/*
 * Checks writing local times as text by a field mask, parsing them back with limits on each field,
 * comparing system times, and two small parsers for delimited number fields and bit strings.
 * Expected times are built through mktime, so the results do not depend on the time zone of the
 * machine.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "qzx/fieldcursor.h"
#include "qzx/qzxtime.h"

namespace velmora {

namespace {

int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  // tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = 0;
  return mktime(&fields);
}

TEST(DateTimeTest, FormatsTheMaskedFields) {
  const int64_t time = LocalTime(2024, 5, 6, 7, 8, 9);
  char buffer[kDateTimeTextSize];
  // 48 selects hours and minutes and 64 adds the seconds; 55 is 7 + 48 and 119 is 7 + 112, with
  // the date in front. Mask 3 has just two of the three low bits and gives no text.
  EXPECT_STREQ(FormatDateTime(buffer, 55, time), "2024-05-06 07:08");
  EXPECT_STREQ(FormatDateTime(buffer, 119, time), "2024-05-06 07:08:09");
  EXPECT_STREQ(FormatDateTime(buffer, kDateYear | kDateMonth | kDateDay, time), "2024-05-06");
  EXPECT_STREQ(FormatDateTime(buffer, 48, time), "07:08");
  EXPECT_STREQ(FormatDateTime(buffer, 112, time), "07:08:09");
  EXPECT_STREQ(FormatDateTime(buffer, 3, time), "");
}

TEST(DateTimeTest, ParsesAndClampsEachField) {
  int64_t time = 0;
  EXPECT_EQ(ParseDateTime(&time, "2024-05-06 07:08:09"), 1);
  EXPECT_EQ(time, LocalTime(2024, 5, 6, 7, 8, 9));
  // Month 13 becomes 12, day 40 becomes 31 and 25:61:61 becomes 23:59:59. Below, the year 2099 is
  // lowered to 2050.
  ParseDateTime(&time, "2024/13/40 25:61:61");
  EXPECT_EQ(time, LocalTime(2024, 12, 31, 23, 59, 59));
  ParseDateTime(&time, "2099\\1\\1");
  EXPECT_EQ(time, LocalTime(2050, 1, 1, 0, 0, 0));
  ParseDateTime(&time, "");
  EXPECT_EQ(time, -1);
  ParseDateTime(&time, "1969-12-01");
  EXPECT_EQ(time, -1);
}

TEST(DateTimeTest, CompareIgnoresWeekdayAndMilliseconds) {
  // The weekday stands before the day in SYSTEMTIME, so this is 6 May with weekday 1.
  const SYSTEMTIME base{2024, 5, 1, 6, 7, 8, 9, 100};
  SYSTEMTIME other = base;
  other.wDayOfWeek = 3;
  other.wMilliseconds = 999;
  EXPECT_EQ(CompareSystemTime(base, other), 0);
  other.wSecond = 10;
  EXPECT_EQ(CompareSystemTime(base, other), -1);
  other = base;
  other.wMonth = 4;
  other.wDay = 30;
  EXPECT_EQ(CompareSystemTime(base, other), 1);
}

TEST(FieldCursorTest, JumpsOrContinuesFieldByField) {
  CFieldCursor cursor("10,20,,40", ",");
  EXPECT_EQ(cursor.GetField(3), 40);
  // Going back to an earlier field works too, and the empty field reads as 0.
  EXPECT_EQ(cursor.GetField(2), 0);
  EXPECT_EQ(cursor.GetField(3), 40);
  EXPECT_EQ(cursor.GetField(0), 10);
  EXPECT_EQ(cursor.GetField(1), 20);
  EXPECT_EQ(cursor.GetField(7), 0);
  CFieldCursor wide("70000", ",");
  EXPECT_EQ(NextFieldOfSet(&wide, 0), 70000);
  // GetField narrows to 16 bits, so 70000 becomes 70000 - 65536 = 4464, while NextFieldOfSet
  // returns the full number.
  EXPECT_EQ(wide.GetField(0), static_cast<int16_t>(70000));
  CFieldCursor empty("", ",");
  EXPECT_EQ(empty.GetField(0), 0);
}

TEST(BitTextTest, LastCharacterIsBitZero) {
  EXPECT_EQ(BitTextToInt("1010"), 10);
  EXPECT_EQ(BitTextToInt(""), 0);
  EXPECT_EQ(BitTextToInt("x0"), 2);
  // Bit positions wrap at 32: the 1 stands at position 32 and sets bit 0. One zero fewer puts it
  // at bit 31, the sign bit.
  EXPECT_EQ(BitTextToInt(("1" + std::string(32, '0')).c_str()), 1);
  EXPECT_EQ(BitTextToInt(("1" + std::string(31, '0')).c_str()), INT32_MIN);
}

}  // namespace

}  // namespace velmora
