// Classes, registered names, the handle table, creation and destruction, window data and the
// message calls.
#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "MsgWindow.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/ticks.h"
#include "platform/ui/bridge.h"

namespace velmora {

namespace {

// Makes lookup keys for class, message and format names, so that "Edit" and "EDIT" meet in one
// entry. ASCII letters alone are folded. The text must not be null; callers check that first.
std::string Lower(const char* text) {
  std::string lower = text;
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

// ---- Classes and registered names: any thread.

struct Registry {
  // Guards the maps and counters here and also the windows count inside each MsgClass, which
  // UnregisterClass may read on another thread.
  std::mutex mutex;
  // Keyed by the lower-cased name; the MsgClass keeps the spelling it was registered with. Shared
  // ownership lets a creation in progress hold the class after the lock is released.
  std::unordered_map<std::string, std::shared_ptr<MsgClass>> classes;
  std::unordered_map<std::string, UINT> atoms;
  // Holds the spelling of the first registration, which ClipboardFormatName gives back.
  std::unordered_map<UINT, std::string> atomNames;
  // Message and format numbers run from 0xC000 to 0xFFFF, which leaves room for 16384 names. The
  // type is wider than 16 bits so that the counter can reach 0x10000 and be seen as exhausted
  // instead of wrapping.
  UINT nextAtom = 0xC000;
  // Starts at 1 because RegisterClassEx answers 0 for failure.
  WORD nextClassAtom = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// ---- The handle table. Membership is read on any thread under the lock; records are made,
// changed and removed on the UI thread only, so the UI thread reads it without the lock: a
// lookup is on the path of every message.

struct Table {
  std::mutex mutex;
  // Records are held by pointer, so a MsgWindow* stays good while other windows are added and the
  // map rehashes; it dies when RemoveRecord takes its own window out.
  std::unordered_map<HWND, std::unique_ptr<MsgWindow>> windows;
  // Finds the handle of a host widget. The pointer is a key and is not dereferenced; RemoveRecord
  // erases it so that a later widget at the same address is not taken for the old one.
  std::unordered_map<const QWidget*, HWND> hosts;
  uintptr_t nextHandle = 0x10000;
};

Table& TheTable() {
  static Table table;
  return table;
}

// The parameters are kept as plain numbers, so whatever a pointer among them refers to must live
// until DeliverPosted has run.
struct PostedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LONG time;
};

// Filled from any thread. An empty list means that no delivery is scheduled for the next message,
// which is what PostMessage tests to decide whether to wake the UI thread.
struct PostQueue {
  std::mutex mutex;
  std::vector<PostedMessage> messages;
};

PostQueue& ThePostQueue() {
  static PostQueue queue;
  return queue;
}

// The caller holds the table's lock. Handles grow by 0x10, the first being 0x10010, so a stale
// handle does not match a newer window and sorting by handle gives creation order.
HWND NewHandle(Table& table) {
  table.nextHandle += 0x10;
  return reinterpret_cast<HWND>(table.nextHandle);
}

// Takes the table's lock itself, so a caller must not hold it: the mutex is not recursive.
void AddRecord(std::unique_ptr<MsgWindow> record) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  const HWND handle = record->handle;
  table.windows.emplace(handle, std::move(record));
}

// Forgets a window whose destruction messages were sent.
void RemoveRecord(HWND window) {
  // A window already forgotten is accepted quietly. DestroyWindowRecords relies on this, since a
  // procedure may change the set of windows while the messages go out.
  MsgWindow* record = FindWindowRecord(window);
  if (record == nullptr) return;
  if (GetCapture() == window) ReleaseCapture();
  if (CursorWindow() == window) SetCursorWindow(nullptr);
  // The widget can outlive its record, for example while it waits for deleteLater. Stopping its
  // timers and drops and clearing its handle keeps late Qt events from being sent to a dead
  // window.
  if (record->layerWidget != nullptr) {
    for (const auto& [id, qtId] : record->timers) record->layerWidget->killTimer(qtId);
    record->layerWidget->setAcceptDrops(false);
    record->layerWidget->Orphan();
  }
  // The registry's lock is released at the end of this block, before the table's lock is taken;
  // the two are not nested, so their order cannot deadlock.
  if (record->windowClass) {
    std::lock_guard lock(TheRegistry().mutex);
    --record->windowClass->windows;
  }
  // Declared before the lock so that it is destroyed after it: the record and its members are
  // freed with the table already unlocked.
  std::unique_ptr<MsgWindow> gone;
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.windows.find(window);
  gone = std::move(it->second);
  table.windows.erase(it);
  if (gone->host != nullptr) table.hosts.erase(gone->host);
}

// Handlers running in all layer widgets together, kept by BusyScope. DestroyWindow reads it
// because the running handler may belong to another widget, such as a child of the one being
// destroyed.
int g_eventDepth = 0;

}  // namespace

// ---- Internal helpers

bool OnUiThread() {
  // Without an application object there is no UI thread, so the answer is false and calls that
  // require it fail.
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// The pointer holds until the window is destroyed. Any call that runs a window procedure may do
// that, so look the record up again afterwards.
MsgWindow* FindWindowRecord(HWND window) {
  Table& table = TheTable();
  auto it = table.windows.find(window);
  if (it == table.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// The thread is tested before the table is read, because the lookup takes no lock and another
// thread could meet a map that is changing.
MsgWindow* UiWindowRecord(HWND window) {
  if (!OnUiThread()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  return FindWindowRecord(window);
}

std::vector<HWND> ChildWindows(HWND window, bool owned) {
  std::vector<HWND> found;
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  for (const auto& [handle, record] : table.windows) {
    // The parent field serves both relations, so the flag decides: child for a window inside the
    // parent, popup for one it owns. A plain top-level window created with a parent has neither
    // flag and is not listed.
    if (record->parent == window && (owned ? record->popup : record->child)) found.push_back(handle);
  }
  // The map has no useful order, but handles are handed out in rising order, so sorting by number
  // restores the order of creation.
  std::sort(found.begin(), found.end(),
            [](HWND a, HWND b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
  return found;
}

LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const MsgWindow* record = FindWindowRecord(window);
  if (record == nullptr) return 0;
  // The procedure is copied out before the call, since the call may replace it or destroy the
  // record. A record without one falls back to DefWindowProc.
  const WNDPROC procedure = record->procedure != nullptr ? record->procedure : &DefWindowProc;
  // A window procedure is another module's code: what it throws ends here.
  try {
    return procedure(window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// Gathers the tree first, then works from that list, because the procedures called on the way may
// destroy windows. For A with child B and grandchild C, WM_DESTROY goes to A, B, C and
// WM_NCDESTROY to C, B, A, so a parent's record outlasts those of its children.
void DestroyWindowRecords(HWND window) {
  std::vector<HWND> order;
  const std::function<void(HWND)> collect = [&](HWND w) {
    order.push_back(w);
    for (HWND child : ChildWindows(w, false)) collect(child);
  };
  collect(window);
  // Owned pop-ups go first, as complete windows with their own messages and widgets, while their
  // owners still work normally.
  for (HWND w : order) {
    for (HWND popup : ChildWindows(w, true)) DestroyWindow(popup);
  }
  // The whole tree is marked before the first message, so a procedure that calls DestroyWindow on
  // itself or a relative during WM_DESTROY gets FALSE instead of a second round of messages.
  for (HWND w : order) {
    if (MsgWindow* record = FindWindowRecord(w)) record->destroying = true;
  }
  if (std::find(order.begin(), order.end(), GetCapture()) != order.end()) ReleaseCapture();
  for (HWND w : order) Dispatch(w, WM_DESTROY, 0, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Dispatch(*it, WM_NCDESTROY, 0, 0);
    // Removal follows the window's own WM_NCDESTROY directly, so its data can still be read in
    // that message and no later one reaches it.
    RemoveRecord(*it);
  }
}

CMsgWidget::BusyScope::BusyScope(CMsgWidget& widget) : m_widget(widget) {
  ++m_widget.m_busy;
  ++g_eventDepth;
}

CMsgWidget::BusyScope::~BusyScope() {
  --m_widget.m_busy;
  --g_eventDepth;
}

// ---- Classes

WORD RegisterClassEx(const WNDCLASSEX* windowClass) {
  // A negative extra size must be refused here: CreateWindowEx converts it to size_t, where it
  // would become an enormous allocation.
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
      *windowClass->lpszClassName == '\0' || windowClass->lpfnWndProc == nullptr ||
      windowClass->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto entry = std::make_shared<MsgClass>();
  entry->name = windowClass->lpszClassName;
  entry->style = windowClass->style;
  entry->procedure = windowClass->lpfnWndProc;
  entry->extraBytes = windowClass->cbWndExtra;
  entry->cursor = windowClass->hCursor;
  entry->background = windowClass->hbrBackground;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // An existing name is left as it was, because emplace does not overwrite; names differing only
  // in ASCII case count as the same.
  if (!registry.classes.emplace(Lower(windowClass->lpszClassName), std::move(entry)).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return registry.nextClassAtom++;
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  if (className == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.classes.find(Lower(className));
  if (it == registry.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count is kept by CreateWindowEx and RemoveRecord under this same lock.
  if (it->second->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  registry.classes.erase(it);
  return TRUE;
}

// One name gives one number for the life of the process, whichever thread asks and whatever the
// ASCII case; a repeated call returns the number already given.
UINT RegisterWindowMessage(const char* name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const std::string key = Lower(name);
  auto it = registry.atoms.find(key);
  if (it != registry.atoms.end()) return it->second;
  if (registry.nextAtom > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UINT atom = registry.nextAtom++;
  registry.atoms.emplace(key, atom);
  registry.atomNames.emplace(atom, name);
  return atom;
}

// Formats and messages share one table, so the same name gives the same number in both uses.
UINT RegisterClipboardFormat(const char* name) { return RegisterWindowMessage(name); }

// An unregistered number gives an empty string without setting an error.
std::string ClipboardFormatName(UINT format) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.atomNames.find(format);
  return it == registry.atomNames.end() ? std::string() : it->second;
}

// ---- Windows

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* createParams) {
  if (!OnUiThread()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  std::shared_ptr<MsgClass> windowClass;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = className != nullptr ? registry.classes.find(Lower(className)) : registry.classes.end();
    // Copying the shared pointer keeps the class alive once the lock is released.
    if (it != registry.classes.end()) windowClass = it->second;
  }
  if (!windowClass) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // WS_CHILD wins when both styles are given. These flags are settled here; a later style change
  // through SetWindowLongPtr does not alter them.
  const bool child = (style & WS_CHILD) != 0;
  const bool popup = !child && (style & WS_POPUP) != 0;
  QWidget* parentWidget = nullptr;
  if (child && parent == nullptr) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  QPoint origin;
  if (parent != nullptr) {
    const MsgWindow* parentRecord = FindWindowRecord(parent);
    if (parentRecord == nullptr || parentRecord->widget == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A child lives inside its parent's widget, while any other window is attached to the parent's
    // top-level widget.
    parentWidget = child ? parentRecord->widget.data() : parentRecord->widget->window();
    // Child positions count from the parent's client area, but Qt counts from the widget's corner.
    // With a client origin of (2, 2), a child asked for at (10, 10) is moved to (12, 12). A host
    // parent has no band, so its offset stays zero.
    if (child && parentRecord->layerWidget != nullptr) origin = parentRecord->layerWidget->ClientOrigin();
  }
  Qt::WindowFlags flags = Qt::Widget;
  if (popup) {
    // A pop-up must not take the focus or activation from the window that opened it.
    flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if ((exStyle & WS_EX_TOPMOST) != 0) flags |= Qt::WindowStaysOnTopHint;
  } else if (!child) {
    flags = Qt::Window;
  }

  auto record = std::make_unique<MsgWindow>();
  Table& table = TheTable();
  {
    std::lock_guard lock(table.mutex);
    record->handle = NewHandle(table);
  }
  const HWND handle = record->handle;
  record->windowClass = windowClass;
  record->procedure = windowClass->procedure;
  record->parent = parent;
  record->child = child;
  record->popup = popup;
  // For a child the menu argument carries its control id; for other windows it is not an id and 0
  // is stored.
  record->id = child ? static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu)) : 0;
  record->style = style;
  record->exStyle = exStyle;
  // The extra bytes start as zeros, so SetWindowLongPtr returns 0 as the old value on the first
  // write.
  record->extra.assign(static_cast<size_t>(windowClass->extraBytes), 0);
  record->name = windowName != nullptr ? windowName : "";
  auto* widget = new CMsgWidget(handle, parentWidget, flags);
  record->widget = widget;
  record->layerWidget = widget;
  {
    std::lock_guard lock(TheRegistry().mutex);
    ++windowClass->windows;
  }
  // The record must be in the table before the widget is placed, because layout works from the
  // window's styles and Dispatch drops messages for unknown handles. The local pointer is empty
  // from here on.
  AddRecord(std::move(record));

  widget->move(child ? origin + QPoint(x, y) : QPoint(x, y));
  widget->resize(std::max(width, 0), std::max(height, 0));
  widget->Relayout();

  // The fields follow the structure's order, height before width and y before x. They carry the
  // values as requested, not the sizes clamped to zero above.
  CREATESTRUCT create{createParams, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                      windowName,   className, exStyle};
  // Answering 0 refuses the window, and so does an exception, which Dispatch turns into 0. The
  // record is removed without WM_DESTROY or WM_NCDESTROY.
  if (Dispatch(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
    RemoveRecord(handle);
    delete widget;
    return nullptr;
  }
  // Only -1 refuses here, so an exception, answered as 0, lets creation go on. The window has
  // passed WM_NCCREATE and is therefore destroyed in full, with its messages.
  if (Dispatch(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The procedure may have destroyed its own window during WM_CREATE; the widget pointer may then
  // be dangling and must not be used.
  if (!IsWindow(handle)) return nullptr;
  // Sizes set during creation were held back. From here WM_SIZE may be sent, so the procedure
  // first hears of its size after WM_CREATE has prepared its data.
  widget->MarkCreated();
  widget->SendSizeIfChanged();
  if ((style & WS_VISIBLE) != 0) ShowWindow(handle, popup ? SW_SHOWNA : SW_SHOW);
  return handle;
}

BOOL DestroyWindow(HWND window) {
  MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr) return FALSE;
  if (record->layerWidget == nullptr) {
    // A host window belongs to its host, which detaches it.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (record->destroying) return FALSE;
  // A guarded pointer, because procedures run during the destruction and may cause the widget to
  // be deleted; it then reads null.
  QPointer<CMsgWidget> widget = record->layerWidget;
  DestroyWindowRecords(window);
  if (widget != nullptr) {
    widget->hide();
    // A widget whose event handler (or an ancestor's) is running must outlive it.
    if (g_eventDepth > 0) {
      widget->deleteLater();
    } else {
      delete widget.data();
    }
  }
  return TRUE;
}

// Off the UI thread the answer can be outdated as soon as it is given, which is why DeliverPosted
// asks again before it dispatches.
BOOL IsWindow(HWND window) {
  Table& table = TheTable();
  if (OnUiThread()) return table.windows.count(window) != 0 ? TRUE : FALSE;
  std::lock_guard lock(table.mutex);
  return table.windows.count(window) != 0 ? TRUE : FALSE;
}

HWND AttachHostWindow(QWidget* widget, WNDPROC procedure, UINT_PTR controlId) {
  if (!OnUiThread()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  if (widget == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A widget already known keeps its handle, and the procedure and id passed now are ignored. A
  // layer widget answers with its own window.
  if (const HWND known = WindowFromWidget(widget)) return known;
  auto record = std::make_unique<MsgWindow>();
  Table& table = TheTable();
  {
    std::lock_guard lock(table.mutex);
    record->handle = NewHandle(table);
  }
  const HWND handle = record->handle;
  record->procedure = procedure;
  record->widget = widget;
  record->host = widget;
  record->id = static_cast<LONG_PTR>(controlId);
  record->style = WS_CHILD | WS_VISIBLE;
  // The handler captures the handle rather than the record, so it stays harmless to hold however
  // the record ends.
  record->hostGone = QObject::connect(widget, &QObject::destroyed, [handle] { DetachHostWindow(handle); });
  AddRecord(std::move(record));
  // Taken after AddRecord has returned, since that function locks the same mutex.
  std::lock_guard lock(table.mutex);
  table.hosts.emplace(widget, handle);
  return handle;
}

void DetachHostWindow(HWND window) {
  const MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr || record->layerWidget != nullptr) return;
  // Cut first, so that the widget's later destruction does not call back with a handle that is
  // gone. This path sends no destruction messages.
  QObject::disconnect(record->hostGone);
  RemoveRecord(window);
}

// A layer widget answers from its own field, which is null once it is orphaned; other widgets are
// looked up among the hosts.
HWND WindowFromWidget(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  if (const auto* layer = qobject_cast<const CMsgWidget*>(widget)) return layer->Handle();
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.hosts.find(widget);
  return it == table.hosts.end() ? nullptr : it->second;
}

QWidget* WidgetOfWindow(HWND window) {
  const MsgWindow* record = UiWindowRecord(window);
  return record != nullptr ? record->widget.data() : nullptr;
}

// ---- Window data

namespace {

// A whole LONG_PTR must fit. With 16 extra bytes and 8-byte values, indexes 0 to 8 pass and 9
// fails; with fewer than 8 bytes none passes.
bool ExtraIndexFits(const MsgWindow& record, int index) {
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= record.extra.size()) return true;
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

}  // namespace

// Zero is both a possible value and the answer on failure; the last error tells why a call failed.
LONG_PTR GetWindowLongPtr(HWND window, int index) {
  const MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr) return 0;
  switch (index) {
    case GWLP_USERDATA:
      return record->userData;
    case GWLP_ID:
      return record->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(record->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(record->exStyle);
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(record->procedure);
    default:
      break;
  }
  if (!ExtraIndexFits(*record, index)) return 0;
  LONG_PTR value = 0;
  // Copied bytewise because an index need not be aligned for a LONG_PTR.
  std::memcpy(&value, record->extra.data() + index, sizeof value);
  return value;
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_USERDATA:
      old = record->userData;
      record->userData = value;
      return old;
    case GWLP_ID:
      old = record->id;
      record->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(record->style);
      record->style = static_cast<DWORD>(value);
      // The band and scroll bars depend on the styles. Relayout may send WM_SIZE and so run the
      // procedure, hence the old value is taken beforehand and the record is not touched
      // afterwards.
      if (record->layerWidget != nullptr) record->layerWidget->Relayout();
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(record->exStyle);
      record->exStyle = static_cast<DWORD>(value);
      // Opacity belongs to layered windows, so dropping that style makes a top-level widget fully
      // opaque again.
      if ((record->exStyle & WS_EX_LAYERED) == 0 && record->widget != nullptr && record->widget->isWindow()) {
        record->widget->setWindowOpacity(1.0);
      }
      if (record->layerWidget != nullptr) record->layerWidget->Relayout();
      return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(record->procedure);
      record->procedure = reinterpret_cast<WNDPROC>(value);
      return old;
    default:
      break;
  }
  if (!ExtraIndexFits(*record, index)) return 0;
  std::memcpy(&old, record->extra.data() + index, sizeof old);
  std::memcpy(record->extra.data() + index, &value, sizeof value);
  return old;
}

HWND GetParent(HWND window) {
  const MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr || record->parent == nullptr || !IsWindow(record->parent)) return nullptr;
  return record->parent;
}

// Climbs through the parents and stops at the first window that is not a child, so an owner does
// not count as a parent. A window is not its own child.
BOOL IsChild(HWND parent, HWND child) {
  const MsgWindow* record = UiWindowRecord(child);
  while (record != nullptr && record->child && record->parent != nullptr) {
    if (record->parent == parent) return TRUE;
    record = FindWindowRecord(record->parent);
  }
  return FALSE;
}

int GetDlgCtrlID(HWND window) {
  const MsgWindow* record = UiWindowRecord(window);
  return record != nullptr ? static_cast<int>(record->id) : 0;
}

// Character messages carry UTF-16 units, so any live window counts as Unicode.
BOOL IsWindowUnicode(HWND window) { return IsWindow(window); }

// ---- Messages

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!OnUiThread()) {
    LRESULT result = 0;
    // A refused call answers 0.
    static_cast<void>(RunOnUiThread([&] { result = SendMessage(window, message, wParam, lParam); }));
    return result;
  }
  if (FindWindowRecord(window) == nullptr) return 0;
  return Dispatch(window, message, wParam, lParam);
}

namespace {

void DeliverPosted() {
  std::vector<PostedMessage> batch;
  {
    PostQueue& queue = ThePostQueue();
    std::lock_guard lock(queue.mutex);
    // Swapping empties the queue and frees the lock before procedures run. They can post without
    // deadlock, and their messages form a later batch with its own wake-up.
    batch.swap(queue.messages);
  }
  for (const PostedMessage& posted : batch) {
    if (!IsWindow(posted.window)) continue;
    SetMessageTimeNow();
    Dispatch(posted.window, posted.message, posted.wParam, posted.lParam);
  }
}

}  // namespace

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wake = false;
  {
    PostQueue& queue = ThePostQueue();
    std::lock_guard lock(queue.mutex);
    // Read before the push: the first message of a batch schedules one delivery and the others
    // ride along. Three quick posts make one queued call that delivers all three.
    wake = queue.messages.empty();
    queue.messages.push_back({window, message, wParam, lParam, static_cast<LONG>(GetTickCount())});
  }
  if (wake) QMetaObject::invokeMethod(app, &DeliverPosted, Qt::QueuedConnection);
  return TRUE;
}

// Lets a procedure that replaced another pass messages on to it. Nothing is caught here; an
// exception travels up to the Dispatch that began the message.
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (procedure == nullptr) return 0;
  return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_UNICHAR:
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
      // The result 0 alone would look the same as a handled message. Declining tells the
      // translation that the event should go on to the parent widget.
      CTranslation::Decline(window, message);
      return 0;
    case WM_IME_COMPOSITION: {
      std::u16string result;
      // A window that leaves composition to the default still gets the committed text, as ordinary
      // character messages.
      if ((lParam & GCS_RESULTSTR) != 0 && ImmGetCompositionResult(window, &result)) {
        SendCharacters(window, QString::fromStdU16String(result), false);
      }
      return 0;
    }
    case WM_SETCURSOR: {
      const HWND parent = record->child ? GetParent(window) : nullptr;
      // Parents are asked first and can override the cursor. A parent that falls back to this
      // default answers FALSE, because wParam names another window, and the choice returns to the
      // child.
      if (parent != nullptr && SendMessage(parent, WM_SETCURSOR, wParam, lParam) != 0) return TRUE;
      if (reinterpret_cast<HWND>(wParam) != window || record->widget == nullptr) return FALSE;
      // Hit codes are signed: a low word of 0xFFFF must read as -1, not 65535.
      switch (static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)))) {
        case HTCLIENT:
          ApplyCursorShape(record->widget, record->windowClass && record->windowClass->cursor != nullptr
                                               ? record->windowClass->cursor
                                               : LoadCursor(IDC_ARROW));
          return TRUE;
        case HTLEFT:
        case HTRIGHT:
          ApplyCursorShape(record->widget, LoadCursor(IDC_SIZEWE));
          return TRUE;
        case HTTOP:
        case HTBOTTOM:
          ApplyCursorShape(record->widget, LoadCursor(IDC_SIZENS));
          return TRUE;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
          ApplyCursorShape(record->widget, LoadCursor(IDC_SIZENWSE));
          return TRUE;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
          ApplyCursorShape(record->widget, LoadCursor(IDC_SIZENESW));
          return TRUE;
        default:
          ApplyCursorShape(record->widget, LoadCursor(IDC_ARROW));
          return FALSE;
      }
    }
    case WM_NCHITTEST: {
      if (record->layerWidget == nullptr) return HTCLIENT;
      const CMsgWidget& widget = *record->layerWidget;
      // The point arrives in screen coordinates, while the rectangles below are in widget
      // coordinates.
      const QPoint p = widget.mapFromGlobal(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      if (!widget.rect().contains(p)) return HTNOWHERE;
      if (widget.ClientRect().contains(p)) return HTCLIENT;
      if ((record->style & WS_THICKFRAME) == 0) return HTBORDER;
      // The band is tested along each edge and corners come first. With width 200 and band 4, x
      // from 0 to 3 is left and 196 to 199 is right. Points outside the client area but inside the
      // band, such as those over a scroll bar, give HTBORDER.
      const int band = BandWidth(record->style, record->exStyle);
      const bool left = p.x() < band;
      const bool right = p.x() >= widget.width() - band;
      const bool top = p.y() < band;
      const bool bottom = p.y() >= widget.height() - band;
      if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
      if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
      if (left) return HTLEFT;
      if (right) return HTRIGHT;
      return HTBORDER;
    }
    case WM_ERASEBKGND: {
      const auto background =
          reinterpret_cast<uintptr_t>(record->windowClass ? record->windowClass->background : nullptr);
      auto* painter = reinterpret_cast<QPainter*>(wParam);
      if (background == 0 || IsDrawingContext(painter) == FALSE || record->layerWidget == nullptr) return 0;
      // The painter is used in client coordinates, so the fill starts at (0, 0) and not at the
      // client origin within the widget.
      const QRect client(QPoint(0, 0), record->layerWidget->ClientRect().size());
      // The background is read as a system colour index plus one, which leaves 0 free to mean
      // none: a value of 6 fills with colour 5.
      painter->fillRect(client, ColorRefToQt(GetSysColor(static_cast<int>(background) - 1)));
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace velmora
