// The main window as the console and its script commands see it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ShellFixture.h"
#include "views/CommandView.h"
#include "views/MyButton.h"
#include "views/MyTabWnd.h"
#include "views/OutputStateMsgDlg.h"
#include "views/ScriptCommands.h"

namespace velmora {

namespace shelltest {

namespace {

// The fixture's commander stands in for the writer library. What a script command does is judged
// by the requests recorded there and by the window's own state.
class ConsoleHostTest : public ShellTest {
 protected:
  // Runs the script command on a thread of its own, as the engine calls it, and keeps the UI
  // thread serving meanwhile.
  int RunCommand(const char* name, const char* arguments, Json::Value& reply,
                 uint32_t loadTimeoutMs = 20000) {
    // The dispatch, the flag and the result live in this frame, and the engine thread uses them by
    // reference. The thread therefore has to be joined before the method returns.
    SCRIPT_DISPATCH dispatch;
    dispatch.host = m_dialog.get();
    dispatch.loadTimeoutMs = loadTimeoutMs;
    std::atomic<bool> done{false};
    int result = 0;
    std::thread engine([&] {
      result = DispatchScriptCommand(dispatch, name, arguments, reply);
      done = true;
    });
    // The commands wait for work that happens on the UI thread, such as the program state of a
    // WriteFile, so a bare join here would block the very thing they wait for. The flag is set
    // after the result, and EXPECT lets the join run even when the wait times out.
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
    engine.join();
    return result;
  }
};

TEST_F(ConsoleHostTest, AScriptLogsInLoadsAndDownloadsFromTheEnginesThread) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  m_commander.SetReply("login", 1, R"({"errorCode":0,"customer":{"name":"脚本客户","type":1}})");
  Json::Value reply;
  EXPECT_EQ(RunCommand("LOGIN", R"({"userid":"op9","pwd":"pw"})", reply), 1);
  EXPECT_EQ(JsonToString(reply["customer"]["name"]), "脚本客户");
  // The title is waited for, because the script can have its answer before the UI thread has shown
  // the new customer.
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.windowTitle().endsWith(QStringLiteral("脚本客户")); }));
  EXPECT_EQ(dialog.LoggedInUser(), "op9");

  // The load's end is reported while the load runs, as a synchronous command reports it, from
  // the library's thread (here the engine's); it reaches the program state on the UI thread.
  m_commander.SetOnExec([&](const Json::Value& request) {
    // The hook sees the other requests too, and only the load may be answered with a load's end.
    if (JsonToString(request["cmd"]) != "program.load") return;
    // The library reports the program in capitals while the script asks for /data/a.hex. The load
    // still counts as the script's own, so names are compared without regard to case.
    static_cast<void>(dialog.OnCommandResult(3, "CTavistoUxDlg", "program.load",
                                             R"({"errorCode":0,"program_id":"/DATA/A.HEX"})"));
  });
  m_commander.SetReply("writer.download", 1, R"({"errorCode":0,"program_id":"/data/a.hex"})");
  reply = Json::Value();
  EXPECT_EQ(RunCommand("WriteFile", R"({"filepath":"/data/a.hex","writenum":0})", reply), 1);
  EXPECT_EQ(JsonToString(reply["program_id"]), "/data/a.hex");
  EXPECT_EQ(dialog.ProgramState(), PROGRAM_STATE_LOADED);
  for (const FAKE_COMMANDER_REQUEST& request : m_commander.Requests()) {
    const std::string cmd = JsonToString(request.json["cmd"]);
    if (cmd == "program.load") {
      EXPECT_EQ(JsonToInt64(request.json["mode"]), 44);
    }
    if (cmd == "login" || cmd == "program.load" || cmd == "writer.download") {
      // The script needs each reply before its next step, so these three go out as synchronous
      // requests.
      EXPECT_FALSE(request.async) << cmd;
    }
  }
  // The whole text is compared, so one more line written by the login, load or download would fail
  // here.
  EXPECT_EQ(Output(), QStringLiteral("----------------------------------------------\r\n"));

  // A load that never ends well leaves the script's wait after its time.
  m_commander.SetOnExec({});
  reply = Json::Value();
  EXPECT_EQ(RunCommand("WriteFile", R"({"programguid":"P-1","writenum":5})", reply, 50), -33);
  // Without the hook nothing reports the end of this load, so the state stays at loading when the
  // 50 ms are over. The one download counted below is that of the first WriteFile.
  EXPECT_EQ(dialog.ProgramState(), PROGRAM_STATE_LOADING);
  EXPECT_EQ(m_commander.RequestsOf("writer.download").size(), 1u);
}

struct OtherProgramRow {
  const char* name;
  bool operatorLoadsAnother;      // while the script waits for its load
  const char* downloadedProgram;  // what the library's download reply names
  // New writer.download requests expected in the row; 0 means that WriteFile gave up before it
  // asked the library.
  size_t downloads;
};

// A script's WriteFile downloads the program it loaded, or fails: never one that the operator
// or a hook loaded meanwhile.
TEST_F(ConsoleHostTest, WriteFileDownloadsOnlyTheProgramItLoaded) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  // In the first row b.hex replaces a.hex before the download, so nothing is sent. In the second
  // the download is sent, but its reply names b.hex and the command fails. The third differs from
  // a.hex only in case and succeeds.
  const OtherProgramRow rows[] = {
      {"the operator loads another program meanwhile", true, "/data/b.hex", 0},
      {"the library downloads another program", false, "/data/b.hex", 1},
      {"its own program", false, "/DATA/A.HEX", 1},
  };
  // This completion belongs to the operator's load of b.hex. The end of the script's load of a.hex
  // is reported by the hook below, in the rows where the operator does not step in.
  m_commander.SetCompletion("program.load", R"({"errorCode":0,"program_id":"/data/b.hex"})");
  for (const OtherProgramRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The fake and the prompt collect over all rows, so each row compares with the counts at its
    // start.
    const size_t downloads = m_commander.RequestsOf("writer.download").size();
    const size_t asked = m_prompt.Asked().size();
    m_commander.SetOnExec([&](const Json::Value& request) {
      // Without the check of program_id, the operator's load of b.hex would come through here as
      // well and post yet another load.
      if (JsonToString(request["cmd"]) != "program.load" || request["program_id"] != "/data/a.hex") return;
      if (row.operatorLoadsAnother) {
        // The hook runs on the engine's thread, while an operator's load starts on the UI thread,
        // so it is posted there.
        ASSERT_TRUE(PostToUiThread([&] {
          static_cast<void>(dialog.LoadProgram("/data/b.hex", nullptr, nullptr, 0, 1, nullptr, 44, 0));
        }));
      } else {
        static_cast<void>(dialog.OnCommandResult(3, "CTavistoUxDlg", "program.load",
                                                 R"({"errorCode":0,"program_id":"/data/a.hex"})"));
      }
    });
    m_commander.SetReply("writer.download", 1,
                         std::string(R"({"errorCode":0,"program_id":")") + row.downloadedProgram + "\"}");
    Json::Value reply;
    const int result = RunCommand("WriteFile", R"({"filepath":"/data/a.hex","writenum":0})", reply);
    EXPECT_EQ(m_commander.RequestsOf("writer.download").size() - downloads, row.downloads);
    if (std::string(row.downloadedProgram) == "/DATA/A.HEX") {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(m_prompt.Asked().size(), asked);
    } else {
      EXPECT_EQ(result, -33);
    }
    // The message belongs to a download that has already gone to the writer with the wrong
    // program, as in the second row.
    if (row.downloads == 1 && result != 1) {
      ASSERT_EQ(m_prompt.Asked().size(), asked + 1);
      EXPECT_EQ(m_prompt.Asked().back().text, "下载到烧录器的是另一个程序, 不是要下载的程序: /data/a.hex");
    }
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    m_commander.SetOnExec({});
  }
}

TEST_F(ConsoleHostTest, TheWindowAnswersTheConsolesOtherOperations) {
  CTavistoUxDlg& dialog = Open();
  IConsoleHost& host = dialog;
  // Every call passes the window's proxy, which keeps the library alive while it runs.
  ASSERT_NE(host.Commander(), nullptr);
  EXPECT_NE(host.Commander(), &m_commander);
  EXPECT_EQ(host.Commander()->Exec(R"({"cmd":"dev.list"})", 0), 1);
  EXPECT_EQ(m_commander.RequestsOf("dev.list").size(), 1u);
  EXPECT_EQ(host.TargetWriterId(), 0u);
  Connect();
  EXPECT_EQ(host.TargetWriterId(), 3u);
  EXPECT_EQ(host.ProgramState(), PROGRAM_STATE_NONE);
  EXPECT_FALSE(host.IsClosing());
  // The cast picks the window's IWComUser base, whose address can differ from that of the window
  // object.
  EXPECT_EQ(host.ComUser(), static_cast<IWComUser*>(&dialog));

  host.SetCaption("脚本标题");
  EXPECT_EQ(host.GetCaption(), "脚本标题");
  EXPECT_EQ(host.EnableControl(CTavistoUxDlg::kWriteId, false), 1);
  EXPECT_FALSE(dialog.Button(CTavistoUxDlg::kWriteId)->isEnabled());
  // An id that no control has is answered with 0 and not with an error.
  EXPECT_EQ(host.EnableControl(4242, true), 0);
  host.SetActiveLowerTab(LOWER_TAB_COMMAND);
  EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kCommandLineTab);

  // The state dialog is created by the first request to show it. Hiding keeps the object, so the
  // pointer is still valid after the last call.
  EXPECT_EQ(host.StateMessageDlg(), nullptr);
  host.ShowStateMessageDlg(1);
  ASSERT_NE(host.StateMessageDlg(), nullptr);
  EXPECT_TRUE(host.StateMessageDlg()->isVisible());
  host.ShowStateMessageDlg(0);
  EXPECT_FALSE(host.StateMessageDlg()->isVisible());
}

// Stands between the window and the fake library and looks at the scripts' commander at the
// moment the window releases the library.
class CReleaseWatch final : public IWriterCommander {
 public:
  // The proxy is taken as a reference to a pointer because the watch must exist before the window
  // that owns the proxy is opened.
  CReleaseWatch(IWriterCommander& inner, CWriterCommanderProxy*& proxy) : m_inner(inner), m_proxy(proxy) {}
  int Exec(const char* request, int async) override { return m_inner.Exec(request, async); }
  int ExecCommand(const char* request, char** reply, int async) override {
    return m_inner.ExecCommand(request, reply, async);
  }
  void FreeString(char* reply) override { m_inner.FreeString(reply); }
  int IsIdle(uint32_t writerId) override { return m_inner.IsIdle(writerId); }
  int IsNotBusy(uint32_t writerId) override { return m_inner.IsNotBusy(writerId); }
  IMemoryAccess* GetMemoryAccess(uint32_t writerId) override { return m_inner.GetMemoryAccess(writerId); }
  void Release() override {
    char* reply = nullptr;
    // The question is asked before the inner release. A proxy that was still attached would pass
    // it on to the fake and raise its dev.list count.
    proxyAnswerAtRelease = m_proxy->ExecCommand(R"({"cmd":"dev.list"})", &reply, 0);
    m_inner.Release();
  }

  int proxyAnswerAtRelease = 0;

 private:
  IWriterCommander& m_inner;
  CWriterCommanderProxy*& m_proxy;
};

TEST_F(ConsoleHostTest, TheScriptsCommanderIsDetachedBeforeTheLibraryIsReleased) {
  CWriterCommanderProxy* proxy = nullptr;
  CReleaseWatch watch(m_commander, proxy);
  // This factory replaces the fixture's own, so it has to give the window to the fake itself;
  // otherwise the fake would have no user to report to.
  CTavistoUxDlg& dialog = Open(QuietTimers(), [&](IWComUser* user, IWriterCommander** commander) {
    m_commander.SetUser(user);
    *commander = &watch;
    return 1;
  });
  // This must be set before the window closes, because Release calls through the pointer.
  proxy = &dialog.CommandPane()->WriterProxy();
  Connect();
  IWriterCommander* scripts = nullptr;
  uint32_t writer = 0;
  ASSERT_EQ(dialog.CommandPane()->GetWriter(&scripts, &writer), 1);
  EXPECT_EQ(scripts, proxy);
  EXPECT_NE(scripts, static_cast<IWriterCommander*>(&watch));
  EXPECT_EQ(writer, 3u);
  char* reply = nullptr;
  EXPECT_EQ(scripts->ExecCommand(R"({"cmd":"dev.list"})", &reply, 0), 1);
  // A reply string goes back through the commander that handed it out.
  if (reply != nullptr) scripts->FreeString(reply);

  dialog.close();
  EXPECT_TRUE(m_commander.Released());
  // The start value is 0, so -49 shows both that Release ran and that the proxy was already
  // detached. The count of dev.list stays at the one request made above.
  EXPECT_EQ(watch.proxyAnswerAtRelease, -49);
  EXPECT_EQ(m_commander.RequestsOf("dev.list").size(), 1u);
  EXPECT_EQ(dialog.Commander(), nullptr);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
