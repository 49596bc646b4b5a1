/*
 * Builds a modal message box from the Windows MB_ flags: separate bit groups of the type choose
 * the buttons, the icon and the window flags. Each button ends the dialog with its own ID, and
 * Show runs the box and returns the result. CanDismiss governs both the close button and OnCancel,
 * so the two agree on whether the box may be left without an answer.
 */
#include "platform/ui/kit/KitMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "platform/ui/bridge.h"

namespace velmora {

namespace {

std::vector<std::pair<int, const char*>> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "确定"}, {IDCANCEL, "取消"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "中止"}, {IDRETRY, "重试"}, {IDIGNORE, "忽略"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "是"}, {IDNO, "否"}, {IDCANCEL, "取消"}};
    case MB_YESNO:
      return {{IDYES, "是"}, {IDNO, "否"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "重试"}, {IDCANCEL, "取消"}};
    // MB_OK and values without a case above get a single OK button, so the box has at least one
    // way out.
    default:
      return {{IDOK, "确定"}};
  }
}

// Neither of these two sets contains a cancel answer, so the user has to press one of the buttons.
bool CanDismiss(UINT type) {
  const UINT set = type & MB_TYPEMASK;
  return set != MB_YESNO && set != MB_ABORTRETRYIGNORE;
}

QIcon IconOf(UINT type, const QStyle* style) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case MB_ICONQUESTION:
      return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case MB_ICONEXCLAMATION:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case MB_ICONASTERISK:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default:
      return {};
  }
}

}  // namespace

bool StaysOnTop(const QWidget* widget) {
  // The flag sits on the top-level window, so window() lets a caller pass a nested control.
  return widget != nullptr && widget->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// A system-modal box drops its parent but goes on top by its own flag; other boxes take the flag
// over from the parent's window, so they do not open behind it.
CKitMessageBox::CKitMessageBox(const QString& text, const QString& caption, UINT type, QWidget* parent)
    : CKitDialog((type & MB_SYSTEMMODAL) != 0 ? nullptr : parent), m_nType(type), m_text(text) {
  setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
  // CustomizeWindowHint switches off the default title bar buttons, so the close button appears
  // only where it is added below.
  Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  if (CanDismiss(type)) flags |= Qt::WindowCloseButtonHint;
  if ((type & MB_SYSTEMMODAL) != 0 || StaysOnTop(parent)) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setWindowModality(Qt::ApplicationModal);
  EnableVisualManagerStyle(true, true);

  auto* body = new QHBoxLayout;
  body->setSpacing(14);
  const QIcon icon = IconOf(type, style());
  if (!icon.isNull()) {
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(icon.pixmap(32, 32));
    iconLabel->setAlignment(Qt::AlignTop);
    body->addWidget(iconLabel);
  }
  auto* textLabel = new QLabel(text);
  // Plain text keeps angle brackets in a message from being read as markup.
  textLabel->setTextFormat(Qt::PlainText);
  textLabel->setWordWrap(true);
  textLabel->setMinimumWidth(260);
  textLabel->setMaximumWidth(460);
  textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->addWidget(textLabel, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  bool first = true;
  for (const auto& [id, caption] : ButtonsOf(type)) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setMinimumWidth(72);
    button->setDefault(first);
    first = false;
    // The ID is copied into result because a structured binding cannot be captured directly in
    // C++17.
    connect(button, &QPushButton::clicked, this, [this, result = id] { EndDialog(result); });
    buttons->addWidget(button);
    m_buttons.insert(id, button);
  }
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 12);
  layout->setSpacing(16);
  layout->addLayout(body);
  layout->addLayout(buttons);
  // Ties the dialog to its size hint, so it follows the wrapped text and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

int CKitMessageBox::Show(const QString& text, const QString& caption, UINT type, QWidget* parent) {
  CKitMessageBox box(text, caption, type, parent);
  return ExecBridgedModal(box, CancelResultOf(type));
}

void CKitMessageBox::OnCancel() {
  // Without a cancel answer the request is ignored and the box stays open.
  if (CanDismiss(m_nType)) EndDialog(CancelResultOf(m_nType));
}

}  // namespace velmora
