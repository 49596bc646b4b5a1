// Moving things between windows: the clipboard with registered formats, drops, drags and
// the context menu's command.
#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <gtest/gtest.h>

#include "MsgTestWindow.h"
#include "platform/errors.h"
#include "platform/ui/msg/clipboard.h"
#include "platform/ui/msg/menu.h"
#include "platform/ui/uiplatform.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

// Checks data exchange in the message layer: the clipboard shared by two windows, Qt drag events
// translated for a drop target, drags started by a window, and a popup menu's choice. The window
// tests use the MsgLayerTest fixture, while the start-up test starts and stops the platform
// itself. Recording and fake classes keep what they were handed in public fields, which the tests
// compare after the call. Expected CF_UNICODETEXT contents are raw char16_t bytes without a
// terminator, so u"drag" becomes 8 bytes.
std::string Utf16Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

TEST_F(MsgLayerTest, ARegisteredFormatTravelsBesideTheTextBetweenTwoWindows) {
  const HWND source = Child();
  const HWND target = Child();
  const UINT column = RegisterClipboardFormat("MSDEVColumnSelect");
  // The same name in another case must give the same number, and this second call must not replace
  // the spelling that ClipboardFormatName reports.
  EXPECT_EQ(RegisterClipboardFormat("msdevcolumnselect"), column);
  EXPECT_EQ(ClipboardFormatName(column), "MSDEVColumnSelect");

  // One window holds the clipboard at a time: while source has it open, target is refused, so
  // source has to close before target can read.
  ASSERT_TRUE(OpenClipboard(source));
  EXPECT_FALSE(OpenClipboard(target));
  ASSERT_TRUE(EmptyClipboard());
  const std::string units = Utf16Bytes(u"列 text");
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, units.data(), units.size()));
  // Null data of size zero stores the format as a bare marker. It counts as available and reads
  // back successfully as an empty string, unlike a format that was not set.
  ASSERT_TRUE(SetClipboardData(column, nullptr, 0));
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(column));
  // CF_TEXT was not set. It is available because the layer derives it from CF_UNICODETEXT, and the
  // read below gives the same text as UTF-8.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormat("MSDEVLineSelect")));
  ASSERT_TRUE(OpenClipboard(target));
  std::string bytes;
  ASSERT_TRUE(GetClipboardData(CF_TEXT, &bytes));
  EXPECT_EQ(bytes, "列 text");
  ASSERT_TRUE(GetClipboardData(CF_UNICODETEXT, &bytes));
  EXPECT_EQ(bytes, units);
  ASSERT_TRUE(GetClipboardData(column, &bytes));
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(CloseClipboard());
  // The text must also have reached Qt's clipboard, not just a store inside the layer.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("列 text"));
}

TEST_F(MsgLayerTest, TheClipboardRefusesWorkWhileClosed) {
  // None of these calls may open the clipboard on its own; each fails until OpenClipboard has
  // succeeded.
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(SetClipboardData(CF_TEXT, "x", 1));
  std::string bytes;
  EXPECT_FALSE(GetClipboardData(CF_TEXT, &bytes));
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard is open now, so this refusal is about the format number. It must leave the
  // clipboard open, or the close below would fail.
  EXPECT_FALSE(SetClipboardData(0xBEEF, "x", 1));
  EXPECT_TRUE(CloseClipboard());
}

TEST(MsgPlatformTest, UiStartUpMakesTheDesktopClipboardTheProcesssOne) {
  CMemoryClipboard before;
  // Installing another clipboard first shows that start-up replaces whatever was set before.
  SetClipboard(&before);
  StartUiPlatform();
  IClipboard* clipboard = GetClipboard();
  ASSERT_NE(clipboard, &before);
  ASSERT_TRUE(clipboard->Open(nullptr));
  ASSERT_TRUE(clipboard->Empty());
  ASSERT_TRUE(clipboard->SetText("共享"));
  clipboard->Close();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("共享"));
  std::string text;
  ASSERT_TRUE(clipboard->Open(nullptr));
  EXPECT_TRUE(clipboard->GetText(text));
  clipboard->Close();
  EXPECT_EQ(text, "共享");
  StopUiPlatform();
  // Stopping leaves no clipboard set and does not bring back the earlier one, so no pointer to the
  // local object outlives this test.
  EXPECT_EQ(GetClipboard(), nullptr);
}

// Records what the layer passes to a drop target and answers as its fields say. It is registered
// by address and called during later events, so the tests revoke it before it goes out of scope.
class CRecordingTarget : public IDropTarget {
 public:
  HRESULT DragEnter(const IDataSource& data, DWORD keyState, POINT, DWORD* effect) override {
    entered = true;
    column = data.HasFormat(RegisterClipboardFormat("MSDEVColumnSelect"));
    enterKeys = keyState;
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  // Keeps the point for comparison with screen coordinates. With refuse set the call succeeds but
  // offers no effect; with a failing answer it still leaves a move. The two ways of turning a drag
  // down can thus be tested apart.
  HRESULT DragOver(DWORD, POINT point, DWORD* effect) override {
    over = point;
    *effect = refuse ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
    return answer;
  }
  HRESULT DragLeave() override {
    left = true;
    return S_OK;
  }
  HRESULT Drop(const IDataSource& data, DWORD keyState, POINT, DWORD* effect) override {
    EXPECT_TRUE(data.GetData(CF_TEXT, &text));
    dropKeys = keyState;
    *effect = DROPEFFECT_MOVE;
    return answer;
  }

  // What DragOver and Drop answer; the effect they leave is a move either way.
  HRESULT answer = S_OK;
  // Affects DragOver alone; Drop does not look at it.
  bool refuse = false;
  bool entered = false;
  bool left = false;
  bool column = false;
  DWORD enterKeys = 0;
  DWORD dropKeys = 0;
  POINT over{};
  std::string text;
};

TEST_F(MsgLayerTest, QtDragEventsReachTheRegisteredDropTarget) {
  const HWND window = Child(0, 0, 200, 100);
  QWidget* widget = WidgetOfWindow(window);
  CRecordingTarget target;
  ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
  // A window takes one drop target, so a second registration fails even with the same object.
  EXPECT_NE(RegisterDragDrop(window, &target), S_OK);
  QMimeData mime;
  mime.setText(QString::fromUtf8("拖放"));
  // A registered format travels in Qt data under a MIME type that ends in the format's name. Empty
  // data is enough for HasFormat to find it.
  mime.setData(QStringLiteral("application/x-velmora-MSDEVColumnSelect"), QByteArray());
  const QPointF at(15, 25);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::ControlModifier);
  QApplication::sendEvent(widget, &enter);
  EXPECT_TRUE(target.entered);
  EXPECT_TRUE(target.column);
  // Qt's separate button and modifier arguments arrive merged into one key state: the left button
  // with Control here, the left button with Shift at the drop.
  EXPECT_EQ(target.enterKeys, MK_LBUTTON | MK_CONTROL);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::AltModifier);
  QApplication::sendEvent(widget, &move);
  EXPECT_TRUE(move.isAccepted());
  // DragEnter answered copy and DragOver a move, so the event has to follow the latest answer.
  EXPECT_EQ(move.dropAction(), Qt::MoveAction);
  // The event position (15, 25) is relative to the widget, while the target must get screen
  // coordinates.
  const QPoint screen = widget->mapToGlobal(at.toPoint());
  EXPECT_EQ(target.over.x, screen.x());
  EXPECT_EQ(target.over.y, screen.y());
  target.refuse = true;
  QDragMoveEvent refused(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                         Qt::NoModifier);
  QApplication::sendEvent(widget, &refused);
  EXPECT_FALSE(refused.isAccepted());
  // The target still refuses in DragOver, but its Drop reports a move, and that is the action the
  // event must end with.
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(widget, &drop);
  EXPECT_EQ(target.text, "拖放");
  EXPECT_EQ(target.dropKeys, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
  ASSERT_EQ(RevokeDragDrop(window), S_OK);
  // Revoking also clears the widget's own flag, so Qt no longer offers drags to it.
  EXPECT_FALSE(widget->acceptDrops());
}

TEST_F(MsgLayerTest, ADropTargetThatFailsTakesNoMoveWhateverEffectItLeft) {
  const HWND window = Child(0, 0, 200, 100);
  QWidget* widget = WidgetOfWindow(window);
  CRecordingTarget target;
  // The target fails but still writes DROPEFFECT_MOVE. A drag source usually removes what was
  // moved, so trusting that effect would lose the text; the events must stay unaccepted instead.
  target.answer = E_FAIL;
  ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
  QMimeData mime;
  mime.setText(QStringLiteral("kept"));
  const QPointF at(15, 25);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  EXPECT_FALSE(move.isAccepted());
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  EXPECT_FALSE(drop.isAccepted());
  ASSERT_EQ(RevokeDragDrop(window), S_OK);
}

// Replaces the drag loop: it returns a preset effect at once, without mouse input, and keeps the
// arguments it was given.
class CFakeRunner : public IDragRunner {
 public:
  DWORD RunDrag(HWND source, const CDataSet& data, DWORD allowedEffects) override {
    from = source;
    allowed = allowedEffects;
    // The test sets CF_TEXT only, so this read succeeds only if the data set converts between the
    // two text formats.
    EXPECT_TRUE(data.GetData(CF_UNICODETEXT, &units));
    return answer;
  }
  HWND from = nullptr;
  DWORD allowed = 0;
  DWORD answer = DROPEFFECT_MOVE;
  std::string units;
};

TEST_F(MsgLayerTest, ADragRunsThroughTheReplaceableRunner) {
  const HWND window = Child();
  CFakeRunner runner;
  SetDragRunner(&runner);
  CDataSet data;
  data.Set(CF_TEXT, "drag");
  data.SetMarker(RegisterClipboardFormat("MSDEVColumnSelect"));
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(window, data, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  EXPECT_EQ(runner.from, window);
  EXPECT_EQ(runner.units, Utf16Bytes(u"drag"));
  // The result code follows the effect: a move the source allowed gave DRAGDROP_S_DROP above, and
  // no effect gives DRAGDROP_S_CANCEL.
  runner.answer = DROPEFFECT_NONE;
  EXPECT_EQ(DoDragDrop(window, data, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // An effect the source did not allow does not count.
  runner.answer = DROPEFFECT_MOVE;
  EXPECT_EQ(DoDragDrop(window, data, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  // Returns the runner being replaced. Passing null here also takes the local object out of use
  // before it is destroyed.
  EXPECT_EQ(SetDragRunner(nullptr), &runner);
}

// Chooses the item with the text from inside the menu's own loop.
void ChooseFromMenu(const QString& text) {
  // Call this before TrackPopupMenu, which blocks in the menu's loop. The timer fires there every
  // 5 ms until a popup is active, and it lives on the heap because this function has returned by
  // then.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, text] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    timer->stop();
    // The lambda runs inside the timer's own signal, so the timer must not be deleted directly
    // here.
    timer->deleteLater();
    for (QAction* action : menu->actions()) {
      if (action->text() == text) menu->setActiveAction(action);
    }
    // Return triggers the active item, which is why the matching action is made active first.
    QTest::keyClick(menu, Qt::Key_Return);
  });
  timer->start(5);
}

TEST_F(MsgLayerTest, AContextMenusChoiceComesBackAsWmCommand) {
  const HWND window = Child();
  const HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(menu, MF_STRING, 10, "Undo"));
  ASSERT_TRUE(AppendMenu(menu, MF_SEPARATOR, 0, ""));
  ASSERT_TRUE(AppendMenu(menu, MF_STRING | MF_GRAYED | MF_DISABLED, 12, "Cut"));
  ASSERT_TRUE(AppendMenu(menu, MF_STRING, 16, "Select All"));
  ChooseFromMenu(QStringLiteral("Select All"));
  EXPECT_TRUE(TrackPopupMenu(menu, 0, 40, 40, 0, window, nullptr));
  // Without TPM_RETURNCMD the call returns only success and the chosen id comes in the low word of
  // WM_COMMAND. Events are run here because the message may arrive after the call returns.
  ASSERT_TRUE(RunEventsUntil([&] { return !Messages(window, {WM_COMMAND}).empty(); }));
  EXPECT_EQ(LOWORD(Messages(window, {WM_COMMAND}).front().wParam), 16);

  ChooseFromMenu(QStringLiteral("Undo"));
  // With TPM_RETURNCMD the return value is the chosen id itself, 10 for Undo.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 40, 40, 0, window, nullptr), 10);
  ASSERT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(AppendMenu(menu, MF_STRING, 1, "gone"));
}

}  // namespace

}  // namespace velmora
