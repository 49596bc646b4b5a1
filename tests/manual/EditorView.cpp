// The editor painting a script through its window's WM_PAINT, in the test editor: styled text,
// a selection, the caret, line numbers, a fold margin with a contracted header, markers,
// wrapped lines with wrap signs, indentation guides, a control character, an invalid UTF-8
// byte, a highlighted line and the long-line edge; in a light and a dark theme.
#include "EditorView.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/msg/window.h"
#include "testeditor/TestEditor.h"
#include "testkit/TestHostWindow.h"
#include "views/VStyleDlg.h"
#include "window/sourceeditorwnd.h"

namespace velmora {

namespace {

// Paints the editor into PNG files from sample scripts: in the test editor, in small editors
// driven mostly by messages, and in a window created from the editor's class with pop-ups over it.
// DefineLook writes colours, margins and markers into the view settings, and Fill or Prepare loads
// the text. Markers, the fold, the selection and the calls in RenderEditorWindows use bare line
// numbers and byte offsets into kScript, so editing that table means adjusting them too. A failed
// save clears the result but lets the remaining pictures be drawn.
constexpr int kWidth = 760;
constexpr int kHeight = 440;

// The script's own styles start at 10, apart from styles 1, 2, 4 and 5, which the code below sets
// by number.
enum Style { kPlain = 0, kKeyword = 10, kString = 11, kComment = 12, kNumber = 13, kLink = 14 };

// Fill hands the level unchanged to SetLevel. The for line has 0x2001, a header at depth 1 inside
// the function's fold, and the lines it encloses have 2.
struct Line {
  const char* text;
  int level;
};

// Fold levels: 0x2000 a header, the low bits the depth.
const Line kScript[] = {
    {"-- Writer script: program, verify and label a batch", 0},
    {"function program_batch(count)", 0x2000},
    {"\tlocal done = 0", 1},
    {"\tfor i = 1, count do", 0x2001},
    {"\t\tWRITE(\"chip-\" .. i)", 2},
    {"\t\tdone = done + 1", 2},
    {"\tend", 2},
    {"\treturn done", 1},
    {"end", 1},
    {"function verify_all()", 0x2000},
    {"\tVERIFY()", 1},
    {"\tCHECKEMPTY()", 1},
    {"end", 1},
    {"-- A long line wraps at the window's edge and carries wrap signs at both of its ends, so the "
     "reader sees where it continues",
     0},
    {"log(\"control \x01 byte and invalid \xFF byte\")  -- see https://example.org/docs", 0},
    {"Caption(\"烧录完成\", 0x3A7F)", 0},
    {"", 0},
};

const char* const kKeywords[] = {"function", "local", "for", "do", "end", "return"};

// Plain ASCII ranges, so the bytes of the Chinese text and the invalid 0xFF fall outside them and
// end a word.
bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
}

// The style of each byte of one line, as a host's colouring would give it.
std::vector<int> StylesOf(const std::string& line) {
  // Each byte starts plain and the scan overwrites only what it recognises. An empty line gives an
  // empty vector, which Fill has to skip.
  std::vector<int> styles(line.size(), kPlain);
  for (size_t i = 0; i < line.size();) {
    // Quoted strings are stepped over whole further down, so two dashes inside quotes never reach
    // this test. A comment takes the rest of the line and ends the scan.
    if (line.compare(i, 2, "--") == 0) {
      const size_t link = line.find("https://", i);
      for (size_t k = i; k < line.size(); ++k) styles[k] = kComment;
      if (link != std::string::npos) {
        // The link is written over the comment style just laid down, and it too runs to the end of
        // the line.
        for (size_t k = link; k < line.size(); ++k) styles[k] = kLink;
      }
      break;
    }
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      // An unclosed quote colours to the end of the line; otherwise the closing quote is included.
      // In the WRITE line the quotes are at bytes 8 and 14, so stop is 15.
      const size_t stop = end == std::string::npos ? line.size() : end + 1;
      for (size_t k = i; k < stop; ++k) styles[k] = kString;
      i = stop;
      continue;
    }
    // This has to come before the word branch, because digits count as word bytes there. The loop
    // below also takes letters, so 0x3A7F is coloured as one number of six bytes.
    if (line.compare(i, 2, "0x") == 0 ||
        (line[i] >= '0' && line[i] <= '9' && (i == 0 || !IsWordByte(line[i - 1])))) {
      size_t k = i;
      while (k < line.size() && IsWordByte(line[k])) styles[k++] = kNumber;
      i = k;
      continue;
    }
    if (IsWordByte(line[i]) && (i == 0 || !IsWordByte(line[i - 1]))) {
      size_t k = i;
      while (k < line.size() && IsWordByte(line[k])) ++k;
      for (const char* keyword : kKeywords) {
        // The whole word must be equal: "done" is compared over its four bytes and does not match
        // "do".
        if (line.compare(i, k - i, keyword) == 0 && std::strlen(keyword) == k - i) {
          for (size_t j = i; j < k; ++j) styles[j] = kKeyword;
        }
      }
      i = k;
      continue;
    }
    // Spaces, punctuation and non-ASCII bytes outside strings and comments keep the plain style.
    ++i;
  }
  return styles;
}

void DefineLook(CSEEditor& editor, bool dark) {
  CViewStyle& vs = editor.viewSettings;
  // Style 0 gets its face and size before ResetAllStyles, and the settings of single styles follow
  // it, so the reset cannot undo them.
  vs.InternFaceName(0, "DejaVu Sans Mono");
  vs.StyleAt(0)->size = 10;
  vs.ResetAllStyles();
  vs.StyleAt(kKeyword)->bold = 1;
  vs.StyleAt(kKeyword)->fore = dark ? RGB(120, 170, 255) : RGB(0, 0, 160);
  vs.StyleAt(kString)->fore = dark ? RGB(230, 160, 90) : RGB(160, 60, 0);
  vs.StyleAt(kComment)->fore = dark ? RGB(110, 190, 110) : RGB(0, 128, 0);
  vs.StyleAt(kComment)->italic = 1;
  vs.StyleAt(kNumber)->fore = dark ? RGB(220, 120, 220) : RGB(140, 0, 140);
  vs.StyleAt(kLink)->fore = dark ? RGB(120, 170, 255) : RGB(0, 0, 255);
  vs.StyleAt(kLink)->underline = 1;
  vs.StyleAt(kLink)->hotSpot = 1;
  // Strings get a face of their own because the Caption line holds Chinese text inside its quotes.
  vs.InternFaceName(kString, "WenQuanYi Micro Hei");
  vs.StyleAt(1)->back = dark ? RGB(50, 50, 56) : RGB(236, 236, 236);
  vs.StyleAt(1)->fore = dark ? RGB(150, 150, 150) : RGB(110, 110, 110);
  vs.StyleAt(4)->fore = dark ? RGB(40, 40, 40) : RGB(255, 255, 255);
  vs.StyleAt(4)->back = dark ? RGB(200, 200, 200) : RGB(90, 90, 90);
  vs.StyleAt(5)->fore = dark ? RGB(90, 90, 90) : RGB(190, 190, 190);
  // Margins: line numbers, markers, folds.
  vs.margins[0] = {1, 36, 0, 0};
  vs.margins[1] = {0, 16, static_cast<int>(SE_NON_FOLD_MARKERS), 1};
  vs.margins[2] = {0, 16, static_cast<int>(SE_FOLD_MARKERS), 1};
  const int foldSymbols[7] = {13, 15, 11, 10, 9, 12, 14};
  // The table is indexed by marker - 25, so marker 28 takes foldSymbols[3], which is 10. The seven
  // entries and the range 25 to 31 must change together.
  for (int marker = 25; marker <= 31; ++marker) {
    vs.markers[marker].symbol = foldSymbols[marker - 25];
    vs.markers[marker].fore = dark ? RGB(160, 160, 160) : RGB(120, 120, 120);
    vs.markers[marker].back = dark ? RGB(40, 40, 44) : RGB(255, 255, 255);
  }
  vs.markers[0].symbol = 0;
  vs.markers[0].fore = RGB(120, 0, 0);
  vs.markers[0].back = RGB(230, 60, 60);
  vs.markers[1].symbol = 4;
  vs.markers[1].fore = RGB(0, 70, 0);
  vs.markers[1].back = RGB(90, 200, 90);
  vs.viewIndentGuides = 1;
  vs.edgeMode = 1;
  vs.edgeColour = dark ? RGB(120, 60, 60) : RGB(230, 170, 170);
  vs.selectionFill = dark ? RGB(60, 80, 130) : RGB(170, 200, 250);
  vs.selectionTextUse = 0;
  vs.caretColour = dark ? RGB(255, 255, 255) : RGB(0, 0, 0);
  vs.caretWidth = 2;
  editor.longLineColumn = 72;
  // Tab width and indentation are both four columns, so one leading tab in the samples is one
  // indentation step.
  editor.Document().SetTabColumns(4);
  editor.Document().SetIndentSetting(4);
  editor.Document().SetEffectiveIndent(4);
  editor.Document().SetCodePage(SE_CP_UTF8);
}

void Fill(CSEEditor& editor) {
  std::string text;
  for (const Line& line : kScript) {
    text += line.text;
    text += '\n';
  }
  // Without the final newline the document has as many lines as kScript. The last entry is empty,
  // so the text still ends in an empty line, where RenderEditorWindows types its word.
  text.pop_back();
  // The text goes over without a length, so the script must not contain a zero byte.
  SendMessage(editor.window.GetHandle(), EDM_SET_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  CSEDocument& doc = editor.Document();
  // Styling runs on from position 0 and the calls below name no positions. Each line must
  // therefore supply exactly its own bytes plus one for its newline, or the colours of the
  // following lines shift.
  doc.BeginStylingAt(0);
  int lineNumber = 0;
  for (const Line& line : kScript) {
    const std::vector<int> styles = StylesOf(line.text);
    if (!styles.empty()) doc.StyleNextFromArray(static_cast<int>(styles.size()), styles.data());
    // The last line has no newline behind it, so nothing more is styled there.
    if (lineNumber + 1 < doc.NumberOfLines()) doc.StyleNextRun(1, kPlain);
    doc.SetLevel(lineNumber, line.level);
    ++lineNumber;
  }
  doc.PlaceMarker(1, 0);
  doc.PlaceMarker(14, 1);
  editor.NoteMarkerPlaced(7, SE_HIGHLIGHT_MARKER_1);
  doc.PlaceMarker(7, SE_HIGHLIGHT_MARKER_1);
  editor.FlipFold(9);
  editor.SetWrapSigns(SE_WRAP_SIGN_END | SE_WRAP_SIGN_START);
  editor.SetLineWrapping(SE_WRAP_WORD);
  editor.WrapPendingLines(true, -1);
  // A selection over part of line 5 and the start of line 6; the caret at its end.
  editor.SetFocusFlag(true);
  editor.SetSelection(doc.LineStart(5) + 6, doc.LineStart(4) + 12);
}

}  // namespace

bool RenderEditorViews(const QDir& dir) {
  bool saved = true;
  // These are the kit's own theme numbers. RenderEditorWindows starts from positions in the
  // console's list instead, where 9 means a dark theme.
  for (const auto& [theme, name] : {std::pair{9, "light"}, std::pair{14, "dark"}}) {
    // Both are themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(theme));
    // Declared before the editor, so the host is destroyed after it.
    CTestHostWindow host;
    CTestEditor editor(host, kWidth, kHeight);
    DefineLook(editor, theme == 14);
    Fill(editor);
    editor.ResetStylesAndRepaint();
    // Fill wrapped the lines before the styles were reset, so they are wrapped again for the
    // picture to show the final layout.
    editor.WrapPendingLines(true, -1);
    const QImage picture = editor.Grab();
    saved &= picture.save(dir.filePath(QStringLiteral("editor-view-%1.png").arg(QString::fromLatin1(name))));
  }
  return saved;
}

namespace {

LRESULT Send(CTestEditor& editor, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessage(editor.Handle(), message, wParam, lParam);
}

// A small script editor driven only by messages, as a host drives it.
void Prepare(CTestEditor& editor, const char* text) {
  // The look has no message here: it is written straight into the view settings and applied before
  // the text arrives.
  DefineLook(editor, false);
  editor.ResetStylesAndRepaint();
  Send(editor, EDM_SET_TEXT, 0, reinterpret_cast<LPARAM>(text));
  Send(editor, EDM_SET_FOCUS_FLAG, 1);
}

}  // namespace

bool RenderEditorEditing(const QDir& dir) {
  // A theme of the kit.
  static_cast<void>(CKitVisualManager::SetTheme(9));
  constexpr const char* kText =
      "function check(list)\n\tfor i = 1, #list do\n\t\tif (list[i] > limit) then\n\t\t\tWRITE(list[i])\n"
      "\t\tend\n\tend\nend\n";
  bool saved = true;
  {
    CTestHostWindow host;
    CTestEditor editor(host, 420, 150);
    Prepare(editor, kText);
    // A rectangle from line 1, column 5 to line 4, column 12, and the parentheses of line 2
    // highlighted as a pair.
    Send(editor, EDM_SET_SELECTION_SHAPE, 1);
    Send(editor, EDM_SET_ANCHOR_POSITION, static_cast<WPARAM>(Send(editor, EDM_POSITION_OF_LINE, 1) + 3));
    Send(editor, EDM_SET_CARET_POSITION, static_cast<WPARAM>(Send(editor, EDM_POSITION_OF_LINE, 4) + 4));
    const int open = static_cast<int>(Send(editor, EDM_POSITION_OF_LINE, 2)) + 5;
    editor.viewSettings.StyleAt(2)->back = RGB(255, 230, 120);
    editor.viewSettings.StyleAt(2)->bold = 1;
    Send(editor, EDM_SHOW_BRACE_PAIR, static_cast<WPARAM>(open), open + 17);
    editor.ResetStylesAndRepaint();
    saved &= editor.Grab().save(dir.filePath(QStringLiteral("editor-rectangle.png")));
  }
  {
    CTestHostWindow host;
    CTestEditor overtype(host, 420, 70);
    Prepare(overtype, kText);
    Send(overtype, EDM_GOTO_LINE, 1);
    Send(overtype, EDM_CARET_NEXT_WORD);
    Send(overtype, EDM_FLIP_OVERWRITE_MODE);
    // One image holds both editors, each 420 by 70, with the second drawn from row 70.
    QImage carets(420, 140, QImage::Format_RGB32);
    QPainter painter(&carets);
    painter.drawImage(0, 0, overtype.Grab());
    CTestEditor block(host, 420, 70);
    Prepare(block, kText);
    Send(block, EDM_SET_CARET_SHAPE, 2);
    Send(block, EDM_GOTO_LINE, 2);
    Send(block, EDM_CARET_NEXT_WORD);
    Send(block, EDM_CARET_NEXT_WORD);
    painter.drawImage(0, 70, block.Grab());
    // The painter has to let go of the image before it is saved.
    painter.end();
    saved &= carets.save(dir.filePath(QStringLiteral("editor-carets.png")));
  }
  {
    CTestHostWindow host;
    CTestEditor editor(host, 420, 150);
    Prepare(editor, kText);
    editor.viewSettings.StyleAt(10)->back = RGB(220, 235, 255);
    Send(editor, EDM_SET_PRINT_COLOUR_HANDLING, 4);
    QImage page(480, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // The text is laid out 20 units inside the 480 by 300 page, from position 0 to the document's
    // length. The record points at the painter, which must stay active until the message returns.
    const SourceEditorFormatRange record{
        &painter,         &painter, {20, 20, 460, 280},
        {0, 0, 480, 300}, 0,        static_cast<int32_t>(Send(editor, EDM_GET_LENGTH))};
    Send(editor, EDM_FORMAT_RANGE, 1, reinterpret_cast<LPARAM>(&record));
    painter.end();
    saved &= page.save(dir.filePath(QStringLiteral("editor-printed-page.png")));
  }
  return saved;
}

namespace {

// The screen as a person sees it around a window: the window, and every pop-up shown over it
// at its place.
QImage ComposeWithPopups(QWidget* top) {
  // Grabbing a widget leaves out other top-level windows, so the pop-ups have to be drawn in one
  // by one.
  QImage picture = top->grab().toImage();
  QPainter painter(&picture);
  const QPoint origin = top->mapToGlobal(QPoint(0, 0));
  for (QWidget* popup : QApplication::topLevelWidgets()) {
    if (popup == top || !popup->isVisible()) continue;
    // Screen positions become picture positions by subtracting the window's origin: with the
    // window at (100, 100), a pop-up at (140, 160) is drawn at (40, 60). Parts beyond the window's
    // edge are cut off.
    painter.drawImage(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->grab().toImage());
  }
  return picture;
}

}  // namespace

bool RenderEditorWindows(const QDir& dir) {
  // Comes before the first CreateWindowEx with the editor's class; ExitInstance follows once the
  // last window is destroyed.
  CSEEditorApp::InitInstance();
  bool saved = true;
  // The console's theme list: 9 is a dark theme, 5 a light one.
  for (const int theme : {9, 5}) {
    // Both are themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(CVStyleDlg::KitThemeOfIndex(theme)));
    // Light or dark is read from the window colour after the theme is set, taking a red part below
    // 128 as dark.
    const bool dark = GetRValue(GetSysColor(COLOR_WINDOW)) < 128;
    QWidget top;
    top.resize(kWidth, kHeight);
    CHostWindow host(&top, nullptr);
    const HWND window = CreateWindowEx(0, SOURCE_EDITOR_CLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0,
                                       kWidth, kHeight, host.Handle(), nullptr, nullptr, nullptr);
    if (window == nullptr) return false;
    top.show();
    // The message returns the window's own object as a number. The reference is not owned here and
    // must not be used after DestroyWindow.
    auto& editor = *reinterpret_cast<CSourceEditorWnd*>(SendMessage(window, EDM_GET_FAST_CALL_OBJECT, 0, 0));
    DefineLook(editor, dark);
    Fill(editor);
    editor.ResetStylesAndRepaint();
    editor.WrapPendingLines(true, -1);
    // The list for the word typed on the last line, and the hint of the call on line 5.
    const std::string typed = "VER";
    SendMessage(window, EDM_JUMP_TO_POSITION, static_cast<WPARAM>(editor.Document().Length()), 0);
    SendMessage(window, EDM_REPLACE_SEL, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    // The word is already in the text, so its length, 3, is passed as the number of characters
    // entered.
    SendMessage(window, EDM_SHOW_COMPLETIONS, typed.size(),
                reinterpret_cast<LPARAM>("VERIFY\nVERIFY_ALL\nVERSION\nWRITE\nWRITE_WATCH"));
    // Two tabs, WRITE and the opening parenthesis take eight bytes, so the hint belongs to the
    // position right after the parenthesis.
    const int call = editor.Document().LineStart(4) + 8;
    SendMessage(window, EDM_SHOW_CALL_HINT, static_cast<WPARAM>(call),
                reinterpret_cast<LPARAM>("WRITE(name [, count])\nwrites the program to the chips"));
    // The typed word selected, with the list still shown.
    editor.SetSelection(editor.caretPos, editor.caretPos - static_cast<int>(typed.size()));
    // Lets pending paint events run before the windows are grabbed.
    QApplication::processEvents();
    saved &=
        ComposeWithPopups(&top).save(dir.filePath(QStringLiteral("editor-window-theme-%1.png").arg(theme)));
    // An input method composing at the caret on the Chinese line.
    SendMessage(window, EDM_CANCEL, 0, 0);
    SetFocus(window);
    QApplication::processEvents();
    // Offsets are UTF-8 bytes: Caption, the parenthesis and the quote take 9 and two Chinese
    // characters 6 more, so 15 falls between the second and third characters.
    SendMessage(window, EDM_JUMP_TO_POSITION, static_cast<WPARAM>(editor.Document().LineStart(15) + 15), 0);
    // The composing text puts its cursor at 5, right after "zhong"; a length of 1 keeps that
    // cursor visible, where 0 would hide it.
    QInputMethodEvent preedit(QStringLiteral("zhong wen"), {{QInputMethodEvent::Cursor, 5, 1, {}}});
    QApplication::sendEvent(WidgetOfWindow(window), &preedit);
    saved &=
        top.grab().toImage().save(dir.filePath(QStringLiteral("editor-preedit-theme-%1.png").arg(theme)));
    // The child window goes before its host and the top widget, which are destroyed at the end of
    // the pass.
    DestroyWindow(window);
  }
  CSEEditorApp::ExitInstance();
  return saved;
}

}  // namespace velmora
