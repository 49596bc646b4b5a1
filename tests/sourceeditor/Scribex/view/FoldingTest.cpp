// Folding display: contracting and expanding folds, clicks in the fold margin, hidden lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"

namespace velmora {

namespace {

// Drives a test editor through fold calls and margin clicks, then reads its row map to see which
// document lines still have a display row. SetUp stores a nine-line text with nested fold levels
// and clears the host's record, so a test sees only what it caused itself. The repaint tests empty
// the list of invalidated areas just before the call they check. Levels are a nesting number,
// combined with this flag on lines that open a fold.
constexpr int kHeader = SE_FOLD_HEADER_FLAG;

// A header at line 0 holding lines 1 to 6, with an inner header at line 2 holding 3 and 4.
class FoldingTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    SetText("function a\n  x\n  if\n    y\n    z\n  w\nend\nnext\nlast");
    const int levels[] = {kHeader, 1, kHeader | 1, 2, 2, 1, 1, 0, 0};
    for (int line = 0; line < 9; ++line) Doc().SetLevel(line, levels[line]);
    // Margin 2 is the fold margin, 16 pixels at x 16 to 32.
    Editor().viewSettings.margins[2].width = 16;
    Editor().ResetStylesAndRepaint();
    Editor().EnsureStyleMetrics();
    m_host.Clear();
  }
  // Returns document line numbers, not display rows; the two differ as soon as a line is hidden.
  std::vector<int> Shown() {
    std::vector<int> lines;
    for (int line = 0; line < Doc().NumberOfLines(); ++line)
      if (Editor().rowMap.IsShown(line)) lines.push_back(line);
    return lines;
  }
  static POINT InFoldMargin(int row) { return {24, row * kLineHeight + 4}; }
};

TEST_F(FoldingTest, ContractingAHeaderHidesExactlyItsSubordinateLines) {
  Editor().FlipFold(0);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 7, 8}));
  EXPECT_FALSE(Editor().rowMap.IsExpanded(0));
  EXPECT_EQ(Editor().rowMap.DisplayLineCount(), 3);
  Editor().FlipFold(0);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(FoldingTest, ExpandingLeavesInnerContractedHeadersHidden) {
  Editor().FlipFold(2);
  Editor().FlipFold(0);
  Editor().FlipFold(0);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 5, 6, 7, 8}));
  EXPECT_FALSE(Editor().rowMap.IsExpanded(2));
}

TEST_F(FoldingTest, FlippingALineInsideAFoldFlipsItsHeader) {
  Editor().FlipFold(5);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 7, 8}));
}

TEST_F(FoldingTest, AHeaderWithoutSubordinateLinesOnlyFlipsItsFlag) {
  Doc().SetLevel(8, kHeader);
  Editor().invalidated.clear();
  // Compared as a difference, because the count may already have risen during SetUp.
  const int updates = Editor().scrollBarUpdates;
  Editor().FlipFold(8);
  EXPECT_FALSE(Editor().rowMap.IsExpanded(8));
  EXPECT_TRUE(Editor().invalidated.empty());
  EXPECT_EQ(Editor().scrollBarUpdates, updates);
  EXPECT_EQ(Editor().rowMap.DisplayLineCount(), 9);
}

TEST_F(FoldingTest, ExpandingAHiddenHeaderShowsItAndPutsTheCaretThere) {
  Editor().FlipFold(2);
  Editor().FlipFold(0);
  Editor().FlipFold(2);
  EXPECT_TRUE(Editor().rowMap.IsShown(2));
  EXPECT_TRUE(Editor().rowMap.IsShown(3));
  EXPECT_EQ(Editor().caretPos, Doc().LineStart(2));
}

TEST_F(FoldingTest, AHeaderClickTogglesTheFoldWhateverTheMarginsSensitivity) {
  for (const int sensitive : {0, 1}) {
    Editor().viewSettings.margins[2].sensitive = sensitive;
    m_host.Clear();
    Editor().PointerPress(InFoldMargin(0), 0, false, false, false, false);
    EXPECT_FALSE(Editor().rowMap.IsExpanded(0)) << "sensitive " << sensitive;
    EXPECT_TRUE(Received(EDN_MARGIN_PRESSED).empty());
    Editor().PointerRelease(InFoldMargin(0), 0, false);
    // Expands the fold again; otherwise the press in the second pass would open it and the check
    // would fail.
    Editor().FlipFold(0);
  }
}

TEST_F(FoldingTest, AClickOffAHeaderInASensitiveMarginIsReported) {
  Editor().viewSettings.margins[2].sensitive = 1;
  Editor().PointerPress(InFoldMargin(3), 0, false, true, false, true);
  const auto pressed = Received(EDN_MARGIN_PRESSED);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].margin, 2);
  EXPECT_EQ(pressed[0].position, Doc().LineStart(3));
  EXPECT_EQ(pressed[0].keyFlags, EDN_KEY_SHIFT | EDN_KEY_ALT);
  EXPECT_TRUE(Editor().rowMap.IsExpanded(0));
}

TEST_F(FoldingTest, TheCaretInsideAContractedFoldStaysAndOnlyTheViewMoves) {
  std::string text;
  for (int line = 0; line < 40; ++line) text += "line\n";
  SetText(text);
  Doc().SetLevel(20, kHeader);
  for (int line = 21; line <= 35; ++line) Doc().SetLevel(line, 1);
  const int caret = Doc().LineStart(30) + 2;
  Editor().ScrollToLine(25, true);
  Editor().SetSelection(caret, caret);
  m_host.Clear();
  Editor().FlipFold(20);
  EXPECT_EQ(Editor().caretPos, caret);
  EXPECT_TRUE(Received(EDN_CARET_MOVED).empty());
  EXPECT_EQ(Editor().rowMap.DisplayLineCount(), 26);
  EXPECT_EQ(Editor().firstRowShown, 16);
}

TEST_F(FoldingTest, LineZeroIsNeverHidden) {
  Editor().invalidated.clear();
  Editor().HideLineRange(0, 3);
  EXPECT_EQ(Shown().size(), 9u);
  EXPECT_FALSE(Editor().invalidated.empty());
  Editor().HideLineRange(1, 3);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 4, 5, 6, 7, 8}));
  Editor().UnhideLineRange(2, 2);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 4, 5, 6, 7, 8}));
}

TEST_F(FoldingTest, LevelAndOpenChangesRepaintTheMargins) {
  Editor().invalidated.clear();
  EXPECT_EQ(Editor().StoreFoldLevel(7, kHeader), 0);
  EXPECT_FALSE(Editor().invalidated.empty());
  Editor().invalidated.clear();
  // The return value is the level stored before. Storing the same level again gives back kHeader
  // and repaints nothing.
  EXPECT_EQ(Editor().StoreFoldLevel(7, kHeader), kHeader);
  EXPECT_TRUE(Editor().invalidated.empty());
  Editor().SetFoldOpen(7, false);
  EXPECT_FALSE(Editor().rowMap.IsExpanded(7));
  EXPECT_FALSE(Editor().invalidated.empty());
}

TEST_F(FoldingTest, TheMarginCursorDependsOnTheLineUnderIt) {
  // Giving margin 0 a width moves the fold margin right by 16 pixels, so InFoldMargin would miss
  // it here.
  Editor().viewSettings.margins[0] = {1, 16, 0, 0};
  Editor().ResetStylesAndRepaint();
  // Line numbers at x 0 to 16, markers to 32, folds to 48.
  EXPECT_EQ(Editor().MarginCursor({40, 4}), SE_CURSOR_ARROW);
  EXPECT_EQ(Editor().MarginCursor({40, 16 + 4}), SE_CURSOR_MARGIN);
  EXPECT_EQ(Editor().MarginCursor({4, 4}), SE_CURSOR_MARGIN);
  EXPECT_EQ(Editor().MarginCursor({24, 4}), SE_CURSOR_ARROW);
}

}  // namespace

}  // namespace velmora
