// The widget of a layer window: Qt events in, window messages out.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

#include "MsgScrollBar.h"
#include "MsgWindow.h"
#include "platform/errors.h"

namespace velmora {

namespace {

LPARAM ScreenPoint(const QPoint& global) { return MAKELPARAM(global.x(), global.y()); }

// Index into the three message tables below, which must keep this order. Other buttons give -1,
// and MouseButton drops them.
int ButtonIndex(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 0;
    case Qt::RightButton:
      return 1;
    case Qt::MiddleButton:
      return 2;
    default:
      return -1;
  }
}

constexpr UINT kButtonDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr UINT kButtonUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
constexpr UINT kButtonDouble[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};

// The state is noted first because MouseKeyFlags reads what was noted and not the arguments. It
// leaves Alt out, so that is added here.
DWORD DragKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  NoteButtons(buttons);
  NoteModifiers(modifiers);
  DWORD state = static_cast<DWORD>(MouseKeyFlags());
  if ((modifiers & Qt::AltModifier) != 0) state |= MK_ALT;
  return state;
}

// A target that failed chose nothing, whatever it left in the effect: a move the source
// then carried out would delete data that never arrived.
Qt::DropAction ToDropAction(HRESULT answer, DWORD effect) {
  if (FAILED(answer)) return Qt::IgnoreAction;
  // Move wins when the target left both bits set.
  if ((effect & DROPEFFECT_MOVE) != 0) return Qt::MoveAction;
  if ((effect & DROPEFFECT_COPY) != 0) return Qt::CopyAction;
  return Qt::IgnoreAction;
}

}  // namespace

CMsgWidget::CMsgWidget(HWND window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_handle(window) {
  // Started from the constructor, so the focus is being followed before this widget can first
  // receive it.
  TrackFocus();
  // Without tracking, Qt reports moves only while a button is held, and the window would miss the
  // WM_MOUSEMOVE and WM_SETCURSOR of a plain hover.
  setMouseTracking(true);
  // Qt then clears nothing before a paint, so PaintBand and the window's handlers have to cover
  // the whole exposed area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if ((flags & Qt::WindowDoesNotAcceptFocus) != 0) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
  } else {
    // Win32 gives a child the focus when its procedure asks (SetFocus), not on a click.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
  }
}

CMsgWidget::~CMsgWidget() {
  // Reached with the handle still set when the widget goes first, as when Qt deletes a child along
  // with its parent; the window's records then go too.
  if (m_handle != nullptr) DestroyWindowRecords(m_handle);
}

// Cuts the widget into border band, scroll bars and client area, from the outside in. With a
// 200x100 widget, a band of 1 and a vertical bar 16 wide, the inner area spans x 1 to 198, the
// client 1 to 182 and the bar 183 to 198.
void CMsgWidget::Relayout() {
  MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr) return;
  const int band = isWindow() && !record->popup ? 0 : BandWidth(record->style, record->exStyle);
  m_band = QMargins(band, band, band, band);
  const QRect inner = rect().marginsRemoved(m_band);
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const bool vertical = record->bars[SB_VERT].shown;
  const bool horizontal = record->bars[SB_HORZ].shown;
  QRect client = inner;
  if (vertical) client.setRight(client.right() - extent);
  if (horizontal) client.setBottom(client.bottom() - extent);
  // In a window smaller than its bars the client area ends at zero, not below.
  if (client.width() < 0) client.setWidth(0);
  if (client.height() < 0) client.setHeight(0);
  if (QScrollBar* bar = record->bars[SB_VERT].widget) {
    bar->setGeometry(client.right() + 1, inner.top(), extent, client.height());
    bar->setVisible(vertical);
  }
  if (QScrollBar* bar = record->bars[SB_HORZ].widget) {
    bar->setGeometry(inner.left(), client.bottom() + 1, client.width(), extent);
    bar->setVisible(horizontal);
  }
  m_client = client;
  // Comes last, as the WM_SIZE handler may ask for the new layout or change the window; the record
  // is not used after it.
  SendSizeIfChanged();
}

void CMsgWidget::SendSizeIfChanged() {
  if (m_handle == nullptr || !m_created || m_client.size() == m_sentSize) return;
  // Stored before the dispatch: if the handler causes another Relayout of the same size, that one
  // stops at the check above and does not send WM_SIZE again.
  m_sentSize = m_client.size();
  Dispatch(m_handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_sentSize.width(), m_sentSize.height()));
}

namespace {

// Length of one frame, rounded down: 60 Hz gives 16 ms, 144 Hz gives 6. A missing screen or a rate
// below 1 counts as 16 ms.
int FrameMilliseconds(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  const qreal rate = screen != nullptr ? screen->refreshRate() : 0;
  return rate >= 1 ? std::max(1, static_cast<int>(1000 / rate)) : 16;
}

}  // namespace

// Paints at once, or for a paced window at most once a frame. The delayed paint takes m_pending
// and not the area given here, so callers must have put the area into m_pending. With a 16 ms
// frame and 5 ms since the last paint, the timer runs for 11 ms.
void CMsgWidget::RequestPaint(const QRect& area) {
  if (m_frame.isActive()) return;
  const int frame = FrameMilliseconds(*this);
  const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : frame;
  if (!m_paced || since >= frame) {
    update(area);
    return;
  }
  m_frame.start(static_cast<int>(frame - since), Qt::PreciseTimer, this);
}

void CMsgWidget::SetPaced(bool paced) {
  m_paced = paced;
  // A frame still waiting is asked for now, since pacing no longer applies.
  if (paced || !m_frame.isActive()) return;
  m_frame.stop();
  update(m_pending);
}

bool CMsgWidget::UpdateNow() {
  // While m_paint is set a paint is under way, and repaint() inside it would recurse.
  if (m_pending.isEmpty() || !isVisible() || m_paint != nullptr) return false;
  repaint(m_pending);
  return true;
}

// Pending areas must move with the pixels they belong to. Scrolling an area of rows 0 to 99 by dy
// = -10 turns pending rows 50 to 59 into 40 to 49, and the uncovered rows 90 to 99 become pending.
// Whatever leaves the area is dropped.
void CMsgWidget::ScrollClient(int dx, int dy, const QRect& area) {
  const QRegion inside = m_pending & area;
  m_pending -= inside;
  m_pending += inside.translated(dx, dy) & area;
  m_pending += QRegion(area) - QRegion(area.translated(dx, dy));
  scroll(dx, dy, area);
}

// Two maps are kept in step: the record's leads from window id to Qt id, for stopping, and
// m_timers leads back, for timerEvent.
void CMsgWidget::StartTimer(UINT_PTR id, UINT elapse) {
  MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr) return;
  // Starting an id that already runs replaces it; otherwise the old Qt timer would go on firing
  // with nothing left to stop it by.
  StopTimer(id);
  // startTimer takes an int, and a larger elapse would turn negative.
  const int qtId = startTimer(static_cast<int>(std::min<UINT>(elapse, 0x7FFFFFFF)));
  if (qtId == 0) return;
  record->timers[id] = qtId;
  m_timers[qtId] = id;
}

void CMsgWidget::StopTimer(UINT_PTR id) {
  MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr) return;
  auto it = record->timers.find(id);
  if (it == record->timers.end()) return;
  killTimer(it->second);
  m_timers.erase(it->second);
  // Erased last, because the two steps above read the Qt id through this iterator.
  record->timers.erase(it);
}

QScrollBar* CMsgWidget::Bar(int bar) {
  MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr) return nullptr;
  MsgScrollBar& state = record->bars[bar];
  // Made on first use and hidden until Relayout shows it. As a child it is deleted with this
  // widget.
  if (state.widget == nullptr) {
    state.widget = new CMsgScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, this);
    state.widget->setFocusPolicy(Qt::NoFocus);
    state.widget->hide();
    connect(state.widget, &QScrollBar::actionTriggered, this,
            [this, bar](int action) { ScrollAction(bar, action); });
    connect(state.widget, &QScrollBar::sliderReleased, this, [this, bar] { ThumbReleased(bar); });
  }
  return state.widget;
}

void CMsgWidget::SyncBar(int bar) {
  MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr) return;
  const MsgScrollBar& state = record->bars[bar];
  QScrollBar* widget = Bar(bar);
  // Keeps the values set here from coming back as scroll signals that the window would take for
  // the user's.
  const QSignalBlocker blocker(widget);
  const int page = static_cast<int>(std::min<UINT>(state.page, 0x7FFFFFFF));
  // The Win32 maximum counts the page, Qt's does not: 0 to 99 with a page of 10 gives 0 to 90, the
  // last position that still shows a full page. A page larger than the range leaves the bar at its
  // minimum.
  widget->setRange(state.min, std::max(state.min, state.max - std::max(page - 1, 0)));
  widget->setPageStep(std::max(page, 1));
  widget->setSingleStep(1);
  widget->setEnabled(state.enabled);
  // The thumb follows the mouse while dragged; the window's position comes back after.
  if (!widget->isSliderDown()) widget->setValue(state.pos);
  // Whether the bar is shown may have changed along with its values.
  Relayout();
}

// Qt emits actionTriggered after moving the slider position but before taking it over as the
// value. Setting the position back here thus undoes Qt's own step, and the window moves the bar if
// it wants to.
void CMsgWidget::ScrollAction(int bar, int action) {
  MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr) return;
  MsgScrollBar& state = record->bars[bar];
  int code = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderSingleStepSub:
      code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = SB_BOTTOM;
      break;
    case QAbstractSlider::SliderMove:
      code = SB_THUMBTRACK;
      break;
    default:
      return;
  }
  if (code == SB_THUMBTRACK) {
    // Kept in full, because the message has room for just 16 bits of the position.
    state.track = state.widget->sliderPosition();
  } else {
    // The position is the window's to set, as Win32 leaves it.
    state.widget->setSliderPosition(state.pos);
  }
  // Copied, as the handler may destroy the window and change the member.
  const HWND window = m_handle;
  BusyScope busy(*this);
  SetMessageTimeNow();
  Dispatch(window, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
           MAKEWPARAM(code, code == SB_THUMBTRACK ? state.track : 0), 0);
}

void CMsgWidget::ThumbReleased(int bar) {
  MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr) return;
  const HWND window = m_handle;
  const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  // Read before the first dispatch; the handlers may destroy the window and its record with it.
  const int track = record->bars[bar].track;
  BusyScope busy(*this);
  Dispatch(window, message, MAKEWPARAM(SB_THUMBPOSITION, track), 0);
  Dispatch(window, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  // Looked up again for the same reason. SyncBar then puts the thumb where the window has set it,
  // so a window that ignored the drag sees the thumb go back.
  if (MsgWindow* still = FindWindowRecord(window)) {
    still->bars[bar].track = still->bars[bar].pos;
    SyncBar(bar);
  }
}

// Tab has to be caught here, because QWidget::event uses it to move the focus before keyPressEvent
// could see it. The window is asked first whether it wants the key.
bool CMsgWidget::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress && m_handle != nullptr) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
      BusyScope busy(*this);
      const LRESULT code = Dispatch(m_handle, WM_GETDLGCODE, VK_TAB, 0);
      // A window that does not want Tab leaves it to the focus chain, as a dialog would; when
      // the chain has nowhere to go, the parent may still take it.
      if ((code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) == 0) {
        // Both Backtab and Shift+Tab go backward.
        const bool forward = key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0;
        const bool moved = focusNextPrevChild(forward);
        key->setAccepted(moved);
        return moved;
      }
      keyPressEvent(key);
      return key->isAccepted();
    }
  }
  return QWidget::event(event);
}

// Works in widget coordinates, so it must run before the painter is moved to the client area.
void CMsgWidget::PaintBand(QPainter& painter) {
  const QPalette& colours = palette();
  if (!m_band.isNull()) {
    const QRegion band = QRegion(rect()) - QRegion(rect().marginsRemoved(m_band));
    for (const QRect& part : band) painter.fillRect(part, colours.color(QPalette::Window));
    painter.setPen(colours.color(QPalette::Dark));
    // A one-pixel outline reaches one pixel past the rectangle's size, hence the -1 on both far
    // sides.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  const MsgWindow* record = FindWindowRecord(m_handle);
  // With both bars shown, the square where they meet belongs to neither and would stay unpainted.
  if (record != nullptr && record->bars[SB_VERT].shown && record->bars[SB_HORZ].shown) {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    painter.fillRect(QRect(m_client.right() + 1, m_client.bottom() + 1, extent, extent),
                     colours.color(QPalette::Window));
  }
}

void CMsgWidget::paintEvent(QPaintEvent* event) {
  // Removed before the handlers run, so what they invalidate during the paint stays pending for
  // the next one.
  m_pending -= event->region();
  // RequestPaint measures the frame from here.
  m_sincePaint.start();
  if (m_handle == nullptr) return;
  QPainter painter(this);
  PaintBand(painter);
  const QRect exposed = event->rect() & m_client;
  if (exposed.isEmpty()) return;
  painter.translate(m_client.topLeft());
  // From here on in client coordinates, to match the translated painter.
  const QRect area = exposed.translated(-m_client.topLeft());
  painter.setClipRect(area);
  // QRect's right and bottom are the last pixels inside, RECT's lie one past them: ten pixels from
  // 0 have right() 9 and are passed as 10.
  const PAINTSTRUCT paint{&painter, TRUE, {area.left(), area.top(), area.right() + 1, area.bottom() + 1}};
  BusyScope busy(*this);
  const HWND window = m_handle;
  // Points to a local, so it must be cleared before this returns. Until then UpdateNow refuses to
  // paint.
  m_paint = &paint;
  NotePaintContext(&painter, true);
  Dispatch(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&painter), 0);
  Dispatch(window, WM_PAINT, reinterpret_cast<WPARAM>(&paint), 0);
  NotePaintContext(&painter, false);
  m_paint = nullptr;
  // Drawn last, over what the window painted, and skipped if a handler took the handle away.
  if (m_handle != nullptr && !m_preedit.isEmpty()) PaintPreedit(painter);
}

QFont CMsgWidget::PreeditFont() const {
  const MsgWindow* record = FindWindowRecord(m_handle);
  return record != nullptr && record->imeFont ? *record->imeFont : font();
}

QRect CMsgWidget::PreeditRect() const {
  const MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr || m_preedit.isEmpty()) return {};
  const QFontMetrics metrics(PreeditFont());
  const QPoint at = m_client.topLeft() + QPoint(record->imePoint.x, record->imePoint.y);
  // The extra two columns leave one pixel on either side of the text, and the extra row holds the
  // underline.
  return QRect(at, QSize(metrics.horizontalAdvance(m_preedit) + 2, metrics.height() + 1));
}

// Base colours, the text underlined, the input method's cursor as a bar.
void CMsgWidget::PaintPreedit(QPainter& painter) {
  const QRect area = PreeditRect();
  // The window's handlers have used this painter and may have left any state in it. The preedit
  // area is in widget coordinates, so the client translation has to go as well.
  painter.resetTransform();
  painter.setClipRect(m_client);
  painter.setOpacity(1.0);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QPalette& colours = palette();
  painter.fillRect(area, colours.color(QPalette::Base));
  const QFont preeditFont = PreeditFont();
  const QFontMetrics metrics(preeditFont);
  painter.setFont(preeditFont);
  painter.setPen(colours.color(QPalette::Text));
  painter.drawText(area.left() + 1, area.top() + metrics.ascent(), m_preedit);
  painter.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
  // -1 means the input method shows no cursor.
  if (m_preeditCursor >= 0) {
    const int x = area.left() + 1 + metrics.horizontalAdvance(m_preedit.left(m_preeditCursor));
    painter.drawLine(x, area.top(), x, area.top() + metrics.height() - 1);
  }
}

void CMsgWidget::SetPreedit(const QString& text, int cursor) {
  const QRect before = PreeditRect();
  m_preedit = text;
  m_preeditCursor = cursor;
  // Old and new place together, or a shorter text would leave the end of the longer one on screen.
  update(before.united(PreeditRect()));
}

void CMsgWidget::resizeEvent(QResizeEvent*) { Relayout(); }

void CMsgWidget::focusInEvent(QFocusEvent*) {
  if (m_handle == nullptr) return;
  BusyScope busy(*this);
  Dispatch(m_handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(PreviousFocusWindow()), 0);
}

void CMsgWidget::focusOutEvent(QFocusEvent*) {
  if (m_handle == nullptr) return;
  BusyScope busy(*this);
  // Qt has already switched its focus widget when this event arrives, so this names the window
  // gaining the focus.
  Dispatch(m_handle, WM_KILLFOCUS, reinterpret_cast<WPARAM>(WindowFromWidget(QApplication::focusWidget())),
           0);
}

// Sends the key and then its characters, and tells whether the window took any of them. A key
// without a code is still sent, as 0, but not noted as held.
bool CMsgWidget::KeyEvent(QKeyEvent* event, bool down) {
  if (m_handle == nullptr) return false;
  const HWND window = m_handle;
  BusyScope busy(*this);
  SetMessageTimeNow();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  NoteModifiers(modifiers);
  const int vk = VirtualKeyFromQt(event->key(), (modifiers & Qt::KeypadModifier) != 0);
  if (vk != 0) NoteKey(vk, down);
  const bool alt = (modifiers & Qt::AltModifier) != 0;
  // Alt makes a system key unless Ctrl is down too: Alt+F is WM_SYSKEYDOWN, Ctrl+Alt+Q is
  // WM_KEYDOWN. F10 is one by itself.
  const bool system = (alt && (modifiers & Qt::ControlModifier) == 0) || vk == VK_F10;
  const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The Win32 layout: repeat count 1, scan code in bits 16 to 23, Alt in bit 29. Alt with scan
  // code 0x1E gives 0x201E0001.
  DWORD flags = 1 | ((event->nativeScanCode() & 0xFF) << 16);
  if (alt) flags |= 1u << 29;
  if (!down) {
    // A release sets bit 30 (was down) and bit 31 (going up); a repeat sets bit 30 alone.
    flags |= 3u << 30;
  } else if (event->isAutoRepeat()) {
    flags |= 1u << 30;
  }
  bool taken = false;
  {
    // The block ends this translation before SendCharacters opens one for each character.
    CTranslation translation(window, message);
    Dispatch(window, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(flags));
    taken = !translation.Declined();
  }
  // The characters follow their key, as TranslateMessage makes them; Delete has none.
  if (down && event->key() != Qt::Key_Delete && !event->text().isEmpty() && IsWindow(window)) {
    if (SendCharacters(window, event->text(), system)) taken = true;
  }
  return taken;
}

void CMsgWidget::keyPressEvent(QKeyEvent* event) {
  if (KeyEvent(event, true)) {
    event->accept();
  } else {
    // Qt offers an ignored key to the parent widget next.
    event->ignore();
  }
}

void CMsgWidget::keyReleaseEvent(QKeyEvent* event) {
  if (KeyEvent(event, false)) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Turns one Qt event into up to three messages, in this order: start, result, end. A commit
// without any preedit before it still gets all three.
void CMsgWidget::inputMethodEvent(QInputMethodEvent* event) {
  if (m_handle == nullptr) return;
  const HWND window = m_handle;
  BusyScope busy(*this);
  SetMessageTimeNow();
  const std::u16string commit = event->commitString().toStdU16String();
  const bool preedit = !event->preeditString().isEmpty();
  int cursor = -1;
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    // An attribute of length 0 means a hidden cursor, which leaves -1.
    if (attribute.type == QInputMethodEvent::Cursor && attribute.length > 0) cursor = attribute.start;
  }
  SetPreedit(event->preeditString(), cursor);
  if (!m_composing && (preedit || !commit.empty())) {
    m_composing = true;
    Dispatch(window, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  if (!commit.empty() && IsWindow(window)) {
    // Points to the local string, so it is cleared right after the dispatch.
    SetCompositionResult(window, &commit);
    Dispatch(window, WM_IME_COMPOSITION, commit.front(), GCS_RESULTSTR);
    SetCompositionResult(nullptr, nullptr);
  }
  if (m_composing && !preedit && IsWindow(window)) {
    m_composing = false;
    Dispatch(window, WM_IME_ENDCOMPOSITION, 0, 0);
  }
  event->accept();
}

QVariant CMsgWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  const MsgWindow* record = FindWindowRecord(m_handle);
  switch (query) {
    case Qt::ImEnabled:
      return record != nullptr;
    case Qt::ImCursorRectangle: {
      const POINT point = record != nullptr ? record->imePoint : POINT{0, 0};
      // Placed where the window set its composition point, so the input method can put its own
      // windows beside the text.
      return QRect(m_client.topLeft() + QPoint(point.x, point.y),
                   QSize(1, QFontMetrics(PreeditFont()).height()));
    }
    case Qt::ImFont:
      return PreeditFont();
    default:
      return QWidget::inputMethodQuery(query);
  }
}

// Negative for points left of or above the client area, as a captured drag can give.
LPARAM CMsgWidget::ClientPoint(const QPointF& widgetPoint) const {
  const QPoint p = widgetPoint.toPoint() - m_client.topLeft();
  return MAKELPARAM(p.x(), p.y());
}

// Sends WM_NCHITTEST only for points in the widget but outside the client area. That handler may
// destroy the window, so callers check it afterwards.
LRESULT CMsgWidget::HitTest(const QPoint& widgetPoint) {
  if (m_client.contains(widgetPoint)) return HTCLIENT;
  if (!rect().contains(widgetPoint)) return HTNOWHERE;
  return Dispatch(m_handle, WM_NCHITTEST, 0, ScreenPoint(mapToGlobal(widgetPoint)));
}

bool CMsgWidget::SendSetCursor(LRESULT hit, UINT mouseMessage) {
  SetCursorWindow(m_handle);
  return Dispatch(m_handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_handle),
                  MAKELPARAM(static_cast<int>(hit), static_cast<int>(mouseMessage))) != 0;
}

void CMsgWidget::MouseButton(QMouseEvent* event, bool down, bool doubleClick) {
  // Accepted even for buttons not handled here, so the click does not go on to the parent.
  event->accept();
  const int index = ButtonIndex(event->button());
  if (m_handle == nullptr || index < 0) return;
  const HWND window = m_handle;
  BusyScope busy(*this);
  SetMessageTimeNow();
  NoteModifiers(event->modifiers());
  NoteButtons(event->buttons());
  const QPoint at = event->position().toPoint();
  // With the capture every point counts as client, even one outside the widget.
  const LRESULT hit = GetCapture() == window ? HTCLIENT : HitTest(at);
  if (!IsWindow(window)) return;
  if (hit == HTCLIENT) {
    const MsgWindow* record = FindWindowRecord(window);
    const bool doubles =
        record != nullptr && record->windowClass && (record->windowClass->style & CS_DBLCLKS) != 0;
    // Without CS_DBLCLKS the second press of a double click is a plain button-down.
    const UINT message = !down                    ? kButtonUp[index]
                         : doubleClick && doubles ? kButtonDouble[index]
                                                  : kButtonDown[index];
    if (down) SendSetCursor(hit, message);
    if (IsWindow(window)) Dispatch(window, message, MouseKeyFlags(), ClientPoint(event->position()));
  } else if (hit != HTNOWHERE && index == 0) {
    const UINT message = !down ? WM_NCLBUTTONUP : doubleClick ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN;
    Dispatch(window, message, static_cast<WPARAM>(hit), ScreenPoint(event->globalPosition().toPoint()));
  }
}

void CMsgWidget::mousePressEvent(QMouseEvent* event) { MouseButton(event, true, false); }

void CMsgWidget::mouseDoubleClickEvent(QMouseEvent* event) { MouseButton(event, true, true); }

void CMsgWidget::mouseReleaseEvent(QMouseEvent* event) { MouseButton(event, false, false); }

void CMsgWidget::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (m_handle == nullptr) return;
  const HWND window = m_handle;
  BusyScope busy(*this);
  SetMessageTimeNow();
  NoteModifiers(event->modifiers());
  NoteButtons(event->buttons());
  const bool captured = GetCapture() == window;
  const LRESULT hit = captured ? HTCLIENT : HitTest(event->position().toPoint());
  if (!IsWindow(window) || hit == HTNOWHERE) return;
  // As in Win32, a window holding the capture gets no WM_SETCURSOR.
  if (!captured) SendSetCursor(hit, WM_MOUSEMOVE);
  if (!IsWindow(window)) return;
  if (hit == HTCLIENT) {
    Dispatch(window, WM_MOUSEMOVE, MouseKeyFlags(), ClientPoint(event->position()));
  } else {
    Dispatch(window, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
             ScreenPoint(event->globalPosition().toPoint()));
  }
}

void CMsgWidget::wheelEvent(QWheelEvent* event) {
  // Qt counts 120 per notch, the same as WHEEL_DELTA, so the value is passed on unscaled. Purely
  // sideways scrolling is left to the parent.
  const int delta = event->angleDelta().y();
  if (m_handle == nullptr || delta == 0) {
    event->ignore();
    return;
  }
  const HWND window = m_handle;
  BusyScope busy(*this);
  SetMessageTimeNow();
  NoteModifiers(event->modifiers());
  NoteButtons(event->buttons());
  CTranslation translation(window, WM_MOUSEWHEEL);
  Dispatch(window, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), delta),
           ScreenPoint(event->globalPosition().toPoint()));
  if (translation.Declined()) {
    event->ignore();
  } else {
    event->accept();
  }
}

void CMsgWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (m_handle == nullptr) {
    event->ignore();
    return;
  }
  const HWND window = m_handle;
  BusyScope busy(*this);
  SetMessageTimeNow();
  // Win32 marks a menu asked for by keyboard with the point -1, -1.
  const LPARAM point =
      event->reason() == QContextMenuEvent::Keyboard ? MAKELPARAM(-1, -1) : ScreenPoint(event->globalPos());
  CTranslation translation(window, WM_CONTEXTMENU);
  Dispatch(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), point);
  if (translation.Declined()) {
    event->ignore();
  } else {
    event->accept();
  }
}

void CMsgWidget::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_frame.timerId()) {
    // QBasicTimer repeats, so it must be stopped after one shot; while it is active RequestPaint
    // returns without doing anything.
    m_frame.stop();
    update(m_pending);
    return;
  }
  auto it = m_timers.find(event->timerId());
  if (m_handle == nullptr || it == m_timers.end()) return;
  BusyScope busy(*this);
  SetMessageTimeNow();
  // The iterator must not be used after this, since the handler may stop the timer and so erase
  // the entry.
  Dispatch(m_handle, WM_TIMER, it->second, 0);
}

void CMsgWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && m_handle != nullptr) {
    BusyScope busy(*this);
    Dispatch(m_handle, WM_SYSCOLORCHANGE, 0, 0);
  }
  QWidget::changeEvent(event);
}

void CMsgWidget::closeEvent(QCloseEvent* event) {
  // The window decides: DefWindowProc's WM_CLOSE destroys it.
  event->ignore();
  if (m_handle == nullptr) return;
  BusyScope busy(*this);
  Dispatch(m_handle, WM_CLOSE, 0, 0);
}

void CMsgWidget::dragEnterEvent(QDragEnterEvent* event) {
  const MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr || record->dropTarget == nullptr) {
    event->ignore();
    return;
  }
  BusyScope busy(*this);
  // Wraps MIME data that belongs to the event, so it is good for the length of this call.
  const CMimeSource data(event->mimeData());
  // In: what the target may choose from. Out: what it chose.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  const QPoint at = mapToGlobal(event->position().toPoint());
  const HRESULT answer = record->dropTarget->DragEnter(
      data, DragKeyState(event->buttons(), event->modifiers()), {at.x(), at.y()}, &effect);
  // Accepted in any case, so that the target keeps hearing of the drag as OLE's would.
  event->setDropAction(ToDropAction(answer, effect));
  event->accept();
}

void CMsgWidget::dragMoveEvent(QDragMoveEvent* event) {
  const MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr || record->dropTarget == nullptr) {
    event->ignore();
    return;
  }
  BusyScope busy(*this);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  const QPoint at = mapToGlobal(event->position().toPoint());
  const HRESULT answer = record->dropTarget->DragOver(DragKeyState(event->buttons(), event->modifiers()),
                                                      {at.x(), at.y()}, &effect);
  const Qt::DropAction action = ToDropAction(answer, effect);
  event->setDropAction(action);
  // Refusing a move shows the user that nothing can be dropped here; the drag itself goes on, as
  // entering was accepted.
  if (action == Qt::IgnoreAction) {
    event->ignore();
  } else {
    event->accept();
  }
}

void CMsgWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  const MsgWindow* record = FindWindowRecord(m_handle);
  if (record != nullptr && record->dropTarget != nullptr) {
    BusyScope busy(*this);
    // The drag is over for the target whatever it answers.
    static_cast<void>(record->dropTarget->DragLeave());
  }
  event->accept();
}

void CMsgWidget::dropEvent(QDropEvent* event) {
  const MsgWindow* record = FindWindowRecord(m_handle);
  if (record == nullptr || record->dropTarget == nullptr) {
    event->ignore();
    return;
  }
  BusyScope busy(*this);
  const CMimeSource data(event->mimeData());
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  const QPoint at = mapToGlobal(event->position().toPoint());
  const HRESULT answer = record->dropTarget->Drop(data, DragKeyState(event->buttons(), event->modifiers()),
                                                  {at.x(), at.y()}, &effect);
  const Qt::DropAction action = ToDropAction(answer, effect);
  // The drag's source learns from this action whether to delete its data, so it is set from the
  // target's answer and not from what was proposed.
  event->setDropAction(action);
  if (action == Qt::IgnoreAction) {
    event->ignore();
  } else {
    event->accept();
  }
}

}  // namespace velmora
