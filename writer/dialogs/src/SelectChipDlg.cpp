/*
 * Offers a list of chip bodies with a start address and hands back the chosen name and the address
 * text once StartAddressProblem finds nothing wrong.
 */
#include "writer/SelectChipDlg.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/prompt.h"

namespace velmora::portavix {

CSelectChipDlg::CSelectChipDlg(const QStringList& bodies, QWidget* parent)
    : CKitDialog(parent), m_bodies(bodies), m_form(*this, QStringLiteral("请选择芯片类型：")) {
  setWindowTitle(QStringLiteral("BIN文件配置"));
}

bool CSelectChipDlg::OnInitDialog() {
  m_form.SetEntries(m_bodies);
  if (m_form.List()->count() > 0) m_form.List()->setCurrentIndex(0);
  return true;
}

void CSelectChipDlg::OnOK() {
  const QString start = m_form.StartEdit()->text();
  // An empty text means the address is acceptable; otherwise the dialog stays open for a
  // correction.
  if (const QString problem = CStartAddressForm::StartAddressProblem(start); !problem.isEmpty()) {
    CurrentPrompt().MessageBox(problem.toStdString(), std::string(), MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
    return;
  }
  // With an empty list the index is -1 and m_strBodyName keeps its value.
  if (m_form.List()->currentIndex() >= 0) m_strBodyName = m_form.List()->currentText();
  m_strStartAddress = start;
  EndDialog(IDOK);
}

}  // namespace velmora::portavix
