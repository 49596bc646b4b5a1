#include "views/OutputStateMsgDlg.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

COutputStateMsgDlg::COutputStateMsgDlg(QWidget* parent) : CVStyleDlg(parent), m_pText(new QLabel(this)) {
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pText);
  m_pText->setAlignment(Qt::AlignCenter);
  m_pText->setWordWrap(true);
  resize(360, 160);
}

void COutputStateMsgDlg::SetText(const QString& text) { m_pText->setText(text); }

QString COutputStateMsgDlg::Text() const { return m_pText->text(); }

}  // namespace velmora
