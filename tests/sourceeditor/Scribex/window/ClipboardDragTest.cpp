// Copy, paste, drag and drop between editor windows, through the layer's clipboard and Qt's
// drag events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <string>

#include "WindowFixture.h"
#include "platform/ui/msg/clipboard.h"

namespace velmora {
namespace {

// Drops what a drag carries on a window at a client point, as Qt's drag loop would, and
// records the formats it was offered.
class CDropOnWindow : public IDragRunner {
 public:
  HWND target = nullptr;
  POINT point{0, 0};
  Qt::KeyboardModifiers modifiers;
  std::vector<UINT> offered;

  DWORD RunDrag(HWND, const CDataSet& data, DWORD) override {
    offered = data.Formats();
    QMimeData mime;
    std::string bytes;
    if (data.GetData(CF_TEXT, &bytes))
      mime.setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    for (UINT format : offered) {
      const std::string name = ClipboardFormatName(format);
      if (!name.empty()) mime.setData(QString::fromStdString("application/x-velmora-" + name), {});
    }
    return DropMime(mime);
  }

  DWORD DropMime(const QMimeData& mime) {
    QWidget* widget = WidgetOfWindow(target);
    const QPoint at(point.x, point.y);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) return DROPEFFECT_NONE;
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &drop);
    if (!drop.isAccepted()) return DROPEFFECT_NONE;
    return drop.dropAction() == Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  }
};

class ClipboardDragTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    m_other = MakeEditor();
    ASSERT_NE(m_other, nullptr);
    m_previousRunner = SetDragRunner(&m_runner);
  }
  void TearDown() override {
    SetDragRunner(m_previousRunner);
    WindowFixture::TearDown();
  }
  // Presses on the selection and drags beyond the drag distance: the drag runs to its end.
  void DragSelection(HWND window) {
    CSourceEditorWnd& editor = Object(window);
    const POINT from = editor.ClientPointOf(editor.SelectionMin() + 1);
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(from));
    SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, Point({from.x + 30, from.y + 30}));
    SendMessage(window, WM_LBUTTONUP, 0, Point({from.x + 30, from.y + 30}));
  }

  HWND m_other = nullptr;
  CDropOnWindow m_runner;
  IDragRunner* m_previousRunner = nullptr;
};

TEST_F(ClipboardDragTest, ColumnCopyPastesAsAColumnInAnotherWindow) {
  SetText("abcd\nefgh\nijkl\n");
  Send(EDM_SET_LINE_BREAK_KIND, SE_EOL_LF);
  Send(EDM_SET_SELECTION_SHAPE, 1);
  Editor().SetSelection(8, 1);
  Send(EDM_COPY);
  SetText(m_other, "12\n34\n");
  SendMessage(m_other, EDM_JUMP_TO_POSITION, 1, 0);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "1bc2\n3fg4\n");
}

TEST_F(ClipboardDragTest, LineCopyPastesAboveTheCaretLineWithALineEnd) {
  SetText("first\nsecond");
  Send(EDM_SET_LINE_BREAK_KIND, SE_EOL_LF);
  Send(EDM_JUMP_TO_POSITION, 8);
  Send(EDM_COPY_SELECTION_OR_LINE);
  SetText(m_other, "x\ny");
  SendMessage(m_other, EDM_SET_LINE_BREAK_KIND, SE_EOL_LF, 0);
  SendMessage(m_other, EDM_JUMP_TO_POSITION, 3, 0);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "x\nsecond\ny");
  EXPECT_EQ(Object(m_other).caretPos, 10) << "the caret stays on its own line";
}

TEST_F(ClipboardDragTest, PasteIsOneUndoStepAndRefusedWhenReadOnly) {
  SetText("a\r\nb");
  Send(EM_SETSEL, 0, -1);
  Send(EDM_COPY);
  SetText(m_other, "xy");
  SendMessage(m_other, EDM_EMPTY_UNDO_BUFFER, 0, 0);
  SendMessage(m_other, EM_SETSEL, 0, 1);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "a\r\nby");
  SendMessage(m_other, EDM_UNDO, 0, 0);
  EXPECT_EQ(Text(m_other), "xy") << "the deletion and the insertion undo together";
  SendMessage(m_other, EDM_SET_READ_ONLY, 1, 0);
  EXPECT_EQ(SendMessage(m_other, EDM_CAN_PASTE, 0, 0), 0);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "xy");
}

struct OwnDropCase {
  const char* name;
  int dropAt;
  Qt::KeyboardModifiers modifiers;
  const char* expected;
};

class OwnDropTest : public ClipboardDragTest, public testing::WithParamInterface<OwnDropCase> {};

TEST_P(OwnDropTest, DropInsideTheWindow) {
  SetText("abc def ghi");
  Send(EM_SETSEL, 4, 7);
  m_runner.target = m_window;
  m_runner.point = Editor().ClientPointOf(GetParam().dropAt);
  m_runner.modifiers = GetParam().modifiers;
  DragSelection(m_window);
  EXPECT_EQ(Text(), GetParam().expected);
  EXPECT_EQ(Editor().dragPhase, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OwnDropTest,
    testing::Values(OwnDropCase{"Moves", 11, Qt::NoModifier, "abc  ghidef"},
                    OwnDropCase{"CopiesWithCtrl", 0, Qt::ControlModifier, "defabc def ghi"},
                    OwnDropCase{"NothingAtTheSelectionsEdge", 7, Qt::NoModifier, "abc def ghi"}),
    [](const testing::TestParamInfo<OwnDropCase>& info) { return info.param.name; });

TEST_F(ClipboardDragTest, MoveToAnotherWindowDeletesTheSource) {
  SetText("abc def");
  Send(EM_SETSEL, 0, 3);
  SetText(m_other, "xy");
  m_runner.target = m_other;
  m_runner.point = Object(m_other).ClientPointOf(1);
  m_runner.modifiers = Qt::AltModifier;
  DragSelection(m_window);
  EXPECT_EQ(Text(m_other), "xabcy");
  EXPECT_EQ(Text(), " def");
}

TEST_F(ClipboardDragTest, DroppedTextEndsAtItsNul) {
  SetText("xy");
  m_runner.target = m_window;
  m_runner.point = Editor().ClientPointOf(1);
  QMimeData mime;
  mime.setText(QString::fromUtf8("ab\0cd", 5));
  EXPECT_EQ(m_runner.DropMime(mime), DROPEFFECT_COPY);
  EXPECT_EQ(Text(), "xaby");
}

TEST_F(ClipboardDragTest, DragFromANonUtf8DocumentOffersTextOnly) {
  Send(EDM_SET_DOCUMENT_ENCODING, 936);
  SetText("abc def");
  Send(EM_SETSEL, 0, 3);
  m_runner.target = m_other;
  DragSelection(m_window);
  EXPECT_EQ(m_runner.offered, std::vector<UINT>{CF_TEXT});
  Send(EDM_SET_DOCUMENT_ENCODING, SE_CP_UTF8);
  Send(EM_SETSEL, 0, 3);
  DragSelection(m_window);
  EXPECT_EQ(m_runner.offered, (std::vector<UINT>{CF_UNICODETEXT, CF_TEXT}));
}

TEST_F(ClipboardDragTest, ReadOnlyWindowRefusesTheDrop) {
  SetText("xy");
  Send(EDM_SET_READ_ONLY, 1);
  m_runner.target = m_window;
  QMimeData mime;
  mime.setText("ab");
  EXPECT_EQ(m_runner.DropMime(mime), DROPEFFECT_NONE);
  EXPECT_EQ(Text(), "xy");
}

}  // namespace
}  // namespace velmora
