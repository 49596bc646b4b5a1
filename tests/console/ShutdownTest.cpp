// Closing the main window while a script is inside the writer library or will not stop: the
// library goes only after the calls in flight have ended, and what does not end in time makes
// the program tell the operator and end without freeing what the stuck thread still reaches.
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "ShellFixture.h"
#include "platform/library.h"
#include "views/MyPropList.h"
#include "testkit/ProbeEngine.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempFolder.h"
#include "testkit/WaitUntil.h"
#include "views/ScriptEngine.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

// The writer library in front of the fake one: the requests of one command stay inside until
// the test lets them go. Remembers how many calls were inside when the library was released.
class CStallingCommander final : public IWriterCommander {
 public:
  CStallingCommander(IWriterCommander& inner, std::string stalledCmd)
      : m_inner(inner), m_stalledCmd(std::move(stalledCmd)) {}

  int Exec(const char* request, int async) override { return m_inner.Exec(request, async); }
  int ExecCommand(const char* request, char** reply, int async) override {
    Json::Value json;
    static_cast<void>(ParseJsonText(request, json));
    std::unique_lock lock(m_mutex);
    ++m_inFlight;
    m_changed.wait(lock, [&] { return m_letGo || JsonToString(json["cmd"]) != m_stalledCmd; });
    lock.unlock();
    const int result = m_inner.ExecCommand(request, reply, async);
    lock.lock();
    --m_inFlight;
    return result;
  }
  void FreeString(char* reply) override { m_inner.FreeString(reply); }
  int IsIdle(uint32_t writerId) override { return m_inner.IsIdle(writerId); }
  int IsNotBusy(uint32_t writerId) override { return m_inner.IsNotBusy(writerId); }
  IMemoryAccess* GetMemoryAccess(uint32_t writerId) override { return m_inner.GetMemoryAccess(writerId); }
  void Release() override {
    {
      std::lock_guard lock(m_mutex);
      m_inFlightAtRelease = m_inFlight;
      m_released = true;
    }
    LetGo();
    m_inner.Release();
  }

  void LetGo() {
    {
      std::lock_guard lock(m_mutex);
      m_letGo = true;
    }
    m_changed.notify_all();
  }
  int InFlight() {
    std::lock_guard lock(m_mutex);
    return m_inFlight;
  }
  bool Released() {
    std::lock_guard lock(m_mutex);
    return m_released;
  }
  int InFlightAtRelease() {
    std::lock_guard lock(m_mutex);
    return m_inFlightAtRelease;
  }

 private:
  IWriterCommander& m_inner;
  const std::string m_stalledCmd;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_inFlight = 0;
  int m_inFlightAtRelease = -1;
  bool m_letGo = false;
  bool m_released = false;
};

// The boxes the operator would see, written where the death test reads them.
class CStderrPrompt final : public IPrompt {
 public:
  int MessageBox(const std::string& text, const std::string&, UINT) override {
    std::fprintf(stderr, "box: %s\n", text.c_str());
    return IDOK;
  }
  bool AskFile(const FILE_DIALOG_REQUEST&, std::string&) override { return false; }
  bool AskFolder(const std::string&, std::string&) override { return false; }
  int RunDialog(const std::string&, const std::string&, std::string&) override { return IDCANCEL; }
  int OpenWindow(const std::string&, const std::string&) override { return 0; }
  void PostWindowUpdate(int, const std::string&) override {}
  bool IsWindowOpen(int) override { return false; }
  void CloseWindow(int) override {}
};

class ShutdownTest : public ShellTest {
 protected:
  // A close that gives up ends the process with the stuck threads still running, on purpose:
  // under the thread sanitizer the child that does so must not count them as leaked.
  static std::string WithoutThreadLeakReports() {
    const char* options = std::getenv("TSAN_OPTIONS");
    return std::string(options != nullptr ? options : "") + " report_thread_leaks=0";
  }

  CTavistoUxDlg& OpenOn(IWriterCommander& library, int closeWaitMs) {
    CTavistoUxDlg::TIMINGS timings = QuietTimers();
    timings.closeWaitMs = closeWaitMs;
    return Open(timings, [this, &library](IWComUser* user, IWriterCommander** commander) {
      m_commander.SetUser(user);
      *commander = &library;
      return 1;
    });
  }

  // Libraries of a test's rows; they outlive the window, which releases its library.
  std::deque<CStallingCommander> m_libraries;
};

struct DirectCommandRow {
  const char* name;
  const char* script;
  const char* stalledCmd;
};

TEST_F(ShutdownTest, TheLibraryGoesOnlyAfterAScriptsCallInsideItHasEnded) {
  const DirectCommandRow rows[] = {
      {"LOGIN", "vls.call('LOGIN', {userid = 'op', pwd = 'pw'})", "login"},
      {"WriteFile loading", "vls.call('WriteFile', {programguid = 'P-1', writenum = 1})", "program.load"},
      {"WriteFile downloading", "vls.call('WriteFile', {programguid = 'P-1', writenum = 1})",
       "writer.download"},
  };
  // The load's end reaches the window while the load runs, as a synchronous load reports it.
  m_commander.SetOnExec([this](const Json::Value& request) {
    if (JsonToString(request["cmd"]) != "program.load") return;
    static_cast<void>(m_dialog->OnCommandResult(3, "CTavistoUxDlg", "program.load",
                                                R"({"errorCode":0,"program_id":"P-1"})"));
  });
  for (const DirectCommandRow& row : rows) {
    SCOPED_TRACE(row.name);
    CStallingCommander& library = m_libraries.emplace_back(m_commander, row.stalledCmd);
    CTavistoUxDlg& dialog = OpenOn(library, 20000);
    Connect();
    static_cast<void>(RunScriptString(row.script));
    ASSERT_TRUE(RunEventsUntil([&] { return library.InFlight() == 1; }));
    // The stalled call ends once the window waits for it, or once the library is released
    // under it (the fault).
    std::thread operatorsWait([&] {
      EXPECT_TRUE(testkit::WaitUntil([&] {
        IWriterCommander* commander = dialog.Commander();
        return library.Released() || commander == nullptr || commander->IsIdle(0) == 0;
      }));
      library.LetGo();
    });
    dialog.close();
    operatorsWait.join();
    EXPECT_TRUE(library.Released());
    EXPECT_EQ(library.InFlightAtRelease(), 0);
    EXPECT_EQ(dialog.Commander(), nullptr);
    m_dialog.reset();
    StartUiBridge();
  }
}

TEST_F(ShutdownTest, ALibraryCallThatDoesNotEndInTimeMakesTheCloseTellTheOperatorAndEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testkit::CScopedEnv sanitizer("TSAN_OPTIONS", WithoutThreadLeakReports().c_str());
  EXPECT_EXIT(
      {
        CStderrPrompt boxes;
        SetCurrentPrompt(&boxes);
        CStallingCommander library(m_commander, "login");
        CTavistoUxDlg& dialog = OpenOn(library, 100);
        static_cast<void>(RunScriptString("vls.call('LOGIN', {userid = 'op', pwd = 'pw'})"));
        if (!RunEventsUntil([&] { return library.InFlight() == 1; })) std::_Exit(99);
        dialog.close();
      },
      testing::ExitedWithCode(1), "box: 烧录管理对象仍在执行命令, 程序无法正常关闭, 将直接退出。");
}

// A close asked for inside a library call waits for the call to return; one that never does
// (its loop ignores the end of the dialogs) ends the program as a stuck call does.
TEST_F(ShutdownTest, ACloseInsideALibraryCallThatNeverReturnsStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testkit::CScopedEnv sanitizer("TSAN_OPTIONS", WithoutThreadLeakReports().c_str());
  EXPECT_EXIT(
      {
        CStderrPrompt boxes;
        SetCurrentPrompt(&boxes);
        CTavistoUxDlg& dialog = OpenOn(m_commander, 100);
        m_commander.SetOnExec([&dialog](const Json::Value& request) {
          if (JsonToString(request["cmd"]) != "EditCodeOption") return;
          QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
          QEventLoop stuck;
          stuck.exec();
        });
        static_cast<CMyPropList*>(dialog.FindPane("codeoption", 0)->pControl)->ClickCommand(0);
        std::_Exit(99);
      },
      testing::ExitedWithCode(1), "box: 烧录管理对象仍在执行命令, 程序无法正常关闭, 将直接退出。");
}

TEST_F(ShutdownTest, AScriptEngineThatDoesNotStopInTimeMakesTheCloseTellTheOperatorAndEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testkit::CScopedEnv sanitizer("TSAN_OPTIONS", WithoutThreadLeakReports().c_str());
  EXPECT_EXIT(
      {
        const testkit::CTempFolder engineFolder("eng");
        fs::copy_file(PROBE_MIRTAVEL_PATH, engineFolder.Path() / "libMirtavel.so");
        const testkit::CScopedEnv libraries("TAVISTO_LIBDIR", engineFolder.Path().c_str());
        const HMODULE probeModule = LoadLibraryByName("Mirtavel");
        const auto control =
            reinterpret_cast<ProbeEngineControlProc>(GetProcAddress(probeModule, "ProbeEngineControl"));
        if (control == nullptr) std::_Exit(99);
        control()->SetUninitBlocked(true);
        CStderrPrompt boxes;
        SetCurrentPrompt(&boxes);
        CTavistoUxDlg& dialog = OpenOn(m_commander, 100);
        dialog.close();
      },
      testing::ExitedWithCode(1), "box: 脚本仍在运行, 程序无法正常关闭, 将直接退出。");
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
