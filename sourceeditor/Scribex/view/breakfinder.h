// Cuts one laid-out sub-line into the segments the painter draws: a new segment at every
// style change, around control bytes, at the selection's ends, the long-line edge and invalid
// UTF-8 bytes, and long runs in pieces of about 100 characters.
#pragma once

#include <cstddef>
#include <vector>

namespace velmora {

class CLineLayout;

class CBreakFinder {
 public:
  // Runs of this many characters or more are drawn in pieces.
  static constexpr int kLongRun = 300;
  static constexpr int kPiece = 100;

  // leftX: the layout x of the client area's left edge; drawing starts at a style boundary
  // at or left of it.
  CBreakFinder(const CLineLayout& layout, int subLineStart, int subLineEnd, int lineStartPosition, bool utf8,
               int leftX);

  // The start of the first segment.
  int FirstBreak() const { return nextBreak_; }
  // The end (exclusive) of the next segment; the sub-line's end once it is reached.
  int NextBreak();

 private:
  void AddBreak(int at);
  bool StopsAfter(int at) const;
  int SplitLongRun();

  const CLineLayout& layout_;
  int subLineStart_;
  int subLineEnd_;
  int lineStartPosition_;
  bool utf8_;
  int nextBreak_;
  std::vector<int> forced_;
  size_t forcedIndex_ = 0;
  int subBreak_ = -1;
};

}  // namespace velmora
