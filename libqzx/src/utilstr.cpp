/*
 * Supplies the text helpers of the library: a growable delimited list, number formatting into a
 * caller's buffer, bounded copies, list scanning, number parsing and clipboard access.
 * CDelimitedList keeps its items in one block, each closed by the delimiter, and finds them by
 * walking from the front. The scanning functions are thin fronts for NextItem, FindInItems and
 * CutAt, which move a cursor owned by the caller. Copies into fixed buffers go through
 * Utf8CutLength where text may be cut, so that a character is not split.
 */
#include "qzx/utilstr.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "qzx/addr_t.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Gives the smallest power of two not below the value, so 100 becomes 128. Zero and negative
// values give 1, and the result stops at 1 << 30 because another shift would overflow.
// CDelimitedList::Grow needs a power of two for its mask.
int32_t RoundUpToPowerOfTwo(int32_t value) {
  int32_t step = 1;
  while (step < value && step < (1 << 30)) step <<= 1;
  return step;
}

size_t Length(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

// The first character of text that belongs to the set (or equals `single` when set is null),
// stepping whole characters; null when none.
const char* FindSeparator(const char* text, const char* set, char single) {
  for (const char* p = text; *p != '\0'; p = CharNext(p)) {
    if (set != nullptr ? std::strchr(set, *p) != nullptr : *p == single) return p;
  }
  return nullptr;
}

// Returns the start of the next item and moves the cursor behind its separator. The item is not
// terminated, so its end is known from length alone. For "a ; b" the first call gives a with
// length 1 and leaves the cursor at " b"; the second gives b and sets the cursor to null, which
// ends the walk. A separator at the very end adds no further empty item.
const char* NextItem(const char** cursor, const char* set, char single, int32_t* length) {
  if (length != nullptr) *length = 0;
  if (cursor == nullptr || *cursor == nullptr || **cursor == '\0') return nullptr;
  const char* start = SkipBlanks(*cursor);
  const char* separator = FindSeparator(start, set, single);
  // An empty item is reported as a non-null pointer with length 0, so that callers can tell it
  // from the end of the list.
  if (separator == start) {
    *cursor = separator + 1;
    return *cursor;
  }
  const char* end = separator != nullptr ? separator : start + std::strlen(start);
  if (separator != nullptr) {
    while (end > start && IsBlank(end[-1])) --end;
    *cursor = separator + 1;
  } else {
    *cursor = nullptr;
  }
  if (length != nullptr) *length = static_cast<int32_t>(end - start);
  return start;
}

bool SameText(const char* a, const char* b, size_t count, int matchCase) {
  return matchCase != 0 ? std::memcmp(a, b, count) == 0 : CompareNoCaseN(a, b, count) == 0;
}

// Returns the zero-based position of name, or -1. Empty items are counted too, so b is found at 2
// in "a;;b". With noSeparator the whole list is compared as one name, and only position 0 can
// match.
int32_t FindInItems(const char* list, const char* name, const char* set, char single, bool noSeparator,
                    int matchCase) {
  if (IsBadText(list) || IsBadText(name)) return -1;
  if (noSeparator) {
    return (matchCase != 0 ? std::strcmp(list, name) : CompareNoCase(list, name)) == 0 ? 0 : -1;
  }
  const size_t nameLength = std::strlen(name);
  const char* cursor = list;
  int32_t itemLength = 0;
  for (int32_t index = 0;; ++index) {
    const char* item = NextItem(&cursor, set, single, &itemLength);
    if (item == nullptr) return -1;
    // NextItem trims blanks in front of a separator but not at the end of the list, so the last
    // item has to be trimmed here.
    size_t trimmed = static_cast<size_t>(itemLength);
    while (trimmed > 0 && IsBlank(item[trimmed - 1])) --trimmed;
    if (trimmed == nameLength && SameText(item, name, nameLength, matchCase)) return index;
  }
}

// Splits the caller's text in place by writing a terminator over the separator, so the text must
// be writable. Two separators in a row give an empty string. After the last piece the cursor rests
// on the terminator, and the next call returns null.
char* CutAt(char** cursor, const char* set, char single) {
  if (cursor == nullptr || IsBadText(*cursor)) return nullptr;
  char* start = *cursor;
  char* separator = const_cast<char*>(FindSeparator(start, set, single));
  if (separator == nullptr) {
    *cursor = start + std::strlen(start);
  } else {
    *separator = '\0';
    *cursor = separator + 1;
  }
  return start;
}

// Copies up to n of the source's length bytes (stopping at its terminator), never splitting
// a character, zero-fills the rest up to n and terminates at n.
void CopyCut(char* destination, const char* source, size_t length, size_t n) {
  // The destination must have room for n + 1 bytes. The source need not be terminated within
  // length, since strnlen stops at that bound.
  const size_t available = strnlen(source, length);
  const size_t kept = Utf8CutLength(source, available, n);
  std::memcpy(destination, source, kept);
  std::memset(destination + kept, 0, n - kept);
  destination[n] = '\0';
}

// The source length of the bounded copies; false for a length given with a null source.
bool SourceLength(const char* source, uint32_t sourceLength, size_t* length) {
  if (sourceLength == kWholeText) {
    *length = Length(source);
    return true;
  }
  if (source == nullptr && sourceLength != 0) return InvalidArgument(false);
  *length = sourceLength;
  return true;
}

}  // namespace

CDelimitedList::CDelimitedList(char delimiter, int32_t growStep)
    : m_growStep(RoundUpToPowerOfTwo(growStep)), m_delimiter(delimiter) {}

CDelimitedList::CDelimitedList(const CDelimitedList& other)
    : m_growStep(other.m_growStep), m_delimiter(other.m_delimiter) {
  Copy(other);
}

CDelimitedList::~CDelimitedList() { std::free(m_data); }

CDelimitedList& CDelimitedList::operator=(const CDelimitedList& other) {
  Copy(other);
  return *this;
}

// Takes over the items and settings of the other list, and reuses the present block when it is
// large enough.
void CDelimitedList::Copy(const CDelimitedList& other) {
  if (&other == this) return;
  if (m_capacity < other.m_capacity) {
    // The new block is obtained before the old one is freed, so a failed allocation leaves this
    // list as it was.
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(other.m_capacity)));
    if (block == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return;
    }
    std::free(m_data);
    m_data = block;
    m_capacity = other.m_capacity;
  }
  if (other.m_length > 0) std::memcpy(m_data, other.m_data, static_cast<size_t>(other.m_length));
  m_length = other.m_length;
  m_count = other.m_count;
  m_growStep = other.m_growStep;
  m_delimiter = other.m_delimiter;
}

int32_t CDelimitedList::Reserve(int32_t n) {
  // The comparison is strict to keep one spare byte for the terminator that GetText writes. With
  // capacity 16 and length 10, five more bytes fit, while six ask Grow for 17.
  if (m_capacity - m_length > n) return n;
  return Grow(static_cast<int64_t>(m_length) + n + 1) ? n : -1;
}

// Makes the block hold at least the needed bytes, or leaves it untouched on failure. Growth moves
// the items to a new block, so item pointers obtained earlier become invalid.
bool CDelimitedList::Grow(int64_t needed) {
  if (m_capacity >= needed) return true;
  const int64_t mask = m_growStep - 1;
  // Rounds up to a multiple of the grow step, which works because the step is a power of two: 17
  // with a step of 16 gives (17 + 15) & ~15 = 32. The 64-bit sum cannot overflow before the limit
  // is checked below.
  const int64_t capacity = (needed + mask) & ~mask;
  char* block = capacity <= std::numeric_limits<int32_t>::max()
                    ? static_cast<char*>(std::malloc(static_cast<size_t>(capacity)))
                    : nullptr;
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (m_length > 0) std::memcpy(block, m_data, static_cast<size_t>(m_length));
  std::free(m_data);
  m_data = block;
  m_capacity = static_cast<int32_t>(capacity);
  return true;
}

int32_t CDelimitedList::Insert(int32_t index, const char* text) {
  // An item containing the delimiter would later read as two items. The '\0' delimiter is exempt
  // from the search because strchr would find the terminator in every text.
  if (text == nullptr || index < 0 || index > m_count ||
      (m_delimiter != '\0' && std::strchr(text, m_delimiter) != nullptr)) {
    return InvalidArgument(0);
  }
  const int32_t itemSize = static_cast<int32_t>(std::strlen(text)) + 1;
  if (Reserve(itemSize) < 0) return -1;
  // Inserting at m_count appends. An offset is used, not a pointer, and it is taken after Reserve,
  // which may have moved the block.
  const int32_t position = index == m_count ? m_length : GetItemPos(index);
  // Opens a gap for the item and its delimiter. Inserting xy at index 1 of "a;b;" moves "b;" from
  // offset 2 to 5 and gives "a;xy;b;".
  std::memmove(m_data + position + itemSize, m_data + position, static_cast<size_t>(m_length - position));
  std::memcpy(m_data + position, text, static_cast<size_t>(itemSize - 1));
  m_data[position + itemSize - 1] = m_delimiter;
  m_length += itemSize;
  ++m_count;
  return index;
}

int32_t CDelimitedList::Append(const char* text) { return Insert(m_count, text); }

void CDelimitedList::RemoveAt(int32_t index) {
  if (!IsValidIndex(index)) return;
  const int32_t position = GetItemPos(index);
  // The delimiter goes together with its item, hence the extra byte.
  const int32_t itemSize = ItemLength(m_data + position) + 1;
  const int32_t behind = position + itemSize;
  std::memmove(m_data + position, m_data + behind, static_cast<size_t>(m_length - behind));
  --m_count;
  m_length -= itemSize;
  // m_length is already reduced here, so it marks the start of the bytes left over by the move.
  ZeroTail(m_length, itemSize);
}

void CDelimitedList::Remove(const char* text, int removeAll) {
  int32_t start = 0;
  for (;;) {
    const int32_t hit = Find(start, text);
    if (hit < 0) return;
    RemoveAt(hit);
    if (removeAll == 0) return;
    // The item behind the removed one has slipped into its index, so the search resumes there and
    // not one further.
    start = hit;
  }
}

int CDelimitedList::SetAt(int32_t index, const char* text) {
  if (text == nullptr || !IsValidIndex(index)) return InvalidArgument(0);
  const int32_t oldSize = ItemLength(FindItem(index)) + 1;
  const int32_t newSize = static_cast<int32_t>(std::strlen(text)) + 1;
  // Only the difference in size is reserved, as the old item's bytes are reused. Replacing ab by
  // abcd needs two more bytes, while a shorter text needs none.
  const int32_t difference = newSize - oldSize;
  if (difference > 0 && Reserve(difference) < 0) return 0;
  // The position is looked up after Reserve, and the tail is moved before the new text is written,
  // since a longer text would overwrite the following item.
  const int32_t position = GetItemPos(index);
  const int32_t behind = position + oldSize;
  std::memmove(m_data + position + newSize, m_data + behind, static_cast<size_t>(m_length - behind));
  std::memcpy(m_data + position, text, static_cast<size_t>(newSize - 1));
  m_data[position + newSize - 1] = m_delimiter;
  m_length += difference;
  if (difference < 0) ZeroTail(m_length, -difference);
  return 1;
}

// Replaces the whole list with length bytes of already delimited text, which need not be
// terminated. With ';' as delimiter, "a;b" and length 3 are stored as the four bytes "a;b;" with a
// count of 2.
int CDelimitedList::SetText(const char* text, int32_t length) {
  if (text == nullptr || length < 0) return InvalidArgument(0);
  if (length == 0) {
    Clear();
    return 1;
  }
  const int32_t stored = length + (text[length - 1] != m_delimiter ? 1 : 0);
  // Growing comes before Clear so that the old items survive a failed allocation. The extra byte
  // is again for the terminator of GetText.
  if (!Grow(static_cast<int64_t>(stored) + 1)) return 0;
  Clear();
  std::memcpy(m_data, text, static_cast<size_t>(length));
  m_data[stored - 1] = m_delimiter;
  m_length = stored;
  m_count = 0;
  // Each item ends with exactly one delimiter, so counting delimiters counts items.
  for (int32_t i = 0; i < stored; ++i) {
    if (m_data[i] == m_delimiter) ++m_count;
  }
  return 1;
}

void CDelimitedList::Clear() {
  // The used bytes must be wiped while m_length still tells how many there are. The block itself
  // is kept for reuse.
  ZeroTail(0, m_length);
  m_length = 0;
  m_count = 0;
}

// Looks for an exact, case-sensitive match from start onward; a negative start means 0. The walk
// steps from item to item, so the list is not rescanned from the front for each index.
int32_t CDelimitedList::Find(int32_t start, const char* text) const {
  if (text == nullptr) return InvalidArgument(-1);
  if (start < 0) start = 0;
  if (start >= m_count) return -1;
  const size_t textLength = std::strlen(text);
  const char* item = FindItem(start);
  for (int32_t index = start; index < m_count; ++index) {
    const int32_t itemLength = ItemLength(item);
    if (static_cast<size_t>(itemLength) == textLength && std::memcmp(item, text, textLength) == 0)
      return index;
    item += itemLength + 1;
  }
  return -1;
}

// The pointer leads into the list's own block, and the item ends at the delimiter, not necessarily
// at a zero byte. It should not be kept across calls that change the list.
char* CDelimitedList::GetItem(int32_t index) const {
  if (!IsValidIndex(index)) return InvalidArgument(nullptr);
  return FindItem(index);
}

char* CDelimitedList::GetAt(int32_t index) const { return GetItem(index); }

// Gives the byte offset of an item. An index at or past the count gives m_length, the place where
// the next item would go.
int32_t CDelimitedList::GetItemPos(int32_t index) const {
  if (index <= 0 || m_data == nullptr) return 0;
  if (index >= m_count) return m_length;
  return static_cast<int32_t>(FindItem(index) - m_data);
}

// There is no bound on this scan; it depends on every stored item being closed by the current
// delimiter.
int32_t CDelimitedList::ItemLength(const char* item) const {
  const char* p = item;
  while (*p != m_delimiter) ++p;
  return static_cast<int32_t>(p - item);
}

// Returns the bytes written including the terminator. Copying abcdef with a size of 4 stores abc
// and returns 4.
int32_t CDelimitedList::CopyItem(int32_t index, char* destination, int32_t size) const {
  const char* item = GetItem(index);
  if (item == nullptr || destination == nullptr || size < 1) return InvalidArgument(-1);
  size_t whole = 0;
  while (item[whole] != m_delimiter && item[whole] != '\0') ++whole;
  const auto n = static_cast<int32_t>(Utf8CutLength(item, whole, static_cast<size_t>(size - 1)));
  std::memcpy(destination, item, static_cast<size_t>(n));
  destination[n] = '\0';
  return n + 1;
}

char* CDelimitedList::GetText() {
  if (m_data == nullptr) return nullptr;
  // Reserve and SetText leave this byte free. The delimiter of the last item remains part of the
  // returned text.
  m_data[m_length] = '\0';
  return m_data;
}

int32_t CDelimitedList::GetCount() const { return m_count; }

int32_t CDelimitedList::GetCapacity() const { return m_capacity; }

char CDelimitedList::SetDelimiter(char delimiter) {
  const char old = m_delimiter;
  if (delimiter == old) return delimiter;
  // The stored delimiters must change with m_delimiter, because ItemLength looks for the current
  // one.
  for (int32_t i = 0; i < m_length; ++i) {
    if (m_data[i] == old) m_data[i] = delimiter;
  }
  m_delimiter = delimiter;
  return old;
}

bool CDelimitedList::IsValidIndex(int32_t index) const {
  return m_data != nullptr && index >= 0 && index < m_count;
}

// The index is not checked here, so callers must do that first. The cost grows with the index, as
// every earlier item is scanned.
char* CDelimitedList::FindItem(int32_t index) const {
  char* p = m_data;
  for (int32_t i = 0; i < index; ++i) p += ItemLength(p) + 1;
  return p;
}

void CDelimitedList::ZeroTail(int32_t from, int32_t bytes) {
  if (m_data != nullptr && bytes > 0) std::memset(m_data + from, 0, static_cast<size_t>(bytes));
}

char* CNumberText::FormatInt(int32_t value, const char* format) {
  return format != nullptr ? Format(format, value) : Format("%d", value);
}

char* CNumberText::FormatUInt(uint32_t value, const char* format) {
  return format != nullptr ? Format(format, value) : Format("%u", value);
}

char* CNumberText::FormatInt64(int64_t value, const char* format) {
  // The value is passed as long long, so a caller's own format has to use a matching conversion
  // such as %lld.
  const long long v = value;
  return format != nullptr ? Format(format, v) : Format("%lld", v);
}

char* CNumberText::FormatUInt64(uint64_t value, const char* format) {
  const unsigned long long v = value;
  return format != nullptr ? Format(format, v) : Format("%llu", v);
}

char* CNumberText::FormatAddr(const addr_t& address, int32_t width, int32_t radix) {
  char text[kAddrTextSize];
  return Place(FormatAddrText(&address, text, width, radix));
}

char* CNumberText::FormatAddrValue(uint64_t value, int32_t width, int32_t radix) {
  addr_t address;
  address.FromUInt64(value);
  return FormatAddr(address, width, radix);
}

char* CNumberText::Format(const char* format, ...) {
  if (m_buffer == nullptr || m_size < 1) return m_buffer;
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int written = std::vsnprintf(m_buffer, static_cast<size_t>(m_size), format, args);
#pragma GCC diagnostic pop
  va_end(args);
  // A number that does not fit is dropped entirely, since a cut one would read as a different
  // value. With m_size 4, 123 fits but 12345 leaves an empty string.
  if (written < 0 || written > m_size - 1) m_buffer[0] = '\0';
  return m_buffer;
}

char* CNumberText::Place(const char* text) {
  if (m_buffer == nullptr || m_size < 1) return m_buffer;
  const size_t length = std::strlen(text);
  // Follows the same rule as Format: the text is placed whole or not at all.
  if (length > static_cast<size_t>(m_size - 1)) {
    m_buffer[0] = '\0';
  } else {
    std::memcpy(m_buffer, text, length + 1);
  }
  return m_buffer;
}

int IsBadText(const char* text) { return text == nullptr || *text == '\0' ? 1 : 0; }

// Copies as much as fits and returns the count without terminator. A null destination asks for the
// size needed instead, terminator included, or 0 for empty text. Copying abcdef with a size of 4
// stores abc and returns 3.
uint32_t StrCopyN(char* destination, uint32_t size, const char* source, uint32_t sourceLength) {
  // Clearing first leaves an empty string on the early returns below. It is skipped when both
  // pointers are equal, as it would erase the source.
  if (size != 0 && destination != nullptr && destination != source) destination[0] = '\0';
  size_t length = 0;
  if (!SourceLength(source, sourceLength, &length)) return 0;
  if (destination == source) return size;
  if (destination == nullptr) return length == 0 ? 0 : static_cast<uint32_t>(length + 1);
  if (size == 0 || length == 0) return 0;
  const size_t n = length < size - 1 ? length : size - 1;
  CopyCut(destination, source, length, n);
  return static_cast<uint32_t>(n);
}

// Here size is both input and output: the room on entry, the text length without terminator after
// a successful copy. With a null destination it receives the room needed, terminator included, or
// 0 for empty text.
HRESULT StrCopyLen(char* destination, uint32_t* size, const char* source, uint32_t sourceLength) {
  if (size == nullptr) return InvalidArgument(E_INVALIDARG);
  if (destination != nullptr && destination != source && *size != 0) destination[0] = '\0';
  size_t length = 0;
  if (!SourceLength(source, sourceLength, &length)) return E_INVALIDARG;
  if (destination == source) {
    *size = static_cast<uint32_t>(length);
    return S_OK;
  }
  if (destination == nullptr) {
    *size = length == 0 ? 0 : static_cast<uint32_t>(length + 1);
    return S_OK;
  }
  if (*size < length + 1) {
    // The caller still gets the part that fits, while size keeps its value on entry.
    if (*size != 0) CopyCut(destination, source, length, *size - 1);
    return QZ_E_BUFFERTOOSMALL;
  }
  if (length > 0) CopyCut(destination, source, length, length);
  destination[length] = '\0';
  *size = static_cast<uint32_t>(length);
  return S_OK;
}

char* StrDuplicate(const char* text, int nullIfEmpty) {
  if (text == nullptr || (nullIfEmpty != 0 && *text == '\0')) return nullptr;
  const size_t length = std::strlen(text);
  // Blocks are multiples of 128 bytes with room for the terminator: a length of 127 takes 128
  // bytes, a length of 128 takes 256. The caller releases the block with StrFree.
  const size_t blockSize = (length / 128 + 1) * 128;
  char* block = static_cast<char*>(std::malloc(blockSize));
  if (block == nullptr) {
    std::fprintf(stderr, "Warning: memory allocate failed! size=%zu\n", blockSize);
    return nullptr;
  }
  std::memcpy(block, text, length + 1);
  return block;
}

void StrFree(char* text) { std::free(text); }

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return text;
}

std::string FormatStringV(const char* format, va_list args) {
  if (IsBadText(format)) return {};
  va_list measure;
  // Measuring uses up an argument list, so it works on a copy and leaves args for the second pass.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    // The size includes the terminator, which lands on the zero byte that std::string keeps behind
    // its text.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char* CutAtChar(char** cursor, char character) { return CutAt(cursor, nullptr, character); }

char* CutAtAnyChar(char** cursor, const char* separators) {
  return CutAt(cursor, separators != nullptr ? separators : kDefaultSeparators, '\0');
}

const char* NextListItemByChar(const char** cursor, char separator, int32_t* length) {
  return NextItem(cursor, nullptr, separator, length);
}

const char* NextListItem(const char** cursor, const char* separators, int32_t* length) {
  return NextItem(cursor, separators != nullptr ? separators : kDefaultSeparators, '\0', length);
}

const char* NextListItem(const char** cursor, int32_t* length) {
  return NextListItem(cursor, kProgramListSeparators, length);
}

int32_t FindInListByChar(const char* list, const char* name, char separator, int matchCase) {
  return FindInItems(list, name, nullptr, separator, separator == '\0', matchCase);
}

// Null or empty separators make the whole list one name, unlike in NextListItem, where null
// selects the default set.
int32_t FindInList(const char* list, const char* name, const char* separators, int matchCase) {
  return FindInItems(list, name, separators, '\0', IsBadText(separators) != 0, matchCase);
}

int32_t FindInList(const char* list, const char* name) {
  return FindInList(list, name, kProgramListSeparators, 0);
}

// Reads a leading number and ignores what follows it; text without digits gives 0. The hex form
// takes no sign, so "-0x10" goes the decimal way and stops at the x with 0.
int64_t ParseInt64(const char* text) {
  if (IsBadText(text)) return 0;
  const char* p = SkipBlanks(text);
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
    const char* first = p + 2;
    const char* last = first;
    while (std::isxdigit(static_cast<unsigned char>(*last))) ++last;
    // Sixteen hex digits fill 64 bits, so only the last sixteen of a longer number count.
    if (last - first > 16) first = last - 16;
    uint64_t value = 0;
    for (const char* d = first; d < last; ++d) value = (value << 4) | HexDigitValue(*d);
    return static_cast<int64_t>(value);
  }
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') p = SkipBlanks(p + 1);
  // Gathering digits in an unsigned value makes an overflow wrap around, where signed arithmetic
  // would be undefined.
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
  return static_cast<int64_t>(negative ? 0 - value : value);
}

// Keeps the low 32 bits, so "0xFFFFFFFF" gives -1 and "4294967297" gives 1.
int32_t ParseInt32(const char* text) { return static_cast<int32_t>(ParseInt64(text)); }

int32_t ParseBool(const char* text) {
  if (IsBadText(text)) return 0;
  if (CompareNoCase(text, "TRUE") == 0 || CompareNoCase(text, "YES") == 0) return 1;
  if (CompareNoCase(text, "FALSE") == 0) return 0;
  const int base = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
  // The number is returned as it is, so callers should test for nonzero and not for 1.
  return static_cast<int32_t>(StrToUL32(text, nullptr, base));
}

int32_t TextToBool(const char* text) { return ParseBool(text); }

// A negative result from HexDigit becomes 0, which makes a non-digit look like '0'. ParseInt64
// therefore checks with isxdigit beforehand.
uint8_t HexDigitValue(char character) { return static_cast<uint8_t>(std::max(HexDigit(character), 0)); }

char EscapeCharValue(char character) { return static_cast<char>(std::max(ControlEscapeValue(character), 0)); }

char MatchingBracket(char character) {
  switch (character) {
    case '(':
      return ')';
    case ')':
      return '(';
    case '[':
      return ']';
    case ']':
      return '[';
    case '{':
      return '}';
    case '}':
      return '{';
    case '<':
      return '>';
    case '>':
      return '<';
    default:
      return 0;
  }
}

int StartsWith(const char* text, const char* prefix) {
  if (text == nullptr || prefix == nullptr) return 0;
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0 ? 1 : 0;
}

// Returns 0 when text ends with suffix, the reverse of StartsWith, where 1 means a match. Null
// counts as empty, and an empty suffix matches everything. For "file.txt" and ".txt" the
// comparison starts at offset 8 - 4 = 4.
int CompareTail(const char* text, const char* suffix) {
  const size_t textLength = Length(text);
  const size_t suffixLength = Length(suffix);
  // A text shorter than the suffix cannot end with it.
  if (suffixLength > textLength) return -1;
  if (suffixLength == 0) return 0;
  return std::strcmp(text + textLength - suffixLength, suffix);
}

int GetClipboardText(char* destination, uint32_t size, HWND owner) {
  IClipboard* clipboard = GetClipboard();
  if (destination == nullptr || size < 1) return InvalidArgument(0);
  destination[0] = '\0';
  if (clipboard == nullptr || !clipboard->Open(owner)) return 0;
  std::string text;
  const bool hasText = clipboard->GetText(text);
  // The clipboard is closed before the result is examined, so every successful Open is paired with
  // a Close.
  clipboard->Close();
  if (!hasText) return 0;
  const size_t length = Utf8CutLength(text.c_str(), strnlen(text.c_str(), text.size()), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
  return 1;
}

// Reports the bytes needed including the terminator. The clipboard is opened anew by
// GetClipboardText and may hold other text by then, which is cut to the size passed there.
int GetClipboardTextSize(uint32_t* size, HWND owner) {
  if (size == nullptr) return InvalidArgument(0);
  *size = 0;
  IClipboard* clipboard = GetClipboard();
  if (clipboard == nullptr || !clipboard->Open(owner)) return 0;
  std::string text;
  const bool hasText = clipboard->GetText(text);
  clipboard->Close();
  if (!hasText) return 0;
  *size = static_cast<uint32_t>(text.size() + 1);
  return 1;
}

int SetClipboardText(const char* text, HWND owner) {
  if (text == nullptr) return InvalidArgument(0);
  IClipboard* clipboard = GetClipboard();
  if (clipboard == nullptr || !clipboard->Open(owner)) return 0;
  // SetText runs only after Empty has succeeded; in either case Close follows.
  const bool stored = clipboard->Empty() && clipboard->SetText(text);
  clipboard->Close();
  return stored ? 1 : 0;
}

}  // namespace velmora
