/*
 * Shows the download choices as check boxes and copies them to and from the integer members the
 * caller reads. OnInitDialog fills the boxes from the members, so presets must be set before the
 * dialog runs, and OnOK reads them back before closing.
 */
#include "writer/DownloadConfig.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "common/LibraryBox.h"

namespace velmora {

namespace {

constexpr int kMinimumWidth = 240;

}  // namespace

CDownloadConfig::CDownloadConfig(QWidget* parent)
    : CKitDialog(parent),
      m_app(new QCheckBox(QStringLiteral("下载应用程序"), this)),
      m_boot(new QCheckBox(QStringLiteral("下载boot程序"), this)),
      m_option(new QCheckBox(QStringLiteral("下载代码选项"), this)),
      m_decrypt(new QCheckBox(QStringLiteral("解密"), this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)) {
  setWindowTitle(QStringLiteral("下载配置"));
  EnableVisualManagerStyle(true, true);
  auto* layout = new QVBoxLayout(this);
  for (QCheckBox* box : {m_app, m_boot, m_option, m_decrypt}) layout->addWidget(box);
  layout->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  m_ok->setDefault(true);
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Wide enough for the caption whichever boxes show; the height follows them.
  layout->addItem(new QSpacerItem(kMinimumWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
  // Keeps the dialog at the layout's preferred size, so it shrinks when OnInitDialog hides boxes.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // The clicked signal comes from the operator only; setChecked in WriteBoxes does not raise it,
  // so presets show no warning.
  connect(m_decrypt, &QCheckBox::clicked, this, [this] { OnDecryptClicked(); });
}

bool CDownloadConfig::OnInitDialog() {
  WriteBoxes();
  // Hiding a box does not clear it: its preset state is still read back on OK. The boot box has no
  // show switch.
  m_option->setVisible(m_nShowOption != 0);
  m_app->setVisible(m_nShowApp != 0);
  m_decrypt->setVisible(m_nShowDecrypt != 0);
  return true;
}

void CDownloadConfig::OnDecryptClicked() {
  // The members must take over the new ticks first, or WriteBoxes below would restore the old ones
  // and undo the click.
  ReadBoxes();
  // Only ticking the box warns that the boot area will be erased; clearing it stays silent.
  if (m_nDecrypt != 0) static_cast<void>(ShowLibraryBox("勾选该选项将会擦除Boot区!", MB_OK));
  WriteBoxes();
}

void CDownloadConfig::OnOK() {
  ReadBoxes();
  EndDialog(IDOK);
}

void CDownloadConfig::ReadBoxes() {
  m_nDownloadApp = m_app->isChecked() ? 1 : 0;
  m_nDownloadBoot = m_boot->isChecked() ? 1 : 0;
  m_nDownloadOption = m_option->isChecked() ? 1 : 0;
  m_nDecrypt = m_decrypt->isChecked() ? 1 : 0;
}

void CDownloadConfig::WriteBoxes() {
  m_app->setChecked(m_nDownloadApp != 0);
  m_boot->setChecked(m_nDownloadBoot != 0);
  m_option->setChecked(m_nDownloadOption != 0);
  m_decrypt->setChecked(m_nDecrypt != 0);
}

}  // namespace velmora
