#include "optiondialog/CodeOptionDlg.h"

#include <QFontMetrics>

#include "optiondialog/CodeOptionWords.h"

namespace velmora {

namespace {

// The dialog's size and its controls' rectangles, in dialog units.
constexpr int kDialogWidth = 443;
constexpr int kDialogHeight = 175;
constexpr int kListRect[] = {1, 1, 440, 117};
constexpr int kWordsRect[] = {1, 118, 440, 39};
constexpr int kOkRect[] = {345, 157, 43, 17};
constexpr int kCancelRect[] = {398, 157, 43, 17};

// A name this wide or narrower gets some room added.
constexpr int kNarrowName = 120;
constexpr int kNarrowNameRoom = 20;

const char kEncryptionChinese[] = "使能代码加密";
const char kEncryptionEnglish[] = "Enable code encryption";
const char kEncryptionWarningChinese[] = "勾选该选项将会对芯片加密，通过Tavisto不能读取芯片内容!";
const char kEncryptionWarningEnglish[] =
    "Check this option will encrypt the chip, Tavisto can not read the content of the chip! ";

// The average width of the 52 letters, rounded as Windows rounds it.
int AverageLetterWidth(const QFontMetrics& metrics) {
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return (letters / 26 + 1) / 2;
}

// Dialog units as Windows derives them from a dialog's font: a quarter of the average letter
// width across, an eighth of the line height down.
class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics)
      : m_baseX(AverageLetterWidth(metrics)), m_baseY(metrics.height()) {}

  int X(int units) const { return (units * m_baseX + 2) / 4; }
  int Y(int units) const { return (units * m_baseY + 4) / 8; }
  QRect Rect(const int (&r)[4]) const { return QRect(X(r[0]), Y(r[1]), X(r[2]), Y(r[3])); }

 private:
  int m_baseX;
  int m_baseY;
};

std::string SelectedChoiceName(const CODE_OPTION_ITEM& item) {
  for (const CODE_OPTION_CHOICE& choice : item.choices) {
    if (choice.selected) return choice.Name;
  }
  return {};
}

// The box a pick of the choice shows: its own message, else the encryption warning for the
// two encryption choices.
void ShowPickMessage(const CODE_OPTION_CHOICE& choice, const QString& picked) {
  if (!choice.Message.empty()) {
    C_CodeOptionPropList::ShowMessage(choice.Message);
  } else if (picked == QString::fromUtf8(kEncryptionChinese)) {
    C_CodeOptionPropList::ShowMessage(kEncryptionWarningChinese);
  } else if (picked == QString::fromUtf8(kEncryptionEnglish)) {
    C_CodeOptionPropList::ShowMessage(kEncryptionWarningEnglish);
  }
}

}  // namespace

C_CodeOptionDlg::C_CodeOptionDlg(std::string chipName, std::string language, const CODE_OPTION_BUFFER& buffer,
                                 const std::string& path, QWidget* parent)
    : CKitDialog(parent),
      m_list(new C_CodeOptionPropList(this)),
      m_buffer(buffer),
      m_chipName(std::move(chipName)),
      m_language(std::move(language)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_words(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("CodeOption"));
  EnableVisualManagerStyle(true, true);
  m_list->SetPath(path);
  m_ok->setDefault(true);
  m_words->setReadOnly(true);
  m_words->setLineWrapMode(QPlainTextEdit::NoWrap);
  const DialogUnits units(fontMetrics());
  setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));
  m_words->setGeometry(units.Rect(kWordsRect));
  m_ok->setGeometry(units.Rect(kOkRect));
  m_cancel->setGeometry(units.Rect(kCancelRect));
  connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_list, &CKitPropList::PropertyChanged, this,
          [this](CKitPropList*, CKitProp* row) { OnPropertyChanged(row); });
}

bool C_CodeOptionDlg::OnInitDialog() {
  CreatePropList();
  m_list->BuildRows(m_chipName, m_language);
  m_incoming = m_list->ApplyWords(m_buffer, m_language);
  ShowWords(m_buffer);
  OPTION_CONTEXT context = m_list->Context(m_language);
  // What the opening check rejects it has already shown and mended.
  static_cast<void>(CheckConditions(context, {}));
  ApplyLanguage();
  FitNameColumn();
  return true;
}

void C_CodeOptionDlg::OnOK() {
  ComputeWords();
  CKitDialog::OnOK();
}

void C_CodeOptionDlg::CreatePropList() {
  m_list->setGeometry(DialogUnits(fontMetrics()).Rect(kListRect));
  m_list->SetVSDotNetLook(true);
  m_list->MarkModifiedProperties(true);
  m_list->SetNameAlign(Qt::AlignLeft);
  m_list->SetAlphabeticMode(true);
  // The header stays off unless the language names its columns.
  m_list->EnableHeaderCtrl(false);
  m_list->EnableDescriptionArea(false);
  m_list->SetCommandsVisible(false);
}

void C_CodeOptionDlg::ShowWords(const CODE_OPTION_BUFFER& buffer) {
  m_words->setPlainText(QString::fromStdString(FormatWords(buffer)));
}

void C_CodeOptionDlg::ApplyLanguage() {
  if (m_language == "Chinese") {
    m_ok->setText(QStringLiteral("确定"));
    m_cancel->setText(QStringLiteral("取消"));
    setWindowTitle(QStringLiteral("代码选项"));
    m_list->EnableHeaderCtrl(true, QStringLiteral("选项"), QStringLiteral("值"));
  } else if (m_language == "English") {
    m_ok->setText(QStringLiteral("OK"));
    m_cancel->setText(QStringLiteral("Cancel"));
    setWindowTitle(QStringLiteral("CodeOption"));
    m_list->EnableHeaderCtrl(true, QStringLiteral("Option"), QStringLiteral("Value"));
  }
}

void C_CodeOptionDlg::FitNameColumn() {
  QString longest;
  qsizetype longestBytes = 0;
  for (int i = 0; i < m_list->GetPropertyCount(); ++i) {
    const QString name = m_list->GetProperty(i)->GetName();
    const qsizetype bytes = name.toUtf8().size();
    if (bytes > longestBytes) {
      longest = name;
      longestBytes = bytes;
    }
  }
  // Rows with a choice are drawn as modified, in bold: measured so, they are never cut.
  QFont font = m_list->font();
  font.setBold(true);
  int width = QFontMetrics(font).horizontalAdvance(longest);
  if (width <= kNarrowName) width += kNarrowNameRoom;
  m_list->SetLeftColumnWidth(m_list->LeftColumnWidthForName(width));
}

void C_CodeOptionDlg::OnPropertyChanged(CKitProp* row) {
  QString picked = row->GetValue().toString();
  const QString marker = QString::fromStdString(C_CodeOptionPropList::ReadOnlyMarker(m_language));
  // Only a marker at the end is the one the row added; a name may hold the text elsewhere.
  if (!marker.isEmpty() && picked.endsWith(marker)) picked.chop(marker.size());
  OPTION_CONTEXT context = m_list->Context(m_language);
  for (CODE_OPTION_WORD& word : m_list->Model().shown) {
    for (CODE_OPTION_ITEM& item : word.items) {
      if (QString::fromStdString(item.Description) != row->GetName()) continue;
      for (CODE_OPTION_CHOICE& choice : item.choices) {
        if (QString::fromStdString(choice.Name) != picked) continue;
        const std::string previous = SelectedChoiceName(item);
        if (choice.ReadOnly) {
          context.showName(item, previous);
          continue;
        }
        for (CODE_OPTION_CHOICE& other : item.choices) other.selected = false;
        choice.selected = true;
        if (!CheckConditions(context, choice.Name)) {
          context.showName(item, previous);
          choice.selected = false;
          SelectOptionByName(previous, item);
        }
        if (choice.selected) ShowPickMessage(choice, picked);
      }
    }
  }
  ComputeWords();
  ShowWords(m_buffer);
}

void C_CodeOptionDlg::ComputeWords() { velmora::ComputeWords(m_list->Model(), m_incoming, m_buffer); }

}  // namespace velmora
