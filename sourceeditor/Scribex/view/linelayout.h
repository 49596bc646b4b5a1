// The laid-out form of one document line (its bytes, styles, the x at which every character
// starts and, when wrapping, where it breaks into display lines), the cache that keeps
// layouts between uses, and the scoped loan through which every user holds one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// The wrap width of a line that is not wrapped. Deliberately 0x7FFFFFF, not 0x7FFFFFFF.
constexpr int SE_NO_WRAP = 0x7FFFFFF;

// Layout validity: what of a layout still holds.
constexpr int SE_LAYOUT_INVALID = 0;
constexpr int SE_LAYOUT_RECHECK = 1;
constexpr int SE_LAYOUT_MEASURED = 2;
constexpr int SE_LAYOUT_WRAPPED = 3;

// Bits 8-12 of a style word: the five indicators drawn from the style bytes.
constexpr int SE_STYLE_INDICATOR_MASK = 0x1F00;

// Control bytes are 0 to 31 of a signed byte, so bytes of 0x80 and above never are.
inline bool IsControlByte(char byte) { return byte >= 0 && byte < 32; }
inline bool IsBlankByte(char byte) { return byte == ' ' || byte == '\t'; }
// The mnemonic of bytes 0 to 31; "BAD" for any other value.
const char* ControlCharName(unsigned char byte);
// The one case mapping of layouts: ASCII only, so a rebuild and a recheck always agree.
char ForcedCase(char byte, int caseForce);

class CLineLayout {
 public:
  explicit CLineLayout(int maxChars);
  virtual ~CLineLayout() = default;
  CLineLayout(const CLineLayout&) = delete;
  CLineLayout& operator=(const CLineLayout&) = delete;

  // Only grows; the arrays are made anew (their contents are lost).
  void Reserve(int n);

  int SubLineStart(int k) const;
  // Start of the next sub-line, or for the last one the character count less trailing line
  // ends (never before the sub-line's start).
  int SubLineVisibleEnd(int k) const;
  bool IsOnSubLine(int offset, int k) const;
  // The last index in lower..upper whose position is at or left of x.
  int CharIndexLeftOf(int x, int lower, int upper) const;
  void SetSubLineStart(int k, int start);
  int LastSubLine() const { return subLineCount - 1; }
  int Width() const { return positions[static_cast<size_t>(charCount)]; }

  // Braces b0 and b1 inside the line's range [rangeStart, rangeEnd) draw in the brace style;
  // Restore puts their styles back.
  void ApplyBraceStyles(int rangeStart, int rangeEnd, const int braces[2], int braceStyle, int guideX);
  void RestoreBraceStyles(int rangeStart, int rangeEnd, const int braces[2]);

  int capacity = -1;
  int charCount = 0;
  int litGuideX = 0;
  int validity = SE_LAYOUT_INVALID;
  int selStart = -1;
  int selEnd = -1;
  int containsCaret = 0;
  int edgeColumn = -1;
  std::unique_ptr<char[]> chars;
  std::unique_ptr<unsigned char[]> styles;
  std::unique_ptr<uint16_t[]> indicators;
  int styleBitsSeen = 0;
  std::unique_ptr<int[]> positions;
  unsigned char savedBraceStyles[2] = {0, 0};
  int hotSpotStart = -1;
  int hotSpotEnd = -1;
  int wrapWidth = SE_NO_WRAP;
  int subLineCount = 1;
  std::unique_ptr<int[]> subLineStarts;
  int subLineCapacity = 0;
  int lineNumber = -1;
  int inCache = 0;

 private:
  bool BraceOnLine(int brace, int rangeStart, int rangeEnd) const;
};

// Levels: 0 keep nothing, 1 the caret line, 2 a page, 3 every line.
constexpr int SE_CACHE_NONE = 0;
constexpr int SE_CACHE_CARET = 1;
constexpr int SE_CACHE_PAGE = 2;
constexpr int SE_CACHE_DOCUMENT = 3;

class CLineLayoutCache {
 public:
  CLineLayoutCache() = default;
  ~CLineLayoutCache();
  CLineLayoutCache(const CLineLayoutCache&) = delete;
  CLineLayoutCache& operator=(const CLineLayoutCache&) = delete;

  // Never null. A layout of another line or too small for maxChars is replaced; lines that
  // have no slot get a layout of their own, deleted on Release.
  CLineLayout* Acquire(int line, int caretLine, int maxChars, int styleClock, int linesOnScreen,
                       int lineCount);
  void Release(CLineLayout* layout);
  void LowerValidity(int validity);
  // -1 keeps the level; another level frees every slot.
  void ChangeLevel(int level);
  // Frees every slot, keeping the level.
  void Deallocate();
  int Level() const { return level_; }
  int SlotCount() const { return static_cast<int>(slots_.size()); }

 private:
  void SizeForLevel(int linesOnScreen, int lineCount);
  int SlotFor(int line, int caretLine) const;

  int level_ = SE_CACHE_NONE;
  std::vector<std::unique_ptr<CLineLayout>> slots_;
  int slotCapacity_ = 0;
  int allInvalidated_ = 0;
  int styleClockSeen_ = -1;
  int useCount_ = 0;
};

// Gives the layout back to its cache when reset or destroyed.
class CLineLayoutLease {
 public:
  CLineLayoutLease() = default;
  CLineLayoutLease(CLineLayoutCache& cache, CLineLayout* layout) : cache_(&cache), layout_(layout) {}
  ~CLineLayoutLease() { Reset(); }
  CLineLayoutLease(const CLineLayoutLease&) = delete;
  CLineLayoutLease& operator=(const CLineLayoutLease&) = delete;
  CLineLayoutLease(CLineLayoutLease&& other) noexcept : cache_(other.cache_), layout_(other.layout_) {
    other.layout_ = nullptr;
  }
  CLineLayoutLease& operator=(CLineLayoutLease&& other) noexcept;

  void Reset();
  CLineLayout* Get() const { return layout_; }
  CLineLayout* operator->() const { return layout_; }
  CLineLayout& operator*() const { return *layout_; }
  explicit operator bool() const { return layout_ != nullptr; }

 private:
  CLineLayoutCache* cache_ = nullptr;
  CLineLayout* layout_ = nullptr;
};

}  // namespace velmora
