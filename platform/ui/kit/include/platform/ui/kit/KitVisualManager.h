// The kit's visual themes. A theme is a named set of colours that becomes the application's
// palette and style sheet, so every window follows it, the option library's dialogs included;
// the kit's own controls paint with the same colours. One theme is current for the whole
// process; themes are known by the kit's theme numbers.
#pragma once

#include <QColor>
#include <QPalette>
#include <QRgb>
#include <QString>

#include <vector>

class QWidget;

namespace velmora {

struct KIT_THEME {
  int number;
  const char* name;
  bool dark;
  QRgb dialog;      // dialog and window background
  QRgb face;        // button face
  QRgb text;        // standard text
  QRgb base;        // edit, list and property-list background
  QRgb alternate;   // header, group rows, scroll-bar track
  QRgb accent;      // selection, progress, pressed buttons
  QRgb accentText;  // text on the accent
  QRgb frame;       // frame of a hot, pushed or focused button
  QRgb tabBorder;   // tab window and control borders
  QRgb caption;     // normal caption text
};

class CKitVisualManager {
 public:
  // Every theme of the kit, in the order of their numbers.
  static const std::vector<KIT_THEME>& Themes();
  static const KIT_THEME* FindTheme(int number);

  // Makes theme number current for the whole application; false (and nothing changes) for a
  // number the kit does not have.
  [[nodiscard]] static bool SetTheme(int number);
  // The current theme's number, or -1 while the application still has the default look.
  static int CurrentThemeNumber();
  // The current theme; the first theme's colours before any was chosen.
  static const KIT_THEME& Current();
  static bool IsDarkTheme();

  // Shared colours: the current theme's, unless a control replaced one for its drawing.
  static QColor FrameColour();
  static QColor TabBorderColour();
  static void SetTabBorderColour(const QColor& colour);

  static QColor FaceColour();
  static QColor TextColour();
  static QColor DisabledTextColour();
  static QColor CaptionColour();
  // The background brush colour of a dialog drawn in the current theme.
  static QColor DialogBackground(const QWidget* dialog);

  static QPalette Palette(const KIT_THEME& theme);
  static QString StyleSheet(const KIT_THEME& theme);
  // a mixed with share (0..1) of b.
  static QColor Blend(const QColor& a, const QColor& b, double share);
};

}  // namespace velmora
