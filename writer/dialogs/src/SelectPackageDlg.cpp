/*
 * Lets the operator pick one package from a semicolon-separated list: OnInitDialog splits and
 * sorts the names, and OnOK stores the selected one in m_strPackage.
 */
#include "writer/SelectPackageDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace velmora {

CSelectPackageDlg::CSelectPackageDlg(const QString& packages, QWidget* parent)
    : CKitDialog(parent),
      m_strPackages(packages),
      m_list(new QComboBox(this)),
      m_ok(new QPushButton(QStringLiteral("选择"), this)) {
  setWindowTitle(QStringLiteral("选择封装"));
  EnableVisualManagerStyle(true, true);
  m_list->setMinimumContentsLength(12);
  setMinimumWidth(260);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("请选择封装方法:"), this));
  layout->addWidget(m_list);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  m_ok->setDefault(true);
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool CSelectPackageDlg::OnInitDialog() {
  // Upper-casing before the sort makes the order independent of case, and empty parts are dropped:
  // "sop8;;qfp32" lists QFP32, then SOP8. The result is therefore in upper case, whatever the
  // caller's spelling.
  QStringList packages = m_strPackages.toUpper().split(u';', Qt::SkipEmptyParts);
  packages.sort();
  m_list->addItems(packages);
  if (m_list->count() > 0) m_list->setCurrentIndex(0);
  // A dialog of fixed size: the window manager draws it no resizing handle.
  setFixedSize(sizeHint().expandedTo(minimumSize()));
  return true;
}

void CSelectPackageDlg::OnOK() {
  // An empty list has index -1; m_strPackage then stays as it was, though the dialog still ends
  // with IDOK.
  if (m_list->currentIndex() >= 0) m_strPackage = m_list->currentText();
  EndDialog(IDOK);
}

}  // namespace velmora
