/*
 * Converts GUIDs to and from their braced text and reads lists of them separated by ';'.
 * ParseGuidList cuts out the items and gives each to TextToGuid, which skips leading blanks and
 * leaves the strict form to ParseBraced. Both return 1 on success, and for text they refuse they
 * return 0 with the reason in the last error.
 */
#include "qzx/guidtext.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/numbers.h"
#include "qzx/qzxresult.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

// Longest item of a GUID list.
constexpr size_t kMaxListItem = 62;

// Reads `digits` hexadecimal digits at *p.
bool ReadHex(const char** p, int digits, uint32_t* value) {
  *value = 0;
  // The first digit is the highest, so "1A" gives 26. *p moves on only after all digits were read.
  for (int i = 0; i < digits; ++i) {
    const int digit = HexDigit((*p)[i]);
    if (digit < 0) return false;
    *value = (*value << 4) | static_cast<uint32_t>(digit);
  }
  *p += digits;
  return true;
}

bool Expect(const char** p, char c) {
  if (**p != c) return false;
  ++*p;
  return true;
}

bool ParseBraced(const char* p, GUID* guid) {
  uint32_t value = 0;
  if (!Expect(&p, '{') || !ReadHex(&p, 8, &value)) return false;
  guid->Data1 = value;
  if (!Expect(&p, '-') || !ReadHex(&p, 4, &value)) return false;
  guid->Data2 = static_cast<uint16_t>(value);
  if (!Expect(&p, '-') || !ReadHex(&p, 4, &value)) return false;
  guid->Data3 = static_cast<uint16_t>(value);
  if (!Expect(&p, '-')) return false;
  // Data4 is written as two bytes, a dash and six more bytes.
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && !Expect(&p, '-')) return false;
    if (!ReadHex(&p, 2, &value)) return false;
    guid->Data4[i] = static_cast<uint8_t>(value);
  }
  // Nothing may follow the closing brace, not even a blank.
  return Expect(&p, '}') && *p == '\0';
}

bool IsListTrim(char c) { return c == ' ' || c == '\t' || c == ';' || c == ','; }

}  // namespace

uint32_t GuidToText(const GUID& guid, char* buffer, uint32_t length) {
  char text[kGuidTextSize];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return StrCopyN(buffer, length, text, kWholeText);
}

int TextToGuid(const char* text, GUID* guid) {
  if (guid == nullptr) return InvalidArgument(0);
  *guid = GUID{};
  if (text == nullptr) text = "";
  while (*text == ' ' || *text == '\t') ++text;
  // Empty text also returns 0, but with last error 0, which sets it apart from malformed text.
  if (*text == '\0') {
    SetLastError(0);
    return 0;
  }
  // Parsed aside, so malformed text leaves *guid all zero and not half filled.
  GUID parsed{};
  if (!ParseBraced(text, &parsed)) {
    SetLastError(static_cast<DWORD>(CO_E_CLASSSTRING));
    return 0;
  }
  *guid = parsed;
  return 1;
}

int ParseGuidList(const char* text, std::vector<GUID>* guids) {
  if (text == nullptr || guids == nullptr) return InvalidArgument(0);
  guids->clear();
  std::string_view list = text;
  while (!list.empty() && IsListTrim(list.front())) list.remove_prefix(1);
  while (!list.empty() && IsListTrim(list.back())) list.remove_suffix(1);
  // The trimmed ends allow a closing ';' without an empty item. If nothing is left, the result is
  // an empty list and 1.
  while (!list.empty()) {
    const size_t end = list.find(';');
    const std::string item(list.substr(0, end));
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (item.size() > kMaxListItem) {
      SetLastError(static_cast<DWORD>(QZ_E_BADGUIDLIST));
      return 0;
    }
    GUID guid{};
    // An empty item between two ';' fails here too, and the GUIDs read before it stay in the
    // vector.
    if (TextToGuid(item.c_str(), &guid) == 0) return 0;
    guids->push_back(guid);
  }
  return 1;
}

}  // namespace velmora
