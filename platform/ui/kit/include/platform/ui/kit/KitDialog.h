// The kit's themed dialog base. Results are the Windows dialog results: OK ends a dialog with
// IDOK, Escape, the close box and Cancel with IDCANCEL, EndDialog with anything else.
#pragma once

#include <QDialog>

#include "platform/prompt.h"

namespace velmora {

class CKitDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CKitDialog(QWidget* parent = nullptr);

  // Draws the dialog in the kit's visual style and, with controls, its standard controls too.
  void EnableVisualManagerStyle(bool enable, bool controls = false);
  bool IsVisualManagerStyle() const { return m_bVisualManagerStyle; }

  // Runs the dialog modally (UI thread; through the bridge, so shutdown cancels it).
  int DoModal();
  void EndDialog(int result) { done(result); }

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 protected:
  // Called once, right before the dialog is first shown.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  void showEvent(QShowEvent* event) override;

 private:
  bool m_bVisualManagerStyle = false;
  bool m_bInitialised = false;
};

}  // namespace velmora
