// Data sets, drop targets and the drag runner over QDrag.
#include <QDrag>
#include <QMimeData>

#include "MsgWindow.h"
#include "platform/errors.h"

namespace velmora {

namespace {

// Carries data between windows by drag and drop. A CDataSet holds bytes by format, MimeFromData
// turns it into Qt's form, and DoDragDrop passes it to the current runner, by default one built on
// QDrag. Windows receive drops by registering a target in their window record, which also makes
// their widget accept drops. The two text formats stand in for each other when data is read.
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = ToHResult(0x80040100u);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = ToHResult(0x80040101u);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = ToHResult(0x80040102u);

// The input is UTF-16 in bytes, so its length is halved to count units and an odd last byte is
// dropped.
std::string Utf16ToUtf8(const std::string& units) {
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()),
                                          static_cast<qsizetype>(units.size() / sizeof(char16_t)));
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// The result has two bytes for each UTF-16 unit and no terminator: "abc" becomes 6 bytes.
std::string Utf8ToUtf16(const std::string& utf8) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return std::string(reinterpret_cast<const char*>(text.utf16()),
                     static_cast<size_t>(text.size()) * sizeof(char16_t));
}

// The drag over Qt's own drag loop.
class CQtDragRunner : public IDragRunner {
 public:
  DWORD RunDrag(HWND source, const CDataSet& data, DWORD allowedEffects) override {
    QWidget* widget = WidgetOfWindow(source);
    if (widget == nullptr) return DROPEFFECT_NONE;
    // Not deleted here, because Qt disposes of a QDrag itself once the drag is over. The drag also
    // takes ownership of the QMimeData.
    auto* drag = new QDrag(widget);
    drag->setMimeData(MimeFromData(data));
    Qt::DropActions actions;
    if ((allowedEffects & DROPEFFECT_COPY) != 0) actions |= Qt::CopyAction;
    if ((allowedEffects & DROPEFFECT_MOVE) != 0) actions |= Qt::MoveAction;
    // exec blocks until the drop or cancel while events go on being handled, so other window code
    // can run before it returns.
    switch (drag->exec(actions, Qt::MoveAction)) {
      case Qt::MoveAction:
        return DROPEFFECT_MOVE;
      case Qt::CopyAction:
        return DROPEFFECT_COPY;
      default:
        return DROPEFFECT_NONE;
    }
  }
};

CQtDragRunner g_qtRunner;
// Borrowed, never null: SetDragRunner puts the Qt runner back when it is given null.
IDragRunner* g_runner = &g_qtRunner;

}  // namespace

// Replacing keeps a format's place in the list, and that order decides which text wins in
// MimeFromData.
void CDataSet::Set(UINT format, std::string_view bytes) {
  for (auto& [known, data] : m_formats) {
    if (known == format) {
      data.assign(bytes);
      return;
    }
  }
  m_formats.emplace_back(format, std::string(bytes));
}

bool CDataSet::HasFormat(UINT format) const {
  for (const auto& [known, data] : m_formats) {
    if (known == format) return true;
    // Each text format is made from the other.
    if ((format == CF_TEXT && known == CF_UNICODETEXT) || (format == CF_UNICODETEXT && known == CF_TEXT))
      return true;
  }
  return false;
}

bool CDataSet::GetData(UINT format, std::string* bytes) const {
  if (bytes == nullptr) return false;
  // An exact match is sought through the whole list first, so a set holding both text formats
  // returns the bytes stored for the one asked, not a conversion of the other.
  for (const auto& [known, data] : m_formats) {
    if (known == format) {
      *bytes = data;
      return true;
    }
  }
  for (const auto& [known, data] : m_formats) {
    if (format == CF_TEXT && known == CF_UNICODETEXT) {
      *bytes = Utf16ToUtf8(data);
      return true;
    }
    if (format == CF_UNICODETEXT && known == CF_TEXT) {
      *bytes = Utf8ToUtf16(data);
      return true;
    }
  }
  return false;
}

std::vector<UINT> CDataSet::Formats() const {
  std::vector<UINT> formats;
  for (const auto& [format, data] : m_formats) formats.push_back(format);
  return formats;
}

// Both text formats end in setText, so if the set holds both, the later one in the list replaces
// the earlier. Formats without a MIME name are left out. The caller owns the result.
QMimeData* MimeFromData(const CDataSet& data) {
  auto* mime = new QMimeData;
  for (UINT format : data.Formats()) {
    std::string bytes;
    if (!data.GetData(format, &bytes)) continue;
    if (format == CF_TEXT) {
      mime->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    } else if (format == CF_UNICODETEXT) {
      mime->setText(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size() / sizeof(char16_t))));
    } else if (const QString type = FormatMimeType(format); !type.isEmpty()) {
      mime->setData(type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
  }
  return mime;
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
  MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr || record->layerWidget == nullptr) return DRAGDROP_E_INVALIDHWND;
  if (target == nullptr) return E_INVALIDARG;
  // One target per window: a new one is refused until RevokeDragDrop clears the old. The pointer
  // is stored but not deleted on revoking, so the target must outlive its registration.
  if (record->dropTarget != nullptr) return DRAGDROP_E_ALREADYREGISTERED;
  record->dropTarget = target;
  record->layerWidget->setAcceptDrops(true);
  return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
  MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr || record->layerWidget == nullptr) return DRAGDROP_E_INVALIDHWND;
  if (record->dropTarget == nullptr) return DRAGDROP_E_NOTREGISTERED;
  record->dropTarget = nullptr;
  record->layerWidget->setAcceptDrops(false);
  return S_OK;
}

IDragRunner* SetDragRunner(IDragRunner* runner) {
  // The built-in runner is reported as null, so passing the returned value back later restores
  // whichever runner was in place.
  IDragRunner* previous = g_runner == &g_qtRunner ? nullptr : g_runner;
  g_runner = runner != nullptr ? runner : &g_qtRunner;
  return previous;
}

HRESULT DoDragDrop(HWND source, const CDataSet& data, DWORD allowedEffects, DWORD* effect) {
  DWORD result = DROPEFFECT_NONE;
  if (UiWindowRecord(source) != nullptr)
    result = g_runner->RunDrag(source, data, allowedEffects) & allowedEffects;
  if (effect != nullptr) *effect = result;
  return result == DROPEFFECT_NONE ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
}

}  // namespace velmora
