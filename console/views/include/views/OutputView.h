// The output pane of the main window: a read-only editor window that receives every status,
// progress and error line the program prints. Each appended piece is coloured line by line,
// by the pane's rules from "config/outputview.xml" (catalog "output") or, without rules, by
// the built-in success and failure words (styles 20 and 21). Then two optional escape
// characters are applied: a backspace erases the byte before it, a back-to-line-start erases
// its line so far, which is how progress counters overwrite themselves. The pane keeps the end
// in view while the operator has not scrolled away from it.
#pragma once

#include <QWidget>

#include <vector>

#include "platform/ui/msg/window.h"
#include "views/MyEditorCtrl.h"
#include "views/SourceEditorProxy.h"
#include "views/StyleDefine.h"

namespace velmora {

class COutputView : public QWidget {
  Q_OBJECT

 public:
  // The pane's own control id, and its editor window's.
  static constexpr int kPaneId = 1003;
  static constexpr int kEditorId = 1001;
  static constexpr int kSuccessStyle = 20;
  static constexpr int kFailureStyle = 21;

  explicit COutputView(QWidget* parent = nullptr);
  ~COutputView() override;

  // Nothing for a null or empty text or while the pane closes. Any thread: from other threads
  // the text goes through the UI bridge (and is dropped when the bridge refuses it).
  void AppendText(const char* text);

  // The editor window (no window when the editor component is missing: the pane stays empty).
  const CSourceEditorProxy& Editor() const { return m_editor; }
  HWND Handle() const { return m_host.Handle(); }
  const std::vector<STYLEDEFINE>& Rules() const { return m_rules; }
  char BackspaceCharacter() const { return m_backspace; }
  char BackHomeCharacter() const { return m_backHome; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A new theme's palette: the styles are set again, so the editor takes its colours.
  void changeEvent(QEvent* event) override;

 private:
  static LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
  void AppendOnUiThread(const char* text);
  bool FollowsEnd() const;
  void FollowEnd();
  void RevealCaret();
  void AppendPlain(const char* text);
  void AppendColoured(const char* text, bool follow);
  void LoadViewConfig();
  void ResetStyles();

  CHostWindow m_host;
  CSourceEditorProxy m_editor;
  CMyEditorCtrl m_editorCtrl;
  bool m_closing = false;
  std::vector<STYLEDEFINE> m_rules;
  char m_backspace = '\0';
  char m_backHome = '\0';
  // A reveal waits for the event loop; the caret and first line it was asked for.
  bool m_revealPending = false;
  LRESULT m_revealCaret = 0;
  LRESULT m_revealTop = 0;
};

}  // namespace velmora
