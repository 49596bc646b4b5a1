// A hostile host: two editor windows in an offscreen host window take a sequence of messages
// decoded from the input. Every number of the message set (and the numbers between them) and
// every window message the editor handles, with parameters drawn from small, boundary and
// extreme values; where a message takes a pointer, a buffer of the size the message states
// (or null), so any write past it is the editor's. Typing, input-method commits, drag moves
// and the host's answers to notifications come in between, and the windows are painted every
// few messages. After every message the caret and the anchor stand within the document.
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "model/seassert.h"
#include "platform/ui/msg/clipboard.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/window.h"
#include "platform/ui/uiplatform.h"
#include "velmora/SourceEditor.h"
#include "window/sourceeditorwnd.h"

namespace velmora {

namespace {

constexpr int kMaxSteps = 300;
// Texts that double with every duplication would only measure the machine.
constexpr int kMaxDocument = 1 << 18;
// The largest buffer a message is given; larger stated sizes get no buffer.
constexpr int64_t kMaxBuffer = 1 << 16;
constexpr int kPaintEvery = 4;
constexpr const char* kHostClass = "FuzzEditorHost";

// How a message takes its parameters. Everything not listed takes two numbers.
enum class Shape {
  kNumbers,
  kText,          // lParam a NUL-terminated text
  kTextW,         // wParam a NUL-terminated text
  kTwoTexts,      // wParam and lParam texts
  kStyledText,    // wParam a text, lParam a style per byte or null
  kBytes,         // wParam a length, lParam that many bytes (-1: a NUL-terminated text)
  kStyleArray,    // wParam a count, lParam that many styles
  kSizedBuffer,   // wParam a buffer size, lParam the buffer
  kAskedBuffer,   // lParam a buffer as large as the answer to the same message with lParam 0
  kPropertyRead,  // wParam a key, lParam a buffer as large as the value
  kFindRecord,
  kTextRange,
  kFormatRange,
  kRect,
  kIntPointers,  // EM_GETSEL: wParam and lParam each an int or null
  kIntPair,      // lParam two ints or null
  kDocument,
  kIcon,
  kPainter,
  kPaint,
  kWindow,
};

struct MessageShape {
  UINT message;
  Shape shape;
};

constexpr MessageShape kShapes[] = {
    {EDM_INSERT_AT_CARET, Shape::kBytes},
    {EDM_INSERT_STYLED_AT_CARET, Shape::kStyledText},
    {EDM_INSERT_AT_POSITION, Shape::kText},
    {EDM_READ_CARET_LINE, Shape::kSizedBuffer},
    {EDM_APPLY_STYLE_ARRAY, Shape::kStyleArray},
    {EDM_CLASSIFY_AS_WORD, Shape::kText},
    {EDM_GET_UNDO_HISTORY_DATA, Shape::kAskedBuffer},
    {EDM_GET_REDO_HISTORY_DATA, Shape::kAskedBuffer},
    {EDM_FIND_TEXT, Shape::kFindRecord},
    {EDM_FORMAT_RANGE, Shape::kFormatRange},
    {EDM_GET_LINE, Shape::kAskedBuffer},
    {EDM_GET_SEL_TEXT, Shape::kSizedBuffer},
    {EDM_GET_TEXT_RANGE, Shape::kTextRange},
    {EDM_REPLACE_SEL, Shape::kText},
    {EDM_SET_TEXT, Shape::kText},
    {EDM_GET_TEXT, Shape::kSizedBuffer},
    {EDM_OVERWRITE_TARGET, Shape::kBytes},
    {EDM_OVERWRITE_TARGET_GROUPS, Shape::kBytes},
    {EDM_FIND_WITHIN_TARGET, Shape::kBytes},
    {EDM_MEASURE_TEXT, Shape::kText},
    {EDM_APPEND_TEXT, Shape::kBytes},
    {EDM_BIND_DOCUMENT, Shape::kDocument},
    {EDM_FIND_NEXT_FROM_ANCHOR, Shape::kText},
    {EDM_FIND_PREV_FROM_ANCHOR, Shape::kText},
    {EDM_RETAIN_DOCUMENT, Shape::kDocument},
    {EDM_RELINQUISH_DOCUMENT, Shape::kDocument},
    {EDM_COPY_BYTES_TO_CLIPBOARD, Shape::kBytes},
    {EDM_CLASSIFY_AS_BLANK, Shape::kText},
    {EDM_SET_PROPERTY, Shape::kTwoTexts},
    {EDM_GET_PROPERTY, Shape::kPropertyRead},
    {EDM_GET_PROPERTY_AS_NUMBER, Shape::kTextW},
    {EDM_SET_MARKER_ICON, Shape::kIcon},
    {EDM_SET_STYLE_FACE_NAME, Shape::kText},
    {EDM_GET_STYLE_FACE_NAME, Shape::kAskedBuffer},
    {EDM_SHOW_PICK_LIST, Shape::kText},
    {EDM_SHOW_COMPLETIONS, Shape::kText},
    {EDM_SET_COMPLETION_CLOSERS, Shape::kText},
    {EDM_SELECT_COMPLETION_PREFIX, Shape::kText},
    {EDM_SET_COMPLETION_ACCEPTORS, Shape::kText},
    {EDM_ADD_COMPLETION_IMAGE, Shape::kIcon},
    {EDM_SHOW_COMPLETION_ITEM_TIP, Shape::kText},
    {EDM_SHOW_CALL_HINT, Shape::kText},
    {EDM_PLACE_CALL_HINT, Shape::kRect},
    {WM_SETTEXT, Shape::kText},
    {WM_GETTEXT, Shape::kSizedBuffer},
    {WM_PAINT, Shape::kPaint},
    {WM_PRINTCLIENT, Shape::kPainter},
    {WM_ERASEBKGND, Shape::kPainter},
    {WM_KILLFOCUS, Shape::kWindow},
    {WM_PALETTECHANGED, Shape::kWindow},
    {EM_GETSEL, Shape::kIntPointers},
    {EM_EXGETSEL, Shape::kIntPair},
    {EM_EXSETSEL, Shape::kIntPair},
    {EM_REPLACESEL, Shape::kText},
    {EM_FORMATRANGE, Shape::kFormatRange},
    {EM_GETSELTEXT, Shape::kSizedBuffer},
    {EM_GETTEXTRANGE, Shape::kTextRange},
    {EM_FINDTEXTEX, Shape::kFindRecord},
};

// The window messages an editor window handles or passes on.
// clang-format off
constexpr UINT kWindowMessages[] = {
    WM_CREATE, WM_SIZE, WM_SETFOCUS, WM_KILLFOCUS, WM_PAINT, WM_PRINTCLIENT, WM_ERASEBKGND,
    WM_SYSCOLORCHANGE, WM_SETTINGCHANGE, WM_SETCURSOR, WM_CONTEXTMENU, WM_COMMAND, WM_GETDLGCODE,
    WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_CHAR, WM_UNICHAR, WM_IME_CHAR, WM_IME_COMPOSITION,
    WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_SETCONTEXT, WM_IME_NOTIFY, WM_LBUTTONDOWN,
    WM_LBUTTONDBLCLK, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_HSCROLL, WM_VSCROLL,
    WM_TIMER, WM_CAPTURECHANGED, WM_PALETTECHANGED, WM_QUERYNEWPALETTE, WM_MOVE, WM_MOUSEACTIVATE,
    WM_NCHITTEST, WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, WM_UNDO,
    EM_GETSEL, EM_SETSEL, EM_LINESCROLL, EM_SCROLLCARET, EM_GETLINECOUNT, EM_LINEINDEX, EM_REPLACESEL,
    EM_CANUNDO, EM_LINEFROMCHAR, EM_EMPTYUNDOBUFFER, EM_GETFIRSTVISIBLELINE, EM_SETREADONLY, EM_CANPASTE,
    EM_EXGETSEL, EM_EXLINEFROMCHAR, EM_EXSETSEL, EM_FORMATRANGE, EM_GETSELTEXT, EM_HIDESELECTION,
    EM_GETTEXTRANGE, EM_FINDTEXTEX, EDM_IDLE, WM_NULL,
};
// clang-format on

// The message set's numbers: 2001 to 2543 and 3550 to 3847; the gaps take the default.
constexpr UINT kFirstLow = 2001;
constexpr UINT kLastLow = 2543;
constexpr UINT kFirstHigh = 3550;
constexpr UINT kLastHigh = 3847;

Shape ShapeOf(UINT message) {
  for (const MessageShape& entry : kShapes) {
    if (entry.message == message) return entry.shape;
  }
  return Shape::kNumbers;
}

LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The process: the application, the component's classes, a drag that ends on a window, the
// host window and what the host does with notifications.
class CEditorProcess {
 public:
  CEditorProcess() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "editor_messages_fuzzer";
    static char* argv[] = {name, nullptr};
    // The application lives as long as the process: Qt makes statics of its own while the
    // runs go (input devices among them), which exit tears down before any object of ours.
    new QApplication(argc, argv);
    StartUiPlatform();
    CSEEditorApp::InitInstance();
    // Hostile parameters fail the component's checks by design; they are not findings.
    SetAssertionHook([](const char*, const char*, int) {});
    WNDCLASSEX windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &HostProcedure;
    windowClass.lpszClassName = kHostClass;
    FUZZ_CHECK(RegisterClassEx(&windowClass) != 0);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    icon_ = CreateIconFromImage(image);
  }

  HICON Icon() const { return icon_; }

 private:
  HICON icon_ = nullptr;
};

// One run: the host window, two editors, the documents the host holds, and the input.
class CSession;
CSession* g_session = nullptr;

class CDropRunner : public IDragRunner {
 public:
  DWORD RunDrag(HWND, const CDataSet& data, DWORD allowed) override;
  HWND target = nullptr;
  POINT point{0, 0};
  Qt::KeyboardModifiers modifiers;
};

class CSession {
 public:
  CSession(CFuzzInput& input, HICON icon) : in_(input), icon_(icon) {
    host_ = CreateWindowEx(0, kHostClass, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                           nullptr, nullptr, nullptr);
    FUZZ_CHECK(host_ != nullptr);
    for (int i = 0; i < 2; ++i) editors_[i] = MakeEditor(i);
    previousRunner_ = SetDragRunner(&runner_);
    g_session = this;
  }
  ~CSession() {
    g_session = nullptr;
    SetDragRunner(previousRunner_);
    DestroyWindow(host_);
    for (CSEDocument* document : held_) {
      if (document != nullptr) document->Release();
    }
  }
  CSession(const CSession&) = delete;
  CSession& operator=(const CSession&) = delete;

  void Run() {
    for (int step = 0; step < kMaxSteps && !in_.Empty(); ++step) {
      const int which = in_.Flag() ? 1 : 0;
      if (IsWindow(editors_[which]) == FALSE) editors_[which] = MakeEditor(which);
      current_ = editors_[which];
      Act();
      CheckSelection();
      if (step % kPaintEvery == kPaintEvery - 1) PaintAll();
      if (Length(current_) > kMaxDocument) break;
    }
    PaintAll();
  }

  // The host's answer to a notification: it reads what the record points to, and may style
  // the requested range or send the editor a message of its own (not from within its own).
  void Notified(SourceEditorNotification& record) {
    if (record.text != nullptr) {
      const size_t length = record.length > 0 ? static_cast<size_t>(record.length) : std::strlen(record.text);
      volatile char sink = 0;
      for (size_t i = 0; i < length; ++i) sink = static_cast<char>(sink ^ record.text[i]);
    }
    if (reacting_ || reaction_ == 0 || record.code != reactionCode_) return;
    reacting_ = true;
    if (record.code == EDN_RANGE_STYLING_REQUEST) record.wParam = 1;
    Deliver(record.hwndFrom, reaction_, reactionW_, reactionL_);
    reacting_ = false;
  }

  DWORD Drop(const CDataSet& data) {
    QMimeData mime;
    std::string bytes;
    if (data.GetData(CF_TEXT, &bytes))
      mime.setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    for (UINT format : data.Formats()) {
      const std::string name = ClipboardFormatName(format);
      if (!name.empty()) mime.setData(QString::fromStdString("application/x-velmora-" + name), {});
    }
    QWidget* widget = WidgetOfWindow(runner_.target);
    if (widget == nullptr) return DROPEFFECT_NONE;
    const QPoint at(runner_.point.x, runner_.point.y);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, runner_.modifiers);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, runner_.modifiers);
    QApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) return DROPEFFECT_NONE;
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, runner_.modifiers);
    QApplication::sendEvent(widget, &drop);
    if (!drop.isAccepted()) return DROPEFFECT_NONE;
    return drop.dropAction() == Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  }

 private:
  HWND MakeEditor(int index) {
    const HWND window = CreateWindowEx(
        0, SOURCE_EDITOR_CLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, index * 320, 0, 300, 200,
        host_, reinterpret_cast<HMENU>(static_cast<uintptr_t>(100 + index)), nullptr, nullptr);
    FUZZ_CHECK(window != nullptr);
    return window;
  }

  static int Length(HWND window) {
    return IsWindow(window) != FALSE ? static_cast<int>(SendMessage(window, EDM_GET_LENGTH, 0, 0)) : 0;
  }

  void CheckSelection() {
    for (HWND window : editors_) {
      if (IsWindow(window) == FALSE) continue;
      const auto caret = SendMessage(window, EDM_GET_CARET_POSITION, 0, 0);
      const auto anchor = SendMessage(window, EDM_GET_ANCHOR_POSITION, 0, 0);
      const auto length = SendMessage(window, EDM_GET_LENGTH, 0, 0);
      FUZZ_CHECK(caret >= 0 && caret <= length);
      FUZZ_CHECK(anchor >= 0 && anchor <= length);
    }
  }

  void PaintAll() {
    QCoreApplication::sendPostedEvents();
    for (HWND window : editors_) {
      if (QWidget* widget = WidgetOfWindow(window)) static_cast<void>(widget->grab());
    }
  }

  void Act() {
    switch (in_.Pick(16)) {
      case 0:
        SendWindowMessage();
        break;
      case 1:
        Type();
        break;
      case 2:
        CommitComposition();
        break;
      case 3:
        DragSelection();
        break;
      case 4:
        React();
        break;
      case 5:
        QCoreApplication::processEvents();
        break;
      default:
        SendSetMessage();
        break;
    }
  }

  // ---- Numbers

  intptr_t Number() {
    switch (in_.Pick(6)) {
      case 0:
        return static_cast<int8_t>(in_.Byte());
      case 1:
        return Boundary();
      case 2:
        return DocumentRelative();
      case 3:
        return static_cast<int32_t>(in_.Word());
      case 4:
        return static_cast<intptr_t>(in_.Word());
      default:
        return static_cast<intptr_t>(static_cast<uint64_t>(in_.Word()) << 32 | in_.Word());
    }
  }

  intptr_t Boundary() {
    static constexpr intptr_t kValues[] = {
        0,           1,          -1,         2,          INT_MAX,    INT_MIN,    INT_MAX - 1,
        INT_MIN + 1, 0x7FFF,     0x8000,     0xFFFF,     0x10000,    -0x10000,   1000000000,
        -1000000000, 0xFFFFFFFF, 0x80000000, INTPTR_MAX, INTPTR_MIN, 255,        256,
        31,          32,         4,          5,          1 << 24,    -(1 << 24), INT_MAX / 2,
    };
    return kValues[in_.Pick(std::size(kValues))];
  }

  intptr_t DocumentRelative() {
    const int delta = static_cast<int8_t>(in_.Byte()) % 4;
    switch (in_.Pick(4)) {
      case 0:
        return Length(current_) + delta;
      case 1:
        return SendMessage(current_, EDM_GET_LINE_COUNT, 0, 0) + delta;
      case 2:
        return SendMessage(current_, EDM_GET_CARET_POSITION, 0, 0) + delta;
      default:
        return SendMessage(current_, EDM_GET_ANCHOR_POSITION, 0, 0) + delta;
    }
  }

  // ---- Buffers: each lives until the run ends, so a pointer the editor keeps stays valid
  // as long as the host would keep it.

  char* Buffer(size_t size) {
    buffers_.emplace_back(std::make_unique<char[]>(size));
    return buffers_.back().get();
  }
  char* Text() {
    const std::string text = in_.Text();
    char* buffer = Buffer(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
  }
  // Exactly size bytes, null when the size is out of reach; no bytes at all for size 0 or
  // below, so a message that must write nothing writes nowhere.
  char* Sized(int64_t size) {
    if (size > kMaxBuffer) return nullptr;
    size = std::max<int64_t>(size, 0);
    auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    raw_.emplace_back(buffer, &std::free);
    return buffer;
  }
  bool Null() { return (in_.Byte() & 7) == 0; }

  // ---- Messages

  UINT SetNumber() {
    const UINT pick = static_cast<UINT>(in_.Byte()) << 8 | in_.Byte();
    constexpr UINT kLow = kLastLow - kFirstLow + 1;
    constexpr UINT kHigh = kLastHigh - kFirstHigh + 1;
    const UINT index = pick % (kLow + kHigh);
    return index < kLow ? kFirstLow + index : kFirstHigh + index - kLow;
  }

  void SendSetMessage() { Send(SetNumber()); }

  void SendWindowMessage() {
    const size_t count = std::size(kWindowMessages);
    const size_t index = in_.Pick(count + 1);
    Send(index < count ? kWindowMessages[index] : QueryInterfaceMessage());
  }

  void Send(UINT message) {
    WPARAM w = 0;
    LPARAM l = 0;
    switch (ShapeOf(message)) {
      case Shape::kNumbers:
        w = static_cast<WPARAM>(Number());
        l = Number();
        break;
      case Shape::kText:
        w = static_cast<WPARAM>(Number());
        l = Null() ? 0 : reinterpret_cast<LPARAM>(Text());
        break;
      case Shape::kTextW:
        w = Null() ? 0 : reinterpret_cast<WPARAM>(Text());
        l = Number();
        break;
      case Shape::kTwoTexts:
        w = Null() ? 0 : reinterpret_cast<WPARAM>(Text());
        l = Null() ? 0 : reinterpret_cast<LPARAM>(Text());
        break;
      case Shape::kStyledText: {
        const char* text = Null() ? nullptr : Text();
        w = reinterpret_cast<WPARAM>(text);
        if (text != nullptr && in_.Flag()) l = reinterpret_cast<LPARAM>(Styles(std::strlen(text)));
        break;
      }
      case Shape::kBytes:
        PickBytes(w, l);
        break;
      case Shape::kStyleArray: {
        const size_t count = in_.Byte();
        w = count;
        l = Null() ? 0 : reinterpret_cast<LPARAM>(Styles(count));
        break;
      }
      case Shape::kSizedBuffer: {
        const intptr_t size = Number();
        w = static_cast<WPARAM>(size);
        // Size 0 asks for no limit: the buffer takes what a null buffer says it needs.
        const int64_t needed =
            static_cast<int32_t>(size) == 0 && message != EDM_GET_TEXT && message != WM_GETTEXT
                ? SendMessage(current_, message, 0, 0)
                : static_cast<int32_t>(size);
        l = Null() ? 0 : reinterpret_cast<LPARAM>(Sized(needed));
        break;
      }
      case Shape::kAskedBuffer: {
        w = static_cast<WPARAM>(Number());
        const LRESULT answer = SendMessage(current_, message, w, 0);
        l = Null() ? 0 : reinterpret_cast<LPARAM>(Sized(std::max<int64_t>(answer, 0) + 1));
        break;
      }
      case Shape::kPropertyRead: {
        char* key = Text();
        w = reinterpret_cast<WPARAM>(key);
        const LRESULT answer = SendMessage(current_, message, w, 0);
        l = Null() ? 0 : reinterpret_cast<LPARAM>(Sized(std::max<int64_t>(answer, 0) + 1));
        break;
      }
      case Shape::kFindRecord:
        w = static_cast<WPARAM>(Number());
        l = Null() ? 0 : reinterpret_cast<LPARAM>(FindRecord());
        break;
      case Shape::kTextRange:
        l = Null() ? 0 : reinterpret_cast<LPARAM>(TextRange());
        break;
      case Shape::kFormatRange:
        SendFormatRange(message);
        return;
      case Shape::kRect: {
        w = static_cast<WPARAM>(Number());
        auto* rect = reinterpret_cast<RECT*>(Sized(sizeof(RECT)));
        *rect = RECT{static_cast<LONG>(Number()), static_cast<LONG>(Number()), static_cast<LONG>(Number()),
                     static_cast<LONG>(Number())};
        l = Null() ? 0 : reinterpret_cast<LPARAM>(rect);
        break;
      }
      case Shape::kIntPointers:
        w = Null() ? 0 : reinterpret_cast<WPARAM>(Sized(sizeof(int32_t)));
        l = Null() ? 0 : reinterpret_cast<LPARAM>(Sized(sizeof(int32_t)));
        break;
      case Shape::kIntPair: {
        auto* pair = reinterpret_cast<int32_t*>(Sized(2 * sizeof(int32_t)));
        pair[0] = static_cast<int32_t>(Number());
        pair[1] = static_cast<int32_t>(Number());
        l = Null() ? 0 : reinterpret_cast<LPARAM>(pair);
        break;
      }
      case Shape::kDocument:
        SendDocumentMessage(message);
        return;
      case Shape::kIcon:
        w = static_cast<WPARAM>(Number());
        l = Null() ? 0 : reinterpret_cast<LPARAM>(icon_);
        break;
      case Shape::kPainter:
        SendPainter(message);
        return;
      case Shape::kPaint:
        SendPaint();
        return;
      case Shape::kWindow:
        w = in_.Flag() ? reinterpret_cast<WPARAM>(editors_[in_.Pick(2)]) : static_cast<WPARAM>(Number());
        l = Number();
        break;
    }
    Deliver(message, w, l);
  }

  void Deliver(UINT message, WPARAM w, LPARAM l) { Deliver(current_, message, w, l); }
  void Deliver(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The built-in menu waits for a choice: the host dismisses it.
    if (message == WM_CONTEXTMENU)
      QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      });
    // A key bound to making documents would make one the host never gets to give back.
    if (message == EDM_BIND_KEY && l == static_cast<LPARAM>(EDM_MAKE_DOCUMENT)) l = EDM_NULL;
    const LRESULT result = SendMessage(window, message, w, l);
    if (message == EDM_MAKE_DOCUMENT && result != 0) held_.push_back(reinterpret_cast<CSEDocument*>(result));
  }

  // A length and as many bytes; a negative length comes with a NUL-terminated text.
  void PickBytes(WPARAM& w, LPARAM& l) {
    const std::string text = in_.Text();
    switch (in_.Pick(4)) {
      case 0:
        w = static_cast<WPARAM>(-1);
        break;
      case 1:
        w = static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN));
        break;
      default:
        w = text.size();
        break;
    }
    if (Null()) return;
    char* bytes = Sized(static_cast<int64_t>(text.size()) + (static_cast<intptr_t>(w) < 0 ? 1 : 0));
    std::memcpy(bytes, text.c_str(), text.size() + (static_cast<intptr_t>(w) < 0 ? 1 : 0));
    l = reinterpret_cast<LPARAM>(bytes);
  }

  int32_t* Styles(size_t count) {
    auto* styles = reinterpret_cast<int32_t*>(Sized(static_cast<int64_t>(count * sizeof(int32_t))));
    for (size_t i = 0; i < count; ++i) styles[i] = in_.Flag() ? static_cast<int32_t>(Number()) : in_.Byte();
    return styles;
  }

  SourceEditorFindRecord* FindRecord() {
    auto* record = reinterpret_cast<SourceEditorFindRecord*>(Sized(sizeof(SourceEditorFindRecord)));
    *record =
        SourceEditorFindRecord{static_cast<int32_t>(Number()), static_cast<int32_t>(Number()), Text(), 0, 0};
    return record;
  }

  // The caller keeps start at or below end and gives end - start + 1 bytes; a range the
  // editor refuses gets only its NUL.
  SourceEditorTextRange* TextRange() {
    auto* range = reinterpret_cast<SourceEditorTextRange*>(Sized(sizeof(SourceEditorTextRange)));
    const auto start = static_cast<int32_t>(Number());
    const auto end = static_cast<int32_t>(Number());
    const int64_t length = Length(current_);
    const int64_t last = end == -1 ? length : end;
    const int64_t span = start >= 0 && last >= start && last <= length ? last - start + 1 : 1;
    *range = SourceEditorTextRange{start, end, Sized(span)};
    return range;
  }

  void SendFormatRange(UINT message) {
    QImage page(200, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    SourceEditorFormatRange record{};
    record.drawContext = in_.Flag() ? nullptr : &painter;
    record.measureContext = in_.Flag() ? nullptr : &painter;
    record.printArea = {static_cast<int32_t>(Number()), static_cast<int32_t>(Number()),
                        static_cast<int32_t>(Number()), static_cast<int32_t>(Number())};
    record.page = record.printArea;
    record.firstPosition = static_cast<int32_t>(Number());
    record.lastPosition = static_cast<int32_t>(Number());
    const WPARAM draw = in_.Flag() ? 1 : 0;
    SendMessage(current_, message, draw, Null() ? 0 : reinterpret_cast<LPARAM>(&record));
  }

  // Any context: the host's own painter, a pointer to bytes that are none, or null.
  void SendPainter(UINT message) {
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    WPARAM w = 0;
    switch (in_.Pick(3)) {
      case 0:
        w = reinterpret_cast<WPARAM>(&painter);
        break;
      case 1: {
        char* bytes = Sized(sizeof(QPainter) + 64);
        std::memset(bytes, in_.Byte(), sizeof(QPainter) + 64);
        w = reinterpret_cast<WPARAM>(bytes);
        break;
      }
      default:
        break;
    }
    SendMessage(current_, message, w, Number());
  }

  void SendPaint() {
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    PAINTSTRUCT paint{&painter, TRUE,
                      RECT{static_cast<LONG>(Number()), static_cast<LONG>(Number()),
                           static_cast<LONG>(Number()), static_cast<LONG>(Number())}};
    SendMessage(current_, WM_PAINT, Null() ? 0 : reinterpret_cast<WPARAM>(&paint), 0);
  }

  // Documents by the rules: the host hands out only documents it holds or that an editor
  // shows, and gives back only references it took.
  void SendDocumentMessage(UINT message) {
    CSEDocument* document = nullptr;
    switch (in_.Pick(4)) {
      case 0:
        break;
      case 1:
        document = reinterpret_cast<CSEDocument*>(SendMessage(current_, EDM_GET_BOUND_DOCUMENT, 0, 0));
        break;
      case 2:
        document =
            reinterpret_cast<CSEDocument*>(SendMessage(editors_[in_.Pick(2)], EDM_GET_BOUND_DOCUMENT, 0, 0));
        break;
      default:
        if (in_.Flag() || held_.empty()) {
          held_.push_back(reinterpret_cast<CSEDocument*>(SendMessage(current_, EDM_MAKE_DOCUMENT, 0, 0)));
        }
        document = held_[in_.Pick(held_.size())];
        break;
    }
    if (message == EDM_RELINQUISH_DOCUMENT) {
      const auto it = std::find(held_.begin(), held_.end(), document);
      if (it == held_.end()) return;
      held_.erase(it);
    }
    SendMessage(current_, message, static_cast<WPARAM>(Number()), reinterpret_cast<LPARAM>(document));
    if (message == EDM_RETAIN_DOCUMENT && document != nullptr) held_.push_back(document);
  }

  // ---- Input the way a person gives it

  void Type() {
    QWidget* widget = WidgetOfWindow(current_);
    if (widget == nullptr) return;
    static constexpr int kKeys[] = {Qt::Key_A,        Qt::Key_Return, Qt::Key_Tab,    Qt::Key_Backspace,
                                    Qt::Key_Delete,   Qt::Key_Left,   Qt::Key_Right,  Qt::Key_Up,
                                    Qt::Key_Down,     Qt::Key_Home,   Qt::Key_End,    Qt::Key_PageUp,
                                    Qt::Key_PageDown, Qt::Key_Escape, Qt::Key_Insert, Qt::Key_Z,
                                    Qt::Key_Y,        Qt::Key_C,      Qt::Key_V,      Qt::Key_X};
    const int key = kKeys[in_.Pick(std::size(kKeys))];
    const auto modifiers = Qt::KeyboardModifiers::fromInt(static_cast<int>(in_.Byte() & 0x0E) << 24);
    const std::string text = in_.Text();
    QKeyEvent press(QEvent::KeyPress, key, modifiers,
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
  }

  void CommitComposition() {
    QWidget* widget = WidgetOfWindow(current_);
    if (widget == nullptr) return;
    const std::string preedit = in_.Text();
    QInputMethodEvent composing(QString::fromUtf8(preedit.data(), static_cast<qsizetype>(preedit.size())),
                                {});
    QApplication::sendEvent(widget, &composing);
    const std::string commit = in_.Text();
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8(commit.data(), static_cast<qsizetype>(commit.size())));
    QApplication::sendEvent(widget, &committed);
  }

  // Presses on the selection and pulls it out: the drag ends on one of the windows.
  void DragSelection() {
    const int start = static_cast<int>(SendMessage(current_, EDM_GET_SELECTION_MIN, 0, 0));
    const POINT from{static_cast<LONG>(SendMessage(current_, EDM_CLIENT_X_OF_POSITION, 0, start + 1)),
                     static_cast<LONG>(SendMessage(current_, EDM_CLIENT_Y_OF_POSITION, 0, start + 1))};
    runner_.target = editors_[in_.Pick(2)];
    runner_.point = POINT{static_cast<LONG>(in_.Byte()) + static_cast<LONG>(in_.Byte()),
                          static_cast<LONG>(in_.Byte() % 200)};
    runner_.modifiers = in_.Flag() ? Qt::ControlModifier : (in_.Flag() ? Qt::AltModifier : Qt::NoModifier);
    const LPARAM at = MAKELPARAM(from.x, from.y);
    const LPARAM away = MAKELPARAM(from.x + 30, from.y + 30);
    SendMessage(current_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(current_, WM_MOUSEMOVE, MK_LBUTTON, away);
    SendMessage(current_, WM_LBUTTONUP, 0, away);
  }

  // The host's next answer to a notification of a code.
  void React() {
    reactionCode_ = EDN_STYLING_DUE + in_.Pick(33);
    reaction_ = in_.Flag() ? 0 : SetNumber();
    // Pointers the host would have to keep alive past the answer: none.
    const bool numbers = ShapeOf(reaction_) == Shape::kNumbers;
    reactionW_ = numbers ? static_cast<WPARAM>(Number()) : 0;
    reactionL_ = numbers ? Number() : 0;
  }

  CFuzzInput& in_;
  HICON icon_;
  HWND host_ = nullptr;
  HWND editors_[2] = {nullptr, nullptr};
  HWND current_ = nullptr;
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<std::unique_ptr<char, decltype(&std::free)>> raw_;
  std::vector<CSEDocument*> held_;
  CDropRunner runner_;
  IDragRunner* previousRunner_ = nullptr;
  bool reacting_ = false;
  UINT reactionCode_ = 0;
  UINT reaction_ = 0;
  WPARAM reactionW_ = 0;
  LPARAM reactionL_ = 0;
};

DWORD CDropRunner::RunDrag(HWND, const CDataSet& data, DWORD) {
  return g_session != nullptr ? g_session->Drop(data) : DROPEFFECT_NONE;
}

LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && g_session != nullptr && lParam != 0) {
    g_session->Notified(*reinterpret_cast<SourceEditorNotification*>(lParam));
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

CEditorProcess& Process() {
  static CEditorProcess process;
  return process;
}

}  // namespace

}  // namespace velmora

// Fontconfig frees its caches only when the application goes, which this one never does.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::CEditorProcess& process = velmora::Process();
  velmora::CFuzzInput input(data, size);
  velmora::CSession session(input, process.Icon());
  session.Run();
  return 0;
}
