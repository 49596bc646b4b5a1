// The output pane: keyword and rule colours, the escape characters and where they leave the
// operator's caret, following the end, its view file, and text from writer threads.
#include <QApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorWindowTest.h"
#include "platform/errors.h"
#include "testkit/ProgramFolder.h"
#include "testkit/TestFolder.h"
#include "testkit/UiTestHelpers.h"
#include "views/OutputView.h"

namespace velmora {

namespace {

// Sets the two escape characters and no rules, so tests that use it see erasing without a rule's
// colours.
constexpr const char* kEscapesOnly = R"(<OutputView>
  <Catalog>
    name = "output"
    <EscapeCharacters>
      backspace = "0x08"
      backhome = "0x01"
    </EscapeCharacters>
  </Catalog>
</OutputView>
)";

// Holds one pane over a temporary program folder and reads its text, style cells and caret
// straight from the editor. The suite is run with two kinds of editor: a recording one, which can
// report the messages it got and have its rows set by the test, and the real component, which
// paints. Tests that depend on one kind leave out the other.
class OutputViewTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    m_home = std::make_unique<testkit::CProgramFolder>(testkit::ProgramContent::kConfigFolder);
  }
  // The pane goes first: it is a child of the base's top window, and a Qt parent deletes its
  // children, so the window must not be taken down while the pane is still owned here.
  void TearDown() override {
    m_view.reset();
    m_home.reset();
    EditorWindowTest::TearDown();
  }

  // A pane over the view file (none for an empty text).
  COutputView& MakeView(const std::string& viewFile = {}) {
    // Written before the pane is made, because the pane takes its rules and escapes from the file
    // at creation. An empty text leaves a file that the test has copied there itself in use.
    if (!viewFile.empty()) testkit::WriteTextFile(m_home->Path() / "config" / "outputview.xml", viewFile);
    m_view = std::make_unique<COutputView>(Top());
    m_view->resize(600, 400);
    return *m_view;
  }

  const CSourceEditorProxy& Editor() const { return m_view->Editor(); }
  // Null when the editor is not the recording one, so callers check it or require it.
  CRecordingEditor* Recorder() const { return CRecordingEditor::FromWindow(Editor().GetSafeHwnd()); }

  std::string Text() const {
    const auto* text = reinterpret_cast<const char*>(Editor().GetFlatTextPointer());
    // Taken by length rather than up to a null, and copied, so the result stays good after further
    // edits.
    return std::string(text, static_cast<size_t>(Editor().GetLength()));
  }
  // One 32-bit cell stands for one byte of text, with the style in its lowest byte. The pointer is
  // fetched anew for each use, since an append may move the text.
  uint32_t* Cells() const { return reinterpret_cast<uint32_t*>(Editor().GetFlatStylePointer()); }
  // The style of every byte of the line.
  std::vector<int> LineStyles(int line) const {
    std::vector<int> styles;
    const std::string text = Editor().GetLineString(line);
    // Positions count bytes, so a Chinese character in UTF-8 adds three entries to the result.
    const int start = static_cast<int>(Editor().PositionOfLine(line));
    for (size_t i = 0; i < text.size(); ++i) styles.push_back(static_cast<int>(Cells()[start + i] & 0xFF));
    return styles;
  }
  // The lower end of the selection, which is the caret only while nothing is selected.
  int Caret() const { return static_cast<int>(Editor().GetSelectionMin()); }

  std::unique_ptr<testkit::CProgramFolder> m_home;
  std::unique_ptr<COutputView> m_view;
};

std::vector<int> Repeat(int style, size_t count) { return std::vector<int>(count, style); }

// Style 20 marks success and 21 failure, over the whole line. The last rows fix the finer points:
// 无法 counts at the start of a line but not after other text, and a line with both a success and a
// failure word is coloured as a success.
TEST_P(OutputViewTest, KeywordsColourTheirWholeLineWhenThereAreNoRules) {
  MakeView();
  struct Row {
    const char* line;
    int style;
  } rows[] = {
      {"通道1 写入成功", 20}, {"校验完成！", 20},  {"擦除失败", 21},  {"发生错误", 21},
      {"无法打开设备", 21},   {"设备无法打开", 0}, {"普通的一行", 0}, {"成功后又失败", 20},
  };
  for (const Row& row : rows) m_view->AppendText((std::string(row.line) + "\r\n").c_str());
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(LineStyles(static_cast<int>(i)), Repeat(rows[i].style, std::string(rows[i].line).size()))
        << rows[i].line;
  }
}

TEST_P(OutputViewTest, CellsKeepTheirUpperBytes) {
  MakeView();
  m_view->AppendText("写入");
  // Sets bits above the style byte. Colouring the line may replace the low byte only, so the cell
  // must end as 0x1214.
  Cells()[0] |= 0x1200;
  m_view->AppendText("成功\n");
  EXPECT_EQ(Cells()[0], 0x1200u | 20u);
}

TEST_P(OutputViewTest, ACompletedLineIsColouredAgainButALoneLineEndColoursNothing) {
  MakeView();
  m_view->AppendText("写入");
  EXPECT_EQ(LineStyles(0), Repeat(0, 6));
  m_view->AppendText("成功");
  EXPECT_EQ(LineStyles(0), Repeat(20, 12)) << "the old last line is coloured with the new text";
  // Wipes the style by hand, so that a second colouring of the line would show. A bare line end
  // must leave the wiped cell at 0.
  Cells()[0] = 0;
  m_view->AppendText("\r\n");
  EXPECT_EQ(Cells()[0] & 0xFF, 0u);
}

// The pieces go to the pane in separate calls, so a case can erase text printed by an earlier call
// as well as by its own.
struct EscapeCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string text;
};

// In the case with overlapping ranges, ab is printed, the backspace erases b, c follows, and the
// back-home character then erases the line from its start, over the b that is already gone.
// Erasing b twice would take a byte too many. After a line end, the first backspace removes the
// LF, and the second removes the CR together with the b before it.
TEST_P(OutputViewTest, EscapesEraseWhatWasPrinted) {
  const EscapeCase cases[] = {
      {"BackspacesOverwriteAProgressCounter", {"进度 50%", "\b\b\b60%"}, "进度 60%"},
      {"BackspaceAfterALineEndErasesOnlyTheLf", {"ab\r\n", "\b"}, "ab\r"},
      {"FurtherBackspacesTakeALineEndWithTheByteBeforeIt", {"ab\r\n", "\b\b"}, "a"},
      {"BackToLineStartRewritesTheLine", {"first\r\nabc", "\x01xyz"}, "first\r\nxyz"},
      {"BackspacesNeverReachBeforeTheText", {"a", "\b\b\b\bz"}, "z"},
      {"RangesReachingIntoEarlierOnesEraseTheirBytesOnce", {"ab\bc\x01xyz\r\n"}, "xyz\r\n"},
      {"EscapesInOnePieceApplyInOrder", {"1\b2\b3\r\nok"}, "3\r\nok"},
  };
  for (const EscapeCase& c : cases) {
    // A new pane for every case, so no text is left over from the one before.
    MakeView(kEscapesOnly);
    for (const std::string& piece : c.pieces) m_view->AppendText(piece.c_str());
    EXPECT_EQ(Text(), c.text) << c.name;
  }
}

// A value that starts with 0x or 0X is read as a number and cut to its low byte, so 0x141 gives
// 0x41, the letter A. Otherwise the first byte is taken, and an empty value switches the escape
// off as a null character.
TEST_P(OutputViewTest, EscapeValuesTakeAHexNumberOrTheFirstByte) {
  struct Row {
    const char* backspace;
    const char* backhome;
    char expectedBackspace;
    char expectedBackhome;
  } rows[] = {{"0x08", "0X1", '\b', '\x01'}, {"#", "~x", '#', '~'}, {"", "0x141", '\0', 'A'}};
  for (const Row& row : rows) {
    MakeView(std::string("<OutputView><Catalog>name = \"output\"<EscapeCharacters>backspace = \"") +
             row.backspace + "\" backhome = \"" + row.backhome +
             "\"</EscapeCharacters></Catalog></OutputView>");
    EXPECT_EQ(m_view->BackspaceCharacter(), row.expectedBackspace) << row.backspace;
    EXPECT_EQ(m_view->BackHomeCharacter(), row.expectedBackhome) << row.backhome;
  }
}

// Plain text leaves the undo history alone, while erasing empties it once for the whole call and
// not once per backspace. Afterwards the editor must again collect undo, be read-only and count as
// unmodified.
TEST_P(OutputViewTest, EscapesEmptyTheUndoHistoryAndLeaveTheSavePoint) {
  MakeView(kEscapesOnly);
  CRecordingEditor* recorder = Recorder();
  REQUIRE_RECORDER(recorder);
  m_view->AppendText("50%");
  EXPECT_EQ(recorder->UndoBufferEmptied(), 0);
  m_view->AppendText("\b\b\b60%");
  EXPECT_EQ(recorder->UndoBufferEmptied(), 1);
  EXPECT_TRUE(recorder->KeepsUndo());
  EXPECT_TRUE(recorder->ReadOnly());
  EXPECT_TRUE(recorder->AtSavePoint());
}

TEST_P(OutputViewTest, TheOperatorsCaretStaysBeforeAnErasedRangeAndGoesToTheStartOfOneItWasIn) {
  MakeView(kEscapesOnly);
  for (int i = 0; i < 200; ++i) m_view->AppendText(("line " + std::to_string(i) + "\r\n").c_str());
  m_view->AppendText("abcdef");
  const int lastLine = static_cast<int>(Editor().PositionOfLine(200));
  // Scrolled away, the caret where the operator put it.
  Editor().SetSel(2, 2);
  // Scrolls far past the top, which leaves the first line in view and the end out of it, so the
  // pane does not take the caret along.
  SendMessage(Editor().GetSafeHwnd(), EDM_LINE_SCROLL, 0, -1000);
  m_view->AppendText("\b\b\bXY");
  EXPECT_EQ(Editor().GetLineString(200), "abcXY");
  EXPECT_EQ(Caret(), 2) << "a caret before the range does not move";

  // Covers bXY within abcXY. The back-home character erases the line from its start, so the bytes
  // under both ends of the selection go, and both ends fall back to where the range began.
  Editor().SetSel(lastLine + 1, lastLine + 4);
  m_view->AppendText("\x01new");
  EXPECT_EQ(Editor().GetLineString(200), "new");
  EXPECT_EQ(Editor().GetSelectionMin(), lastLine) << "a selection inside the range goes to its start";
  EXPECT_EQ(Editor().GetSelectionMax(), lastLine);
}

// Two lines are short enough that the end is not scrolled away. It is the selection that keeps the
// caret from being moved to the end, so the operator can still copy it.
TEST_P(OutputViewTest, ASelectionElsewhereStaysAsItWas) {
  MakeView(kEscapesOnly);
  m_view->AppendText("keep this\r\n50%");
  Editor().SetSel(1, 4);
  m_view->AppendText("\b\b\b60%");
  EXPECT_EQ(Text(), "keep this\r\n60%");
  EXPECT_EQ(Editor().GetSelectionMin(), 1);
  EXPECT_EQ(Editor().GetSelectionMax(), 4);
}

// The pane follows the output while its end is in view. Scrolling up stops that, so new text
// cannot pull the operator away from what is being read.
TEST_P(OutputViewTest, FollowsTheEndUntilTheOperatorScrollsAway) {
  MakeView();
  for (int i = 0; i < 200; ++i) m_view->AppendText(("line " + std::to_string(i) + "\r\n").c_str());
  EXPECT_EQ(Caret(), static_cast<int>(Editor().GetLength())) << "following the end";

  Editor().SetSel(0, 0);
  SendMessage(Editor().GetSafeHwnd(), EDM_LINE_SCROLL, 0, -1000);
  ASSERT_EQ(Editor().GetFirstVisibleLine(), 0);
  // Forgets the messages so far, so the last one recorded below belongs to the append.
  if (CRecordingEditor* recorder = Recorder()) recorder->ClearMessages();
  m_view->AppendText("more\r\n");
  if (CRecordingEditor* recorder = Recorder()) {
    EXPECT_EQ(recorder->EditorMessages().back(), EDM_SCROLL_CARET) << "the caret is scrolled into view";
  }
  EXPECT_EQ(Caret(), 0) << "scrolled up: the caret stays";
}

// Each piece ends by erasing its own 50%, so the text finishes with an empty last line that must
// still be in view. The comparison uses display rows, since a wrapped line takes more than one.
TEST_P(OutputViewTest, TheLastLineIsShownOnceTheEventLoopHasRun) {
  MakeView(kEscapesOnly).show();
  for (int i = 0; i < 300; ++i) m_view->AppendText(("line " + std::to_string(i) + "\r\n50%\b\b\b").c_str());
  QApplication::processEvents();
  const LRESULT lastRow = Editor().RowOfDocLine(Editor().GetLineCount() - 1);
  const LRESULT firstRow = Editor().GetFirstVisibleLine();
  EXPECT_GT(firstRow, 0);
  EXPECT_GE(lastRow, firstRow);
  EXPECT_LT(lastRow, firstRow + Editor().RowsInView(1));
  EXPECT_EQ(Caret(), static_cast<int>(Editor().GetLength()));
}

// The pane is painted at most once per frame; what it shows still catches up with every line.
TEST_P(OutputViewTest, WhatThePaneShowsCatchesUpWithTheLinesAppended) {
  if (GetParam().recording) GTEST_SKIP() << "the lines are the editor component's painting";
  std::filesystem::copy_file(std::filesystem::path(VELMORA_SAMPLE_DATA) / "config" / "outputview.xml",
                             m_home->Path() / "config" / "outputview.xml");
  COutputView& view = MakeView();
  view.show();
  // Reads the pixels that are on the screen, while fresh makes the pane paint itself at once. They
  // are equal only when the delayed painting has caught up. Both go to the same pixel format so
  // that the comparison is of colours alone.
  const auto shown = [&] {
    return Top()
        ->screen()
        ->grabWindow(Top()->winId())
        .toImage()
        .copy(QRect(view.mapTo(Top(), QPoint(0, 0)), view.size()))
        .convertToFormat(QImage::Format_RGB32);
  };
  const auto fresh = [&] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  for (int i = 0; i < 300; ++i) {
    view.AppendText(("[W01] 通道" + std::to_string(i) + " 写入进度  0%\b\b\b50%\r\n").c_str());
    // Events run after every tenth line only, so painting falls between bursts of appended and
    // erased text.
    if (i % 10 == 0) QApplication::processEvents();
  }
  EXPECT_TRUE(RunEventsUntil([&] { return shown() == fresh(); }));
  view.AppendText("[W02] 通道1 写入失败\r\n");
  EXPECT_TRUE(RunEventsUntil([&] { return shown() == fresh(); })) << "a line after a quiet spell";
}

TEST_P(OutputViewTest, WrappedLinesDoNotMakeTheEndLookVisible) {
  MakeView();
  CRecordingEditor* recorder = Recorder();
  REQUIRE_RECORDER(recorder);
  m_view->AppendText("one\r\ntwo, a long line the pane wraps\r\nthree\r\nfour\r\nfive");
  recorder->SetLineRows(1, 20);
  recorder->SetRowsInView(10);
  Editor().SetSel(0, 0);
  recorder->ScrollToRow(2);
  m_view->AppendText(" more");
  EXPECT_EQ(Caret(), 0) << "the operator reads the wrapped line; the end is not in view";

  // Scrolled to row 20, the view reaches row 29 and includes the last line, so the pane follows
  // again.
  recorder->ScrollToRow(recorder->RowOfLine(4) - 3);
  m_view->AppendText(" again");
  EXPECT_EQ(Caret(), static_cast<int>(Editor().GetLength())) << "the last line's row is in view";
}

// A name with L colours the whole line, and a plain number colours just the matching bytes, on top
// of the line's style: ch12 takes bytes 3 to 6 of the first line and the rest stays 30. Of the six
// entries four become rules, and a malformed expression does not stop the others from loading.
TEST_P(OutputViewTest, RulesReplaceTheKeywords) {
  MakeView(R"(<OutputView>
  <Catalog>
    name = "output"
    <StyleDefine>
      L30 = "^OK"
      L31 = "FAIL"
      32 = "ch[0-9]+"
      -1 = "skipped"
      33 = ""
      L34 = "(unclosed"
    </StyleDefine>
  </Catalog>
</OutputView>
)");
  ASSERT_EQ(m_view->Rules().size(), 4u);
  m_view->AppendText("OK ch12 done\r\n写入成功\r\nch3 FAIL\r\n");
  EXPECT_EQ(LineStyles(0), (std::vector<int>{30, 30, 30, 32, 32, 32, 32, 30, 30, 30, 30, 30}));
  EXPECT_EQ(LineStyles(1), Repeat(0, 12)) << "no keywords once there are rules";
  EXPECT_EQ(LineStyles(2), (std::vector<int>{32, 32, 32, 0, 0, 0, 0, 0}))
      << "a whole-line rule matching mid-line does not colour the line";
}

TEST_P(OutputViewTest, TheSampleViewFileColoursAStationsLines) {
  std::filesystem::copy_file(std::filesystem::path(VELMORA_SAMPLE_DATA) / "config" / "outputview.xml",
                             m_home->Path() / "config" / "outputview.xml");
  MakeView();
  EXPECT_EQ(m_view->Rules().size(), 3u);
  EXPECT_EQ(m_view->BackspaceCharacter(), '\b');
  EXPECT_EQ(m_view->BackHomeCharacter(), '\x01');
  m_view->AppendText("通道3 写入 50%");
  m_view->AppendText("\b\b\b成功\r\n无法连接\r\n");
  EXPECT_EQ(Editor().GetLineString(0), "通道3 写入 成功");
  // The channel name is 3 + 3 + 1 = 7 bytes. The other 14 are two blanks and four characters of
  // three bytes, coloured as a success once 成功 has replaced the erased 50%.
  const std::vector<int> channel = Repeat(22, 7);
  std::vector<int> first = channel;
  first.insert(first.end(), 14, 20);
  EXPECT_EQ(LineStyles(0), first);
  EXPECT_EQ(LineStyles(1), Repeat(21, 12));
}

// The X stands between two bytes that are erased in the same call and must survive with its
// colour. Behind the seven bytes of the channel come 1 + 6 + 1 + 1 + 6 = 15, so styles have to be
// placed by the positions that remain after erasing.
TEST_P(OutputViewTest, TextBetweenErasedRangesKeepsItsColours) {
  std::filesystem::copy_file(std::filesystem::path(VELMORA_SAMPLE_DATA) / "config" / "outputview.xml",
                             m_home->Path() / "config" / "outputview.xml");
  MakeView();
  m_view->AppendText("通道3 写入 ");
  m_view->AppendText("1\bX2\b成功\r\n");
  EXPECT_EQ(Editor().GetLineString(0), "通道3 写入 X成功");
  std::vector<int> expected = Repeat(22, 7);
  expected.insert(expected.end(), 15, 20);
  EXPECT_EQ(LineStyles(0), expected);
}

// A catalog without a name and one with a capital letter are passed over. Blanks around the name
// do not matter, so the third matches, and as the first match it wins over the fourth.
TEST_P(OutputViewTest, OnlyTheCatalogNamedExactlyOutputIsRead) {
  MakeView(R"(<OutputView>
  <Catalog>
    <StyleDefine> 1 = "a" </StyleDefine>
  </Catalog>
  <Catalog>
    name = "Output"
    <StyleDefine> 2 = "b" </StyleDefine>
  </Catalog>
  <Catalog>
    name = " output "
    <StyleDefine> 3 = "c" </StyleDefine>
  </Catalog>
  <Catalog>
    name = "output"
    <StyleDefine> 4 = "d" </StyleDefine>
  </Catalog>
</OutputView>
)");
  ASSERT_EQ(m_view->Rules().size(), 1u);
  EXPECT_EQ(m_view->Rules().front().style, 3);
}

// The catalog is not taken, so neither its rule nor its escape applies. The backspace stays in the
// text as an ordinary byte and counts among the eight that the keyword colours.
TEST_P(OutputViewTest, OnlyACapitalisedCatalogMeansKeywordsAndNoEscapes) {
  MakeView(R"(<OutputView><Catalog>name = "Output"<StyleDefine> 2 = "b" </StyleDefine>
<EscapeCharacters>backspace = "0x08"</EscapeCharacters></Catalog></OutputView>)");
  EXPECT_TRUE(m_view->Rules().empty());
  EXPECT_EQ(m_view->BackspaceCharacter(), '\0');
  m_view->AppendText("a\b失败");
  EXPECT_EQ(Text(), "a\b失败");
  EXPECT_EQ(LineStyles(0), Repeat(21, 8));
}

// The order of the messages matters: the size from style.0 is set before the default is copied to
// all styles, and the bold and colour of style 21 after it, since the copy would overwrite them.
// The prefix is accepted in capitals, and the entry named other sends nothing.
TEST_P(OutputViewTest, CreationSetsUpTheEditorAndItsViewStyles) {
  MakeView(R"(<OutputView><Catalog>name = "output"
<ViewStyle> style.0 = "size:9" STYLE.21 = "fore:#FF0000,bold" other = "bold" </ViewStyle>
</Catalog></OutputView>)");
  CRecordingEditor* recorder = Recorder();
  REQUIRE_RECORDER(recorder);
  EXPECT_EQ(recorder->EditorMessages(),
            (std::vector<UINT>{EDM_SET_LINE_WRAPPING, EDM_SET_HORIZONTAL_BAR_SHOWN, EDM_RESTORE_DEFAULT_STYLE,
                               EDM_SET_STYLE_POINT_SIZE, EDM_COPY_DEFAULT_TO_ALL_STYLES,
                               EDM_SET_STYLE_IS_BOLD, EDM_SET_STYLE_TEXT_COLOUR, EDM_ENABLE_CONTEXT_MENU,
                               EDM_SET_READ_ONLY, EDM_SET_MARGIN_PIXELS, EDM_SET_MARGIN_PIXELS}));
  EXPECT_EQ(recorder->LastOf(EDM_SET_STYLE_IS_BOLD)->wParam, 21u);
  EXPECT_TRUE(recorder->ReadOnly());
  EXPECT_EQ(recorder->LastOf(EDM_SET_MARGIN_PIXELS)->wParam, 2u);
  EXPECT_EQ(recorder->LastOf(EDM_SET_MARGIN_PIXELS)->lParam, 8);
  EXPECT_EQ(GetDlgCtrlID(Editor().GetSafeHwnd()), COutputView::kEditorId);
}

// A notification with a null record must be answered with 0 and an error code, without being read.
TEST_P(OutputViewTest, ANotificationWithoutItsRecordIsAnInvalidArgument) {
  MakeView();
  SetLastError(0);
  EXPECT_EQ(SendMessage(m_view->Handle(), WM_NOTIFY, COutputView::kEditorId, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_P(OutputViewTest, TextFromAWriterThreadArrivesInOrder) {
  MakeView();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) m_view->AppendText(("writer line " + std::to_string(i) + "\r\n").c_str());
    done = true;
  });
  m_view->AppendText("from the UI thread\r\n");
  // Events run before the join, because an append that waits for the UI thread could never finish
  // while that thread is blocked in join.
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  writer.join();
  const std::string text = Text();
  size_t at = 0;
  for (int i = 0; i < 50; ++i) {
    const size_t found = text.find("writer line " + std::to_string(i) + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
  // Where this line lands depends on the timing of the two threads, so only its presence is
  // checked.
  EXPECT_NE(text.find("from the UI thread"), std::string::npos);
}

// Regression: the pane kept the palette it was made in, so the main window's output stayed
// white in a dark theme chosen after it.
TEST_P(OutputViewTest, ThePaneTakesTheColoursOfEachNewTheme) {
  if (GetParam().recording) GTEST_SKIP() << "the colours are the editor component's painting";
  ASSERT_TRUE(CKitVisualManager::SetTheme(kLightTheme));
  COutputView& view = MakeView();
  view.show();
  view.AppendText("设备打开: Dev-1\r\n");
  // Goes to dark and back to light, so a pane that changed its colours just once would fail on the
  // second switch.
  for (const int theme : {kDarkTheme, kLightTheme}) ExpectThemeBackground(view, theme);
}

// The flag tells the tests which editor they run on, and the name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Windows, OutputViewTest,
                         testing::Values(EditorKind{"Recording", true}, EditorKind{"Scribex", false}),
                         EditorKindName);

}  // namespace

}  // namespace velmora
