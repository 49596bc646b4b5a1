#include "console/GenerateVLNFileDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

#include "platform/prompt.h"

namespace velmora {

namespace {

constexpr char kSerialLength[] = "输入的SN码长度不为8,请输入正确SN码!";
constexpr char kLimitTooLarge[] = "烧录限制次数不能大于65535,请输入正确的烧录次数!";
constexpr char kFilter[] = "VLN File(*.vln)|*.vln||";
constexpr int kSerialDigits = 8;

constexpr QSize kDialogSize(360, 170);
constexpr QRect kHintRect(16, 14, 330, 22);
constexpr QRect kSerialRect(16, 40, 328, 24);
constexpr QRect kLimitLabelRect(16, 80, 100, 24);
constexpr QRect kLimitRect(116, 80, 120, 24);
constexpr QRect kLimitNoteRect(244, 80, 100, 24);
constexpr QRect kSaveRect(176, 126, 80, 28);
constexpr QRect kCancelRect(264, 126, 80, 28);

bool IsHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Whether a key press that types text may type it: only backspace and the accepted characters.
bool TypesOnly(const QKeyEvent& key, bool (*accepted)(QChar)) {
  const QString text = key.text();
  if (text.isEmpty() || key.key() == Qt::Key_Backspace) return true;
  if (!text.at(0).isPrint()) return true;
  return std::all_of(text.begin(), text.end(), accepted);
}

// Typing stops at eight characters; a pasted text is not cut, so a serial pasted with blanks
// around it is still whole when they are trimmed.
bool TypesPastLimit(const QKeyEvent& key, const QLineEdit& edit) {
  if (key.text().isEmpty() || !key.text().at(0).isPrint()) return false;
  return edit.text().size() - edit.selectedText().size() + key.text().size() > kSerialDigits;
}

int Box(const char* text) { return CurrentPrompt().MessageBox(text, std::string(), MB_OK); }

// A signed decimal number as the C library reads one, held to the 32-bit range; 0 for no
// number.
int32_t ReadLimit(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

CGenerateVLNFileDlg::CGenerateVLNFileDlg(std::string sourcePath, QWidget* parent)
    : CVStyleDlg(parent),
      m_strSourcePath(std::move(sourcePath)),
      m_pSerial(new QLineEdit(this)),
      m_pLimit(new QLineEdit(this)),
      m_pSave(new QPushButton(QStringLiteral("保存"), this)),
      m_pCancel(new QPushButton(QStringLiteral("取消"), this)) {
  setWindowTitle(QStringLiteral("VLN File"));
  setFixedSize(kDialogSize);
  (new QLabel(QStringLiteral("提示:输入烧录器SN码(长度只能为8,十六进制表示)"), this))->setGeometry(kHintRect);
  m_pSerial->setGeometry(kSerialRect);
  m_pSerial->installEventFilter(this);
  (new QLabel(QStringLiteral("限制烧录次数："), this))->setGeometry(kLimitLabelRect);
  m_pLimit->setGeometry(kLimitRect);
  m_pLimit->installEventFilter(this);
  (new QLabel(QStringLiteral("(10进制表示)"), this))->setGeometry(kLimitNoteRect);
  m_pSave->setGeometry(kSaveRect);
  m_pSave->setDefault(true);
  m_pCancel->setGeometry(kCancelRect);
  connect(m_pSave, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CGenerateVLNFileDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (watched == m_pSerial && (!TypesOnly(key, IsHexDigit) || TypesPastLimit(key, *m_pSerial))) return true;
    // A number edit: digits only while typing.
    if (watched == m_pLimit && !TypesOnly(key, IsDigit)) return true;
  }
  return CVStyleDlg::eventFilter(watched, event);
}

std::string CGenerateVLNFileDlg::ProposedFileName(const std::string& sourcePath) {
  if (sourcePath.empty()) return {};
  std::string name = sourcePath.substr(sourcePath.find_last_of("/\\") + 1);
  const size_t dot = name.rfind('.');
  name.erase(dot == std::string::npos ? 0 : dot);
  return name + ".vln";
}

void CGenerateVLNFileDlg::OnOK() {
  // 1. A pasted serial can hold any character; only eight hexadecimal digits name a writer.
  const QString serial = m_pSerial->text().trimmed();
  if (serial.size() != kSerialDigits || !std::all_of(serial.begin(), serial.end(), IsHexDigit)) {
    Box(kSerialLength);
    return;
  }
  // 2. The writer keeps the limit in 16 bits: a negative one would wrap into another limit.
  const int32_t limit = ReadLimit(m_pLimit->text().toStdString());
  if (limit > kMaxLimit || limit < 0) {
    Box(kLimitTooLarge);
    return;
  }
  // 3. to 5.
  FILE_DIALOG_REQUEST request;
  request.mode = FileDialogMode::Save;
  request.filter = kFilter;
  request.defaultExt = "vln";
  request.fileName = ProposedFileName(m_strSourcePath);
  request.overwritePrompt = true;
  std::string chosen;
  if (!CurrentPrompt().AskFile(request, chosen) || chosen.empty()) return;
  m_nSerialNumber = static_cast<uint32_t>(std::strtoul(serial.toStdString().c_str(), nullptr, 16));
  m_nWriteLimit = limit;
  m_strDestination = chosen;
  EndDialog(IDOK);
}

}  // namespace velmora
