// The two small buttons on the console's tab strip: 1005 clears the active console pane, 1006
// shows the command-line tab and toggles the enlarged console view.
#pragma once

#include "views/MyButton.h"

namespace velmora {

class CKitTabWnd;

// What the buttons drive on their owner, the main dialog.
class IConsolePaneHost {
 public:
  virtual void ClearActivePane() = 0;
  // The lower tab window: output at tab 0, command line at tab 1.
  virtual CKitTabWnd* LowerTabWnd() = 0;
  virtual bool IsFullView() const = 0;
  virtual void SetFullView(bool on) = 0;

 protected:
  ~IConsolePaneHost() = default;
};

class CMyTabButton : public CMyButton {
  Q_OBJECT

 public:
  static constexpr int kClearId = 1005;
  static constexpr int kFullViewId = 1006;
  static constexpr int kCommandLineTab = 1;

  explicit CMyTabButton(int id, QWidget* parent = nullptr);

  int GetDlgCtrlID() const { return m_nId; }
  void SetOwner(IConsolePaneHost* owner) { m_pOwner = owner; }

 private:
  void OnClicked();

  int m_nId;
  IConsolePaneHost* m_pOwner = nullptr;
};

}  // namespace velmora
