#include "view/breakfinder.h"

#include <algorithm>

#include "model/utilclass.h"
#include "view/linelayout.h"

namespace velmora {

namespace {

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

CBreakFinder::CBreakFinder(const CLineLayout& layout, int subLineStart, int subLineEnd, int lineStartPosition,
                           bool utf8, int leftX)
    : layout_(layout),
      subLineStart_(subLineStart),
      subLineEnd_(subLineEnd),
      lineStartPosition_(lineStartPosition),
      utf8_(utf8),
      nextBreak_(subLineStart) {
  forced_.reserve(8);
  if (subLineEnd_ > subLineStart_) {
    nextBreak_ = layout_.CharIndexLeftOf(leftX, subLineStart_, subLineEnd_);
    while (nextBreak_ > subLineStart_ && layout_.styles[static_cast<size_t>(nextBreak_)] ==
                                             layout_.styles[static_cast<size_t>(nextBreak_) - 1])
      --nextBreak_;
  }
  if (layout_.selStart != layout_.selEnd) {
    AddBreak(layout_.selStart - lineStartPosition_ - 1);
    AddBreak(layout_.selEnd - lineStartPosition_ - 1);
  }
  AddBreak(layout_.edgeColumn - 1);
  AddBreak(subLineEnd_ - 1);
  if (utf8_) {
    // Only the sub-line's bytes can break it. The scan starts on the last byte at or before
    // the sub-line that is no trail byte: no character is pending there, so the scan sees
    // what one from the line's start would, without going through a long line on every row.
    const auto* bytes = reinterpret_cast<const unsigned char*>(layout_.chars.get());
    const int end = std::min(subLineEnd_, layout_.charCount);
    int start = subLineStart_;
    if (start < end) {
      while (start > 0 && IsContinuationByte(layout_.chars[static_cast<size_t>(start)])) --start;
    }
    int pending = 0;
    for (int c = start; c < end; ++c) {
      if (IsInvalidUTF8Step(bytes + c, layout_.charCount - c, pending)) {
        AddBreak(c - 1);
        AddBreak(c);
      }
    }
  }
}

void CBreakFinder::AddBreak(int at) {
  if (at < nextBreak_) return;
  const auto place = std::lower_bound(forced_.begin(), forced_.end(), at);
  if (place != forced_.end() && *place == at) return;
  forced_.insert(place, at);
}

bool CBreakFinder::StopsAfter(int at) const {
  const auto index = static_cast<size_t>(at);
  if (layout_.styles[index] != layout_.styles[index + 1]) return true;
  if (forcedIndex_ < forced_.size() && forced_[forcedIndex_] == at) return true;
  return IsControlByte(layout_.chars[index]) || IsControlByte(layout_.chars[index + 1]);
}

int CBreakFinder::NextBreak() {
  if (subBreak_ == -1) {
    const int start = nextBreak_;
    if (start >= subLineEnd_) return subLineEnd_;
    int at = start;
    while (at < subLineEnd_ && !StopsAfter(at)) ++at;
    while (forcedIndex_ < forced_.size() && forced_[forcedIndex_] <= at) ++forcedIndex_;
    nextBreak_ = at < subLineEnd_ ? at + 1 : subLineEnd_;
    if (nextBreak_ - start < kLongRun) return nextBreak_;
    subBreak_ = start;
  }
  return SplitLongRun();
}

// A piece ends after a blank that a non-blank follows, else before a byte below 'A' (signed,
// so any byte of 0x80 or more), but never inside a UTF-8 character: its pieces would draw as
// replacement characters.
int CBreakFinder::SplitLongRun() {
  if (nextBreak_ - subBreak_ <= kPiece) {
    subBreak_ = -1;
    return nextBreak_;
  }
  int preferred = -1;
  int other = -1;
  for (int j = subBreak_ + 1; j < nextBreak_; ++j) {
    const char byte = layout_.chars[static_cast<size_t>(j)];
    if (!(utf8_ && IsContinuationByte(byte))) {
      if (IsBlankByte(layout_.chars[static_cast<size_t>(j) - 1]) && !IsBlankByte(byte)) preferred = j;
      if (byte < 'A') other = j;
    }
    if (j - subBreak_ >= kPiece && (preferred >= 0 || other >= 0)) break;
  }
  const int result = preferred >= 0 ? preferred : (other >= 0 ? other : nextBreak_);
  if (result >= nextBreak_) {
    subBreak_ = -1;
    return nextBreak_;
  }
  subBreak_ = result;
  return result;
}

}  // namespace velmora
