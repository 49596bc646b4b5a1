/*
 * Checks the choice of a visual style from the offered index to the colours on screen. An index is
 * mapped to a kit theme number, the visual manager switches to that theme and recolours the
 * application, and the dialog stores the index in the settings. The current theme and the stored
 * index are shared by the whole process and outlast a test, so a test that reads them sets them
 * first.
 */
#include "views/VStyleDlg.h"

#include <QApplication>
#include <QSet>

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

// Index and theme number differ: 5 stands for theme 9 and 16 for theme 28. An index outside 0 to
// 16 gives -1.
TEST(VisualStyleTest, OfferedIndexesMapToTheKitThemes) {
  EXPECT_EQ(CVStyleDlg::KitThemeOfIndex(0), 0);
  EXPECT_EQ(CVStyleDlg::KitThemeOfIndex(5), 9);
  EXPECT_EQ(CVStyleDlg::KitThemeOfIndex(16), 28);
  EXPECT_EQ(CVStyleDlg::KitThemeOfIndex(17), -1);
  EXPECT_EQ(CVStyleDlg::KitThemeOfIndex(-1), -1);
}

TEST(VisualStyleTest, TheSeventeenThemesAreNamedAndLookDifferent) {
  const QStringList names = CVStyleDlg::ThemeNames();
  ASSERT_EQ(names.size(), CVStyleDlg::kThemeCount);
  // A set drops duplicates, so it has the full size only if all names differ.
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), CVStyleDlg::kThemeCount);
  QSet<QRgb> backgrounds;
  QSet<QRgb> accents;
  int dark = 0;
  for (int i = 0; i < CVStyleDlg::kThemeCount; ++i) {
    const KIT_THEME* theme = CKitVisualManager::FindTheme(CVStyleDlg::KitThemeOfIndex(i));
    ASSERT_NE(theme, nullptr) << i;
    backgrounds.insert(theme->dialog);
    accents.insert(theme->accent);
    dark += theme->dark ? 1 : 0;
  }
  // Of 17 themes, at most one may repeat a background already seen; accents may repeat more often.
  EXPECT_GE(backgrounds.size(), 16);
  EXPECT_GE(accents.size(), 12);
  EXPECT_GE(dark, 4);
  EXPECT_LE(dark, 8);
}

TEST(VisualStyleTest, SwitchingAThemeRecoloursTheWholeApplication) {
  ASSERT_TRUE(CKitVisualManager::SetTheme(14));
  const KIT_THEME& graphite = CKitVisualManager::Current();
  EXPECT_TRUE(CKitVisualManager::IsDarkTheme());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgb() & 0xFFFFFF, graphite.dialog);
  EXPECT_TRUE(qApp->styleSheet().contains(QColor(graphite.accent).name()));

  ASSERT_TRUE(CKitVisualManager::SetTheme(28));
  EXPECT_FALSE(CKitVisualManager::IsDarkTheme());
  EXPECT_EQ(QApplication::palette().color(QPalette::Base).rgb() & 0xFFFFFF,
            CKitVisualManager::Current().base);

  // A number without a theme is refused and the theme set before stays, here 28.
  EXPECT_FALSE(CKitVisualManager::SetTheme(5));
  EXPECT_EQ(CKitVisualManager::CurrentThemeNumber(), 28);
}

TEST(VisualStyleTest, SetVisualStyleSwitchesTheKitThemeOfTheIndex) {
  CVStyleDlg dialog;
  // A new dialog reports -1, meaning no index was set through it yet, whatever theme is current.
  EXPECT_EQ(dialog.GetVisualStyle(), -1);
  dialog.SetVisualStyle(5);
  EXPECT_EQ(CKitVisualManager::CurrentThemeNumber(), 9);
  dialog.SetVisualStyle(16);
  EXPECT_EQ(CKitVisualManager::CurrentThemeNumber(), 28);
  EXPECT_EQ(dialog.GetVisualStyle(), 16);
}

// Falls back to -100, which no test stores, so a missing setting can't pass for a stored index.
int StoredTheme() { return GetSettingInt("Settings", "VisualManager", -100); }

TEST(VisualStyleTest, TheChosenIndexIsStoredOnceAndTheSameIndexAgainWritesNothing) {
  CVStyleDlg dialog;
  dialog.SetVisualStyle(7);
  EXPECT_EQ(StoredTheme(), 7);
  // Changed behind the dialog's back: the same index again must leave the setting alone.
  ASSERT_TRUE(WriteSettingInt("Settings", "VisualManager", 3));
  dialog.SetVisualStyle(7);
  EXPECT_EQ(StoredTheme(), 3);
  // A different index is written again, so the skipped write was due to the repeated index alone.
  dialog.SetVisualStyle(8);
  EXPECT_EQ(StoredTheme(), 8);
}

TEST(VisualStyleTest, AnIndexAbove16IsStoredButSwitchesNothing) {
  CVStyleDlg dialog;
  dialog.SetVisualStyle(2);
  dialog.SetVisualStyle(17);
  EXPECT_EQ(dialog.GetVisualStyle(), 17);
  EXPECT_EQ(StoredTheme(), 17);
  // Index 2 had switched to theme 14. Index 17 has no theme, so 14 stays although the dialog and
  // the setting now hold 17.
  EXPECT_EQ(CKitVisualManager::CurrentThemeNumber(), 14);
}

}  // namespace

}  // namespace velmora
