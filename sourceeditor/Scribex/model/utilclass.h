// The editor's small general classes: byte strings, the property store, the face-name pool,
// the image set of the completion list, the movable-memory holder of the clipboard, UTF-16
// text for drawing, code-page helpers, UTF-8/UTF-16 conversions and the colour parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/gdiclass.h"

namespace velmora {

// ---- Byte strings

// A new NUL-terminated buffer of n + 1 bytes holding up to n bytes of source (all of it for
// -1), stopping early at a NUL; null for a null source.
char* CopyString(const char* source, int n);
// A new zeroed buffer of n + 1 bytes; null for -1.
char* AllocateString(int n);

class CSEStringContainer {
 public:
  CSEStringContainer() = default;
  CSEStringContainer(const CSEStringContainer& other);
  explicit CSEStringContainer(int n);
  CSEStringContainer& operator=(const CSEStringContainer& other);
  ~CSEStringContainer();

  // Hands the buffer to the caller, who frees it with delete[].
  char* Detach();
  char* Data() const { return data_; }
  int Size() const { return size_; }

 protected:
  void Replace(char* data, int size);

  char* data_ = nullptr;
  // Bytes usable, not counting the terminating NUL.
  int size_ = 0;
};

// A growable byte string, NUL-terminated whenever it has a buffer.
class CSEString : public CSEStringContainer {
 public:
  CSEString() = default;
  explicit CSEString(const char* text);
  CSEString(const char* text, int start, int end);
  CSEString(const CSEString& other);
  // Takes over the container's buffer.
  explicit CSEString(CSEStringContainer& container);
  explicit CSEString(int value);
  CSEString(double value, int precision);
  virtual ~CSEString() = default;

  CSEString& operator=(const CSEString& other);
  CSEString& operator=(const char* text);
  // length -1: up to the NUL; a null text counts as empty.
  CSEString& Assign(const char* bytes, int length = -1);

  // A non-zero separator goes between the old text and the new bytes unless the string is
  // empty. Nothing is appended when the buffer cannot grow.
  CSEString& Append(const char* bytes, int length = -1, char separator = 0);
  CSEString& operator+=(const CSEString& other) { return Append(other.Text(), other.GetLength()); }
  CSEString& operator+=(const char* text) { return Append(text); }
  CSEString& operator+=(char byte) { return AppendChar(byte); }
  CSEString& AppendChar(char byte) { return Append(&byte, 1); }
  CSEString& AppendSeparated(const char* text, char separator) { return Append(text, -1, separator); }
  bool GrowTo(int newLength);

  CSEString& Insert(int position, const char* bytes, int length = -1);
  // A count of 0 removes nothing; a negative one, or one that reaches past the end, cuts the
  // text at the position.
  CSEString& Remove(int position, int count);
  int Search(const char* text, int start = 0) const;
  bool Contains(const char* text) const { return Search(text) >= 0; }
  bool ContainsChar(char byte) const;
  bool StartsWith(const char* text) const;
  bool EndsWith(const char* text) const;
  int Substitute(const char* find, const char* replace);
  int RemoveAll(const char* find) { return Substitute(find, ""); }
  int SubstituteChar(char find, char replace);
  CSEString Substr(int start, int count = -1) const;
  CSEString& LowerCase(int start = 0, int count = -1);
  CSEString& UpperCase(int start = 0, int count = -1);

  char CharAt(int index) const;
  void SetAt(int index, char byte);
  int GetLength() const { return usedLength_; }
  const char* Text() const { return data_; }
  bool operator==(const CSEString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const CSEString& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }

  char* Detach();
  void Clear();
  int Value() const;

 private:
  int usedLength_ = 0;
  int growthRoom_ = 64;
};

// "TRUE"/"YES" 1, "FALSE" 0 (any case); otherwise a signed 32-bit number, hexadecimal after
// 0x; 0 for a null or empty text.
int ParseBoolOrInt(const char* text);
inline int ParseIntProperty(const char* text) { return ParseBoolOrInt(text); }

// ---- Properties

// The key/value store behind the editor's property messages.
class CSEPropertySet {
 public:
  CSEPropertySet() = default;
  ~CSEPropertySet();
  CSEPropertySet(const CSEPropertySet&) = delete;
  CSEPropertySet& operator=(const CSEPropertySet&) = delete;

  static uint32_t HashKey(const char* key, int length);

  void Set(const char* key, const char* value, int keyLength = -1, int valueLength = -1);
  const char* Get(const char* key) const;
  int GetInt(const char* key, int defaultValue = 0) const;
  CSEString GetString(const char* key) const;
  void Unset(const char* key, int keyLength = -1);
  // "key=value" up to LF or NUL after leading blanks; a line without '=' sets the key to 1.
  void SetLine(const char* text);
  // Every entry as key=value, one per line, bucket by bucket.
  std::unique_ptr<char[]> ToText() const;

 private:
  static constexpr int kBuckets = 31;
  struct Entry {
    uint32_t hash;
    char* key;
    char* value;
    Entry* next;
  };
  Entry* Find(const char* key, int keyLength, uint32_t hash) const;

  Entry* buckets_[kBuckets] = {};
};

// ---- Face-name pool

// Interned strings stay at their address until Free: the pool grows by chaining blocks.
class CStringPool {
 public:
  CStringPool() = default;
  ~CStringPool() { Free(); }
  CStringPool(const CStringPool&) = delete;
  CStringPool& operator=(const CStringPool&) = delete;

  const char* Intern(const char* name, bool ignoreCase, bool reuse);
  const char* At(int index) const;
  void Free();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    int used;
    int allocated;
  };
  // Calls visit(text, length) on every stored string in order; the first it accepts.
  template <typename Visit>
  const char* Walk(Visit visit) const;

  std::vector<Block> blocks_;
  int count_ = 0;
};

// ---- Icons

// Icons come from the window layer, which alone can copy and destroy them; it installs its
// operations when it loads. Without them a copy is the same handle and nothing is destroyed.
struct SEIconData;
using SEIconHandle = SEIconData*;
struct SEIconOps {
  SEIconHandle (*copy)(SEIconHandle icon);
  void (*destroy)(SEIconHandle icon);
};
void SetIconOps(const SEIconOps* ops);
SEIconHandle CopyIcon(SEIconHandle icon);
void DestroyIcon(SEIconHandle icon);

// The images of the auto-completion list, by item type.
class CIconSet {
 public:
  CIconSet() = default;
  ~CIconSet() { Clear(); }
  CIconSet(const CIconSet&) = delete;
  CIconSet& operator=(const CIconSet&) = delete;

  void SetIcon(int type, SEIconHandle icon);
  SEIconHandle Find(int type) const;
  // Also sets both image sizes to -1.
  void Clear();
  void SetCopyIcons(bool copy) { copyIcons_ = copy ? 1 : 0; }
  int GetImageWidth() const { return imageWidth_; }
  int GetImageHeight() const { return imageHeight_; }
  void SetImageHeight(int height) { imageHeight_ = height; }

 private:
  static constexpr int kGrowBy = 64;
  struct Item {
    int type;
    SEIconHandle icon;
  };

  int copyIcons_ = 1;
  std::unique_ptr<Item[]> items_;
  int count_ = 0;
  int capacity_ = 0;
  int imageHeight_ = 16;
  int imageWidth_ = 16;
};

// ---- Movable memory for the clipboard and drag and drop

// A block handed between the editor and the clipboard layer: zero-filled, locked while its
// bytes are in use.
struct SEGlobalBlock;
using SEGlobalHandle = SEGlobalBlock*;
SEGlobalHandle SEGlobalAlloc(size_t bytes);
void* SEGlobalLock(SEGlobalHandle handle);
bool SEGlobalUnlock(SEGlobalHandle handle);
size_t SEGlobalSize(SEGlobalHandle handle);
void SEGlobalFree(SEGlobalHandle handle);

class CGlobalMemoryLock {
 public:
  CGlobalMemoryLock() = default;
  // Asserts that the memory was detached; it neither unlocks nor frees.
  ~CGlobalMemoryLock();
  CGlobalMemoryLock(const CGlobalMemoryLock&) = delete;
  CGlobalMemoryLock& operator=(const CGlobalMemoryLock&) = delete;

  void Attach(SEGlobalHandle handle);
  void Allocate(size_t bytes);
  // Unlocks the memory and hands its handle out.
  SEGlobalHandle Detach();
  void* Pointer() const { return pointer_; }

 private:
  void* pointer_ = nullptr;
  SEGlobalHandle handle_ = nullptr;
};

// ---- Text for drawing

// Bytes of a code page converted to UTF-16.
class CWideText {
 public:
  void Convert(const char* bytes, int count, bool isUtf8, int codePage);
  const char16_t* Units() const { return buffer_.Data(); }
  int Length() const { return length_; }

 private:
  CStackBuffer<char16_t> buffer_;
  int length_ = 0;
};

// ---- Code pages

constexpr int SE_DEFAULT_CHARSET = 1;
constexpr int SE_CP_UTF8 = 65001;

// The ANSI code page of a font character set; the default for an unknown set, and 0 when
// that is no code page this system can convert.
int LookupCharSetCodePage(int charSet, int defaultCodePage);
// The screen's text character set. Texts are UTF-8 here, which no GDI set names, so it is
// the default set and lookups fall back to the caller's code page.
int GetSystemCharSet();
int GetAnsiCodePage();
bool IsValidCodePage(int codePage);
// The lead-byte test of the double-byte code pages 932, 936, 949, 950 and 1361; false for
// every other code page.
bool IsCodePageLeadByte(int codePage, unsigned char byte);
// Bytes of a code page (0 the ANSI one) to UTF-16; an invalid sequence becomes U+FFFD.
// Returns the units written, at most capacity.
int MultiByteToWide(int codePage, const char* bytes, int count, char16_t* units, int capacity);

// ---- UTF-8 and UTF-16

// A sequence cut short by the end of the bytes becomes one U+FFFD; a surrogate pair is
// written only whole.
int Utf8BytesToWideText(const char* bytes, int length, char16_t* units, int capacity);
int WideUnitsForUtf8Bytes(const char* bytes, int length);
// Encodes until count units or a 0 unit, then stores a NUL at bytes[length].
void WideTextAsUtf8Bytes(const char16_t* units, int count, char* bytes, int length);
int Utf8BytesForWideText(const char16_t* units, int count);
// One step of a validity scan; pending counts the trail bytes still to come.
bool IsInvalidUTF8Step(const unsigned char* bytes, int remaining, int& pending);
// IsUtf8Continuation and UTF8LeadLength are the platform's (platform/codepage.h).

// ---- Colours

// "#RRGGBB" after blanks, tabs and '#' signs, as 0x00BBGGRR; missing digits count 0.
uint32_t ColourFromHexString(const char* text);

}  // namespace velmora
