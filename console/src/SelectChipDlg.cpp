/*
 * Lets the operator pick a chip model and the start address of its NVDS file. OnInitDialog lists
 * the catalogue's models and restores the saved index; OnSelChangeChip then fills the address
 * field to suit the model. OnOK copies both into members and ends the dialog only if the address
 * passes the check, while closeEvent is where the index and the address go into the settings.
 */
#include "console/SelectChipDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>

#include <cstdio>

#include "console/ChipCatalogue.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "program/BodyFiles.h"
#include "program/ChipGroups.h"

namespace velmora {

namespace {

constexpr char kChoiceSection[] = "m_ChipType";
constexpr char kIndexKey[] = "index";
// Where the fixed-NVDS models' NVDS file goes, as the start address the operator sees.
constexpr char kFixedNvdsStart[] = "7C000";

void Tell(const char* text) {
  static_cast<void>(CurrentPrompt().MessageBox(text, std::string(), MB_OK | MB_ICONWARNING));
}

// Pads to at least five hex digits: 0x1000 gives "01000". A full 32-bit value still fits the
// buffer.
QString NvdsStartText(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%05X", address);
  return QString::fromLatin1(text);
}

}  // namespace

CSelectChipDlg::CSelectChipDlg(QWidget* parent)
    : CKitDialog(parent), m_form(*this, QStringLiteral("请选择芯片类型：")) {
  setWindowTitle(QStringLiteral("BIN文件配置"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // activated fires only on the user's own choice, not on setCurrentIndex, which is why
  // OnInitDialog calls OnSelChangeChip itself.
  connect(m_form.List(), &QComboBox::activated, this, [this] { OnSelChangeChip(); });
}

bool CSelectChipDlg::OnInitDialog() {
  QStringList models;
  for (const std::string& model : ReadChipIdCatalogue()) models << QString::fromStdString(model);
  m_form.SetEntries(models);
  if (m_form.List()->count() > 0) {
    // An index past the list chooses nothing; the selection step then finds no model.
    const std::string index = GetSettingString(kChoiceSection, kIndexKey, "0");
    // Text that is no number converts to 0 and so picks the first model.
    const int chosen = QString::fromStdString(index).toInt();
    m_form.List()->setCurrentIndex(chosen < m_form.List()->count() ? chosen : -1);
    OnSelChangeChip();
  }
  return true;
}

void CSelectChipDlg::OnSelChangeChip() {
  const std::string model = ChosenModel();
  BODY_INFO body;
  if (!LoadChipDescription(model, body)) Tell("读取型号配置 文件失败");
  QLineEdit& start = *m_form.StartEdit();
  // The fixed group is tested first, so it wins over an NVDS area given in the description. Both
  // lock the field; a model with neither gets back the address saved under its own name, and the
  // field stays editable.
  if (InChipGroup(ChipGroup::MODELS_FIXED_NVDS, model, body.BaseBodyName)) {
    start.setText(QString::fromLatin1(kFixedNvdsStart));
    start.setReadOnly(true);
  } else if (body.NVDSMaxSize != 0) {
    start.setText(NvdsStartText(body.NVDSAddress));
    start.setReadOnly(true);
  } else {
    const std::string typed =
        model.empty() ? std::string() : GetSettingString(kChoiceSection, model.c_str(), "");
    start.setText(QString::fromStdString(typed));
    start.setReadOnly(false);
  }
}

void CSelectChipDlg::OnOK() {
  const std::string model = ChosenModel();
  if (!model.empty()) m_strBodyName = model;
  const QString start = m_form.StartEdit()->text();
  m_strStartAddress = start.toStdString();
  if (const QString problem = CStartAddressForm::StartAddressProblem(start); !problem.isEmpty()) {
    Tell(problem.toStdString().c_str());
    return;
  }
  EndDialog(IDOK);
}

void CSelectChipDlg::closeEvent(QCloseEvent* event) {
  const int index = m_form.List()->currentIndex();
  // Without a selection there is no model name to serve as the key, so nothing is saved.
  if (index >= 0) {
    static_cast<void>(WriteSettingString(kChoiceSection, kIndexKey, std::to_string(index).c_str()));
    const std::string start = m_form.StartEdit()->text().toStdString();
    static_cast<void>(WriteSettingString(kChoiceSection, ChosenModel().c_str(), start.c_str()));
  }
  CKitDialog::closeEvent(event);
}

std::string CSelectChipDlg::ChosenModel() const {
  return m_form.List()->currentIndex() >= 0 ? m_form.List()->currentText().toStdString() : std::string();
}

}  // namespace velmora
