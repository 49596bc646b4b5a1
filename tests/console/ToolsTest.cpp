/*
 * Checks the tools around the main window: button states, probing for supported commands, script
 * runs and the updater's label. A script picked by the operator goes through fixed steps: the file
 * question, the writer and login checks if it holds placeholders, a copy in a private folder, and
 * then the run on the engine's own thread. The copy is removed after the run, so tests must keep
 * events going until it is gone. The ScriptCopyTest cases use the copy functions and the folder
 * class directly, without a window. Answers for m_prompt have to be queued before the action that
 * asks.
 */
#include <sys/stat.h>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ShellFixture.h"
#include "console/LoginDlg.h"
#include "console/ScriptRunFolder.h"
#include "platform/folders.h"
#include "testkit/TempFolder.h"
#include "views/MyButton.h"
#include "views/MyTabWnd.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they are
// on disk.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the next line reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// lstat looks at a link itself and not at its target. The result is the permission bits alone,
// such as 0600, or -1 on failure, which equals no mode.
int ModeOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Enabled and NoCopiesLeft go through m_dialog, so they may be used only after Open().
class ToolsTest : public ShellTest {
 protected:
  bool Enabled(int id) { return m_dialog->Button(id)->isEnabled(); }
  // Gives null when the menu lacks the command. The callers use the result at once, so they must
  // ask for a command that the menu holds.
  QAction* MenuItem(QMenu* menu, int command) {
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() == command) return action;
    }
    return nullptr;
  }
  fs::path Script(const std::string& name, const std::string& text) {
    const fs::path path = m_scripts.Path() / name;
    WriteText(path, text);
    return path;
  }
  // Nothing is left of any run's copy.
  bool NoCopiesLeft() {
    const std::string container = m_dialog->ScriptRuns().Container();
    return m_dialog->ScriptRuns().OpenRuns() == 0 && fs::is_empty(container);
  }

  testkit::CTempFolder m_scripts{"scripts"};
};

// One situation and the buttons it must enable. Download needs an open writer, a program id and
// state 2 or higher; write and verify need just the writer, and an unsupported write turns off
// that one button.
struct StateRow {
  const char* name;
  bool open;
  const char* programId;
  // By the row names, 1 is a program asked for, 2 a loaded one and 3 a downloaded one.
  int state;
  bool unsupportedWrite;
  bool download;
  bool write;
  bool verify;
};

TEST_F(ToolsTest, ControlStatesAreWorkedOutAfreshEachTime) {
  CTavistoUxDlg& dialog = Open();
  const StateRow rows[] = {
      {"no writer", false, "P1", 2, false, false, false, false},
      {"writer, no program", true, "", 2, false, false, true, true},
      {"program only asked for", true, "P1", 1, false, false, true, true},
      {"program loaded", true, "P1", 2, false, true, true, true},
      {"program downloaded", true, "P1", 3, false, true, true, true},
      {"write not supported", true, "P1", 3, true, true, false, true},
  };
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.open) {
      Connect();
    } else {
      static_cast<void>(dialog.OnEvent(0, WCOM_EVENT_DEVICE, 3, DEVICE_REMOVED));
    }
    // Filled in after the device event, so nothing that event does to the program data can reach
    // the checks.
    dialog.Program().programId = row.programId;
    dialog.Program().nState = row.state;
    dialog.Button(CTavistoUxDlg::kWriteId)->SetUnsupported(row.unsupportedWrite);
    dialog.UpdateControlStates();
    EXPECT_EQ(Enabled(CTavistoUxDlg::kDownloadId), row.download);
    EXPECT_EQ(Enabled(CTavistoUxDlg::kWriteId), row.write);
    EXPECT_EQ(Enabled(CTavistoUxDlg::kVerifyId), row.verify);
    for (int id : {CTavistoUxDlg::kCheckEmptyId, CTavistoUxDlg::kReadChipId, CTavistoUxDlg::kRunScriptId,
                   CTavistoUxDlg::kFirmwareId})
      EXPECT_EQ(Enabled(id), row.open) << id;
    // Erase stays disabled and hidden in all rows, with or without a writer.
    EXPECT_FALSE(Enabled(CTavistoUxDlg::kEraseId));
    EXPECT_FALSE(dialog.Control(CTavistoUxDlg::kEraseId)->isVisible());
  }
  QAction* logout = MenuItem(dialog.LoginMenu(), CTavistoUxDlg::kLogoutCommand);
  EXPECT_FALSE(logout->isEnabled());
  // Logout was disabled while the user id was empty. Setting the id alone is not relied on; the
  // states follow at the next UpdateControlStates.
  dialog.Login().userId = "op7";
  dialog.SetSerialFileAllowed(true);
  dialog.UpdateControlStates();
  EXPECT_TRUE(logout->isEnabled());
  EXPECT_TRUE(MenuItem(dialog.ToolsMenu(), CTavistoUxDlg::kGenerateVlnCommand)->isEnabled());
}

struct ProbeRow {
  const char* name;
  bool idle;
  int result;
  bool unsupported;
};

// A probe marks the command only on an answer of exactly 0. Both 1 and a failure such as -37 leave
// it usable, since a failure says nothing about whether the command exists.
TEST_F(ToolsTest, OnlyAProbeAnsweringZeroMarksACommandUnsupported) {
  CTavistoUxDlg& dialog = Open();
  CMyButton* button = dialog.Button(CTavistoUxDlg::kCheckEmptyId);
  dialog.ProbeCommandSupport(button, "chip.checkempty");
  EXPECT_TRUE(m_commander.Requests().empty()) << "no writer, no probe";
  Connect();
  const ProbeRow rows[] = {
      {"supported", true, 1, false},
      {"not supported", true, 0, true},
      {"library busy: -49", false, 0, false},
      {"a failure code", true, -37, false},
  };
  for (const ProbeRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The busy row also has 0 as its prepared reply. That 0 would mark the button, so the expected
    // false shows that a busy library's answer is not taken for it.
    m_commander.SetIdle(row.idle);
    m_commander.SetReply("chip.checkempty", row.result);
    // Starts from the opposite of the expected value, so the check passes only if the probe itself
    // wrote the flag.
    button->SetUnsupported(!row.unsupported);
    dialog.ProbeCommandSupport(button, "chip.checkempty");
    EXPECT_EQ(button->IsUnsupported(), row.unsupported);
  }
}

TEST(ScriptCopyTest, PlaceholdersAreReplacedLeftToRightWithoutRescanningTheReplacement) {
  testkit::CTempFolder folder("copy");
  const fs::path source = folder.Path() / "s.vls";
  const fs::path copy = folder.Path() / "c.vls";
  // The last "$PASS" is only the start of a placeholder and must come through unchanged.
  WriteText(source, "a=$PASSWORD$;b=$PASSWORD$;c=$PASS");
  // The replacement holds the placeholder itself. Searching it again would never end, so the
  // search has to go on behind the inserted text.
  ASSERT_TRUE(ReplaceTextInFile(source.c_str(), "$PASSWORD$", "x$PASSWORD$", copy.c_str()));
  EXPECT_EQ(ReadText(copy), "a=x$PASSWORD$;b=x$PASSWORD$;c=$PASS");
  EXPECT_EQ(ModeOf(copy), 0600);
  // The copy as its own source, as the run chains its placeholders.
  ASSERT_TRUE(ReplaceTextInFile(copy.c_str(), "$PASS", "", copy.c_str()));
  EXPECT_EQ(ReadText(copy), "a=xWORD$;b=xWORD$;c=");
  EXPECT_TRUE(FileContainsText(source.c_str(), "$PASSWORD$"));
  EXPECT_FALSE(FileContainsText(source.c_str(), "$UUID$"));
  EXPECT_FALSE(FileContainsText((folder.Path() / "missing").c_str(), "a"));
}

TEST(ScriptCopyTest, NoCopyIsMadeFromAnUnreadableSourceOrThroughALink) {
  testkit::CTempFolder folder("copy");
  const fs::path source = folder.Path() / "s.vls";
  WriteText(source, "x");
  const fs::path missingCopy = folder.Path() / "never.vls";
  EXPECT_FALSE(ReplaceTextInFile((folder.Path() / "missing.vls").c_str(), "x", "y", missingCopy.c_str()));
  // The source is read before the copy is created, so a failure leaves no empty file behind.
  EXPECT_FALSE(fs::exists(missingCopy));
  const fs::path target = folder.Path() / "target";
  WriteText(target, "keep");
  const fs::path link = folder.Path() / "link.vls";
  fs::create_symlink(target, link);
  // Writing through the link would change the file it points to. The call has to fail and the
  // target keep its old text.
  EXPECT_FALSE(ReplaceTextInFile(source.c_str(), "x", "secret", link.c_str()));
  EXPECT_EQ(ReadText(target), "keep");
  // Missing folders on the way to the copy are not created; the call fails instead.
  EXPECT_FALSE(ReplaceTextInFile(source.c_str(), "x", "y", (folder.Path() / "no/such/folder.vls").c_str()));
}

TEST(ScriptCopyTest, EachRunHasAPrivateFolderThatGoesWithTheRunAndLeftoversGoAtTheNextStart) {
  std::string leftover;
  {
    // The inner block ends this object's life before the next start is played through with a
    // second one of the same name.
    CScriptRunFolder runs("TavistoUxTest");
    const std::string copy = runs.NewCopyPath("a.vls");
    ASSERT_FALSE(copy.empty());
    // Three levels: the private temporary folder holds the container, the container holds one
    // folder per run, and that holds the copy. Both the container and the run folder are open to
    // their owner only.
    const fs::path run = fs::path(copy).parent_path();
    EXPECT_EQ(run.parent_path(), fs::path(runs.Container()));
    EXPECT_EQ(fs::path(runs.Container()).parent_path(), fs::path(PrivateTempFolder()));
    EXPECT_EQ(ModeOf(run), 0700);
    EXPECT_EQ(ModeOf(runs.Container()), 0700);
    WriteText(copy, "x");
    // Takes the path of the copy but removes the whole folder around it.
    runs.RemoveRun(copy);
    EXPECT_FALSE(fs::exists(run));
    EXPECT_EQ(runs.OpenRuns(), 0u);
    // A name that leads out of the run's folder is refused with an empty path.
    EXPECT_TRUE(runs.NewCopyPath("../escape.vls").empty());
    // A crash leaves this one behind.
    leftover = runs.NewCopyPath("b.vls");
    WriteText(leftover, "secret");
    const std::string closed = runs.NewCopyPath("c.vls");
    runs.RemoveAllRuns();
    EXPECT_FALSE(fs::exists(closed));
    // RemoveAllRuns took the folder of b.vls as well. It is made again by hand, unknown to the
    // object, so it survives the end of the block like the remains of a crash.
    fs::create_directory(fs::path(leftover).parent_path());
    WriteText(leftover, "secret");
  }
  ASSERT_TRUE(fs::exists(leftover));
  CScriptRunFolder next("TavistoUxTest");
  next.RemoveLeftovers();
  EXPECT_FALSE(fs::exists(fs::path(leftover).parent_path()));
  // Only the run folders go; the container stays for the new runs.
  EXPECT_TRUE(fs::exists(next.Container()));
}

TEST_F(ToolsTest, AScriptWithoutPlaceholdersRunsFromACopyWithoutLogin) {
  CTavistoUxDlg& dialog = Open();
  const fs::path script = Script("plain.vls", "print('hello from the script')");
  // The engine reads the copy on its own thread, after the press has returned: every press
  // runs the script, and each copy goes when its run has ended.
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE(run);
    // The prompt keeps the questions of earlier passes, so this pass's question is found at the
    // old count.
    const size_t asked = m_prompt.Asked().size();
    m_prompt.Answer(IDOK, script.string());
    // Set back on each pass, so that the switch to the command line is proved for every run and
    // not just the first.
    dialog.LowerTabWnd()->SetActiveTab(CTavistoUxDlg::kOutputTab);
    dialog.OnBnClickedRunScript();
    ASSERT_EQ(m_prompt.Asked().size(), asked + 1);
    EXPECT_EQ(m_prompt.Asked()[asked].kind, PROMPT_QUESTION::Kind::File);
    EXPECT_EQ(m_prompt.Asked()[asked].file.filter,
              "VL脚本文件(*.vls)|*.vls|lua 文件(*.lua)|*.lua|All Files(*.*)|*.*||");
    EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kCommandLineTab);
    // The text of earlier runs stays in the pane, so the third pass waits for three matches.
    ASSERT_TRUE(RunEventsUntil([&] { return CommandText().count(QStringLiteral("hello from")) == run; }))
        << CommandText().toStdString();
    // The printed line can appear before the run has ended, so the removal of the copy needs a
    // wait of its own.
    ASSERT_TRUE(RunEventsUntil([&] { return NoCopiesLeft(); }));
  }
  EXPECT_FALSE(CommandText().contains(QStringLiteral("无法读取脚本文件")));
  EXPECT_EQ(dialog.Placeholders().size(), 5u);
}

struct PlaceholderRow {
  const char* name;
  bool writer;
  const char* message;  // null: none
};

TEST_F(ToolsTest, APlaceholderScriptNeedsAWriterAndALoginBeforeItRuns) {
  CTavistoUxDlg& dialog = Open();
  ModalDialogWatcher<CLoginDlg> login([](CLoginDlg& box) { box.reject(); });
  const fs::path script = Script("login.vls", "user='$ACCOUNT$'");
  // The row without a writer has to come first, as nothing in the loop disconnects one again.
  const PlaceholderRow rows[] = {
      {"no writer", false, "请先连接烧录器!"},
      {"login not taken", true, nullptr},
  };
  for (const PlaceholderRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.writer) Connect();
    // A prompt of its own for each row makes the question numbers start at 0 again.
    CScriptedPrompt prompt;
    SetCurrentPrompt(&prompt);
    prompt.Answer(IDOK, script.string());
    dialog.LowerTabWnd()->SetActiveTab(CTavistoUxDlg::kOutputTab);
    dialog.OnBnClickedRunScript();
    // Question 0 is the file choice. A warning makes it two; the login box is a real dialog,
    // closed by the watcher, and does not count here.
    ASSERT_EQ(prompt.Asked().size(), row.message != nullptr ? 2u : 1u);
    if (row.message != nullptr) {
      EXPECT_EQ(prompt.Asked()[1].text, row.message);
    }
    EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kOutputTab) << "nothing ran";
    EXPECT_TRUE(NoCopiesLeft());
    // The row's prompt ends with this pass, so the fixture's own is put back first.
    SetCurrentPrompt(&m_prompt);
  }
  // Only the second row gets as far as the login, since the writer is checked before it.
  EXPECT_EQ(login.Seen(), 1);
}

TEST_F(ToolsTest, AScriptThatCannotBeCopiedDoesNotRunAndTheBoxNamesIt) {
  CTavistoUxDlg& dialog = Open();
  // The file is never written, so the choice succeeds and the copying fails.
  const fs::path script = m_scripts.Path() / "gone.vls";
  m_prompt.Answer(IDOK, script.string());
  dialog.OnBnClickedRunScript();
  ASSERT_EQ(m_prompt.Asked().size(), 2u);
  EXPECT_EQ(m_prompt.Asked()[1].text, "无法读取或复制脚本文件: " + script.string());
  EXPECT_EQ(m_prompt.Asked()[1].type, MB_OK | MB_ICONWARNING);
  EXPECT_TRUE(NoCopiesLeft());
  // A cancelled file choice does nothing at all.
  dialog.OnBnClickedRunScript();
  // One more question than before: the file choice itself, with no warning after it.
  EXPECT_EQ(m_prompt.Asked().size(), 3u);
}

TEST_F(ToolsTest, CtrlRReachesTheRunScriptHandlerWhileItsButtonIsHiddenAndDisabled) {
  CTavistoUxDlg& dialog = Open();
  CMyButton* button = dialog.Button(CTavistoUxDlg::kRunScriptId);
  ASSERT_FALSE(button->isEnabled());
  button->hide();
  // Shortcuts work only in the active window, and activation may take some turns of the event
  // loop, hence the wait below.
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.isActiveWindow(); }));
  // The key is sent to the dialog, not to the button, whose hidden and disabled state must not
  // matter.
  QTest::keyClick(&dialog, Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].kind, PROMPT_QUESTION::Kind::File);
  // Ctrl+D has no command: nothing happens.
  QTest::keyClick(&dialog, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

TEST_F(ToolsTest, ToolsMenuRunsConfiguredScriptsAndRefusesAnUnknownOne) {
  SetConfigValue("ScriptList", "老化测试", "burnin.vls");
  CTavistoUxDlg& dialog = Open();
  dialog.LowerTabWnd()->SetActiveTab(CTavistoUxDlg::kOutputTab);
  // One script is configured, so the command after the first lies just past the end of the list.
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kFirstScriptCommand + 1);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "解析脚本文件出错");
  EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kOutputTab);
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kFirstScriptCommand);
  EXPECT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kCommandLineTab);
}

TEST_F(ToolsTest, WhileAToolsMenuScriptRunsTheChipButtonsAreDisabled) {
  SetConfigValue("ScriptList", "等待", "wait.vls");
  // The script sleeps 10 ms, asks the window for its caption and repeats until that reads "stop".
  // It therefore runs for as long as the test wants.
  WriteText(fs::path(ProgramFolder()) / "config" / "wait.vls",
            "repeat vls.sleep(10) local r, c = vls.call('Caption', {get = 1}) until c.caption == 'stop'");
  CTavistoUxDlg& dialog = Open();
  Connect();
  ASSERT_TRUE(Enabled(CTavistoUxDlg::kWriteId));
  ASSERT_TRUE(Enabled(CTavistoUxDlg::kVerifyId));
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kFirstScriptCommand);
  // EXPECT and not ASSERT, so that a failure here still reaches SetCaption, which is what ends the
  // script.
  EXPECT_TRUE(RunEventsUntil([&] {
    return !Enabled(CTavistoUxDlg::kWriteId) && !Enabled(CTavistoUxDlg::kVerifyId) &&
           !Enabled(CTavistoUxDlg::kRunScriptId);
  }));
  dialog.SetCaption("stop");
  EXPECT_TRUE(
      RunEventsUntil([&] { return Enabled(CTavistoUxDlg::kWriteId) && Enabled(CTavistoUxDlg::kVerifyId); }));
}

struct UpdaterRow {
  const char* name;
  uint32_t flags;
  const char* text;
};

// The rows share one window and depend on their order: 0x4 changes nothing and so keeps the text
// of the row before it. In 0x10000010 the started and finished bits are both set, and finished
// wins.
TEST_F(ToolsTest, UpdaterProgressShowsWhileTheCheckRuns) {
  CTavistoUxDlg& dialog = Open();
  auto* status = static_cast<QLabel*>(dialog.Control(CTavistoUxDlg::kUpdateStatusId));
  const UpdaterRow rows[] = {
      {"started", 0x10000000, "正在检查更新..."},
      {"other flags keep it", 0x4, "正在检查更新..."},
      {"finished", 0x10, ""},
      {"both at once", 0x10000010, ""},
  };
  for (const UpdaterRow& row : rows) {
    SCOPED_TRACE(row.name);
    dialog.OnUpdaterProgress(row.flags);
    EXPECT_EQ(status->text(), QString::fromUtf8(row.text));
  }
}

TEST_F(ToolsTest, OutputGoesToTheOutputPaneOnlyWhileNoScriptRuns) {
  CTavistoUxDlg& dialog = Open();
  // Empty and null texts are accepted and add nothing, as the exact comparison at the end shows.
  dialog.AppendOutput("");
  dialog.AppendOutput(nullptr);
  dialog.AppendOutput("一\n");
  // Text may come from another thread. The main thread keeps its events running until the text has
  // arrived and joins the worker only afterwards.
  std::thread worker([&] { dialog.OutputPane()->AppendText("二\n"); });
  ASSERT_TRUE(RunEventsUntil([&] { return Output().contains(QStringLiteral("二")); }));
  worker.join();
  EXPECT_EQ(Output(), QStringLiteral("一\n二\n"));
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
