// The dialog base of the program's own dialogs: drawn in the kit's visual style, and able to
// switch the whole application to one of the 17 offered themes, remembered as the setting
// "VisualManager".
#pragma once

#include <QStringList>

#include "platform/ui/kit/KitDialog.h"

namespace velmora {

class CVStyleDlg : public CKitDialog {
  Q_OBJECT

 public:
  static constexpr int kThemeCount = 17;

  explicit CVStyleDlg(QWidget* parent = nullptr);

  // The kit theme offered at index 0..16; -1 for any other index.
  static int KitThemeOfIndex(int index);
  // The names of the offered themes, in index order (the theme choice's entries).
  static QStringList ThemeNames();

  // Nothing for the current index; otherwise makes index current, switches the application to
  // its theme (an index above 16 switches nothing) and stores it as "VisualManager".
  void SetVisualStyle(int index);
  int GetVisualStyle() const { return m_nVisualStyle; }

 protected:
  bool OnInitDialog() override;

 private:
  int m_nVisualStyle = -1;
};

}  // namespace velmora
