/*
 * Moves text to and from the desktop clipboard between Open and Close; outside that span the other
 * calls return false. The open state is a flag of this object, so it does not lock the clipboard
 * against other programs.
 */
#include "platform/ui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velmora {

namespace {

// The clipboard needs a GUI application. Without one this gives null and Open refuses, which is
// why the other methods can use the result unchecked.
QClipboard* Desktop() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
             ? QGuiApplication::clipboard()
             : nullptr;
}

}  // namespace

bool CQtClipboard::Open(HWND) {
  if (m_open || Desktop() == nullptr) return false;
  m_open = true;
  return true;
}

void CQtClipboard::Close() { m_open = false; }

bool CQtClipboard::Empty() {
  if (!m_open) return false;
  Desktop()->clear();
  return true;
}

bool CQtClipboard::GetText(std::string& text) {
  if (!m_open) return false;
  const QMimeData* data = Desktop()->mimeData();
  if (data == nullptr || !data->hasText()) return false;
  // The system code page is UTF-8.
  text = data->text().toStdString();
  return true;
}

bool CQtClipboard::SetText(std::string_view text) {
  if (!m_open) return false;
  Desktop()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return true;
}

}  // namespace velmora
