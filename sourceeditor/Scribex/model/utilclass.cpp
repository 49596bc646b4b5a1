/*
 * Implements the editor's byte strings, key/value and name stores, icon list, lockable memory
 * blocks, text conversions and colour parser. String buffers come from CopyString or
 * AllocateString and pass to Replace, which frees the old one; CSEString keeps a used length
 * beside the buffer size and calls GrowTo when Append or Insert need room. The UTF-8 and UTF-16
 * functions share helpers that fix sequence lengths, so the measuring functions agree with the
 * writing ones, and other code pages are converted to UTF-8 first. The icon functions share one
 * global operations table, set through SetIconOps.
 */
#include "model/utilclass.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "model/seassert.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "platform/numbers.h"

namespace velmora {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// A null pointer has length 0 whatever length was passed; only -1 asks for a strlen.
int LengthOf(const char* bytes, int length) {
  if (bytes == nullptr) return 0;
  return length == -1 ? static_cast<int>(std::strlen(bytes)) : length;
}

// The upper bound is inclusive because the buffer has size + 1 bytes, so a pointer to its last NUL
// still counts as inside.
bool Overlaps(const char* bytes, const char* buffer, int size) {
  return buffer != nullptr && bytes >= buffer && bytes <= buffer + size;
}

// A byte that is no digit counts 0, as the foundation's HexDigitValue reads it.
int HexDigitValue(char c) { return std::max(HexDigit(c), 0); }

}  // namespace

// ---- Byte strings

char* CopyString(const char* source, int n) {
  if (source == nullptr) return nullptr;
  if (n == -1) n = static_cast<int>(std::strlen(source));
  if (n < 0) return nullptr;
  char* copy = new (std::nothrow) char[static_cast<size_t>(n) + 1]();
  // strnlen keeps the copy from reading past a NUL that comes before n bytes; the rest of the
  // buffer is already zero, which also terminates the text.
  if (copy != nullptr) std::memcpy(copy, source, strnlen(source, n));
  return copy;
}

char* AllocateString(int n) {
  if (n < 0) return nullptr;
  return new (std::nothrow) char[static_cast<size_t>(n) + 1]();
}

CSEStringContainer::CSEStringContainer(const CSEStringContainer& other) {
  // The copy has the full size of the other buffer, though its bytes are taken only up to the
  // first NUL.
  Replace(CopyString(other.data_, other.size_), other.size_);
}

CSEStringContainer::CSEStringContainer(int n) { Replace(AllocateString(n), n); }

CSEStringContainer& CSEStringContainer::operator=(const CSEStringContainer& other) {
  if (this != &other) Replace(CopyString(other.data_, other.size_), other.size_);
  return *this;
}

CSEStringContainer::~CSEStringContainer() { delete[] data_; }

char* CSEStringContainer::Detach() {
  char* data = data_;
  data_ = nullptr;
  size_ = 0;
  return data;
}

// Takes ownership of data, which must come from new[]. Callers build the new buffer before this
// call, so its source may still be the buffer freed here. A null buffer forces the size to 0, so a
// failed allocation leaves a consistent empty object.
void CSEStringContainer::Replace(char* data, int size) {
  delete[] data_;
  data_ = data;
  size_ = data != nullptr ? size : 0;
}

CSEString::CSEString(const char* text) {
  const int length = LengthOf(text, -1);
  Replace(CopyString(text, length), length);
  usedLength_ = size_;
}

// Copies the bytes from start up to but not including end; an end before start gives an empty
// string. The length comes from the range alone, so the range must lie within the text.
CSEString::CSEString(const char* text, int start, int end) {
  const int length = std::max(end - start, 0);
  Replace(text != nullptr ? CopyString(text + start, length) : nullptr, length);
  usedLength_ = size_;
}

CSEString::CSEString(const CSEString& other) : CSEStringContainer() {
  Replace(CopyString(other.data_, other.usedLength_), other.usedLength_);
  usedLength_ = size_;
}

CSEString::CSEString(CSEStringContainer& container) {
  // The size has to be read before Detach, which sets it to 0. The whole buffer size then becomes
  // the text length.
  const int size = container.Size();
  Replace(container.Detach(), size);
  usedLength_ = size_;
}

CSEString::CSEString(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%0d", value);
  Assign(text);
}

// Locale-free: a comma locale must not change how numbers read back.
CSEString::CSEString(double value, int precision) {
  char text[400];
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, precision);
  // to_chars writes no NUL, so the length is passed explicitly. A result that does not fit in 400
  // bytes leaves an empty string.
  Assign(text, result.ec == std::errc() ? static_cast<int>(result.ptr - text) : 0);
}

CSEString& CSEString::operator=(const CSEString& other) {
  if (this != &other) Assign(other.data_, other.usedLength_);
  return *this;
}

CSEString& CSEString::operator=(const char* text) {
  if (text != data_) Assign(text);
  return *this;
}

// Reuses the buffer when the new text fits, so the size never shrinks here: "abc" put into a
// buffer of size 10 leaves size 10 and length 3. Null bytes empty an existing buffer, but a string
// without a buffer stays without one.
CSEString& CSEString::Assign(const char* bytes, int length) {
  length = LengthOf(bytes, length);
  if (data_ != nullptr && size_ >= length) {
    // memmove, because the bytes may be a part of this same string.
    if (length > 0) std::memmove(data_, bytes, length);
    data_[length] = '\0';
    usedLength_ = length;
    return *this;
  }
  Replace(CopyString(bytes, length), length);
  usedLength_ = size_;
  return *this;
}

// Grows first and writes afterwards, so a failed allocation leaves the old text whole. Appending
// an empty text to a string without a buffer still gives it one, while a null text changes
// nothing.
CSEString& CSEString::Append(const char* bytes, int length, char separator) {
  if (bytes == nullptr) return *this;
  length = LengthOf(bytes, length);
  // Bytes of this string itself would not survive a reallocation.
  std::string own;
  if (Overlaps(bytes, data_, size_)) {
    own.assign(bytes, length);
    bytes = own.data();
  }
  const bool separate = separator != 0 && usedLength_ > 0;
  // Counts the separator too: "a" and "bc" joined by a comma need 1 + 2 + 1 = 4 bytes.
  const int newLength = usedLength_ + length + (separate ? 1 : 0);
  if (newLength >= size_ && !GrowTo(newLength)) return *this;
  if (separate) data_[usedLength_++] = separator;
  // Copies by length and not up to a NUL, so zero bytes inside the appended data are kept.
  std::memcpy(data_ + usedLength_, bytes, length);
  usedLength_ += length;
  data_[usedLength_] = '\0';
  return *this;
}

// Moves the text to a buffer with spare room, so that a run of small appends does not reallocate
// each time. The room doubles until six times its value reaches newLength: for 1000, 64 goes to
// 128 and then 256, as 256 * 6 = 1536, and the buffer gets 1256 bytes. On failure the old buffer
// stays in use.
bool CSEString::GrowTo(int newLength) {
  while (growthRoom_ * 6 < newLength) growthRoom_ *= 2;
  const int size = newLength + growthRoom_;
  char* grown = AllocateString(size);
  if (grown == nullptr) return false;
  if (data_ != nullptr) std::memcpy(grown, data_, usedLength_);
  grown[usedLength_] = '\0';
  Replace(grown, size);
  return true;
}

// A position equal to the length appends; anything outside 0 to the length is ignored.
CSEString& CSEString::Insert(int position, const char* bytes, int length) {
  if (bytes == nullptr || position < 0 || position > usedLength_) return *this;
  length = LengthOf(bytes, length);
  std::string own;
  if (Overlaps(bytes, data_, size_)) {
    own.assign(bytes, length);
    bytes = own.data();
  }
  const int newLength = usedLength_ + length;
  // Also creates the buffer of a string that has none, which the moves below rely on.
  if (newLength >= size_ && !GrowTo(newLength)) return *this;
  // The extra byte carries the NUL along. Inserting "cd" at 2 in "abef" moves 4 - 2 + 1 = 3 bytes
  // from offset 2 to offset 4.
  std::memmove(data_ + position + length, data_ + position, usedLength_ - position + 1);
  std::memcpy(data_ + position, bytes, length);
  usedLength_ = newLength;
  return *this;
}

CSEString& CSEString::Remove(int position, int count) {
  if (position < 0 || position >= usedLength_ || count == 0) return *this;
  if (count > 0 && position + count < usedLength_) {
    // Closes the gap and takes the NUL with it: removing 2 bytes at 1 from "abcdef" moves 6 - 1 -
    // 2 + 1 = 4 bytes and leaves "adef".
    std::memmove(data_ + position, data_ + position + count, usedLength_ - position - count + 1);
    usedLength_ -= count;
  } else {
    usedLength_ = position;
    data_[position] = '\0';
  }
  return *this;
}

// Looks through the used length, so a zero byte inside the string does not end the search. A start
// at or past the end gives -1 even for an empty text, and this test also covers a string without a
// buffer.
int CSEString::Search(const char* text, int start) const {
  if (text == nullptr || start < 0 || start >= usedLength_) return -1;
  const size_t found = std::string_view(data_, usedLength_).find(text, start);
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

bool CSEString::ContainsChar(char byte) const {
  return usedLength_ > 0 && std::memchr(data_, byte, usedLength_) != nullptr;
}

// An empty text matches every string, a null text none. The test for length 0 keeps memcmp away
// from a null buffer.
bool CSEString::StartsWith(const char* text) const {
  const int length = LengthOf(text, -1);
  return text != nullptr && length <= usedLength_ && (length == 0 || std::memcmp(data_, text, length) == 0);
}

bool CSEString::EndsWith(const char* text) const {
  const int length = LengthOf(text, -1);
  return text != nullptr && length <= usedLength_ &&
         (length == 0 || std::memcmp(data_ + usedLength_ - length, text, length) == 0);
}

// Replaces from left to right and returns the number of replacements. Both arguments must lie
// outside this string, since each step moves its bytes while they are still being read.
int CSEString::Substitute(const char* find, const char* replace) {
  const int findLength = LengthOf(find, -1);
  // An empty search text would match again and again without using up any text.
  if (findLength == 0) return 0;
  const int replaceLength = LengthOf(replace, -1);
  int count = 0;
  // The search resumes behind the inserted text, so a replacement containing the search text does
  // not loop. With "a" to "aa", "aba" becomes "aaba", resumes at 2, and ends as "aabaa" with a
  // count of 2.
  for (int at = Search(find); at >= 0; at = Search(find, at + replaceLength)) {
    Remove(at, findLength);
    Insert(at, replace != nullptr ? replace : "", replaceLength);
    ++count;
  }
  return count;
}

int CSEString::SubstituteChar(char find, char replace) {
  int count = 0;
  for (int i = 0; i < usedLength_; ++i) {
    if (data_[i] == find) {
      data_[i] = replace;
      ++count;
    }
  }
  return count;
}

CSEString CSEString::Substr(int start, int count) const {
  // An out-of-range start gives an empty string that has a buffer, so its Text is not null.
  if (start < 0 || start >= usedLength_) return CSEString("");
  const int end = count < 0 ? usedLength_ : std::min(start + count, usedLength_);
  return CSEString(data_, start, end);
}

// The end is computed from start before start is raised to 0, so a negative start uses up part of
// the count: start -2 with count 5 changes indexes 0 to 2.
CSEString& CSEString::LowerCase(int start, int count) {
  const int end = count < 0 ? usedLength_ : std::min(start + count, usedLength_);
  for (int i = std::max(start, 0); i < end; ++i) data_[i] = ToLowerAscii(data_[i]);
  return *this;
}

CSEString& CSEString::UpperCase(int start, int count) {
  const int end = count < 0 ? usedLength_ : std::min(start + count, usedLength_);
  for (int i = std::max(start, 0); i < end; ++i) data_[i] = ToUpperAscii(data_[i]);
  return *this;
}

// The limit is the buffer size and not the text length. Reading at the text length gives '\0'
// either way, from the terminator or from the range check.
char CSEString::CharAt(int index) const {
  return data_ != nullptr && index >= 0 && index < size_ ? data_[index] : '\0';
}

void CSEString::SetAt(int index, char byte) {
  // Bounded by the used length, so a write cannot replace the terminating NUL.
  if (index >= 0 && index < usedLength_) data_[index] = byte;
}

// A string without a buffer equals only another one without a buffer; it differs from an empty
// string that has one. Zero bytes inside the text take part in the comparison.
bool CSEString::operator==(const CSEString& other) const {
  if (data_ == nullptr || other.data_ == nullptr) return data_ == other.data_;
  return usedLength_ == other.usedLength_ && std::memcmp(data_, other.data_, usedLength_) == 0;
}

// Unlike the comparison of two strings, this one stops at the first NUL.
bool CSEString::operator==(const char* text) const {
  if (data_ == nullptr || text == nullptr) return data_ == text;
  return std::strcmp(data_, text) == 0;
}

// Hides the container's version in order to reset the length as well; otherwise later edits would
// count bytes of a buffer that is gone.
char* CSEString::Detach() {
  usedLength_ = 0;
  return CSEStringContainer::Detach();
}

// Keeps the buffer and its size for the next text.
void CSEString::Clear() {
  usedLength_ = 0;
  if (data_ != nullptr) data_[0] = '\0';
}

int CSEString::Value() const { return ParseIntProperty(data_); }

int ParseBoolOrInt(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  if (CompareNoCase(text, "TRUE") == 0 || CompareNoCase(text, "YES") == 0) return 1;
  if (CompareNoCase(text, "FALSE") == 0) return 0;
  // Looking at text[1] is within bounds because text[0] is already known not to be the NUL. The
  // prefix counts only at the very start, so a signed text such as "-0x10" is read with base 10.
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return StrToL32(text, nullptr, hex ? 16 : 10);
}

// ---- Properties

CSEPropertySet::~CSEPropertySet() {
  // The loop variable refers to the bucket slot itself, so each slot ends as null. The next
  // pointer must be read before its entry is deleted.
  for (Entry*& bucket : buckets_) {
    while (bucket != nullptr) {
      Entry* next = bucket->next;
      delete[] bucket->key;
      delete[] bucket->value;
      delete bucket;
      bucket = next;
    }
  }
}

uint32_t CSEPropertySet::HashKey(const char* key, int length) {
  uint32_t hash = 0;
  for (int i = 0; i < length; ++i) {
    // Each byte is sign-extended, whether or not char is signed on the platform, so 0xE9 enters as
    // 0xFFFFFFE9. For "ab" the hash is 0x61, then 0x610 ^ 0x62 = 0x672, which is 1650 and falls in
    // bucket 1650 % 31 = 7.
    hash = (hash << 4) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
  }
  return hash;
}

CSEPropertySet::Entry* CSEPropertySet::Find(const char* key, int keyLength, uint32_t hash) const {
  for (Entry* entry = buckets_[hash % kBuckets]; entry != nullptr; entry = entry->next) {
    // Comparing hashes first spares most string comparisons; length and bytes then settle the case
    // of two keys with the same hash.
    if (entry->hash == hash && std::strlen(entry->key) == static_cast<size_t>(keyLength) &&
        std::memcmp(entry->key, key, keyLength) == 0) {
      return entry;
    }
  }
  return nullptr;
}

// Stores its own copies of key and value. An empty or null key is ignored, and a null value is
// stored as an empty text.
void CSEPropertySet::Set(const char* key, const char* value, int keyLength, int valueLength) {
  keyLength = LengthOf(key, keyLength);
  if (keyLength <= 0) return;
  if (value == nullptr) value = "";
  valueLength = LengthOf(value, valueLength);
  const uint32_t hash = HashKey(key, keyLength);
  // Copied before the old value is freed, so value may be the pointer Get returned for this key,
  // and a failed allocation leaves the old value in place.
  char* copy = CopyString(value, valueLength);
  if (copy == nullptr) return;
  if (Entry* entry = Find(key, keyLength, hash)) {
    delete[] entry->value;
    entry->value = copy;
    return;
  }
  char* keyCopy = CopyString(key, keyLength);
  Entry* entry =
      keyCopy != nullptr ? new (std::nothrow) Entry{hash, keyCopy, copy, buckets_[hash % kBuckets]} : nullptr;
  if (entry == nullptr) {
    delete[] keyCopy;
    delete[] copy;
    return;
  }
  // The new entry becomes the head of its chain; its next pointer was set to the former head when
  // it was built.
  buckets_[hash % kBuckets] = entry;
}

// The pointer belongs to the store and is good until the key is set again or removed, or the store
// is destroyed.
const char* CSEPropertySet::Get(const char* key) const {
  const int keyLength = LengthOf(key, -1);
  if (keyLength == 0) return nullptr;
  const Entry* entry = Find(key, keyLength, HashKey(key, keyLength));
  return entry != nullptr ? entry->value : nullptr;
}

// The default applies only to a missing key; a key with an empty value gives 0.
int CSEPropertySet::GetInt(const char* key, int defaultValue) const {
  const char* value = Get(key);
  return value != nullptr ? ParseBoolOrInt(value) : defaultValue;
}

CSEString CSEPropertySet::GetString(const char* key) const {
  const char* value = Get(key);
  return CSEString(value != nullptr ? value : "");
}

void CSEPropertySet::Unset(const char* key, int keyLength) {
  keyLength = LengthOf(key, keyLength);
  if (keyLength <= 0) return;
  const uint32_t hash = HashKey(key, keyLength);
  // Walks the links and not the entries, so the first entry of a bucket is taken out in the same
  // way as a later one.
  for (Entry** link = &buckets_[hash % kBuckets]; *link != nullptr; link = &(*link)->next) {
    Entry* entry = *link;
    if (entry->hash == hash && std::strlen(entry->key) == static_cast<size_t>(keyLength) &&
        std::memcmp(entry->key, key, keyLength) == 0) {
      *link = entry->next;
      delete[] entry->key;
      delete[] entry->value;
      delete entry;
      return;
    }
  }
}

void CSEPropertySet::SetLine(const char* text) {
  if (text == nullptr) return;
  while (*text == ' ' || *text == '\t') ++text;
  const char* end = text;
  while (*end != '\0' && *end != '\n') ++end;
  // The first '=' splits the line, so "a=b=c" sets a to "b=c". The search is limited to this line,
  // and blanks before the '=' stay part of the key.
  const char* equals = static_cast<const char*>(std::memchr(text, '=', end - text));
  if (equals == nullptr) {
    Set(text, "1", static_cast<int>(end - text), 1);
  } else {
    Set(text, equals + 1, static_cast<int>(equals - text), static_cast<int>(end - equals - 1));
  }
}

std::unique_ptr<char[]> CSEPropertySet::ToText() const {
  std::string text;
  for (const Entry* bucket : buckets_) {
    for (const Entry* entry = bucket; entry != nullptr; entry = entry->next) {
      // The line feed goes between entries, so there is none at the end, and an empty store gives
      // just a NUL. Within a bucket the newest key comes first.
      if (!text.empty()) text += '\n';
      text.append(entry->key).append("=").append(entry->value);
    }
  }
  auto result = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(result.get(), text.c_str(), text.size() + 1);
  return result;
}

// ---- Face-name pool

namespace {

// Each string is stored as its length + 1, its bytes and a NUL.
constexpr int kPrefix = static_cast<int>(sizeof(int32_t));

}  // namespace

template <typename Visit>
const char* CStringPool::Walk(Visit visit) const {
  for (const Block& block : blocks_) {
    for (int offset = 0; offset < block.used;) {
      int32_t stored;
      // Copied out because the prefix may be unaligned: "Arial" takes 4 + 6 = 10 bytes, which puts
      // the next prefix at offset 10.
      std::memcpy(&stored, block.bytes.get() + offset, sizeof(stored));
      const char* text = block.bytes.get() + offset + kPrefix;
      if (visit(text, stored - 1)) return text;
      offset += kPrefix + stored;
    }
  }
  return nullptr;
}

// With reuse, returns the stored string that matches; under ignoreCase its spelling may differ
// from name. Without reuse it adds the name even if it is already there. Returns null when no
// block can be allocated.
const char* CStringPool::Intern(const char* name, bool ignoreCase, bool reuse) {
  if (name == nullptr) return nullptr;
  const int length = static_cast<int>(std::strlen(name));
  if (reuse) {
    const char* found = Walk([&](const char* text, int textLength) {
      return textLength == length &&
             (ignoreCase ? CompareNoCaseN(text, name, length) == 0 : std::memcmp(text, name, length) == 0);
    });
    if (found != nullptr) return found;
  }
  // Four bytes of prefix and one for the NUL, besides the name.
  const int need = length + 5;
  const int used = blocks_.empty() ? 0 : blocks_.back().used;
  if (blocks_.empty() || used + need > blocks_.back().allocated) {
    // Rounds up to a multiple of 256. A first "Arial" needs 10 bytes and gets a 256-byte block;
    // later, with 250 used and 10 needed, (250 + 10) * 2 = 520 gives a block of 768.
    const int grown = (used + need) * (count_ > 0 ? 2 : 1);
    const int size = (grown + 255) / 256 * 256;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
    if (bytes == nullptr) return nullptr;
    // The vector may move its Block records, but the bytes they own stay where they are, so
    // pointers handed out earlier keep working. Room left in the previous block is not used again.
    blocks_.push_back({std::move(bytes), 0, size});
  }
  Block& block = blocks_.back();
  char* at = block.bytes.get() + block.used;
  const int32_t stored = length + 1;
  std::memcpy(at, &stored, sizeof(stored));
  std::memcpy(at + kPrefix, name, stored);
  block.used += kPrefix + stored;
  ++count_;
  return at + kPrefix;
}

const char* CStringPool::At(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  // The visitor counts index down and accepts the string it meets at 0, so index 2 gives the third
  // string stored. The cost grows with the index.
  return Walk([&index](const char*, int) { return index-- == 0; });
}

// Every pointer that Intern or At returned is dangling after this.
void CStringPool::Free() {
  blocks_.clear();
  count_ = 0;
}

// ---- Icons

namespace {

// Not owned here; the table must stay alive for as long as icons are copied or destroyed.
const SEIconOps* g_iconOps = nullptr;

}  // namespace

void SetIconOps(const SEIconOps* ops) { g_iconOps = ops; }

SEIconHandle CopyIcon(SEIconHandle icon) {
  return g_iconOps != nullptr && icon != nullptr ? g_iconOps->copy(icon) : icon;
}

void DestroyIcon(SEIconHandle icon) {
  if (g_iconOps != nullptr && icon != nullptr) g_iconOps->destroy(icon);
}

void CIconSet::SetIcon(int type, SEIconHandle icon) {
  // The new copy is made before the old icon is destroyed, so the handle already stored for this
  // type may be passed in again.
  const SEIconHandle kept = copyIcons_ != 0 ? CopyIcon(icon) : icon;
  for (int i = 0; i < count_; ++i) {
    if (items_[i].type == type) {
      if (copyIcons_ != 0) DestroyIcon(items_[i].icon);
      items_[i].icon = kept;
      return;
    }
  }
  if (count_ == capacity_) {
    auto grown = std::unique_ptr<Item[]>(new (std::nothrow) Item[capacity_ + kGrowBy]);
    if (grown == nullptr) {
      // No item took the copy, so it has to be released here.
      if (copyIcons_ != 0) DestroyIcon(kept);
      return;
    }
    std::copy(items_.get(), items_.get() + count_, grown.get());
    items_ = std::move(grown);
    capacity_ += kGrowBy;
  }
  items_[count_++] = {type, kept};
}

SEIconHandle CIconSet::Find(int type) const {
  for (int i = 0; i < count_; ++i) {
    if (items_[i].type == type) return items_[i].icon;
  }
  return nullptr;
}

void CIconSet::Clear() {
  // The flag's present value decides for all items, so it must not change while the set holds
  // icons, or handles would leak or be destroyed without being owned.
  if (copyIcons_ != 0) {
    for (int i = 0; i < count_; ++i) DestroyIcon(items_[i].icon);
  }
  items_.reset();
  count_ = capacity_ = 0;
  imageWidth_ = imageHeight_ = -1;
}

// ---- Movable memory

struct SEGlobalBlock {
  std::unique_ptr<unsigned char[]> bytes;
  size_t size;
  // Only a count: the bytes never move, and SEGlobalFree deletes the block whatever the value is.
  int locks;
};

SEGlobalHandle SEGlobalAlloc(size_t bytes) {
  std::unique_ptr<unsigned char[]> storage(new (std::nothrow) unsigned char[bytes]());
  if (storage == nullptr) return nullptr;
  // If this allocation fails, the unique_ptr still owns the bytes and frees them.
  return new (std::nothrow) SEGlobalBlock{std::move(storage), bytes, 0};
}

void* SEGlobalLock(SEGlobalHandle handle) {
  if (handle == nullptr) return nullptr;
  ++handle->locks;
  return handle->bytes.get();
}

// True means that locks remain. After two locks the first unlock returns true and the second
// false; false also stands for a null or unlocked handle.
bool SEGlobalUnlock(SEGlobalHandle handle) {
  if (handle == nullptr || handle->locks == 0) return false;
  return --handle->locks > 0;
}

size_t SEGlobalSize(SEGlobalHandle handle) { return handle != nullptr ? handle->size : 0; }

void SEGlobalFree(SEGlobalHandle handle) { delete handle; }

CGlobalMemoryLock::~CGlobalMemoryLock() { SE_ASSERT(pointer_ == nullptr && handle_ == nullptr); }

// Expects an empty holder, since a handle already held would be overwritten without being
// unlocked.
void CGlobalMemoryLock::Attach(SEGlobalHandle handle) {
  handle_ = handle;
  if (handle != nullptr) pointer_ = SEGlobalLock(handle);
}

// On failure both members are null and Pointer shows it; Detach must then not be called.
void CGlobalMemoryLock::Allocate(size_t bytes) {
  handle_ = SEGlobalAlloc(bytes);
  if (handle_ != nullptr) pointer_ = SEGlobalLock(handle_);
}

SEGlobalHandle CGlobalMemoryLock::Detach() {
  SE_ASSERT(pointer_ != nullptr);
  SEGlobalUnlock(handle_);
  // Saved before the members are cleared, which is also what satisfies the destructor's assertion.
  // The caller now has to free the memory.
  SEGlobalHandle handle = handle_;
  pointer_ = nullptr;
  handle_ = nullptr;
  return handle;
}

// ---- Text for drawing

void CWideText::Convert(const char* bytes, int count, bool isUtf8, int codePage) {
  length_ = 0;
  // One unit per byte is enough for UTF-8, where the longest sequence turns 4 bytes into 2 units.
  // The length was reset first, so a failure leaves no units to draw.
  char16_t* units = buffer_.Reserve(count);
  if (units == nullptr || bytes == nullptr || count <= 0) return;
  length_ = isUtf8 ? Utf8BytesToWideText(bytes, count, units, count)
                   : MultiByteToWide(codePage, bytes, count, units, count);
}

// ---- Code pages

namespace {

struct CharSetCodePage {
  int charSet;
  int codePage;
};

constexpr CharSetCodePage kCharSets[] = {
    {0, 1252},   {2, 42},     {77, 10000}, {128, 932},  {129, 949},  {130, 1361},
    {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
    {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
};

}  // namespace

// A set missing from the table, such as SE_DEFAULT_CHARSET, keeps the caller's default, and that
// default goes through the same validity check as a table entry.
int LookupCharSetCodePage(int charSet, int defaultCodePage) {
  int codePage = defaultCodePage;
  for (const CharSetCodePage& entry : kCharSets) {
    if (entry.charSet == charSet) codePage = entry.codePage;
  }
  return IsValidCodePage(codePage) ? codePage : 0;
}

int GetSystemCharSet() { return SE_DEFAULT_CHARSET; }

int GetAnsiCodePage() { return static_cast<int>(GetACP()); }

bool IsValidCodePage(int codePage) {
  if (codePage == SE_CP_UTF8) return true;
  // Excludes 0, which MultiByteToWide accepts as the ANSI code page but which is no code page
  // number itself.
  return codePage > 0 && IsKnownEncoding(CodePageEncoding(static_cast<UINT>(codePage)).c_str());
}

bool IsCodePageLeadByte(int codePage, unsigned char byte) {
  switch (codePage) {
    case 932:
      // The gap from 0xA0 to 0xDF must stay out: it contains the single-byte half-width katakana,
      // and taking one as a lead byte would swallow the character after it.
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
      return byte >= 0x81 && byte <= 0xFE;
    case 1361:
      return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
             (byte >= 0xE0 && byte <= 0xF9);
    default:
      return false;
  }
}

int MultiByteToWide(int codePage, const char* bytes, int count, char16_t* units, int capacity) {
  // Resolved first, so that a system whose ANSI code page is UTF-8 takes the direct path below.
  if (codePage == 0) codePage = GetAnsiCodePage();
  if (codePage == SE_CP_UTF8) return Utf8BytesToWideText(bytes, count, units, capacity);
  std::string utf8;
  // The count is tested before the cast to size_t, which would turn a negative one into a huge
  // length.
  if (count <= 0 || codePage < 0 ||
      !ConvertToUtf8({bytes, static_cast<size_t>(count)},
                     CodePageEncoding(static_cast<UINT>(codePage)).c_str(), utf8)) {
    return 0;
  }
  return Utf8BytesToWideText(utf8.data(), static_cast<int>(utf8.size()), units, capacity);
}

// ---- UTF-8 and UTF-16

namespace {

// Bytes a lead byte announces; trail bytes are not checked.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

// The caller must have checked that length bytes are present. For E2 82 AC the sum is 0x2000 +
// 0x80 + 0x2C = 0x20AC.
char32_t DecodeSequence(const unsigned char* s, int length) {
  switch (length) {
    case 1:
      return s[0];
    case 2:
      return ((s[0] & 0x1F) << 6) + (s[1] & 0x7F);
    case 3:
      return ((s[0] & 0x0F) << 12) + ((s[1] & 0x7F) << 6) + (s[2] & 0x7F);
    default:
      return ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Bytes the unit at i takes in UTF-8 and units it consumes; a lone surrogate becomes U+FFFD.
int EncodedLength(const char16_t* units, int count, int i, int& consumed) {
  const char16_t unit = units[i];
  consumed = 1;
  if (unit < 0x80) return 1;
  if (unit < 0x800) return 2;
  if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
    consumed = 2;
    return 4;
  }
  // Three bytes fit a lone surrogate as well, since its substitute U+FFFD takes three.
  return 3;
}

}  // namespace

int Utf8BytesToWideText(const char* bytes, int length, char16_t* units, int capacity) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  int i = 0;
  int n = 0;
  while (i < length && n < capacity) {
    const int sequence = SequenceLength(s[i]);
    if (i + sequence > length) {
      units[n++] = kReplacement;
      break;
    }
    const char32_t c = DecodeSequence(s + i, sequence);
    if (sequence == 4) {
      if (n + 2 > capacity) break;
      // For U+1F600, 0xF600 >> 10 is 0x3D and gives 0xD83D; the low ten bits are 0x200 and give
      // 0xDE00. The low half needs no subtraction because 0x10000 has no bits there.
      units[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units[n++] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(c);
    }
    i += sequence;
  }
  return n;
}

int WideUnitsForUtf8Bytes(const char* bytes, int length) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  int units = 0;
  for (int i = 0; i < length;) {
    const int sequence = SequenceLength(s[i]);
    // The one unit added stands for the U+FFFD that Utf8BytesToWideText writes for a cut sequence.
    if (i + sequence > length) return units + 1;
    units += sequence == 4 ? 2 : 1;
    i += sequence;
  }
  return units;
}

// The buffer needs length + 1 bytes, and length normally comes from Utf8BytesForWideText for the
// same text. With a larger length, the bytes between the end of the text and the final NUL are
// left as they were.
void WideTextAsUtf8Bytes(const char16_t* units, int count, char* bytes, int length) {
  int k = 0;
  for (int i = 0; i < count && units[i] != 0;) {
    int consumed = 0;
    const int size = EncodedLength(units, count, i, consumed);
    // Stops before a character that does not fit whole, so no partial sequence is written.
    if (k + size > length) break;
    char32_t c = units[i];
    if (consumed == 2) {
      // Joins the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    } else if (size == 3 && (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i]))) {
      c = kReplacement;
    }
    switch (size) {
      case 1:
        bytes[k++] = static_cast<char>(c);
        break;
      case 2:
        bytes[k++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[k++] = static_cast<char>(0x80 | (c & 0x3F));
        break;
      case 3:
        bytes[k++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[k++] = static_cast<char>(0x80 | (c & 0x3F));
        break;
      default:
        bytes[k++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[k++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[k++] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    }
    i += consumed;
  }
  bytes[length] = '\0';
}

// Stops at a 0 unit just as the encoder does, and does not count the NUL.
int Utf8BytesForWideText(const char16_t* units, int count) {
  int bytes = 0;
  for (int i = 0; i < count && units[i] != 0;) {
    int consumed = 0;
    bytes += EncodedLength(units, count, i, consumed);
    i += consumed;
  }
  return bytes;
}

// The caller moves one byte per call and keeps pending between calls, starting at 0. A lead byte
// is checked together with its trail bytes, which the next calls then skip: for E2 82 AC, pending
// goes 2, 1, 0.
bool IsInvalidUTF8Step(const unsigned char* bytes, int remaining, int& pending) {
  if (pending > 0) {
    --pending;
    return false;
  }
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return false;
  if (lead > 0xF4) return true;
  int trail = 3;
  if (lead < 0xE0) {
    // Below 0xC2 lie stray trail bytes and the leads C0 and C1, which could only start overlong
    // forms.
    if (lead < 0xC2) return true;
    trail = 1;
  } else if (lead < 0xF0) {
    trail = 2;
  }
  // remaining includes the lead byte, so a three-byte sequence with 2 bytes left is cut short.
  // Testing this first keeps the loop inside the buffer.
  if (remaining <= trail) return true;
  for (int i = 1; i <= trail; ++i) {
    if (!IsUtf8Continuation(bytes[i])) return true;
  }
  pending = trail;
  return false;
}

// ---- Colours

uint32_t ColourFromHexString(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t' || *text == '#') ++text;
  int digits[6] = {};
  for (int& digit : digits) {
    if (*text == '\0') break;
    // A character that is no hex digit still uses up one position, as 0.
    digit = HexDigitValue(*text++);
  }
  const uint32_t red = digits[0] * 16 + digits[1];
  const uint32_t green = digits[2] * 16 + digits[3];
  const uint32_t blue = digits[4] * 16 + digits[5];
  // Red ends in the lowest byte: "#FF8000" gives 0xFF | 0x80 << 8 | 0 = 0x000080FF. A lone "#F"
  // fills only the first digit and gives red 0xF0.
  return red | green << 8 | blue << 16;
}

}  // namespace velmora
