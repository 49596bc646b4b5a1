// The clipboard over QClipboard, formats as MIME types, and the process's plain-text clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "MsgWindow.h"
#include "platform/errors.h"

namespace velmora {

namespace {

// Gives callers a Win32-style sequence of open, edit and close over the desktop clipboard.
// OpenClipboard marks the one shared state as open, EmptyClipboard and SetClipboardData edit a
// private QMimeData, and CloseClipboard hands that to Qt in one step, so the edits appear on the
// desktop together. Reads go through CMimeSource, which maps a format number to a MIME type and
// the content to bytes. CDesktopClipboard wraps the same functions for UTF-8 text.
constexpr const char* kTextType = "text/plain";

struct ClipboardState {
  bool open = false;
  // What the opener changed, handed to the desktop when it closes.
  std::unique_ptr<QMimeData> pending;
};

ClipboardState& TheClipboard() {
  static ClipboardState state;
  return state;
}

// The thread is tested before the state is read, because the state has no lock and is kept to the
// UI thread.
bool CheckOpen() {
  if (!OnUiThread()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (!TheClipboard().open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  return true;
}

// An opener with edits reads back its own pending content; otherwise the desktop's is used. The
// pointer is borrowed, so use it before the next edit or clipboard change.
const QMimeData* CurrentData() {
  ClipboardState& state = TheClipboard();
  if (state.open && state.pending) return state.pending.get();
  return QGuiApplication::clipboard()->mimeData();
}

std::unique_ptr<QMimeData> CopyOf(const QMimeData* source) {
  auto copy = std::make_unique<QMimeData>();
  if (source != nullptr) {
    for (const QString& type : source->formats()) copy->setData(type, source->data(type));
  }
  return copy;
}

}  // namespace

// Both text formats share one MIME type. Other formats need a name, and an empty result means the
// format has none.
QString FormatMimeType(UINT format) {
  if (format == CF_TEXT || format == CF_UNICODETEXT) return QString::fromLatin1(kTextType);
  const std::string name = ClipboardFormatName(format);
  if (name.empty()) return {};
  return QStringLiteral("application/x-velmora-") + QString::fromUtf8(name.c_str());
}

bool CMimeSource::HasFormat(UINT format) const {
  if (m_mime == nullptr) return false;
  if (format == CF_TEXT || format == CF_UNICODETEXT) return m_mime->hasText();
  const QString type = FormatMimeType(format);
  return !type.isEmpty() && m_mime->hasFormat(type);
}

// Text comes back without a terminator: "ab" gives 2 bytes for CF_TEXT and 4 for CF_UNICODETEXT.
bool CMimeSource::GetData(UINT format, std::string* bytes) const {
  if (bytes == nullptr || !HasFormat(format)) return false;
  if (format == CF_TEXT) {
    const QByteArray utf8 = m_mime->text().toUtf8();
    bytes->assign(utf8.constData(), static_cast<size_t>(utf8.size()));
  } else if (format == CF_UNICODETEXT) {
    const QString text = m_mime->text();
    bytes->assign(reinterpret_cast<const char*>(text.utf16()),
                  static_cast<size_t>(text.size()) * sizeof(char16_t));
  } else {
    const QByteArray data = m_mime->data(FormatMimeType(format));
    bytes->assign(data.constData(), static_cast<size_t>(data.size()));
  }
  return true;
}

BOOL OpenClipboard(HWND) {
  if (!OnUiThread()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  ClipboardState& state = TheClipboard();
  // Opens do not nest: a second one fails even from the same caller.
  if (state.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  state.open = true;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!CheckOpen()) return FALSE;
  ClipboardState& state = TheClipboard();
  state.open = false;
  // setMimeData takes ownership, and release() leaves pending null, so the next opener starts
  // without edits. With no edits the desktop clipboard is left as it was.
  if (state.pending) QGuiApplication::clipboard()->setMimeData(state.pending.release());
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!CheckOpen()) return FALSE;
  // This must be an empty set and not null, since null makes SetClipboardData start from a copy of
  // the desktop's content, bringing back what was emptied.
  TheClipboard().pending = std::make_unique<QMimeData>();
  return TRUE;
}

BOOL SetClipboardData(UINT format, const void* data, size_t size) {
  if (!CheckOpen()) return FALSE;
  const QString type = FormatMimeType(format);
  if (type.isEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ClipboardState& state = TheClipboard();
  // Without a prior EmptyClipboard the first edit starts from a copy, so the other formats survive
  // the close.
  if (!state.pending) state.pending = CopyOf(QGuiApplication::clipboard()->mimeData());
  const auto* bytes = static_cast<const char*>(data);
  if (data == nullptr) size = 0;
  if (format == CF_TEXT) {
    state.pending->setText(QString::fromUtf8(bytes, static_cast<qsizetype>(size)));
  } else if (format == CF_UNICODETEXT) {
    // The size is in bytes: 5 bytes give 2 UTF-16 units and the odd byte is dropped.
    state.pending->setText(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes),
                                              static_cast<qsizetype>(size / sizeof(char16_t))));
  } else {
    state.pending->setData(type, QByteArray(bytes, static_cast<qsizetype>(size)));
  }
  return TRUE;
}

BOOL GetClipboardData(UINT format, std::string* bytes) {
  if (!CheckOpen()) return FALSE;
  return CMimeSource(CurrentData()).GetData(format, bytes) ? TRUE : FALSE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (!OnUiThread()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return CMimeSource(CurrentData()).HasFormat(format) ? TRUE : FALSE;
}

bool CDesktopClipboard::Open(HWND owner) { return OpenClipboard(owner) != FALSE; }

void CDesktopClipboard::Close() {
  // Closing a clipboard that is not open changes nothing.
  [[maybe_unused]] const BOOL closed = CloseClipboard();
}

bool CDesktopClipboard::Empty() { return EmptyClipboard() != FALSE; }

bool CDesktopClipboard::GetText(std::string& text) { return GetClipboardData(CF_TEXT, &text) != FALSE; }

bool CDesktopClipboard::SetText(std::string_view text) {
  return SetClipboardData(CF_TEXT, text.data(), text.size()) != FALSE;
}

}  // namespace velmora
