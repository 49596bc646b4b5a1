/*
 * Edits one grid value as text in a child widget of the grid and hands the result back. Enter, Tab
 * and loss of focus commit through EndEdit, Escape goes through CancelEdit, and both call the
 * grid's OnEditDone and then Finish. m_bDone lets just one of these paths report, and Finish
 * schedules the widget's deletion, so an editor serves a single edit.
 */
#include "views/MemoryEdit.h"

#include <QApplication>
#include <QKeyEvent>

#include "views/MemoryCache.h"
#include "views/MemoryCtrl.h"

namespace velmora {

namespace {

QString TrimBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

CMemoryEdit::CMemoryEdit(CMemoryCtrl* grid, const QString& filter)
    : QLineEdit(grid), m_pGrid(grid), m_filter(filter) {
  setFrame(false);
  hide();
}

QString CMemoryEdit::FilterOf(int displayType) {
  switch (displayType) {
    case kDisplayHex:
      return QStringLiteral("0123456789abcdefABCDEF");
    case kDisplaySigned:
      return QStringLiteral("0123456789+-");
    case kDisplayUnsigned:
      return QStringLiteral("0123456789");
    case kDisplayFloat:
      return QStringLiteral("0123456789#Ee.+-");
    case kDisplayBinary:
      return QStringLiteral("01");
    default:
      // An empty filter makes keyPressEvent accept any character.
      return {};
  }
}

void CMemoryEdit::EndEdit(int key) {
  if (m_bDone) return;
  const QString text = TrimBlanks(this->text());
  // Set before the grid is called, because losing focus in OnEditDone or Finish would otherwise
  // commit a second time.
  m_bDone = true;
  const QByteArray bytes = text.toUtf8();
  m_pGrid->OnEditDone(key, text == m_startText, bytes.constData());
  Finish();
}

void CMemoryEdit::CancelEdit() {
  if (m_bDone) return;
  m_bDone = true;
  m_pGrid->OnEditDone(0, false, nullptr);
  Finish();
}

void CMemoryEdit::Finish() {
  // Focus goes back to the grid only if it is still here; after a click elsewhere it stays where
  // the user put it.
  if (hasFocus()) m_pGrid->setFocus(Qt::OtherFocusReason);
  hide();
  // Deferred, since this runs inside the widget's own event handlers.
  deleteLater();
}

bool CMemoryEdit::event(QEvent* event) {
  // Tab ends the edit before the dialog's focus chain sees it.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      EndEdit(kEditKeyTab);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void CMemoryEdit::focusInEvent(QFocusEvent* event) {
  if (m_bFirstFocus) {
    m_bFirstFocus = false;
    // EndEdit compares against this text, so the box has to be filled before it first gets focus.
    m_startText = text();
  }
  QLineEdit::focusInEvent(event);
}

void CMemoryEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!m_bDone) EndEdit(0);
}

void CMemoryEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EndEdit(kEditKeyEnter);
      return;
    case Qt::Key_Escape:
      CancelEdit();
      return;
    default:
      break;
  }
  const QString typed = event->text();
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  // Backspace and the like carry no printable character and pass, as do Ctrl shortcuts.
  if (!control && !m_filter.isEmpty() && typed.size() == 1 && typed[0].isPrint() &&
      !m_filter.contains(typed[0])) {
    QApplication::beep();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace velmora
