/*
 * Turns a Unix time into local date and time text, parses such text back, and orders two
 * SYSTEMTIME values. The formatter's buffer must hold kDateTimeTextSize bytes. The parser takes
 * numbers from a CFieldCursor and forces each into range before mktime sees it.
 */
#include "qzx/qzxtime.h"

#include <ctime>
#include <string>

#include "qzx/fieldcursor.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

int Compare(int a, int b) { return a > b ? 1 : (a < b ? -1 : 0); }

}  // namespace

char* FormatDateTime(char* buffer, int32_t mask, int64_t time) {
  if (buffer == nullptr) return buffer;
  buffer[0] = '\0';
  const time_t seconds = static_cast<time_t>(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return buffer;
  const int year = local.tm_year + 1900;
  const int month = local.tm_mon + 1;
  std::string text;
  // The mask picks a fixed layout; 55 is 7 plus 48 and 119 is 7 plus 112, so those two join the
  // date with a time. An unlisted mask leaves the text empty.
  switch (mask) {
    case 7:
      text = FormatString("%04d-%02d-%02d", year, month, local.tm_mday);
      break;
    case 48:
      text = FormatString("%02d:%02d", local.tm_hour, local.tm_min);
      break;
    case 55:
      text =
          FormatString("%04d-%02d-%02d %02d:%02d", year, month, local.tm_mday, local.tm_hour, local.tm_min);
      break;
    case 112:
      text = FormatString("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
      break;
    case 119:
      text = FormatString("%04d-%02d-%02d %02d:%02d:%02d", year, month, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
      break;
    default:
      break;
  }
  StrCopyN(buffer, kDateTimeTextSize, text.c_str(), kWholeText);
  return buffer;
}

int ParseDateTime(int64_t* time, const char* text) {
  CFieldCursor cursor(text, "/\\- :");
  std::tm fields{};
  // struct tm counts years from 1900 and months from 0, so 2060 is clamped to 2050 and stored as
  // 150.
  fields.tm_year = Clamp(cursor.GetField(0), 1900, 2050) - 1900;
  fields.tm_mon = Clamp(cursor.GetField(1), 1, 12) - 1;
  // Day 31 passes for any month; mktime carries the excess over, so 31 April becomes 1 May.
  fields.tm_mday = Clamp(cursor.GetField(2), 1, 31);
  fields.tm_hour = Clamp(cursor.GetField(3), 0, 23);
  fields.tm_min = Clamp(cursor.GetField(4), 0, 59);
  fields.tm_sec = Clamp(cursor.GetField(5), 0, 59);
  fields.tm_isdst = 0;
  const time_t converted = mktime(&fields);
  // Times before 1970 are the conversion's failure, as callers expect.
  if (time != nullptr) *time = converted < 0 ? -1 : static_cast<int64_t>(converted);
  return 1;
}

int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  const int order[][2] = {{a.wYear, b.wYear}, {a.wMonth, b.wMonth},   {a.wDay, b.wDay},
                          {a.wHour, b.wHour}, {a.wMinute, b.wMinute}, {a.wSecond, b.wSecond}};
  // The first pair that differs decides, so the rows must run from year down to second.
  for (const auto& pair : order) {
    if (const int result = Compare(pair[0], pair[1])) return result;
  }
  return 0;
}

}  // namespace velmora
