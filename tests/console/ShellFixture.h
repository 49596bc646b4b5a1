// The main dialog on the fake commander: a program folder of the test's own (whose update
// server is a closed loopback port), the scripted prompt, the UI bridge started, so the
// dialog's thread is the UI thread, and the test kit's recording editor window as the output
// pane's editor.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/JsonHelpers.h"
#include "console/TavistoUxDlg.h"
#include "platform/ini.h"
#include "platform/programconfig.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/ui/bridge.h"
#include "testkit/FakeWriterCommander.h"
#include "testkit/ProgramFolder.h"
#include "testkit/RecordingEditor.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/UiTestHelpers.h"
#include "views/CommandView.h"
#include "views/OutputView.h"

namespace velmora {

namespace shelltest {

// The updater's server: nothing listens there, so the start-up check ends at once.
inline constexpr char kClosedServer[] = "http://127.0.0.1:1/";

inline void SetConfigValue(const char* section, const char* key, const char* value) {
  ASSERT_TRUE(WritePrivateProfileString(section, key, value, ProgramConfigPath().c_str()));
}

// The line the output pane shows before each program load and login follow-up.
inline constexpr char kSeparator[] = "----------------------------------------------\r\n";

// Timers that never fire by themselves during a test unless it asks for them.
inline CTavistoUxDlg::TIMINGS QuietTimers() { return {10, 600000, 600000}; }

// A request's members written out as "name=value;" in jsoncpp's (sorted) order.
inline std::string RequestMembers(const Json::Value& request) {
  std::string text;
  for (const std::string& name : request.getMemberNames())
    text += name + "=" + JsonToString(request[name]) + ";";
  return text;
}

// Drops the files on the window as the desktop does.
inline void Drop(QWidget& window, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(600, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(600, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}

// Calls act from inside the loop of each modal dialog of type T that comes up, once per dialog.
// A modal loop that runs for a hidden dialog never ends by itself, and rejecting a hidden
// dialog does not end it either: such a dialog is shown, rejected and counted as hidden, not
// seen, so the test fails instead of waiting for ever.
template <class T>
class ModalDialogWatcher {
 public:
  explicit ModalDialogWatcher(std::function<void(T&)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog == m_last) return;
      m_last = dialog;
      if (!dialog->isVisible()) {
        ++m_hidden;
        dialog->show();
        dialog->reject();
        return;
      }
      ++m_seen;
      m_act(*dialog);
    });
    m_timer.start(5);
  }
  int Seen() const { return m_seen; }
  int Hidden() const { return m_hidden; }

 private:
  std::function<void(T&)> m_act;
  QTimer m_timer;
  QPointer<T> m_last;
  int m_seen = 0;
  int m_hidden = 0;
};

class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    // Widths and the theme that an earlier dialog of this process stored do not carry over.
    std::filesystem::remove(ProfileFilePath(kWriterProfile));
    StartUiBridge();
    ASSERT_TRUE(CRecordingEditor::RegisterWindowClass());
    m_pOldPrompt = SetCurrentPrompt(&m_prompt);
    SetConfigValue(kConfigGlobal, kConfigHomeUrl, kClosedServer);
  }

  void TearDown() override {
    m_dialog.reset();
    SetCurrentPrompt(m_pOldPrompt);
    EXPECT_TRUE(CRecordingEditor::UnregisterWindowClass());
    StopUiBridge();
  }

  // The dialog shown, on the fake commander (or on the factory given).
  CTavistoUxDlg& Open(CTavistoUxDlg::TIMINGS timings = QuietTimers(),
                      CTavistoUxDlg::COMMANDER_FACTORY factory = {}) {
    m_dialog = std::make_unique<CTavistoUxDlg>();
    if (!factory) {
      factory = [this](IWComUser* user, IWriterCommander** commander) {
        m_commander.SetUser(user);
        *commander = &m_commander;
        return 1;
      };
    }
    m_dialog->SetCommanderFactory(std::move(factory));
    m_dialog->SetTimings(timings);
    m_dialog->show();
    QApplication::processEvents();
    return *m_dialog;
  }

  // What the output pane and the command pane show.
  QString Output() const { return EditorText(m_dialog->OutputPane()->Editor()); }
  QString CommandText() const { return EditorText(m_dialog->CommandPane()->Editor()); }
  static QString EditorText(const CSourceEditorProxy& editor) {
    const auto* text = reinterpret_cast<const char*>(editor.GetFlatTextPointer());
    return text != nullptr ? QString::fromUtf8(text, static_cast<qsizetype>(editor.GetLength())) : QString();
  }

  // The dialog connected to writer 3 with four chips, as after its information came.
  void Connect(int canBreak = 1) {
    Json::Value info;
    info["_number"] = 3;
    info["_catalog"] = "MCU8";
    info["_name"] = "MCU8Bit Quorvel";
    info["_maxChipNum"] = 4;
    info["_dataAlign"] = 2;
    info["_canBreakRW"] = canBreak;
    info["_IsValid"] = 1;
    info["软件版本"] = "1.2";
    m_dialog->ApplyDeviceInfo(info);
  }

  testkit::CProgramFolder m_home{testkit::ProgramContent::kSampleData};
  CFakeWriterCommander m_commander;
  CScriptedPrompt m_prompt;
  IPrompt* m_pOldPrompt = nullptr;
  std::unique_ptr<CTavistoUxDlg> m_dialog;
};

}  // namespace shelltest

}  // namespace velmora
