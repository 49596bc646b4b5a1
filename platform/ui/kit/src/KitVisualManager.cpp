/*
 * Holds the table of colour themes and applies one of them to the whole application. SetTheme
 * looks a theme up by number, records it in one shared state, then derives a palette and a style
 * sheet from it and installs both. The colour getters read that state on each call, so widgets
 * that paint themselves follow the theme at their next repaint. Before a theme is set they fall
 * back to the first table entry.
 */
#include "platform/ui/kit/KitVisualManager.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>

namespace velmora {

namespace {

// number, name, dark, dialog, face, text, base, alternate, accent, accentText, frame,
// tabBorder, caption
const std::vector<KIT_THEME> kThemes = {
    {0, "经典灰", false, 0xF0F0F0, 0xE1E1E1, 0x000000, 0xFFFFFF, 0xF5F5F5, 0x0078D7, 0xFFFFFF, 0x6E6E6E,
     0xA0A0A0, 0x000000},
    {9, "海蓝", false, 0xE4ECF7, 0xD0DEF0, 0x1B2A3D, 0xFFFFFF, 0xEEF3FA, 0x2B5797, 0xFFFFFF, 0x2B5797,
     0x9DB4D6, 0x1F3F73},
    {11, "森林绿", false, 0xE3EEDC, 0xCFE2C3, 0x1E2E16, 0xFFFFFF, 0xF0F6EC, 0x4A7C2F, 0xFFFFFF, 0x4A7C2F,
     0xA7C797, 0x2F5520},
    {12, "水绿", false, 0xD8F0EE, 0xBEE5E1, 0x0F3532, 0xFFFFFF, 0xEAF7F6, 0x1A9C8F, 0xFFFFFF, 0x1A9C8F,
     0x86CCC5, 0x0C5A52},
    {13, "天空蓝", false, 0xDCE8F5, 0xC9DCF0, 0x15283C, 0xFFFFFF, 0xEDF3FA, 0x3C7FC4, 0xFFFFFF, 0x3C7FC4,
     0x8DB2E3, 0x15428B},
    {14, "石墨", true, 0x2D2D30, 0x3E3E42, 0xE8E8E8, 0x1E1E1E, 0x333337, 0x007ACC, 0xFFFFFF, 0x9A9A9A,
     0x555555, 0xF1F1F1},
    {15, "银灰", false, 0xE6E8EB, 0xD5D9DE, 0x202428, 0xFFFFFF, 0xF1F2F4, 0x5E6F80, 0xFFFFFF, 0x7A8898,
     0xB4BCC5, 0x2F3A45},
    {19, "薰衣草", false, 0xECE6F5, 0xDCD1EE, 0x2B2140, 0xFFFFFF, 0xF5F1FA, 0x7452B0, 0xFFFFFF, 0x7452B0,
     0xBCA9DD, 0x4C3382},
    {20, "珊瑚", false, 0xF9E6E1, 0xF2CFC6, 0x3D1F18, 0xFFFFFF, 0xFCF2EF, 0xD35D47, 0xFFFFFF, 0xC4503B,
     0xE6AA9C, 0x8E2E1C},
    {21, "琥珀", false, 0xFBF0D4, 0xF4DFA6, 0x3A2C05, 0xFFFFFF, 0xFDF7E6, 0xC48A00, 0xFFFFFF, 0xB8860B,
     0xE8CC7A, 0x7A5800},
    {22, "暖沙", false, 0xF3EBDD, 0xE6D8BF, 0x3A2E1C, 0xFFFDF8, 0xF9F4EA, 0xB07D2B, 0xFFFFFF, 0xA0722A,
     0xD5C09A, 0x6B4A16},
    {23, "午夜蓝", true, 0x1C2333, 0x2A3449, 0xDCE4F2, 0x141A26, 0x222B3D, 0x4C8DF6, 0xFFFFFF, 0x6E8BC0,
     0x3A4762, 0xE6EEFF},
    {24, "炭黑", true, 0x262626, 0x383838, 0xE0E0E0, 0x1A1A1A, 0x2E2E2E, 0xE07B00, 0xFFFFFF, 0xE07B00,
     0x4A4A4A, 0xFFB25B},
    {25, "青瓷", false, 0xE2EFE9, 0xC8E0D5, 0x16302A, 0xFFFFFF, 0xEEF6F2, 0x3F8F77, 0xFFFFFF, 0x3F8F77,
     0x9CC8B8, 0x225E4D},
    {26, "高对比", true, 0x000000, 0x000000, 0xFFFFFF, 0x000000, 0x1A1A1A, 0xFFFF00, 0x000000, 0xFFFF00,
     0xFFFFFF, 0x00FFFF},
    {27, "酒红", true, 0x2E1A1F, 0x45262E, 0xF0DDE1, 0x22131A, 0x381F26, 0xB03A55, 0xFFFFFF, 0xC75C74,
     0x5C3540, 0xFFC8D4},
    {28, "雪白", false, 0xFFFFFF, 0xF3F3F3, 0x1A1A1A, 0xFFFFFF, 0xF7F7F7, 0x0F6CBD, 0xFFFFFF, 0x0F6CBD,
     0xD1D1D1, 0x0F6CBD},
};

// A current of -1 means no theme has been set. tabBorder starts as an invalid QColor, which
// TabBorderColour takes as a cue to use the theme's own value.
struct VisualState {
  int current = -1;
  QColor tabBorder;
};

VisualState& State() {
  // Built on first use and shared by the whole process, so it does not depend on the order in
  // which globals are initialised.
  static VisualState state;
  return state;
}

// Blends channel by channel in whole numbers, rounding down; percentOfB should lie in 0 to 100.
// Black text on a 0xF0F0F0 dialog at 55 gives 240 * 55 / 100 = 132 per channel, or #848484. QColor
// ignores the alpha bits of a QRgb, so plain 0xRRGGBB values come out opaque.
QColor Mix(QRgb a, QRgb b, int percentOfB) {
  const QColor ca(a);
  const QColor cb(b);
  auto channel = [&](int x, int y) { return (x * (100 - percentOfB) + y * percentOfB) / 100; };
  return QColor(channel(ca.red(), cb.red()), channel(ca.green(), cb.green()), channel(ca.blue(), cb.blue()));
}

QString Hex(QRgb rgb) { return QColor(rgb).name(); }

}  // namespace

const std::vector<KIT_THEME>& CKitVisualManager::Themes() { return kThemes; }

// Returns a pointer into the constant table, so callers must not delete it; null means the number
// is unknown.
const KIT_THEME* CKitVisualManager::FindTheme(int number) {
  const auto it =
      std::find_if(kThemes.begin(), kThemes.end(), [&](const KIT_THEME& t) { return t.number == number; });
  return it == kThemes.end() ? nullptr : &*it;
}

bool CKitVisualManager::SetTheme(int number) {
  const KIT_THEME* theme = FindTheme(number);
  // An unknown number leaves the current theme and its colours as they are.
  if (theme == nullptr) return false;
  VisualState& s = State();
  // Setting the current theme again does no work, and so keeps a colour given to
  // SetTabBorderColour. Changing to another theme replaces that colour.
  if (s.current == number) return true;
  // The state is updated before the application calls below, since these can notify widgets that
  // then ask for the current colours.
  s.current = number;
  s.tabBorder = QColor(theme->tabBorder);
  // Fusion draws every standard control from the palette, so the palette alone themes them.
  if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
    // The style goes in ahead of the palette, because a style switch can reset the application
    // palette. QApplication takes ownership of the new style.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
  }
  QApplication::setPalette(Palette(*theme));
  qApp->setStyleSheet(StyleSheet(*theme));
  return true;
}

// Can return -1 while Current() already supplies the first theme's colours.
int CKitVisualManager::CurrentThemeNumber() { return State().current; }

const KIT_THEME& CKitVisualManager::Current() {
  const KIT_THEME* theme = FindTheme(State().current);
  return theme != nullptr ? *theme : kThemes.front();
}

bool CKitVisualManager::IsDarkTheme() { return Current().dark; }

QColor CKitVisualManager::FrameColour() { return QColor(Current().frame); }

QColor CKitVisualManager::TabBorderColour() {
  const QColor& shared = State().tabBorder;
  return shared.isValid() ? shared : QColor(Current().tabBorder);
}

// Triggers no repaint; the colour appears when a widget next asks for it. An invalid colour brings
// back the theme's own.
void CKitVisualManager::SetTabBorderColour(const QColor& colour) { State().tabBorder = colour; }

QColor CKitVisualManager::FaceColour() { return QColor(Current().face); }

QColor CKitVisualManager::TextColour() { return QColor(Current().text); }

// The share of 55 is repeated in Palette and StyleSheet; change all three together, or disabled
// text will differ between controls.
QColor CKitVisualManager::DisabledTextColour() { return Mix(Current().text, Current().dialog, 55); }

QColor CKitVisualManager::CaptionColour() { return QColor(Current().caption); }

// A given dialog answers from its own palette, which may differ from the theme's.
QColor CKitVisualManager::DialogBackground(const QWidget* dialog) {
  return dialog != nullptr ? dialog->palette().color(QPalette::Window) : QColor(Current().dialog);
}

// Builds the palette from the given theme alone, without reading or changing the shared state.
// Active and Inactive get equal colours, so a window looks the same when it loses focus; Disabled
// differs in its text roles and its highlight.
QPalette CKitVisualManager::Palette(const KIT_THEME& t) {
  QPalette p;
  const QColor disabled = Mix(t.text, t.dialog, 55);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, QColor(t.dialog));
    p.setColor(group, QPalette::WindowText, off ? disabled : QColor(t.text));
    p.setColor(group, QPalette::Base, QColor(t.base));
    p.setColor(group, QPalette::AlternateBase, QColor(t.alternate));
    p.setColor(group, QPalette::Text, off ? disabled : QColor(t.text));
    p.setColor(group, QPalette::Button, QColor(t.face));
    p.setColor(group, QPalette::ButtonText, off ? disabled : QColor(t.text));
    p.setColor(group, QPalette::BrightText, QColor(t.accentText));
    p.setColor(group, QPalette::Highlight, off ? Mix(t.accent, t.dialog, 50) : QColor(t.accent));
    p.setColor(group, QPalette::HighlightedText, QColor(t.accentText));
    p.setColor(group, QPalette::ToolTipBase, QColor(t.base));
    p.setColor(group, QPalette::ToolTipText, QColor(t.text));
    p.setColor(group, QPalette::PlaceholderText, disabled);
    p.setColor(group, QPalette::Link, QColor(t.accent));
    // The bevel shades derive from the face colour, lighter ones towards white and darker ones
    // towards black. A face channel of 225 gives 243 for Light, (225 * 40 + 255 * 60) / 100, and
    // 168 for Mid.
    p.setColor(group, QPalette::Light, Mix(t.face, 0xFFFFFF, 60));
    p.setColor(group, QPalette::Midlight, Mix(t.face, 0xFFFFFF, 30));
    p.setColor(group, QPalette::Mid, Mix(t.face, 0x000000, 25));
    p.setColor(group, QPalette::Dark, Mix(t.face, 0x000000, 45));
    p.setColor(group, QPalette::Shadow, Mix(t.face, 0x000000, 70));
  }
  return p;
}

// Fills a template whose @ words stand for theme colours. The push button rules match buttons
// inside a widget whose kitStyled property is true; the other rules apply across the application.
// Qt evaluates such a property when it polishes a widget, so it should be set before the widget is
// first shown.
QString CKitVisualManager::StyleSheet(const KIT_THEME& t) {
  QString sheet = QStringLiteral(
      "QToolTip { color: @text; background: @base; border: 1px solid @border; padding: 2px; }"
      "QMenu { color: @text; background: @base; border: 1px solid @border; }"
      "QMenu::item { padding: 4px 24px 4px 24px; }"
      "QMenu::item:selected { color: @accentText; background: @accent; }"
      "QMenu::item:disabled { color: @disabled; }"
      "QMenu::separator { height: 1px; background: @border; margin: 3px 6px; }"
      "QProgressBar { color: @text; background: @base; border: 1px solid @border; text-align: center; }"
      "QProgressBar::chunk { background: @accent; }"
      "QHeaderView::section { color: @text; background: @alternate; border: none;"
      " border-right: 1px solid @border; border-bottom: 1px solid @border; padding: 2px 4px; }"
      "QScrollBar:vertical { background: @alternate; width: 13px; margin: 0; border: none; }"
      "QScrollBar:horizontal { background: @alternate; height: 13px; margin: 0; border: none; }"
      "QScrollBar::handle { background: @face; border: 1px solid @border; border-radius: 4px; margin: 1px; }"
      "QScrollBar::handle:hover { background: @hot; }"
      "QScrollBar::handle:vertical { min-height: 24px; }"
      "QScrollBar::handle:horizontal { min-width: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
      "*[kitStyled=\"true\"] QPushButton { color: @text; background: @face; border: 1px solid @border;"
      " border-radius: 2px; padding: 3px 14px; min-height: 16px; }"
      "*[kitStyled=\"true\"] QPushButton:hover { background: @hot; border-color: @frame; }"
      "*[kitStyled=\"true\"] QPushButton:pressed { color: @accentText; background: @accent; }"
      "*[kitStyled=\"true\"] QPushButton:default { border: 1px solid @accent; }"
      "*[kitStyled=\"true\"] QPushButton:disabled { color: @disabled; }");
  // @accentText must be replaced before @accent, which is its prefix; the other way round would
  // leave text such as #0078d7Text. A new @ word in the template needs its own replace here,
  // placed ahead of any word that begins it.
  sheet.replace("@accentText", Hex(t.accentText))
      .replace("@accent", Hex(t.accent))
      .replace("@alternate", Hex(t.alternate))
      .replace("@border", Hex(t.tabBorder))
      .replace("@base", Hex(t.base))
      .replace("@disabled", Mix(t.text, t.dialog, 55).name())
      .replace("@face", Hex(t.face))
      .replace("@frame", Hex(t.frame))
      .replace("@hot", Mix(t.face, t.accent, 25).name())
      .replace("@text", Hex(t.text));
  return sheet;
}

// Unlike Mix, this works on QColor values with a fractional share: 0 gives a, 1 gives b, and
// values between them move in a straight line. Keep share within 0 to 1 so that the channels stay
// in range. The alpha of both inputs is dropped and the result is opaque.
QColor CKitVisualManager::Blend(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(a.redF() * (1 - share) + b.redF() * share,
                          a.greenF() * (1 - share) + b.greenF() * share,
                          a.blueF() * (1 - share) + b.blueF() * share);
}

}  // namespace velmora
