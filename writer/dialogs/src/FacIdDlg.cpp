/*
 * Asks for the identifier of a production station and, optionally, for the printer, interval and
 * paper size of automatic label printing. The constructor lays out the controls, and OnInitDialog
 * fills them from the installed printers and the saved settings. OnOK checks the input, copies it
 * into the result members and saves it under the same keys for the next opening. The label
 * controls follow the automatic printing box through EnableLabelControls.
 */
#include "writer/FacIdDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <string>

#include "common/LibraryBox.h"
#include "platform/settings.h"

namespace velmora {

namespace {

// OnInitDialog reads and OnOK writes under these names, so changing one makes its control start
// from the default instead of the value saved earlier.
constexpr char kProfile[] = "Portavix";
constexpr char kSection[] = "FacDialog";
constexpr char kFacIdKey[] = "IDC_EDIT_FACID";
constexpr char kIntervalKey[] = "IDC_EDIT_STEP";
constexpr char kWidthKey[] = "IDC_EDIT_WIDTH";
constexpr char kHeightKey[] = "IDC_EDIT_HEIGHT";
constexpr char kAutoPrintKey[] = "IDC_CHECK_AUTO_PRINT";
constexpr char kPrinterKey[] = "IDC_COMBO_PRINTER_LIST";
// Used when the settings hold no value. The interval counts successful writes, and the paper sizes
// are in millimetres, as the labels beside the edits say.
constexpr int kDefaultInterval = 100;
constexpr int kDefaultWidth = 60;
constexpr int kDefaultHeight = 30;
constexpr int kMaxFacIdLength = 32;
// Six characters keep a typed number between -99999 and 999999, well inside int32_t.
constexpr int kMaxNumberLength = 6;

// No validator is set, so letters can be typed; NumberOf reads such text as 0, and OnOK decides
// whether that is acceptable. The width leaves room for seven digits, one more than can be
// entered.
QLineEdit* NumberEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(kMaxNumberLength);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
  return edit;
}

// An edit's value as a signed number; text that is none gives 0.
int32_t NumberOf(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }

// Returns nothing, so that OnOK, itself void, can leave with "return Warn(...)" before it reaches
// EndDialog.
void Warn(const char* text) { static_cast<void>(ShowLibraryBox(text, MB_OK | MB_ICONWARNING)); }

}  // namespace

CFacIdDlg::CFacIdDlg(const CEnumPrinters& printers, QWidget* parent)
    : CKitDialog(parent),
      m_printers(printers),
      m_facId(new QLineEdit(this)),
      m_autoPrint(new QCheckBox(QStringLiteral("自动打印标签"), this)),
      m_printerList(new QComboBox(this)),
      m_interval(NumberEdit(this)),
      m_width(NumberEdit(this)),
      m_height(NumberEdit(this)),
      m_ok(new QPushButton(QStringLiteral("开始"), this)) {
  setWindowTitle(QStringLiteral("输入生产机位标识"));
  EnableVisualManagerStyle(true, true);
  m_facId->setMaxLength(kMaxFacIdLength);
  m_printerList->setMinimumContentsLength(16);

  auto* printerLabel = new QLabel(QStringLiteral("选择打印机："), this);
  auto* intervalLabel = new QLabel(QStringLiteral("打印间隔数："), this);
  auto* intervalNote = new QLabel(QStringLiteral("(烧录成功个数后开始打印)"), this);
  auto* widthLabel = new QLabel(QStringLiteral("打印纸宽度："), this);
  auto* widthUnit = new QLabel(QStringLiteral("毫米"), this);
  auto* heightLabel = new QLabel(QStringLiteral("打印纸高度："), this);
  auto* heightUnit = new QLabel(QStringLiteral("毫米"), this);
  // The captions and units are listed with their inputs so that the whole block greys out
  // together. The check box and the station edit stay out of the list, or switching printing off
  // would lock them too.
  m_labelControls = {m_printerList, m_interval, m_width,   m_height,    printerLabel, intervalLabel,
                     intervalNote,  widthLabel, widthUnit, heightLabel, heightUnit};

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("请输入一个生产机位的标识："), this));
  auto* station = new QHBoxLayout;
  station->addWidget(new QLabel(QStringLiteral("机位编号："), this));
  station->addWidget(m_facId, 1);
  layout->addLayout(station);
  layout->addWidget(new QLabel(QStringLiteral("（生产机位标识用来标识本次烧录的机位）"), this));
  layout->addSpacing(6);
  layout->addWidget(m_autoPrint);
  auto* grid = new QGridLayout;
  grid->addWidget(printerLabel, 0, 0);
  grid->addWidget(m_printerList, 0, 1, 1, 2);
  grid->addWidget(intervalLabel, 1, 0);
  grid->addWidget(m_interval, 1, 1);
  grid->addWidget(intervalNote, 1, 2);
  grid->addWidget(widthLabel, 2, 0);
  grid->addWidget(m_width, 2, 1);
  grid->addWidget(widthUnit, 2, 2);
  grid->addWidget(heightLabel, 3, 0);
  grid->addWidget(m_height, 3, 1);
  grid->addWidget(heightUnit, 3, 2);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  m_ok->setDefault(true);
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // The clicked signal comes from the operator's clicks and not from setChecked, which is why
  // OnInitDialog has to call EnableLabelControls itself.
  connect(m_autoPrint, &QCheckBox::clicked, this, [this](bool checked) { EnableLabelControls(checked); });
}

// Restores the last accepted input. The printer list must be filled before the saved printer is
// looked up in it.
bool CFacIdDlg::OnInitDialog() {
  QStringList names;
  for (int i = 0; i < m_printers.GetCount(); ++i) names << m_printers.GetName(i);
  names.sort(Qt::CaseInsensitive);
  m_printerList->addItems(names);
  // The first printer in sorted order stays selected when the saved one is not found.
  if (m_printerList->count() > 0) m_printerList->setCurrentIndex(0);

  const std::string facId = GetProfileSettingString(kProfile, kSection, kFacIdKey, "");
  m_interval->setText(
      QString::number(GetProfileSettingInt(kProfile, kSection, kIntervalKey, kDefaultInterval)));
  m_width->setText(QString::number(GetProfileSettingInt(kProfile, kSection, kWidthKey, kDefaultWidth)));
  m_height->setText(QString::number(GetProfileSettingInt(kProfile, kSection, kHeightKey, kDefaultHeight)));
  const QString printer =
      QString::fromStdString(GetProfileSettingString(kProfile, kSection, kPrinterKey, ""));
  // Matches by beginning and ignores case: a saved "label" selects "Label A" ahead of "Label B".
  // No match gives -1.
  const int saved = m_printerList->findText(printer, Qt::MatchStartsWith);
  if (saved >= 0) m_printerList->setCurrentIndex(saved);
  // Just the value 1 checks the box; OnOK writes 0 or 1.
  m_autoPrint->setChecked(GetProfileSettingInt(kProfile, kSection, kAutoPrintKey, 0) == 1);

  EnableLabelControls(m_autoPrint->isChecked());
  m_facId->setText(QString::fromStdString(facId));
  return true;
}

void CFacIdDlg::EnableLabelControls(bool enable) {
  for (QWidget* control : m_labelControls) control->setEnabled(enable);
}

// Every check comes before the first assignment, so a refused input leaves the result members and
// the saved settings as they were.
void CFacIdDlg::OnOK() {
  const QString facId = m_facId->text();
  if (facId.isEmpty()) return Warn("请先输入机台编号！");
  const QString printer = m_printerList->currentText();
  const int32_t interval = NumberOf(m_interval);
  const int32_t width = NumberOf(m_width);
  const int32_t height = NumberOf(m_height);
  const int32_t autoPrint = m_autoPrint->isChecked() ? 1 : 0;
  // With automatic printing off, the printer and numbers are not checked: an empty width is then
  // returned and saved as 0, and shown as 0 at the next opening.
  if (autoPrint != 0) {
    // The text is empty when no printers were listed, so automatic printing cannot be accepted
    // without one.
    if (printer.isEmpty()) return Warn("请选择一个有效的打印机！");
    // Also catches text that is no number: "12a" becomes 0 here.
    if (interval <= 0) return Warn("请先输入合法的打印间隔！");
    // A negative size is no label either.
    if (width <= 0 || height <= 0) return Warn("请先输入合法的打机尺寸！");
  }
  m_strFacId = facId;
  m_strPrinter = printer;
  m_nInterval = interval;
  m_nWidth = width;
  m_nHeight = height;
  m_nAutoPrint = autoPrint;
  // The UTF-8 copies are named variables because the c_str() pointers below must stay valid during
  // the write calls.
  const std::string id = facId.toStdString();
  const std::string name = printer.toStdString();
  // The results of the writes are dropped, so the dialog ends with IDOK even if a setting could
  // not be saved.
  static_cast<void>(WriteProfileSettingString(kProfile, kSection, kFacIdKey, id.c_str()));
  static_cast<void>(WriteProfileSettingInt(kProfile, kSection, kIntervalKey, interval));
  static_cast<void>(WriteProfileSettingInt(kProfile, kSection, kWidthKey, width));
  static_cast<void>(WriteProfileSettingInt(kProfile, kSection, kHeightKey, height));
  static_cast<void>(WriteProfileSettingInt(kProfile, kSection, kAutoPrintKey, autoPrint));
  static_cast<void>(WriteProfileSettingString(kProfile, kSection, kPrinterKey, name.c_str()));
  EndDialog(IDOK);
}

}  // namespace velmora
