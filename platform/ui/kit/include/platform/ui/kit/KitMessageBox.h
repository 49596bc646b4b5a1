// The kit's themed message box with the Windows button sets, icons and results. Escape and the
// close box answer the box's cancel result where the set can be dismissed (OK alone, or a set
// with Cancel); Yes/No and Abort/Retry/Ignore need a button.
#pragma once

#include <QMap>

#include "platform/prompt.h"
#include "platform/ui/kit/KitDialog.h"

class QAbstractButton;

namespace velmora {

// Whether the window that holds the widget stays above other windows: a question asked over it
// must too, or it opens behind it.
bool StaysOnTop(const QWidget* widget);

class CKitMessageBox : public CKitDialog {
  Q_OBJECT

 public:
  // An empty caption shows the application's title. A system-modal box has no owner and
  // stays above every window; a box over a window that stays on top stays on top too.
  CKitMessageBox(const QString& text, const QString& caption, UINT type, QWidget* parent = nullptr);

  // Shows the box modally (UI thread) and returns the chosen ID*.
  static int Show(const QString& text, const QString& caption, UINT type, QWidget* parent = nullptr);

  // The button that answers id, or null when the set has none.
  QAbstractButton* Button(int id) const { return m_buttons.value(id); }
  QString Text() const { return m_text; }

 protected:
  void OnCancel() override;

 private:
  UINT m_nType;
  QString m_text;
  QMap<int, QAbstractButton*> m_buttons;
};

}  // namespace velmora
