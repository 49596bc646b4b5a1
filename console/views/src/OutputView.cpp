#include "views/OutputView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/ui/bridge.h"
#include "platform/uithread.h"

namespace velmora {

COutputView::COutputView(QWidget* parent) : QWidget(parent), m_pText(new QPlainTextEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pText);
  m_pText->setReadOnly(true);
  m_pText->setFrameShape(QFrame::NoFrame);
  m_pText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

bool COutputView::Create(QWidget* parent, QObject* owner) {
  setParent(parent);
  m_pOwner = owner;
  show();
  return true;
}

void COutputView::AppendText(const char* text) {
  if (text == nullptr || *text == '\0') return;
  const QString copy = QString::fromUtf8(text);
  if (IsUiThread()) {
    AppendOnUiThread(copy);
  } else {
    static_cast<void>(RunOnUiThread([this, &copy] { AppendOnUiThread(copy); }));
  }
}

void COutputView::AppendOnUiThread(const QString& text) {
  QTextCursor end(m_pText->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  m_pText->verticalScrollBar()->setValue(m_pText->verticalScrollBar()->maximum());
}

void COutputView::SetReadOnly(bool readOnly) { m_pText->setReadOnly(readOnly); }

bool COutputView::IsReadOnly() const { return m_pText->isReadOnly(); }

void COutputView::ClearAll() { m_pText->clear(); }

QString COutputView::Text() const { return m_pText->toPlainText(); }

}  // namespace velmora
