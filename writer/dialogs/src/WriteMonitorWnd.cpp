/*
 * Shows the progress of a write run as a log with totals of successes and failures. The window
 * does no counting of its own: ApplyUpdate takes JSON updates and puts their totals and text into
 * the widgets. The totals are painted red at construction and again when the palette changes.
 */
#include "writer/WriteMonitorWnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

// Plain red is hard to read on the dark themes' backgrounds.
QColor TotalColour() { return CKitVisualManager::IsDarkTheme() ? QColor(0xFF, 0x5C, 0x5C) : QColor(Qt::red); }

}  // namespace

CWriteMonitorWnd::CWriteMonitorWnd(QWidget* parent)
    : CKitDialog(parent),
      m_log(new QPlainTextEdit(this)),
      m_success(new QLabel(QStringLiteral("0"), this)),
      m_failure(new QLabel(QStringLiteral("0"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this)) {
  setWindowTitle(QStringLiteral("烧录状态监视"));
  setWindowModality(Qt::ApplicationModal);
  EnableVisualManagerStyle(true, true);
  m_log->setReadOnly(true);
  m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_log->setMinimumSize(560, 300);
  // Enter must not close the monitor through its one button.
  m_close->setAutoDefault(false);
  m_close->setDefault(false);
  for (QLabel* total : {m_success, m_failure}) total->setMinimumWidth(60);
  PaintTotalsRed();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_log, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("成功数量："), this));
  row->addWidget(m_success);
  row->addSpacing(24);
  row->addWidget(new QLabel(QStringLiteral("失败数量："), this));
  row->addWidget(m_failure);
  row->addStretch();
  row->addWidget(m_close);
  layout->addLayout(row);
  connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
}

bool CWriteMonitorWnd::OnInitDialog() {
  // The size has to be settled first, since the centring below works from the current geometry.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  return true;
}

// Members of the update are optional, and an absent total keeps its last value. Totals replace the
// shown number rather than add to it: "success" 5 shows 5 whatever stood there. Text that is not a
// JSON object is ignored.
void CWriteMonitorWnd::ApplyUpdate(const std::string& jsonUpdate) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(jsonUpdate));
  if (!document.isObject()) return;
  const QJsonObject update = document.object();
  if (update.contains(QStringLiteral("success")))
    m_success->setText(QString::number(update.value(QStringLiteral("success")).toInteger()));
  if (update.contains(QStringLiteral("failed")))
    m_failure->setText(QString::number(update.value(QStringLiteral("failed")).toInteger()));
  // Clearing comes before the line is added, so one update can empty the log and write its first
  // text. The member must be a number; a JSON true reads as 0 here and clears nothing.
  if (update.value(QStringLiteral("clear")).toInt() != 0) m_log->clear();
  const QString line = update.value(QStringLiteral("line")).toString();
  if (line.isEmpty()) return;
  // Insertion happens at the cursor, which the operator may have moved by clicking in the log. No
  // line break is added, so the text must bring its own.
  m_log->moveCursor(QTextCursor::End);
  m_log->insertPlainText(line);
  m_log->ensureCursorVisible();
}

void CWriteMonitorWnd::changeEvent(QEvent* event) {
  // A theme change comes as a new palette; the red follows its darkness.
  if (event->type() == QEvent::PaletteChange) PaintTotalsRed();
  CKitDialog::changeEvent(event);
}

// On a dark theme the sheet reads "color: #ff5c5c;", otherwise "color: #ff0000;".
void CWriteMonitorWnd::PaintTotalsRed() {
  // A style sheet of their own, since the theme's sheet would win over a palette.
  const QString sheet = QStringLiteral("color: %1;").arg(TotalColour().name());
  for (QLabel* total : {m_success, m_failure}) total->setStyleSheet(sheet);
}

}  // namespace velmora
