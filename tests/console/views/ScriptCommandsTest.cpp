// The script commands as the dispatcher runs them against the main dialog: names and modes,
// argument forms, replies, and WriteFile's wait for its program.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "testkit/FakeConsoleHost.h"
#include "views/ScriptCommands.h"

namespace velmora {

namespace {

// Holds the fake host, the dispatch block that points at it and the last reply. The constructor
// links host and block, so a test that swaps in another host has to put m_host back before that
// one is gone.
class ScriptCommandsTest : public testing::Test {
 protected:
  ScriptCommandsTest() { m_dispatch.host = &m_host; }

  // Runs one command through the dispatcher. The reply is cleared first, so whatever m_reply holds
  // afterwards was written by this command and not by the one before it.
  int Run(const char* name, const char* arguments = nullptr) {
    m_reply = Json::Value();
    return DispatchScriptCommand(m_dispatch, name, arguments, m_reply);
  }
  std::string ReplyText() const { return m_reply.isNull() ? "<none>" : JsonToCompactText(m_reply); }

  CFakeConsoleHost m_host;
  SCRIPT_DISPATCH m_dispatch;
  Json::Value m_reply;
};

TEST_F(ScriptCommandsTest, NamesInAnyCaseGetTheirModeAndOthersAreRefused) {
  struct Row {
    const char* name;
    int accepted;
    int mode;
  } rows[] = {
      {"WRITE", 1, SCRIPT_CALL_POSTED},
      {"wRiTe", 1, SCRIPT_CALL_POSTED},
      {"download", 1, SCRIPT_CALL_POSTED},
      {"FULLVIEW", 1, SCRIPT_CALL_POSTED},
      {"print", 1, SCRIPT_CALL_POSTED},
      {"buttonstate", 1, SCRIPT_CALL_POSTED},
      {"SHOWSTATEDLG", 1, SCRIPT_CALL_POSTED},
      {"writerprop", 1, SCRIPT_CALL_SENT},
      {"CAPTION", 1, SCRIPT_CALL_SENT},
      {"login", 1, SCRIPT_CALL_DIRECT},
      {"WRITEFILE", 1, SCRIPT_CALL_DIRECT},
      {"READ_CHIP", 0, 0},
      {"READ_WRITER", 0, 0},
      {"WRITE ", 0, 0},
      {"NOPE", 0, 0},
  };
  for (const Row& row : rows) {
    // Starts at -1 to tell a written mode from an untouched one: a refused name such as "NOPE"
    // sets it to 0, while an empty or null name leaves -1. "WRITE " is refused because the
    // trailing blank isn't trimmed.
    int mode = -1;
    EXPECT_EQ(ClassifyScriptCommand(row.name, &mode), row.accepted) << row.name;
    EXPECT_EQ(mode, row.mode) << row.name;
  }
  int mode = -1;
  EXPECT_EQ(ClassifyScriptCommand("", &mode), 0);
  EXPECT_EQ(ClassifyScriptCommand(nullptr, &mode), 0);
  EXPECT_EQ(mode, -1) << "no mode for an empty name";
}

TEST_F(ScriptCommandsTest, ButtonCommandsPressTheirButtonWhateverTheArguments) {
  struct Row {
    const char* name;
    const char* handler;
  } rows[] = {
      {"DOWNLOAD", "OnBnClickedDownload"},
      {"LOCAL_PROGRAM", "OnBnClickedLocalProgram"},
      {"CHECKEMPTY", "OnBnClickedCheckEmpty"},
      {"ABOUT", "OnBnClickedAbout"},
      {"UPDATE_FIRMWARE", "OnBnClickedFirmwareUpdate"},
      {"CHECK_UPDATE", "OnBnClickedCheckUpdate"},
      {"write", "OnBnClickedWrite"},
      {"WRITE_WATCH", "OnBnClickedErase"},
      {"RUN_SCRIPT", "OnBnClickedRunScript"},
      {"VERIFY", "OnBnClickedVerify"},
      {"WEB_PROGRAM", "OnBnClickedNetProgram"},
      {"CLEAR", "ClearActivePane"},
  };
  for (const Row& row : rows) {
    // The argument text isn't valid JSON, yet the command succeeds, because button commands don't
    // depend on their arguments.
    EXPECT_EQ(Run(row.name, "not json"), 1) << row.name;
    // The host keeps its record across the rows, so only the newest operation belongs to this row.
    EXPECT_EQ(m_host.Operations().back(), row.handler);
  }
  // A name the dispatcher refuses gives an error code, whereas an empty name gives plain 0.
  EXPECT_EQ(Run("NOPE"), WRITER_E_UNSUPPORTED);
  EXPECT_EQ(Run("READ_CHIP"), WRITER_E_UNSUPPORTED);
  EXPECT_EQ(Run(""), 0);
}

TEST_F(ScriptCommandsTest, FullViewShowsTheCommandTabAndTogglesTheFullView) {
  EXPECT_EQ(Run("FULLVIEW"), 1);
  EXPECT_EQ(m_host.activeTab, LOWER_TAB_COMMAND);
  EXPECT_TRUE(m_host.fullView);
  // The same command a second time switches the full view off again; there is no separate command
  // for leaving it.
  EXPECT_EQ(Run("FULLVIEW"), 1);
  EXPECT_FALSE(m_host.fullView);
}

TEST_F(ScriptCommandsTest, ArgumentsThatAreNotJsonRunNothing) {
  for (const char* name :
       {"PRINT", "WRITERPROP", "Caption", "ButtonState", "SHOWSTATEDLG", "LOGIN", "WriteFile"}) {
    // The closing brace is missing, so parsing fails before a field can be looked at, whatever the
    // command.
    EXPECT_EQ(Run(name, "{\"get\":1"), WRITER_E_BAD_PARAM) << name;
    EXPECT_EQ(Run(name, "{\"get\": /* comment */ 1}"), WRITER_E_BAD_PARAM) << name << ": no comments";
    EXPECT_EQ(ReplyText(), "<none>");
  }
  // Seven commands with two bad texts each make fourteen refusals, and none of them got as far as
  // the host.
  EXPECT_TRUE(m_host.Calls().empty());
  EXPECT_EQ(Run("PRINT", R"({"label":"A"} trailing)"), 1) << "text after the value is ignored";
  ASSERT_EQ(m_host.PrintCommands().size(), 1u);
  EXPECT_EQ(m_host.PrintCommands()[0]["label"].asString(), "A");
}

TEST_F(ScriptCommandsTest, WriterPropGetsSetsShowsAndHidesPanes) {
  m_host.SetPaneValue("info", "chip", 1, "ABC");
  EXPECT_EQ(Run("WRITERPROP", R"({"get":1,"winname":"info","key":"chip","column":1})"), 1);
  EXPECT_EQ(ReplyText(), "{\"chip\":\"ABC\"}\n");
  // The flag may be the text "1" as well as the number. A value the pane doesn't have still gives
  // a reply, with the key and an empty text, and the result 0 tells it from a value that was
  // found.
  EXPECT_EQ(Run("WRITERPROP", R"({"get":"1","winname":"info","key":"other"})"), 0);
  EXPECT_EQ(ReplyText(), "{\"other\":\"\"}\n");
  EXPECT_EQ(Run("WRITERPROP", R"({"get":1,"winname":"info"})"), 0) << "no key";
  EXPECT_EQ(ReplyText(), "{\"\":\"\"}\n");

  // The result is the views' answer; the record shows what they were asked.
  static_cast<void>(Run("WRITERPROP", R"({"set":1,"winname":"info","key":"chip","column":2,"value":7})"));
  ASSERT_EQ(m_host.user.ViewItemsSet().size(), 1u);
  EXPECT_EQ(m_host.user.ViewItemsSet()[0].view, "info");
  EXPECT_EQ(m_host.user.ViewItemsSet()[0].key, "chip");
  // The number 7 in the arguments reaches the view as the text "7".
  EXPECT_EQ(m_host.user.ViewItemsSet()[0].value, "7");
  EXPECT_EQ(ReplyText(), "<none>");

  EXPECT_EQ(Run("WRITERPROP", R"({"show":1,"winname":"info","active":1})"), 1);
  EXPECT_EQ(Run("WRITERPROP", R"({"hide":true,"winname":"info"})"), 1);
  const std::vector<WCOM_EVENT_RECORD> events = m_host.user.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, WCOM_EVENT_VIEW_VALUE);
  EXPECT_EQ(events[0].text, "info");
  // Showing with active set packs two flags into one number, at bit 16 and bit 0: 65536 + 1 =
  // 65537. Hiding sends 0.
  EXPECT_EQ(events[0].value, (1 << 16) | 1);
  EXPECT_EQ(events[1].value, 0);

  // A get of 0 doesn't count as asking, and with no set, show or hide beside it the command is
  // refused, just as it is with no arguments.
  EXPECT_EQ(Run("WRITERPROP", R"({"get":0,"winname":"info"})"), WRITER_E_BAD_PARAM);
  EXPECT_EQ(Run("WRITERPROP"), WRITER_E_BAD_PARAM);
  EXPECT_EQ(Run("WRITERPROP", "[1,2]"), WRITER_E_BAD_PARAM) << "an array has no fields";
}

TEST_F(ScriptCommandsTest, CaptionIsReadCutOnACharacterBoundaryAndSet) {
  // 125 + 6 = 131 bytes, more than the 127 a caption reply holds. The cut has to step back to 125,
  // the last place where a whole character ends.
  std::string longCaption(125, 'a');
  longCaption += "写入";  // 3 + 3 bytes: the first ends at byte 128
  m_host.SetCaption(longCaption);
  EXPECT_EQ(Run("Caption", R"({"get":1})"), 1);
  EXPECT_EQ(m_reply["caption"].asString(), std::string(125, 'a')) << "127 bytes would split a character";
  // With single-byte characters each position is a boundary, so here the limit of 127 shows
  // itself.
  m_host.SetCaption(std::string(200, 'b'));
  EXPECT_EQ(Run("Caption", R"({"get":1})"), 1);
  EXPECT_EQ(m_reply["caption"].asString(), std::string(127, 'b'));
  EXPECT_EQ(Run("Caption", R"({"set":1,"caption":"新标题"})"), 1);
  EXPECT_EQ(m_host.Caption(), "新标题");
  // A caption without get or set is refused, so the field alone changes nothing.
  EXPECT_EQ(Run("Caption", R"({"caption":"x"})"), WRITER_E_BAD_PARAM);
}

TEST_F(ScriptCommandsTest, ButtonStateEnablesAndDisablesExistingControlsOnly) {
  m_host.AddControl(1012);
  EXPECT_EQ(Run("ButtonState", R"({"disable":1,"ctrlid":1012})"), 1);
  EXPECT_EQ(m_host.ControlState(1012), 0);
  // The id may also come as hexadecimal text: 0x3F4 is 3 * 256 + 15 * 16 + 4 = 1012, the control
  // disabled just before.
  EXPECT_EQ(Run("ButtonState", R"({"enable":1,"ctrlid":"0x3F4"})"), 1);
  EXPECT_EQ(m_host.ControlState(1012), 1);
  // An id without a control gives 0, not an error code, and the state of -1 shows that the command
  // didn't create one.
  EXPECT_EQ(Run("ButtonState", R"({"disable":1,"ctrlid":4711})"), 0);
  EXPECT_EQ(m_host.ControlState(4711), -1);
  EXPECT_EQ(Run("ButtonState", R"({"ctrlid":1012})"), WRITER_E_BAD_PARAM);
}

TEST_F(ScriptCommandsTest, ShowStateDlgShowsWritesAndClearsTheBoard) {
  // Runs before the first show on purpose: the board comes into being with "show", and text sent
  // earlier must not create it.
  EXPECT_EQ(Run("SHOWSTATEDLG", R"({"info":"PNot yet"})"), 1) << "no board yet: nothing, still 1";
  EXPECT_EQ(m_host.StateMessageDlg(), nullptr);
  EXPECT_EQ(Run("SHOWSTATEDLG", R"({"show":1})"), 1);
  ASSERT_NE(m_host.StateMessageDlg(), nullptr);
  EXPECT_TRUE(m_host.StateMessageDlg()->isVisible());
  EXPECT_EQ(Run("SHOWSTATEDLG", R"({"info":"D1G通过"})"), 1);
  QPlainTextEdit* box = m_host.StateMessageDlg()->Box(COutputStateMsgDlg::kDisplayBoxes[0]);
  ASSERT_NE(box, nullptr);
  // Searches for the part after the "D1G" prefix instead of comparing the whole text, so the check
  // doesn't depend on what else the box holds.
  EXPECT_NE(box->toPlainText().toStdString().find("通过"), std::string::npos);
  EXPECT_EQ(Run("SHOWSTATEDLG", R"({"clear":1})"), WRITER_E_BAD_PARAM) << "clear needs clearinfo";
  // An empty clearinfo counts as given; what the line above lacks is the field itself.
  EXPECT_EQ(Run("SHOWSTATEDLG", R"({"clear":1,"clearinfo":""})"), 1);
  EXPECT_TRUE(box->toPlainText().isEmpty());
  EXPECT_EQ(Run("SHOWSTATEDLG", R"({"show":0})"), 1);
  // Hiding keeps the board: the host still hands out the dialog, which is now just not visible.
  EXPECT_FALSE(m_host.StateMessageDlg()->isVisible());
  EXPECT_EQ(Run("SHOWSTATEDLG", "{}"), WRITER_E_BAD_PARAM);
}

TEST_F(ScriptCommandsTest, LoginPassesItsFieldsAndGivesTheLibrarysReply) {
  m_host.loginReply["user"] = "op1";
  // The password is given as a number and reaches the host as the text "1234".
  EXPECT_EQ(Run("LOGIN", R"({"userid":"op1","pwd":1234})"), 1);
  EXPECT_EQ(m_host.Calls().back().arguments, "op1|1234");
  EXPECT_EQ(ReplyText(), "{\"user\":\"op1\"}\n");
  m_host.loginResult = WRITER_E_SERVER_ERROR;
  // An empty object is valid JSON and LOGIN requires no field, so the host is asked and its error
  // code comes back unchanged.
  EXPECT_EQ(Run("LOGIN", "{}"), WRITER_E_SERVER_ERROR);
}

TEST_F(ScriptCommandsTest, WriteFileLoadsWaitsForTheLoadedStateAndDownloads) {
  m_host.downloadReply["written"] = 3;
  // The load returns at once and the loaded state follows about 30 ms later from another thread. A
  // WriteFile that looked at the state just once after loading would give up here, so the test
  // passes only if it keeps looking.
  m_host.onLoad = [this] {
    // The load's success report reaches the main dialog a little later.
    std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      m_host.programState = PROGRAM_STATE_LOADED;
    }).detach();
  };
  EXPECT_EQ(Run("WriteFile", R"({"filepath":"/tmp/a.hex","writenum":3})"), 1);
  // The order matters: the download may start only after the load, and here only once the loaded
  // state has been seen.
  EXPECT_EQ(m_host.Operations(), (std::vector<std::string>{"LoadProgram", "DownloadProgram"}));
  // Fields that weren't given reach the host as null pointers, recorded as "<null>". The file path
  // is first, the program's GUID second and writenum fourth.
  EXPECT_EQ(m_host.Calls()[0].arguments, "/tmp/a.hex|<null>|<null>|3|0|<null>|44|0");
  EXPECT_EQ(ReplyText(), "{\"written\":3}\n");
}

TEST_F(ScriptCommandsTest, WriteFileArgumentsAndFailures) {
  // One WriteFile call that must not reach the download. calls tells how far it came: 0 when the
  // arguments were refused, 1 when only the load was asked for.
  struct Row {
    const char* name;
    const char* arguments;
    int loadResult;
    int stateAfterLoad;  // -1: stays loading
    bool closing;
    int result;
    int calls;
  } rows[] = {
      {"not json", "{\"filepath\"", 1, 2, false, WRITER_E_BAD_PARAM, 0},
      {"writenum alone", R"({"writenum":1})", 1, 2, false, WRITER_E_BAD_PARAM, 0},
      {"load refused", R"({"programguid":"{G}"})", 0, 2, false, 0, 1},
      {"load fails later", R"({"programguid":"{G}"})", 1, PROGRAM_STATE_NONE, false, WRITER_E_FAILED, 1},
      {"never loads", R"({"filepath":"a"})", 1, -1, false, WRITER_E_FAILED, 1},
      {"main dialog closes", R"({"filepath":"a"})", 1, -1, true, WRITER_E_CANCELLED, 1},
  };
  // Keeps the "never loads" row short: its state doesn't change, so only this time limit ends the
  // wait, with WRITER_E_FAILED.
  m_dispatch.loadTimeoutMs = 60;
  for (const Row& row : rows) {
    // A new host for each row lets the call count start at zero and keeps state and closing from
    // leaking into the next row.
    CFakeConsoleHost host;
    m_dispatch.host = &host;
    host.loadResult = row.loadResult;
    // Runs inside the load call, so the state and the closing flag are already set when WriteFile
    // begins to wait.
    host.onLoad = [&] {
      if (row.stateAfterLoad >= 0) host.programState = row.stateAfterLoad;
      host.closing = row.closing;
    };
    EXPECT_EQ(Run("WriteFile", row.arguments), row.result) << row.name;
    EXPECT_EQ(host.Calls().size(), static_cast<size_t>(row.calls)) << row.name;
  }
  // The last row's host is destroyed by now, so the dispatch block must go back to the fixture's
  // own.
  m_dispatch.host = &m_host;
}

// The same cancellation as in the "main dialog closes" row, but through the flag the dispatch
// block points to; the host itself isn't closing here.
TEST_F(ScriptCommandsTest, WriteFileEndsWhenTheConsoleCloses) {
  std::atomic<int> closing = 0;
  m_dispatch.closing = &closing;
  // Raised during the load, after the arguments were accepted, so it is the wait that has to
  // notice it.
  m_host.onLoad = [&] { closing = 1; };
  EXPECT_EQ(Run("WriteFile", R"({"programguid":"{G}","writenum":1})"), WRITER_E_CANCELLED);
  EXPECT_EQ(m_host.Calls()[0].arguments, "<null>|{G}|<null>|1|0|<null>|44|0");
}

}  // namespace

}  // namespace velmora
