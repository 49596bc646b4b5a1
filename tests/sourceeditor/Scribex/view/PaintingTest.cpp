// Painting on the recording surface, and some of it as pixels through the window: line
// backgrounds, the selection's line end, carets, boxes for control and invalid bytes, the fold
// ellipsis, margins, and giving up a stale paint.
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "testkit/RecordingSurface.h"

namespace velmora {

namespace {

std::string Hex(COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour));
  return text;
}

std::string Rect(int l, int t, int r, int b) {
  return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

class PaintingTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    Editor().offscreenDrawing = 0;
  }
  // A new surface for each paint, as a window's paint gets: a surface kept from an earlier
  // paint would still hold a font that a style change has since deleted.
  CRecordingSurface& FreshSurface() {
    m_surface = std::make_unique<CRecordingSurface>();
    return *m_surface;
  }
  // Paints the whole window on a fresh recording surface and returns it.
  CRecordingSurface& PaintAll() {
    Editor().PaintAllOn(FreshSurface());
    return *m_surface;
  }
  bool Logged(const std::string& line) const {
    const auto& log = m_surface->Log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // Fills of a row (y from top to top + 16) in the colour.
  int FillsOnRow(int row, COLORREF colour) const {
    const std::string top = "," + std::to_string(row * kLineHeight) + ",";
    const std::string tail = "," + std::to_string((row + 1) * kLineHeight) + " " + Hex(colour);
    int count = 0;
    for (const std::string& line : m_surface->Lines("Fill")) {
      if (line.find(top) != std::string::npos && line.size() > tail.size() &&
          line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        ++count;
    }
    return count;
  }
  std::vector<std::string> TextsContaining(const std::string& quoted) const {
    std::vector<std::string> found;
    for (const std::string& line : m_surface->Lines("Text"))
      if (line.find("\"" + quoted + "\"") != std::string::npos) found.push_back(line);
    return found;
  }

  std::unique_ptr<CRecordingSurface> m_surface = std::make_unique<CRecordingSurface>();
};

TEST_F(PaintingTest, TheTextIsDrawnAfterTheBackgroundsAndThePaintIsReported) {
  SetText("abc\ndef");
  PaintAll();
  EXPECT_TRUE(Logged("Text 17,0,41,16 0 17,12 \"abc\" 000000 FFFFFF"));
  EXPECT_TRUE(Logged("Text 17,16,41,32 0 17,28 \"def\" 000000 FFFFFF"));
  // Below the last line, style 0's background.
  EXPECT_TRUE(Logged("Fill 17,32,400,160 FFFFFF"));
  EXPECT_EQ(Received(EDN_VIEW_STATE_CHANGED).size(), 1u);
  EXPECT_EQ(Received(EDN_PAINT_FINISHED).size(), 1u);
  // Only a change asks for the view state again.
  m_host.Clear();
  PaintAll();
  EXPECT_TRUE(Received(EDN_VIEW_STATE_CHANGED).empty());
}

TEST_F(PaintingTest, BufferedLinesAreDrawnOffscreenAndCopied) {
  SetText("abc");
  Editor().offscreenDrawing = 1;
  PaintAll();
  EXPECT_TRUE(Logged("offscreen Text 17,0,41,16 0 17,12 \"abc\" 000000 FFFFFF"));
  EXPECT_TRUE(Logged("Copy 17,0,400,16 17,0"));
  EXPECT_TRUE(Logged("Copy 0,0,17,160 0,0"));
}

TEST_F(PaintingTest, AHighlightedLineHasTheFixedBackgroundUpToTheEdge) {
  SetText("ab\ncd\nef");
  Editor().highlightLine1 = 1;
  PaintAll();
  // The text, the line-end cell and the rest of the line.
  EXPECT_TRUE(Logged("Fill 17,16,33,32 FFA064"));
  EXPECT_TRUE(Logged("Fill 33,16,41,32 FFA064"));
  EXPECT_TRUE(Logged("Fill 41,16,400,32 FFA064"));
  EXPECT_EQ(FillsOnRow(0, SE_HIGHLIGHT_LINE_FILL), 0);
}

TEST_F(PaintingTest, ABackgroundMarkerColoursTheLineOrIsBlendedOverIt) {
  SetText("ab\ncd\nef");
  CMarkerStyle& marker = Editor().viewSettings.markers[3];
  marker.symbol = 22;
  marker.back = RGB(10, 20, 30);
  marker.fore = RGB(200, 0, 0);
  Doc().PlaceMarker(1, 3);
  PaintAll();
  EXPECT_TRUE(Logged("Fill 17,16,33,32 " + Hex(RGB(10, 20, 30))));
  EXPECT_TRUE(Logged("Text 17,16,33,32 0 17,28 \"cd\" " + Hex(RGB(200, 0, 0)) + " " + Hex(RGB(10, 20, 30))));
  EXPECT_TRUE(m_surface->Lines("Blend").empty());
  marker.alpha = 100;
  PaintAll();
  EXPECT_TRUE(Logged("Fill 17,16,33,32 FFFFFF"));
  EXPECT_TRUE(Logged("Text 17,16,33,32 0 17,28 \"cd\" 000000 FFFFFF"));
  EXPECT_TRUE(Logged("Blend 17,16 382x16"));
}

TEST_F(PaintingTest, TheCaretLineReplacesBackgroundsOrIsBlended) {
  SetText("ab\ncd");
  Editor().SetFocusFlag(true);
  Editor().SetCaretLineShown(true);
  Editor().SetCaretLineColour(RGB(255, 255, 0));
  Editor().SetSelection(4, 4);
  PaintAll();
  EXPECT_EQ(FillsOnRow(1, RGB(255, 255, 0)), 3);
  EXPECT_EQ(FillsOnRow(0, RGB(255, 255, 0)), 0);
  // Braces keep their own background on the caret line.
  Editor().viewSettings.StyleAt(2)->back = RGB(0, 200, 0);
  Editor().braces[0] = 3;
  Editor().bracePairStyle = 2;
  PaintAll();
  EXPECT_TRUE(Logged("Fill 17,16,25,32 " + Hex(RGB(0, 200, 0))));
  Editor().SetCaretLineAlpha(60);
  PaintAll();
  EXPECT_EQ(FillsOnRow(1, RGB(255, 255, 0)), 0);
  EXPECT_TRUE(Logged("Blend 17,16 382x16"));
}

TEST_F(PaintingTest, TheEndOfALineIsSelectedOnlyWhenTheSelectionCoversTheNextLineStart) {
  SetText("ab\ncd\nef");
  const COLORREF selection = Editor().viewSettings.selectionFill;
  Editor().SetSelection(3, 1);
  PaintAll();
  EXPECT_TRUE(Logged("Fill 33,0,41,16 " + Hex(selection)));
  EXPECT_FALSE(Logged("Fill 41,0,400,16 " + Hex(selection)));
  // Ending on the line end itself: not selected.
  Editor().SetSelection(2, 1);
  PaintAll();
  EXPECT_FALSE(Logged("Fill 33,0,41,16 " + Hex(selection)));
  // The last line never shows its end selected.
  Editor().SetSelection(8, 6);
  PaintAll();
  EXPECT_FALSE(Logged("Fill 33,32,41,48 " + Hex(selection)));
  // Filling the rest of the line when asked.
  Editor().viewSettings.selectionFillsLineEnd = 1;
  Editor().SetSelection(3, 1);
  PaintAll();
  EXPECT_TRUE(Logged("Fill 41,0,400,16 " + Hex(selection)));
}

TEST_F(PaintingTest, CaretShapes) {
  SetText("ab\tc\nxy");
  Editor().SetFocusFlag(true);
  Editor().SetSelection(1, 1);
  PaintAll();
  EXPECT_TRUE(Logged("Invert 24,0,25,16"));
  Editor().SetCaretShape(2);
  PaintAll();
  // A block over a character redraws it on the caret colour.
  EXPECT_TRUE(Logged("Text 25,0,33,16 6 25,12 \"b\" FFFFFF 000000"));
  Editor().SetSelection(2, 2);
  PaintAll();
  // On a tab or at a line end it is one average character, inverted.
  EXPECT_TRUE(Logged("Invert 33,0,41,16"));
  Editor().SetSelection(4, 4);
  PaintAll();
  EXPECT_TRUE(Logged("Invert 57,0,65,16"));
  Editor().overtype = 1;
  Editor().SetSelection(1, 1);
  PaintAll();
  EXPECT_TRUE(Logged("Invert 26,14,33,16"));
  // The off phase of the blink draws no caret.
  Editor().caret.on = 0;
  PaintAll();
  EXPECT_TRUE(m_surface->Lines("Invert").empty());
}

TEST_F(PaintingTest, ControlAndInvalidBytesAreDrawnInBoxes) {
  Doc().SetCodePage(SE_CP_UTF8);
  SetText(
      "a\x01"
      "b\xFF"
      "c");
  PaintAll();
  EXPECT_EQ(TextsContaining("SOH").size(), 1u);
  EXPECT_EQ(TextsContaining("FF").size(), 1u);
  EXPECT_TRUE(Logged("Text 27,0,51,13 6 27,12 \"SOH\" FFFFFF 000000"));
  Editor().controlCharGlyph = '*';
  Editor().ResetStylesAndRepaint();
  PaintAll();
  EXPECT_TRUE(Logged("Text 25,0,33,16 2 25,12 \"*\" FFFFFF 000000"));
}

TEST_F(PaintingTest, AContractedHeaderShowsAGreyEllipsisAfterItsText) {
  SetText("head\n  body\nnext");
  Doc().SetLevel(0, SE_FOLD_HEADER_FLAG);
  Doc().SetLevel(1, 1);
  Editor().FlipFold(0);
  PaintAll();
  const std::string grey = Hex(GetSysColor(COLOR_GRAYTEXT));
  // Four characters, one character's gap, then "..." and 6 pixels.
  EXPECT_TRUE(Logged("Rectangle 57,1,87,15"));
  EXPECT_TRUE(Logged("Text 61,0,83,16 0 61,11 \"...\" " + grey + " FFFFFF"));
  EXPECT_TRUE(Logged("Text 17,16,49,32 0 17,28 \"next\" 000000 FFFFFF"));
}

TEST_F(PaintingTest, ContinuationRowsHaveNoLineNumbers) {
  Editor().viewSettings.margins[0] = {1, 24, 0, 0};
  SetText(std::string(60, 'x') + "\nshort");
  Editor().SetWrapSigns(SE_WRAP_SIGN_END);
  Editor().SetLineWrapping(SE_WRAP_WORD);
  Editor().WrapPendingLines(true, -1);
  PaintAll();
  EXPECT_EQ(TextsContaining("1").size(), 1u);
  EXPECT_EQ(TextsContaining("2").size(), 1u);
  const auto two = TextsContaining("2");
  // Line 2 is on the third row, right-aligned 4 pixels inside the margin.
  EXPECT_EQ(two[0],
            "Text 12,32,20,48 0 12,44 \"2\" " + Hex(Editor().viewSettings.StyleAt(1)->fore) + " FFFFFF");
  // The end sign on the first row: its pen in style 0's colour.
  EXPECT_FALSE(m_surface->Lines("Line").empty());
}

class FoldMarginTest : public PaintingTest {
 protected:
  void SetUp() override {
    PaintingTest::SetUp();
    SetText("head\n  body\nnext");
    Doc().SetLevel(0, SE_FOLD_HEADER_FLAG);
    Doc().SetLevel(1, 1);
    CViewStyle& vs = Editor().viewSettings;
    vs.margins[2].width = 16;
    vs.markers[31].symbol = 14;
    vs.markers[29].symbol = 9;
    vs.markers[0].symbol = 3;
    Editor().ResetStylesAndRepaint();
  }
  // Shapes drawn in the fold margin, x 16 to 32.
  int ShapesInFoldMargin(const std::string& shape) const {
    int count = 0;
    for (const std::string& line : m_surface->Lines(shape)) {
      const int left = std::stoi(line.substr(shape.size() + 1));
      if (left >= 16 && left < 32) ++count;
    }
    return count;
  }
};

TEST_F(FoldMarginTest, TheExactFoldMaskShowsComputedFoldMarks) {
  PaintAll();
  // Marker 31 (an open box) on the header, marker 29 (a line) on the body.
  EXPECT_EQ(ShapesInFoldMargin("Rectangle"), 1);
  EXPECT_GE(m_surface->Lines("Line").size(), 1u);
}

TEST_F(FoldMarginTest, AnotherMaskShowsOnlyItsOwnMarkers) {
  Editor().viewSettings.margins[2].mask = static_cast<int>(SE_FOLD_MARKERS | 1u);
  Doc().PlaceMarker(2, 0);
  PaintAll();
  // No computed box on the header; marker 0 (a rectangle) on line 2.
  EXPECT_EQ(ShapesInFoldMargin("Rectangle"), 1);
  EXPECT_TRUE(Logged("Rectangle 17,35,31,45"));
}

TEST_F(FoldMarginTest, LineStateBarsShowUnlessTheHostSaysNo) {
  Doc().SetLineState(1, 1);
  PaintAll();
  const std::string bar = "Fill 17,16,23,32 " + Hex(Editor().viewSettings.StyleAt(7)->fore);
  EXPECT_TRUE(Logged(bar));
  Editor().lineStateDraw = 0;
  PaintAll();
  EXPECT_FALSE(Logged(bar));
}

TEST_F(PaintingTest, WhitespaceShowsDotsAndTabArrows) {
  SetText("a b\tc");
  Editor().viewSettings.viewBlanks = 1;
  PaintAll();
  EXPECT_TRUE(Logged("Fill 29,8,30,9 000000"));
  EXPECT_FALSE(m_surface->Lines("Line").empty());
}

TEST_F(PaintingTest, TheLongLineEdgeIsALineOrABackground) {
  SetText("abcdefgh");
  Editor().SetLongLineColumn(4);
  Editor().SetLongLineColour(RGB(200, 0, 0));
  Editor().SetLongLineMode(1);
  PaintAll();
  EXPECT_TRUE(Logged("Fill 49,0,50,16 " + Hex(RGB(200, 0, 0))));
  EXPECT_TRUE(Logged("Fill 49,16,50,160 " + Hex(RGB(200, 0, 0))));
  Editor().SetLongLineMode(2);
  PaintAll();
  EXPECT_TRUE(Logged("Fill 49,0,81,16 " + Hex(RGB(200, 0, 0))));
}

TEST_F(PaintingTest, AStyleChangeOutsideThePaintGivesItUp) {
  SetText("aaaa\nbbbb\ncccc\ndddd");
  // The host styles line 3 while the paint of rows 0 and 1 asks for styles.
  m_host.OnNotification([this](SourceEditorNotification& n) {
    if (n.code != EDN_STYLING_DUE) return;
    Doc().BeginStylingAt(0);
    Doc().StyleNextRun(Doc().Length(), 9);
  });
  Doc().LowerStyledEnd(0);
  Editor().PaintOn(FreshSurface(), {0, 0, 400, 32});
  EXPECT_TRUE(Editor().fullRepaintAsked);
  EXPECT_TRUE(Received(EDN_PAINT_FINISHED).empty());
  EXPECT_TRUE(m_surface->Lines("Text").empty());
  // A paint of the whole window is never given up.
  m_host.Clear();
  Doc().LowerStyledEnd(0);
  PaintAll();
  EXPECT_EQ(Received(EDN_PAINT_FINISHED).size(), 1u);
}

TEST_F(PaintingTest, InvalidationCoversTheRowsOfARange) {
  SetText("a\nb\nc\nd");
  const RECT rows = Editor().RowsRectOfRange(3, 5);
  EXPECT_EQ(Rect(rows.left, rows.top, rows.right, rows.bottom), Rect(kMargins, 16, 399, 48));
  Editor().SetStopAtLastLine(false);
  Editor().ScrollToLine(1, true);
  const RECT above = Editor().RowsRectOfRange(0, 0);
  EXPECT_EQ(above.top, 0);
  EXPECT_EQ(above.bottom, 0);
  Editor().invalidated.clear();
  Editor().InvalidatePositions(0, 0);
  EXPECT_TRUE(Editor().invalidated.empty());
}

// ---- Pixels through the window

class PaintedPixelsTest : public testing::Test {
 protected:
  void SetUp() override {
    m_editor = std::make_unique<CTestEditor>(m_host, 300, 100);
    m_editor->viewSettings.InternFaceName(0, "DejaVu Sans Mono");
    m_editor->viewSettings.StyleAt(0)->back = RGB(255, 255, 255);
    m_editor->viewSettings.StyleAt(0)->fore = RGB(0, 0, 0);
    m_editor->ResetStylesAndRepaint();
    m_editor->SetText("first\nsecond\nthird");
    m_editor->EnsureStyleMetrics();
  }
  // The middle of a row, right of any text.
  QRgb Row(const QImage& image, int row) {
    const int height = m_editor->viewSettings.lineHeight;
    return image.pixel(250, row * height + height / 2) & 0xFFFFFF;
  }

  CTestHostWindow m_host;
  std::unique_ptr<CTestEditor> m_editor;
};

TEST_F(PaintedPixelsTest, HighlightedLineAndSelectedLineEnd) {
  m_editor->highlightLine1 = 2;
  m_editor->viewSettings.selectionFill = RGB(0, 128, 0);
  m_editor->viewSettings.selectionFillsLineEnd = 1;
  m_editor->SetSelection(7, 2);
  const QImage image = m_editor->Grab();
  EXPECT_EQ(Row(image, 0), 0x008000u);
  EXPECT_EQ(Row(image, 1), 0xFFFFFFu);
  EXPECT_EQ(Row(image, 2), 0x64A0FFu);
}

TEST_F(PaintedPixelsTest, TranslucentCaretLineAndMarker) {
  m_editor->SetFocusFlag(true);
  m_editor->SetCaretLineShown(true);
  m_editor->SetCaretLineColour(RGB(0, 0, 255));
  m_editor->SetCaretLineAlpha(128);
  CMarkerStyle& marker = m_editor->viewSettings.markers[2];
  marker.symbol = 22;
  marker.back = RGB(255, 0, 0);
  m_editor->Document().PlaceMarker(2, 2);
  const QImage image = m_editor->Grab();
  const QColor blended(Row(image, 0));
  EXPECT_NEAR(blended.red(), 127, 2);
  EXPECT_EQ(blended.blue(), 255);
  EXPECT_EQ(Row(image, 1), 0xFFFFFFu);
  EXPECT_EQ(Row(image, 2), 0xFF0000u);
}

}  // namespace

}  // namespace velmora
