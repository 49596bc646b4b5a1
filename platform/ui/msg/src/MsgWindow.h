// The layer's own records: classes, windows and the widget that stands for a window. Every
// record is touched on the UI thread only, except the handle table's membership, which any
// thread may ask about (IsWindow, PostMessage).
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/msg/clipboard.h"
#include "platform/ui/msg/cursor.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/menu.h"
#include "platform/ui/msg/window.h"

class QMimeData;
class QScrollBar;

namespace velmora {

class CMsgWidget;

struct MsgClass {
  std::string name;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  int extraBytes = 0;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  // Live windows of the class; a class with windows cannot be unregistered.
  int windows = 0;
};

struct MsgScrollBar {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  bool shown = false;
  bool enabled = true;
  QScrollBar* widget = nullptr;
};

struct MsgWindow {
  HWND handle = nullptr;
  std::shared_ptr<MsgClass> windowClass;  // none for a host window
  WNDPROC procedure = nullptr;
  QPointer<QWidget> widget;
  CMsgWidget* layerWidget = nullptr;  // none for a host window
  // A host window's widget and the connection that detaches it when the widget goes.
  const QWidget* host = nullptr;
  QMetaObject::Connection hostGone;
  // A child's parent, a pop-up's owner.
  HWND parent = nullptr;
  bool child = false;
  bool popup = false;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<unsigned char> extra;
  std::string name;
  bool destroying = false;
  // Layer id -> Qt timer id.
  std::map<UINT_PTR, int> timers;
  MsgScrollBar bars[2];
  IDropTarget* dropTarget = nullptr;
  POINT imePoint{0, 0};
  // Unset until the window names one: the widget's own font.
  std::optional<QFont> imeFont;
};

// True on the application's thread, the only one that touches the layer's records.
bool OnUiThread();

// ---- The handle table

// The record of a live window (UI thread only: it reads the table without its lock); null,
// with ERROR_INVALID_WINDOW_HANDLE, when the handle is not a window.
MsgWindow* FindWindowRecord(HWND window);
// The same, also failing with ERROR_INVALID_THREAD_ID off the UI thread.
MsgWindow* UiWindowRecord(HWND window);
// Layer windows whose parent or owner is the window, in creation order.
std::vector<HWND> ChildWindows(HWND window, bool owned);
// Calls the window's procedure; an exception thrown by it answers 0.
LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends the destruction messages of a window and its descendants and forgets them; the
// widgets stay for the caller (the widget's own destructor calls this).
void DestroyWindowRecords(HWND window);

// The painter of a paint being handled is a context IsDrawingContext knows while it paints.
void NotePaintContext(HDC context, bool painting);

// ---- Translation of Qt events (UI thread)

// While a Qt event is turned into a message, DefWindowProc notes that the window declined
// it, and the event goes on to the parent widget.
class CTranslation {
 public:
  CTranslation(HWND window, UINT message);
  ~CTranslation();
  CTranslation(const CTranslation&) = delete;
  CTranslation& operator=(const CTranslation&) = delete;
  bool Declined() const { return m_declined; }
  // Marks the message declined when it is the one being translated.
  static void Decline(HWND window, UINT message);

 private:
  HWND m_window;
  UINT m_message;
  bool m_declined = false;
  CTranslation* m_outer;
};

void SetMessageTimeNow();
// Key and button state as of the latest input event.
void NoteModifiers(Qt::KeyboardModifiers modifiers);
void NoteButtons(Qt::MouseButtons buttons);
void NoteKey(int virtualKey, bool down);
WPARAM MouseKeyFlags();
// The window whose cursor SetCursor sets.
void SetCursorWindow(HWND window);
HWND CursorWindow();
// The committed text while WM_IME_COMPOSITION is handled.
void SetCompositionResult(HWND window, const std::u16string* text);
// Follows the application's focus; while a focus-in event is delivered, the window that had
// the focus before.
void TrackFocus();
HWND PreviousFocusWindow();

// Qt key (with the keypad flag) -> virtual key; 0 when it has none.
int VirtualKeyFromQt(int key, bool keypad);
// Sends a character text as WM_CHAR (or WM_SYSCHAR) per UTF-16 unit, WM_UNICHAR per
// character beyond the BMP. True when the window took some of it.
bool SendCharacters(HWND window, const QString& text, bool system);

// ---- Formats

// The MIME type of a clipboard format; empty for a number that names none.
QString FormatMimeType(UINT format);

// The data of a Qt clipboard or drag, read as formats.
class CMimeSource : public IDataSource {
 public:
  explicit CMimeSource(const QMimeData* mime) : m_mime(mime) {}
  bool HasFormat(UINT format) const override;
  [[nodiscard]] bool GetData(UINT format, std::string* bytes) const override;

 private:
  const QMimeData* m_mime;
};

// A Qt copy of formats, for a drag.
QMimeData* MimeFromData(const CDataSet& data);

// Stock and system values used by the widget.
int BandWidth(DWORD style, DWORD exStyle);
COLORREF QtToColorRef(const QColor& colour);
QColor ColorRefToQt(COLORREF colour);
void ApplyCursorShape(QWidget* widget, HCURSOR cursor);

// ---- The widget of a layer window

class CMsgWidget : public QWidget {
  Q_OBJECT

 public:
  CMsgWidget(HWND window, QWidget* parent, Qt::WindowFlags flags);
  ~CMsgWidget() override;

  HWND Handle() const { return m_handle; }
  // Forgets the window, so nothing is sent any more (the widget is going).
  void Orphan() { m_handle = nullptr; }

  // Client area in widget coordinates, after the border band and the scroll bars.
  QRect ClientRect() const { return m_client; }
  QPoint ClientOrigin() const { return m_client.topLeft(); }
  // Band and scroll bars placed again from the window's styles and bar states; sends
  // WM_SIZE when the client size changed.
  void Relayout();
  void NoteInvalid(const QRegion& region) { m_pending += region; }
  // Asks Qt for a paint of the area, or, while paced and within a frame of the last paint,
  // for one of all that is invalid at the frame's end.
  void RequestPaint(const QRect& area);
  void SetPaced(bool paced);
  bool UpdateNow();
  void ScrollClient(int dx, int dy, const QRect& area);
  // The paint being handled, for BeginPaint.
  const PAINTSTRUCT* CurrentPaint() const { return m_paint; }
  void StartTimer(UINT_PTR id, UINT elapse);
  void StopTimer(UINT_PTR id);
  QScrollBar* Bar(int bar);
  void SyncBar(int bar);
  // The input method's preedit stands over the client area at the composition point, outside
  // the window's own drawing, as a composition window would; empty while none is shown.
  QRect PreeditRect() const;
  QFont PreeditFont() const;
  // Dispatch depth of this widget's event handlers; the widget is deleted later while busy.
  bool Busy() const { return m_busy > 0; }
  // WM_SIZE is sent from the end of the creation on.
  void MarkCreated() { m_created = true; }
  void SendSizeIfChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Counts the event handlers running, here and for the whole layer.
  class BusyScope {
   public:
    explicit BusyScope(CMsgWidget& widget);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    CMsgWidget& m_widget;
  };

  bool KeyEvent(QKeyEvent* event, bool down);
  void MouseButton(QMouseEvent* event, bool down, bool doubleClick);
  // The hit-test code of a widget point: HTCLIENT inside the client area, else the window's
  // answer to WM_NCHITTEST.
  LRESULT HitTest(const QPoint& widgetPoint);
  bool SendSetCursor(LRESULT hit, UINT mouseMessage);
  LPARAM ClientPoint(const QPointF& widgetPoint) const;
  void ScrollAction(int bar, int action);
  void ThumbReleased(int bar);
  void PaintBand(QPainter& painter);
  void PaintPreedit(QPainter& painter);
  void SetPreedit(const QString& text, int cursor);

  HWND m_handle;
  QRect m_client;
  QMargins m_band;
  QSize m_sentSize{-1, -1};
  bool m_created = false;
  QRegion m_pending;
  bool m_paced = false;
  QElapsedTimer m_sincePaint;
  QBasicTimer m_frame;
  const PAINTSTRUCT* m_paint = nullptr;
  bool m_composing = false;
  QString m_preedit;
  int m_preeditCursor = -1;
  int m_busy = 0;
  // Qt timer id -> layer id.
  std::map<int, UINT_PTR> m_timers;
};

}  // namespace velmora
