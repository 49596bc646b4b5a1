// 8-bit text helpers: a delimited list in one block, number texts over a caller's buffer,
// bounded copies, list and token scanning, number and boolean parsing, clipboard text.
// Texts are in the system code page (UTF-8); cuts never split a character.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace velmora {

struct addr_t;

// Separators the list scanners use when given none.
constexpr const char* kDefaultSeparators = ",;:*~/\\|";
// The separators of the main program's lists.
constexpr const char* kProgramListSeparators = ";,";

// A list of items held as one text, each item followed by the delimiter ("alpha;beta;").
// Items never contain the delimiter; they may be empty.
class CDelimitedList {
 public:
  // growStep is the allocation granularity, rounded up to a power of two.
  CDelimitedList(char delimiter, int32_t growStep);
  CDelimitedList(const CDelimitedList& other);
  ~CDelimitedList();
  CDelimitedList& operator=(const CDelimitedList& other);

  void Copy(const CDelimitedList& other);
  // Room for n more bytes: n, or -1 (ERROR_NOT_ENOUGH_MEMORY) with the list unchanged.
  [[nodiscard]] int32_t Reserve(int32_t n);

  // The index (0..count), 0 for a bad argument (E_INVALIDARG), -1 when growth fails.
  [[nodiscard]] int32_t Insert(int32_t index, const char* text);
  [[nodiscard]] int32_t Append(const char* text);
  void RemoveAt(int32_t index);
  void Remove(const char* text, int removeAll);
  // 1, or 0 for a bad argument, a list without a block or a failed growth.
  [[nodiscard]] int SetAt(int32_t index, const char* text);
  // Replaces everything with text[0..length), split at the delimiters; 1 or 0.
  [[nodiscard]] int SetText(const char* text, int32_t length);
  void Clear();

  // First item at or after start equal to the text (byte-wise); -1 when none or bad argument.
  int32_t Find(int32_t start, const char* text) const;
  // The item inside the block, ending at the delimiter; null for a bad index.
  char* GetItem(int32_t index) const;
  char* GetAt(int32_t index) const;
  int32_t GetItemPos(int32_t index) const;
  int32_t ItemLength(const char* item) const;
  // Copies the item, terminated, at most size - 1 bytes: bytes copied + 1, or -1.
  [[nodiscard]] int32_t CopyItem(int32_t index, char* destination, int32_t size) const;
  // The whole list as one terminated text; null without a block.
  char* GetText();
  int32_t GetCount() const;
  int32_t GetCapacity() const;
  // Rewrites the delimiters in place; returns the old delimiter.
  char SetDelimiter(char delimiter);

 private:
  // Makes the block at least `needed` bytes; false (ERROR_NOT_ENOUGH_MEMORY) leaves it as it was.
  [[nodiscard]] bool Grow(int64_t needed);
  bool IsValidIndex(int32_t index) const;
  char* FindItem(int32_t index) const;
  void ZeroTail(int32_t from, int32_t bytes);

  char* m_data = nullptr;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
  int32_t m_count = 0;
  int32_t m_growStep;
  char m_delimiter;
};

// Formats numbers into a caller's buffer of `size` bytes (terminator included); a text that
// does not fit gives the empty text. Each operation returns the buffer.
class CNumberText {
 public:
  CNumberText(char* buffer, int32_t size) : m_buffer(buffer), m_size(size) {}

  char* FormatInt(int32_t value, const char* format = nullptr);
  char* FormatUInt(uint32_t value, const char* format = nullptr);
  char* FormatInt64(int64_t value, const char* format = nullptr);
  char* FormatUInt64(uint64_t value, const char* format = nullptr);
  char* FormatAddr(const addr_t& address, int32_t width, int32_t radix);
  char* FormatAddrValue(uint64_t value, int32_t width, int32_t radix);

 private:
  char* Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  char* Place(const char* text);

  char* m_buffer;
  int32_t m_size;
};

// 1 for a null or empty text.
int IsBadText(const char* text);

// Length argument meaning "up to the terminator".
constexpr uint32_t kWholeText = 0xFFFFFFFFu;

// Copies at most size - 1 bytes and terminates. Returns the bytes copied; with a null
// destination the size needed (0 for an empty source); the size when destination is source.
uint32_t StrCopyN(char* destination, uint32_t size, const char* source, uint32_t sourceLength);
// 0 with *size = the length copied; QZ_E_BUFFERTOOSMALL with the text cut and *size kept;
// with a null destination, *size = the size needed. E_INVALIDARG for bad arguments.
[[nodiscard]] HRESULT StrCopyLen(char* destination, uint32_t* size, const char* source,
                                 uint32_t sourceLength);
// A copy in a block rounded to 128 bytes, freed with StrFree; null for a null text (or an
// empty one when nullIfEmpty).
char* StrDuplicate(const char* text, int nullIfEmpty);
void StrFree(char* text);
// printf-style; empty for a null or empty format.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The text without the spaces and TABs at both ends.
std::string_view TrimBlanks(std::string_view text);

// Cuts the text at *cursor in place at the first such character and moves the cursor behind
// it (to the terminator when there is none). The cut text, or null for a null or empty text.
char* CutAtChar(char** cursor, char character);
char* CutAtAnyChar(char** cursor, const char* separators);

// Next item of a separated list; the cursor moves behind its separator, or becomes null at
// the end of the text. Null when nothing is left.
const char* NextListItemByChar(const char** cursor, char separator, int32_t* length);
const char* NextListItem(const char** cursor, const char* separators, int32_t* length);
// The main program's form: separated by ';' and ','.
const char* NextListItem(const char** cursor, int32_t* length);

// Index of the first item equal to the name (blanks around items ignored), -1 when absent.
// Without separators the whole list is compared with the name.
int32_t FindInListByChar(const char* list, const char* name, char separator, int matchCase);
int32_t FindInList(const char* list, const char* name, const char* separators, int matchCase);
// The main program's form: ';' and ',' separated, case-insensitive.
int32_t FindInList(const char* list, const char* name);

// Decimal with optional sign, or hexadecimal after "0x" (last 16 digits); 0 for no digits.
int64_t ParseInt64(const char* text);
int32_t ParseInt32(const char* text);
// "TRUE"/"YES" 1, "FALSE" 0, else the text as an unsigned number (hexadecimal after "0x").
int32_t ParseBool(const char* text);
int32_t TextToBool(const char* text);

uint8_t HexDigitValue(char character);
// The control code of a C escape letter ('n' gives 10); 0 for others.
char EscapeCharValue(char character);
// The partner of a bracket; 0 for others.
char MatchingBracket(char character);
int StartsWith(const char* text, const char* prefix);
// Compares the text's last bytes with the suffix: 0 when the text ends with it.
int CompareTail(const char* text, const char* suffix);

// Plain text on the clipboard (the platform's registered clipboard); 1 or 0.
[[nodiscard]] int GetClipboardText(char* destination, uint32_t size, HWND owner);
// 1 and the size of the clipboard's text block (terminator included), or 0 and size 0.
[[nodiscard]] int GetClipboardTextSize(uint32_t* size, HWND owner);
[[nodiscard]] int SetClipboardText(const char* text, HWND owner);

}  // namespace velmora
