/*
 * Shows a fixed-size dialog with an icon, two lines of text, a read-only remark and an OK button
 * that accepts it. The constructor places the widgets, and OnInitDialog then fills the title and
 * the texts from the configuration's "About" section.
 */
#include "console/AboutDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/SettingsHelpers.h"
#include "platform/ui/resources.h"

namespace velmora {

namespace {

constexpr char kAboutSection[] = "About";

// Pixels inside the fixed window. The remark and the OK button both end at x = 424 (16 + 408 and
// 344 + 80), which leaves the same 16 pixels as on the left.
constexpr QSize kDialogSize(440, 230);
constexpr QRect kIconRect(16, 16, 32, 32);
constexpr QRect kLabel1Rect(64, 16, 360, 22);
constexpr QRect kLabel2Rect(64, 42, 360, 22);
constexpr QRect kRemarkRect(16, 76, 408, 98);
constexpr QRect kOkRect(344, 188, 80, 28);

// The configuration's line breaks are CR LF; a Qt text takes a plain line feed.
QString AboutText(const char* key) {
  return QString::fromStdString(ReadConfigString(key, kAboutSection))
      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : CVStyleDlg(parent),
      m_pIcon(new QLabel(this)),
      m_pLabel1(new QLabel(this)),
      m_pLabel2(new QLabel(this)),
      m_pRemark(new QPlainTextEdit(this)),
      m_pOk(new QPushButton(QStringLiteral("确定"), this)) {
  setFixedSize(kDialogSize);
  m_pIcon->setGeometry(kIconRect);
  m_pIcon->setPixmap(ResourceIcon(kIconId).pixmap(kIconRect.size()));
  m_pLabel1->setGeometry(kLabel1Rect);
  m_pLabel2->setGeometry(kLabel2Rect);
  m_pRemark->setGeometry(kRemarkRect);
  m_pRemark->setReadOnly(true);
  m_pOk->setGeometry(kOkRect);
  m_pOk->setDefault(true);
  connect(m_pOk, &QPushButton::clicked, this, &CAboutDlg::accept);
}

bool CAboutDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  setWindowTitle(AboutText("Caption"));
  m_pLabel1->setText(AboutText("Lable1"));
  m_pLabel2->setText(AboutText("Lable2"));
  // Markup characters show as they are here, while a QLabel detects rich text by itself.
  m_pRemark->setPlainText(AboutText("Remark"));
  return true;
}

}  // namespace velmora
