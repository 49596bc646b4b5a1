/*
 * Stores one line's layout, answers questions about it by index and by x, and lends layouts out of
 * a cache sized by level. Acquire picks a slot, keeps the layout there if its line and capacity
 * still fit, and otherwise makes a fresh one; Release takes it back or deletes it. Validity is
 * only lowered here; raising it is left to whoever rebuilds the layout. One cached layout can be
 * on loan at a time.
 */
#include "view/linelayout.h"

#include <algorithm>

#include "model/seassert.h"

namespace velmora {

namespace {

constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

constexpr int kSubLineGrowth = 20;

// Leaves headroom above n, so a few more lines do not drop the cache: 41 becomes 48 and 16 becomes
// 32, while 0 and 1 stay as they are.
int RoundedSlotCapacity(int n) { return n > 1 ? (n / 16 + 1) * 16 : n; }

}  // namespace

const char* ControlCharName(unsigned char byte) { return byte < 32 ? kControlNames[byte] : "BAD"; }

char ForcedCase(char byte, int caseForce) {
  if (caseForce == 1 && byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  if (caseForce == 2 && byte >= 'A' && byte <= 'Z') return static_cast<char>(byte - 'A' + 'a');
  return byte;
}

// ---- CLineLayout

CLineLayout::CLineLayout(int maxChars) { Reserve(maxChars); }

void CLineLayout::Reserve(int n) {
  // capacity starts at -1, so even Reserve(0) allocates, and Width can read positions[0] of an
  // empty line.
  if (n <= capacity) return;
  capacity = n;
  const size_t count = static_cast<size_t>(n) + 1;
  chars = std::make_unique<char[]>(count);
  styles = std::make_unique<unsigned char[]>(count);
  indicators = std::make_unique<uint16_t[]>(count);
  positions = std::make_unique<int[]>(count + 1);
}

int CLineLayout::SubLineStart(int k) const {
  if (k < 1) return 0;
  // An index at or past subLineCount, or a line without stored breaks, falls through to charCount;
  // IsOnSubLine relies on that when it asks for the start after the last sub-line.
  if (k < subLineCount && subLineStarts) return subLineStarts[static_cast<size_t>(k)];
  return charCount;
}

int CLineLayout::SubLineVisibleEnd(int k) const {
  if (k < 0) return 0;
  if (k < subLineCount - 1 && subLineStarts) return subLineStarts[static_cast<size_t>(k) + 1];
  const int start = SubLineStart(k);
  int end = charCount;
  while (end > start &&
         (chars[static_cast<size_t>(end) - 1] == '\r' || chars[static_cast<size_t>(end) - 1] == '\n'))
    --end;
  return end;
}

bool CLineLayout::IsOnSubLine(int offset, int k) const {
  if (offset >= SubLineStart(k) && offset < SubLineStart(k + 1)) return true;
  // The ranges are half open, so the offset at the very end of the line lies in none and is given
  // to the last sub-line.
  return offset == charCount && k == subLineCount - 1;
}

int CLineLayout::CharIndexLeftOf(int x, int lower, int upper) const {
  while (lower < upper) {
    // Rounding up keeps middle above lower; otherwise lower = middle would loop forever on two
    // neighbours. With positions 0, 8, 16, 24 and x 17 the search tries 2, then 3, and returns 2.
    const int middle = (lower + upper + 1) / 2;
    if (x < positions[static_cast<size_t>(middle)]) {
      upper = middle - 1;
    } else {
      lower = middle;
    }
  }
  return lower;
}

void CLineLayout::SetSubLineStart(int k, int start) {
  if (k >= subLineCapacity) {
    const int grown = k + kSubLineGrowth;
    auto larger = std::make_unique<int[]>(static_cast<size_t>(grown));
    if (subLineStarts) std::copy(subLineStarts.get(), subLineStarts.get() + subLineCapacity, larger.get());
    subLineStarts = std::move(larger);
    subLineCapacity = grown;
  }
  subLineStarts[static_cast<size_t>(k)] = start;
}

bool CLineLayout::BraceOnLine(int brace, int rangeStart, int rangeEnd) const {
  return brace >= rangeStart && brace < rangeEnd && brace - rangeStart < charCount;
}

void CLineLayout::ApplyBraceStyles(int rangeStart, int rangeEnd, const int braces[2], int braceStyle,
                                   int guideX) {
  const int start = std::min(rangeStart, rangeEnd);
  const int end = std::max(rangeStart, rangeEnd);
  for (int k = 0; k < 2; ++k) {
    if (!BraceOnLine(braces[k], start, end)) continue;
    const size_t offset = static_cast<size_t>(braces[k] - start);
    savedBraceStyles[k] = styles[offset];
    styles[offset] = static_cast<unsigned char>(braceStyle);
  }
  // The guide lights on lines between the braces too, not just on those holding one: braces at 50
  // and 10 light a line spanning 20 to 30.
  if ((braces[0] >= start && braces[1] <= end) || (braces[1] >= start && braces[0] <= end))
    litGuideX = guideX;
}

void CLineLayout::RestoreBraceStyles(int rangeStart, int rangeEnd, const int braces[2]) {
  const int start = std::min(rangeStart, rangeEnd);
  const int end = std::max(rangeStart, rangeEnd);
  // Backwards, so that two braces on one character get the original style back.
  for (int k = 1; k >= 0; --k) {
    if (BraceOnLine(braces[k], start, end))
      styles[static_cast<size_t>(braces[k] - start)] = savedBraceStyles[k];
  }
  litGuideX = 0;
}

// ---- CLineLayoutCache

CLineLayoutCache::~CLineLayoutCache() { Deallocate(); }

void CLineLayoutCache::Deallocate() {
  // A layout still on loan would be destroyed under its holder, so leases must be reset before the
  // cache is freed, changes level or is destroyed.
  SE_ASSERT(useCount_ == 0);
  slots_.clear();
  slots_.shrink_to_fit();
  slotCapacity_ = 0;
}

void CLineLayoutCache::SizeForLevel(int linesOnScreen, int lineCount) {
  int wanted = 0;
  if (level_ == SE_CACHE_CARET) {
    wanted = 1;
  } else if (level_ == SE_CACHE_PAGE) {
    wanted = linesOnScreen + 1;
  } else if (level_ == SE_CACHE_DOCUMENT) {
    wanted = lineCount;
  }
  if (wanted > slotCapacity_) {
    slots_.clear();
    slotCapacity_ = RoundedSlotCapacity(wanted);
    slots_.reserve(static_cast<size_t>(slotCapacity_));
  }
  slots_.resize(static_cast<size_t>(wanted));
}

int CLineLayoutCache::SlotFor(int line, int caretLine) const {
  const int count = SlotCount();
  switch (level_) {
    case SE_CACHE_CARET:
      return 0;
    case SE_CACHE_PAGE:
      if (count < 2) return -1;
      return line == caretLine ? 0 : 1 + line % (count - 1);
    case SE_CACHE_DOCUMENT:
      return line >= 0 && line < count ? line : -1;
    default:
      return -1;
  }
}

CLineLayout* CLineLayoutCache::Acquire(int line, int caretLine, int maxChars, int styleClock,
                                       int linesOnScreen, int lineCount) {
  maxChars = std::max(maxChars, 0);
  // A layout lent out must not be replaced under its holder; a second loan is a fault of the
  // caller, so it gets a layout of its own.
  if (!SE_ASSERT(useCount_ == 0)) {
    auto* own = new CLineLayout(maxChars);
    own->lineNumber = line;
    return own;
  }
  SizeForLevel(linesOnScreen, lineCount);
  if (styleClock != styleClockSeen_) {
    LowerValidity(SE_LAYOUT_RECHECK);
    styleClockSeen_ = styleClock;
  }
  const int slot = SlotFor(line, caretLine);
  if (slot < 0) {
    auto* own = new CLineLayout(maxChars);
    own->lineNumber = line;
    return own;
  }
  std::unique_ptr<CLineLayout>& held = slots_[static_cast<size_t>(slot)];
  if (held && (held->lineNumber != line || held->capacity < maxChars)) held.reset();
  if (!held) held = std::make_unique<CLineLayout>(maxChars);
  held->lineNumber = line;
  held->inCache = 1;
  ++useCount_;
  return held.get();
}

void CLineLayoutCache::Release(CLineLayout* layout) {
  if (layout == nullptr) return;
  // The holder may have rebuilt the layout, so the shortcut that skips LowerValidity after a full
  // invalidation must end here.
  allInvalidated_ = 0;
  if (layout->inCache != 0) {
    SE_ASSERT(useCount_ > 0);
    --useCount_;
  } else {
    delete layout;
  }
}

void CLineLayoutCache::LowerValidity(int validity) {
  if (slots_.empty() || allInvalidated_ != 0) return;
  for (auto& layout : slots_) {
    if (layout) layout->validity = std::min(layout->validity, validity);
  }
  if (validity == SE_LAYOUT_INVALID) allInvalidated_ = 1;
}

void CLineLayoutCache::ChangeLevel(int level) {
  allInvalidated_ = 0;
  if (level != -1 && level != level_) {
    level_ = level;
    Deallocate();
  }
}

// ---- CLineLayoutLease

CLineLayoutLease& CLineLayoutLease::operator=(CLineLayoutLease&& other) noexcept {
  if (this != &other) {
    // The old loan goes back only now, after the right-hand side was evaluated. Acquiring into a
    // lease that still holds a cached layout therefore counts as a second loan; Reset it first.
    Reset();
    cache_ = other.cache_;
    layout_ = other.layout_;
    other.layout_ = nullptr;
  }
  return *this;
}

void CLineLayoutLease::Reset() {
  if (layout_ != nullptr && cache_ != nullptr) cache_->Release(layout_);
  layout_ = nullptr;
}

}  // namespace velmora
