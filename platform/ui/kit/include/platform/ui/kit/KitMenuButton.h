// A kit button that drops a menu down when pressed. The menu's actions carry their command
// ids as data (an int); the chosen id is kept until the next press.
#pragma once

#include "platform/ui/kit/KitButton.h"

class QMenu;

namespace velmora {

class CKitMenuButton : public CKitButton {
  Q_OBJECT

 public:
  explicit CKitMenuButton(QWidget* parent = nullptr);

  // The menu stays the caller's.
  void SetMenu(QMenu* menu) { m_pMenu = menu; }
  QMenu* Menu() const { return m_pMenu; }
  // The command id chosen at the last press, 0 when the menu was closed without a choice.
  int MenuResult() const { return m_nMenuResult; }

 signals:
  void MenuCommand(CKitMenuButton* sender, int commandId);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowMenu();

  QMenu* m_pMenu = nullptr;
  int m_nMenuResult = 0;
};

}  // namespace velmora
