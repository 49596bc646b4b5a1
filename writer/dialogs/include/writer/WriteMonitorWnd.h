// The write monitor's window: the running log of the writer's results and the two totals in
// red. It only shows what the monitor's loop posts (see kWriteMonitorWindow) and ends when the
// operator closes it ("关闭" or Escape; Enter does nothing), application-modal like the other
// dialogs of the library though the loop that feeds it runs on the writer's thread.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

#include "platform/ui/kit/KitDialog.h"

namespace velmora {

class CWriteMonitorWnd : public CKitDialog {
 public:
  explicit CWriteMonitorWnd(QWidget* parent = nullptr);

  // One update of the loop: the totals, the log emptied when asked, the line appended and
  // scrolled into view. Malformed updates change nothing.
  void ApplyUpdate(const std::string& jsonUpdate);

  QPlainTextEdit* Log() const { return m_log; }
  QLabel* SuccessTotal() const { return m_success; }
  QLabel* FailureTotal() const { return m_failure; }
  QPushButton* CloseButton() const { return m_close; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void changeEvent(QEvent* event) override;

 private:
  void PaintTotalsRed();

  QPlainTextEdit* m_log;
  QLabel* m_success;
  QLabel* m_failure;
  QPushButton* m_close;
};

}  // namespace velmora
