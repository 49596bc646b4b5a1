#include "views/VStyleDlg.h"

#include <QApplication>
#include <QCursor>

#include <array>

#include "platform/settings.h"
#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

// Where the application's settings keep the chosen theme index.
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kThemeKey = "VisualManager";

// The kit's theme numbers in the order the program offers them.
constexpr std::array<int, CVStyleDlg::kThemeCount> kThemeOfIndex = {0,  13, 14, 15, 12, 9,  11, 22, 23,
                                                                    24, 19, 20, 21, 25, 26, 27, 28};

}  // namespace

CVStyleDlg::CVStyleDlg(QWidget* parent) : CKitDialog(parent) { EnableVisualManagerStyle(true, true); }

int CVStyleDlg::KitThemeOfIndex(int index) {
  return index >= 0 && index < kThemeCount ? kThemeOfIndex[static_cast<size_t>(index)] : -1;
}

QStringList CVStyleDlg::ThemeNames() {
  QStringList names;
  for (int number : kThemeOfIndex) names << QString::fromUtf8(CKitVisualManager::FindTheme(number)->name);
  return names;
}

void CVStyleDlg::SetVisualStyle(int index) {
  if (index == m_nVisualStyle) return;
  m_nVisualStyle = index;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Every number of the table is one of the kit's themes.
  if (KitThemeOfIndex(index) >= 0) static_cast<void>(CKitVisualManager::SetTheme(KitThemeOfIndex(index)));
  // The theme holds for this run even when the choice cannot be remembered.
  static_cast<void>(WriteSettingInt(kSettingsSection, kThemeKey, index));
  QApplication::restoreOverrideCursor();
}

bool CVStyleDlg::OnInitDialog() {
  CKitDialog::OnInitDialog();
  EnableVisualManagerStyle(true, true);
  return true;
}

}  // namespace velmora
