// The script console: prompt, keys, history, running state, colouring, paste, and the engine
// host behind it (binding, output, script commands on their threads, the commander proxy and
// shutdown), against the probe engine and the real one.
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorWindowTest.h"
#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/clipboard.h"
#include "platform/errors.h"
#include "platform/library.h"
#include "testkit/FakeConsoleHost.h"
#include "testkit/FakeWriterCommander.h"
#include "testkit/ProbeEngine.h"
#include "testkit/ProgramFolder.h"
#include "testkit/TestFolder.h"
#include "testkit/UiTestHelpers.h"
#include "testkit/WaitUntil.h"
#include "views/CommandView.h"
#include "views/ScriptEngine.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// kNoEntry installs a library that loads but lacks the engine's entry points; kNone leaves the
// folder empty, so the load itself fails.
enum class Engine { kProbe, kReal, kNone, kNoEntry };

// Builds a console in a folder of its own and takes it down in a fixed order. Tests put the engine
// in place, make the view, act through the editor widget and read back the editor's text, while
// the probe engine plays the script side from its own threads. Calls that the console hands to the
// UI thread take effect only once Qt events run, hence RunEventsUntil.
class CommandViewTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    // A skip in the base does not end this function by itself. Returning leaves m_home null, which
    // tells TearDown that the clipboard was not swapped.
    if (IsSkipped()) return;
    m_home = std::make_unique<testkit::CProgramFolder>(testkit::ProgramContent::kConfigFolder);
    m_engineFolder = std::make_unique<testkit::CTempFolder>("eng");
    // Points the library search at the test's folder, so the engine found there is the one
    // InstallEngine copied.
    m_libraryFolder = std::make_unique<testkit::CScopedEnv>("TAVISTO_LIBDIR", m_engineFolder->Path().c_str());
    m_previousClipboard = SetClipboard(&m_clipboard);
    // The record of the first prompt outlives a view, so it is cleared here to let this test's
    // console write its own.
    CCommandView::ForgetFirstPrompt();
  }
  void TearDown() override {
    // The view goes first: closing it still calls into the engine, so the probe module must stay
    // loaded until then. The folder holding the library file goes only after the module is freed.
    m_view.reset();
    if (m_probeModule != nullptr) {
      EXPECT_TRUE(FreeLibrary(m_probeModule));
    }
    if (m_home) SetClipboard(m_previousClipboard);
    m_libraryFolder.reset();
    m_engineFolder.reset();
    m_home.reset();
    EditorWindowTest::TearDown();
  }

  // The engine in the library folder; the probe is loaded here too, so the test can steer it
  // before the console starts it.
  void InstallEngine(Engine engine) {
    const fs::path target = m_engineFolder->Path() / "libMirtavel.so";
    if (engine == Engine::kProbe) fs::copy_file(PROBE_MIRTAVEL_PATH, target);
    if (engine == Engine::kReal) fs::copy_file(MIRTAVEL_PATH, target);
    if (engine == Engine::kNoEntry) fs::copy_file(RECORDING_SCRIBEX_PATH, target);
    if (engine != Engine::kProbe) return;
    m_probeModule = LoadLibraryByName("Mirtavel");
    ASSERT_NE(m_probeModule, nullptr);
    const auto control =
        reinterpret_cast<ProbeEngineControlProc>(GetProcAddress(m_probeModule, "ProbeEngineControl"));
    ASSERT_NE(control, nullptr);
    // The control object belongs to the module, so m_probe is good only until TearDown frees it.
    m_probe = control();
  }

  CCommandView& MakeView(Engine engine = Engine::kProbe, const std::string& viewFile = {}) {
    if (!viewFile.empty()) testkit::WriteTextFile(m_home->Path() / "config" / "commandview.xml", viewFile);
    // Installs only what is not there yet. A test can therefore call InstallEngine first and set
    // up the probe before the view loads it, as AFailedStartLeavesNoEngine does.
    if (m_probe == nullptr && !fs::exists(m_engineFolder->Path() / "libMirtavel.so")) InstallEngine(engine);
    m_view = std::make_unique<CCommandView>(Top());
    m_view->resize(600, 400);
    m_view->SetOwner(&m_host);
    m_view->show();
    return *m_view;
  }
  // The first tick's prompt.
  void WaitForPrompt() {
    ASSERT_TRUE(RunEventsUntil([&] { return Text() == "> "; }));
  }

  const CSourceEditorProxy& Editor() const { return m_view->Editor(); }
  // Null when the suite runs with the real editor; tests that need the messages check for it.
  CRecordingEditor* Recorder() const { return CRecordingEditor::FromWindow(Editor().GetSafeHwnd()); }
  QWidget* EditorWidget() const { return WidgetOfWindow(Editor().GetSafeHwnd()); }
  std::string Text() const {
    const auto* text = reinterpret_cast<const char*>(Editor().GetFlatTextPointer());
    return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(Editor().GetLength()));
  }
  int Caret() const { return static_cast<int>(Editor().GetSelectionMin()); }
  // One 32-bit cell for each text position, with the style in the lowest byte. The pointer leads
  // into the editor's own buffer, so it is fetched again for each use.
  uint32_t* Cells() const { return reinterpret_cast<uint32_t*>(Editor().GetFlatStylePointer()); }
  std::vector<int> Styles(int from, int count) const {
    std::vector<int> styles;
    for (int i = from; i < from + count; ++i) styles.push_back(static_cast<int>(Cells()[i] & 0xFF));
    return styles;
  }
  void CaretToEnd() const {
    const LRESULT end = Editor().GetLength();
    Editor().SetSel(end, end);
  }
  // Types the command after the prompt and presses Enter; waits until the line was handled.
  void Enter(const std::string& command) {
    // The caret may stand in the transcript after an earlier step, where the text would not join
    // the input.
    CaretToEnd();
    Editor().ReplaceSel(command.c_str());
    const size_t calls = m_probe != nullptr ? m_probe->Calls().size() : 0;
    KeyDown(Qt::Key_Return);
    // Any of three signs will do: a running script, a new prompt when nothing was run, or a probe
    // call beyond the number counted before the key, which also catches a script that has already
    // finished.
    ASSERT_TRUE(RunEventsUntil([&] {
      return m_view->IsRunning() || Text().ends_with("> ") ||
             (m_probe != nullptr && m_probe->Calls().size() > calls);
    }));
    QApplication::processEvents();
  }
  void KeyDown(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    EditorWidget()->setFocus();
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(EditorWidget(), &event);
  }
  // Whether the editor itself saw the key (the console let it through).
  bool EditorSawKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    CRecordingEditor* recorder = Recorder();
    recorder->ClearMessages();
    KeyDown(key, modifiers);
    for (const CRecordingEditor::Message& message : recorder->Messages()) {
      if (message.message == WM_KEYDOWN) return true;
    }
    return false;
  }
  void FinishScript(const std::string& output = {}) {
    // The output is queued before the end is reported, so the console can show it before it writes
    // the closing prompt.
    if (!output.empty()) m_probe->AddOutput(output);
    m_probe->SetStateFromThread(VLS_STATE_FINISHED);
    m_probe->JoinThread();
    // The end is reported on another thread; the view leaves the running state only when its
    // events are handled.
    ASSERT_TRUE(RunEventsUntil([&] { return !m_view->IsRunning(); }));
    QApplication::processEvents();
  }
  std::vector<std::string> ProbeRuns() const {
    std::vector<std::string> runs;
    for (const std::string& call : m_probe->Calls()) {
      if (call.starts_with("VLS_DoString") || call.starts_with("VLS_DoFile")) runs.push_back(call);
    }
    return runs;
  }
  PROBE_CALL_RESULT CallFromEngine(const std::string& command, const std::string& arguments = {},
                                   bool hasArguments = true) {
    m_probe->CallFromThread(command, arguments, hasArguments);
    // Events run before the join: a sent call blocks the engine's thread until the UI thread
    // answers, so joining first would hang both.
    EXPECT_TRUE(RunEventsUntil([&] { return m_probe->CallResult().done; }));
    m_probe->JoinThread();
    return m_probe->CallResult();
  }

  std::unique_ptr<testkit::CProgramFolder> m_home;
  std::unique_ptr<testkit::CTempFolder> m_engineFolder;
  std::unique_ptr<testkit::CScopedEnv> m_libraryFolder;
  CMemoryClipboard m_clipboard;
  IClipboard* m_previousClipboard = nullptr;
  CFakeConsoleHost m_host;
  HMODULE m_probeModule = nullptr;
  IProbeEngine* m_probe = nullptr;
  std::unique_ptr<CCommandView> m_view;
};

TEST_P(CommandViewTest, TheFirstTickWritesThePromptAndTheEngineIsStartedOnce) {
  MakeView();
  WaitForPrompt();
  EXPECT_EQ(Caret(), 2);
  EXPECT_FALSE(Editor().GetReadOnly());
  ASSERT_EQ(LoadScriptEngine(m_view.get()), 1) << "already loaded";
  std::vector<std::string> inits;
  for (const std::string& call : m_probe->Calls()) {
    if (call == "VLS_Init") inits.push_back(call);
  }
  EXPECT_EQ(inits.size(), 1u);
  EXPECT_EQ(m_probe->Site(), static_cast<IVLSSite*>(m_view.get()));
}

TEST_P(CommandViewTest, ACommandRunsUntilTheEngineSaysItEnded) {
  MakeView();
  WaitForPrompt();
  Enter("print(1)");
  EXPECT_EQ(ProbeRuns(), (std::vector<std::string>{"VLS_DoString print(1)"}));
  EXPECT_TRUE(m_view->IsRunning());
  EXPECT_TRUE(Editor().GetReadOnly()) << "the whole text while a command runs";
  EXPECT_EQ(Text(), "> print(1)\r\n");

  // Enter during a run starts nothing and is not kept in the history; the console answers with the
  // notice and a fresh prompt.
  KeyDown(Qt::Key_Return);
  ASSERT_TRUE(RunEventsUntil([&] { return Text().find("正在执行脚本") != std::string::npos; }));
  EXPECT_EQ(Text(), "> print(1)\r\n正在执行脚本\r\n> ");
  EXPECT_EQ(ProbeRuns().size(), 1u);

  FinishScript("1\r\n");
  // The output 1 lands behind the prompt left by the second Enter; because it ends its line, the
  // closing prompt follows on a new one.
  EXPECT_EQ(Text(), "> print(1)\r\n正在执行脚本\r\n> 1\r\n> ");
  EXPECT_EQ(m_view->History(), (std::deque<std::string>{"print(1)"}));
  EXPECT_FALSE(Editor().GetReadOnly());
  EXPECT_EQ(m_view->EngineState(), VLS_STATE_FINISHED);
}

// Regression: a script file run from the main window left its last output line where the
// operator types, with no prompt: what was typed joined that line and Enter ran nothing.
TEST_P(CommandViewTest, AScriptStartedElsewhereEndsWithAPromptButNoHistory) {
  MakeView();
  WaitForPrompt();
  EXPECT_EQ(RunScriptFile("/tmp/station.vls"), 0);
  FinishScript("done\r\n");
  EXPECT_EQ(Text(), "> done\r\n> ");
  EXPECT_TRUE(m_view->History().empty());
  EXPECT_EQ(RunScriptFile("/tmp/quiet.vls"), 0);
  FinishScript();
  EXPECT_EQ(Text(), "> done\r\n> ") << "a script without output leaves the prompt as it was";
  // What is typed after a script from elsewhere is a command again, and the prompt before it is
  // not passed on.
  Enter("print(2)");
  EXPECT_EQ(ProbeRuns().back(), "VLS_DoString print(2)");
}

TEST_P(CommandViewTest, WithoutAnEngineACommandEndsAtOnceWithAPrompt) {
  for (Engine engine : {Engine::kNone, Engine::kNoEntry}) {
    // The old view must be gone before its library is removed and the next variant installed;
    // remove does not mind a file that is not there.
    m_view.reset();
    fs::remove(m_engineFolder->Path() / "libMirtavel.so");
    CCommandView::ForgetFirstPrompt();
    MakeView(engine);
    WaitForPrompt();
    EXPECT_FALSE(ScriptEngineLoaded());
    Enter("x = 1");
    EXPECT_FALSE(m_view->IsRunning());
    EXPECT_EQ(Text(), "> x = 1\r\n> ");
    Enter("y");
    EXPECT_EQ(Text(), "> x = 1\r\n> y\r\n> ") << "no 正在执行脚本";
    EXPECT_EQ(m_view->History(), (std::deque<std::string>{"x = 1", "y"}));
  }
}

TEST_P(CommandViewTest, AFailedStartLeavesNoEngine) {
  InstallEngine(Engine::kProbe);
  // Set before the view exists, because the view starts the engine while it is being made and
  // shown.
  m_probe->SetInitResult(0);
  MakeView();
  EXPECT_FALSE(ScriptEngineLoaded());
  EXPECT_EQ(RunScriptString("x"), 0);
  EXPECT_EQ(ProbeRuns().size(), 0u);
}

TEST_P(CommandViewTest, BlankInputRunsNothingButGetsANewPromptAndOnlyOnePromptIsStripped) {
  MakeView();
  WaitForPrompt();
  SetLastError(0);
  EXPECT_EQ(m_view->OnExecuteLine(1), 0) << "a single line has nothing completed";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  Enter("   ");
  EXPECT_TRUE(ProbeRuns().empty());
  EXPECT_EQ(Text(), ">    \r\n> ");
  // The line then holds two prompts; taking off one leaves the typed text whole, and that is what
  // reaches the engine.
  Enter("> a");
  EXPECT_EQ(ProbeRuns(), (std::vector<std::string>{"VLS_DoString > a"}));
}

TEST_P(CommandViewTest, HistoryKeepsThirtyTwoCommandsAndStepsBothWays) {
  MakeView();
  WaitForPrompt();
  // A command ends as soon as it runs, so the 33 entries need no FinishScript.
  m_probe->SetFinishOnRun(true);
  for (int i = 1; i <= 33; ++i) {
    Enter("c" + std::to_string(i));
    // The next command must not be entered while the last one still runs, or it would only bring
    // up the notice.
    ASSERT_TRUE(RunEventsUntil([&] { return !m_view->IsRunning() && Text().ends_with("> "); }));
  }
  ASSERT_EQ(m_view->History().size(), 32u);
  EXPECT_EQ(m_view->History().front(), "c2") << "the 33rd drops the oldest";
  const std::string base = Text();
  KeyDown(Qt::Key_Down);
  EXPECT_EQ(Text(), base + "c2") << "Down before Up shows the oldest";
  KeyDown(Qt::Key_Up);
  EXPECT_EQ(Text(), base + "c2") << "Up at the oldest changes nothing";
  KeyDown(Qt::Key_Down);
  EXPECT_EQ(Text(), base + "c3");
  Editor().SetSel(0, 0);
  KeyDown(Qt::Key_Up);
  EXPECT_EQ(Text(), base + "c3") << "before the input start the key is the editor's";
}

TEST_P(CommandViewTest, KeysCannotEraseOrCrossThePrompt) {
  MakeView();
  REQUIRE_RECORDER(Recorder());
  WaitForPrompt();
  Editor().ReplaceSel("ab");
  // After the two characters of prompt and the typed ab, offset 2 is the start of the input, 3
  // lies between the letters and 4 is the end.
  Editor().SetSel(2, 2);
  EXPECT_FALSE(EditorSawKey(Qt::Key_Left)) << "at the input start";
  EXPECT_FALSE(EditorSawKey(Qt::Key_Backspace));
  Editor().SetSel(3, 3);
  EXPECT_TRUE(EditorSawKey(Qt::Key_Left));
  Editor().SetSel(3, 3);
  EXPECT_TRUE(EditorSawKey(Qt::Key_Backspace));
  Editor().SetSel(4, 4);
  EXPECT_FALSE(EditorSawKey(Qt::Key_Left, Qt::ShiftModifier)) << "Shift is swallowed anywhere";
  EXPECT_FALSE(EditorSawKey(Qt::Key_Backspace, Qt::ControlModifier));

  Editor().SetSel(0, 0);
  // The editor reports the moved caret after its next paint.
  ASSERT_TRUE(RunEventsUntil([&] {
    UpdateWindow(Editor().GetSafeHwnd());
    return Editor().GetReadOnly() != 0;
  })) << "the caret before the prompt";
  EXPECT_TRUE(EditorSawKey(Qt::Key_Left)) << "a read-only editor handles its keys";
  Editor().SetSel(1, 1);
  EXPECT_FALSE(EditorSawKey(Qt::Key_Return));
  EXPECT_EQ(Caret(), 4) << "Enter before the prompt goes to the end";
  QApplication::processEvents();
  EXPECT_TRUE(ProbeRuns().empty());
}

// A key gives the style number, with L for a rule that colours the whole line. Of the six entries
// L3, 5, 6 and L9 are kept; the broken pattern of L9 still counts as a rule but colours nothing
// here. In ViewStyle, STYLE.3 sets the colour of style 3 in spite of its capitals.
constexpr const char* kColourRules = R"(<CommandView>
  <StyleDefine>
    L3 = "^ERR"
    5 = "[0-9]+"
    6 = "2[0-9]"
    -1 = "never"
    7 = ""
    L9 = "(broken"
  </StyleDefine>
  <ViewStyle>
    STYLE.3 = "fore:#FF0000"
    style.x = "bold"
    other = "fore:#00FF00"
  </ViewStyle>
</CommandView>
)";

TEST_P(CommandViewTest, OutputIsColouredByTheViewFilesRules) {
  MakeView(Engine::kProbe, kColourRules);
  ASSERT_EQ(m_view->Rules().size(), 4u) << "negative numbers and empty patterns are skipped";
  // Appended without waiting for a prompt, so the output starts at offset 0.
  EXPECT_EQ(m_view->AppendOutput("ERR code 123\r\nok ERR\r\n"), 1);
  // L3 colours all twelve characters, rule 5 then takes 123 and rule 6 takes 23 from it, which
  // leaves nine 3s, one 5 and two 6s.
  EXPECT_EQ(Styles(0, 12), (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 6, 6}))
      << "later rules win overlaps";
  // Offset 14 is twelve characters and a line end further on; ERR stands at the end of that line,
  // so ^ERR does not match.
  EXPECT_EQ(Styles(14, 6), (std::vector<int>{0, 0, 0, 0, 0, 0}))
      << "a whole-line rule only from the line start";
  // Plants foreign bits in one cell and clears the style of the next, to see what the following
  // appends touch.
  Cells()[0] |= 0xAB00;
  Cells()[1] = 0;
  EXPECT_EQ(m_view->AppendOutput("\r\n"), 1);
  EXPECT_EQ(Cells()[1], 0u) << "a lone line end colours nothing";
  EXPECT_EQ(m_view->AppendOutput("7"), 1);
  EXPECT_EQ(Cells()[0], 0xAB00u | 3u) << "the upper 24 bits stay";
  EXPECT_EQ(m_view->AppendOutput(nullptr), 0);
  if (CRecordingEditor* recorder = Recorder()) {
    const CRecordingEditor::Message* colour = recorder->LastOf(EDM_SET_STYLE_TEXT_COLOUR);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->wParam, 3u);
    // #FF0000 in the file is red; the message carries the colour with red in the lowest byte,
    // hence 0x0000FF.
    EXPECT_EQ(colour->lParam, 0x0000FF);
  }
}

TEST_P(CommandViewTest, TheSampleFilesColourTheConsoleAndNameItsLanguage) {
  for (const char* name : {"commandview.xml", "global.xml", "vls.properties"}) {
    // Copied before MakeView, because the view reads its configuration when it is made.
    fs::copy_file(fs::path(VELMORA_SAMPLE_DATA) / "config" / name, m_home->Path() / "config" / name);
  }
  MakeView();
  EXPECT_FALSE(m_view->Rules().empty());
  if (CRecordingEditor* recorder = Recorder()) {
    EXPECT_NE(recorder->LastOf(EDM_SET_PROPERTY), nullptr) << "the language's property file was loaded";
  }
}

TEST_P(CommandViewTest, PastedLinesRunOneAfterAnother) {
  MakeView();
  WaitForPrompt();
  ASSERT_TRUE(m_clipboard.Open(nullptr));
  // Both kinds of line end separate commands, and c has none, so it must stay as unfinished input.
  ASSERT_TRUE(m_clipboard.SetText("a\r\nb\nc"));
  m_clipboard.Close();
  EXPECT_EQ(m_view->PasteCommands(), 1);
  EXPECT_EQ(ProbeRuns(), (std::vector<std::string>{"VLS_DoString a"}));
  // FinishScript would not do here: it waits for the running state to end, but b starts as soon as
  // a is over.
  m_probe->SetStateFromThread(VLS_STATE_FINISHED);
  m_probe->JoinThread();
  ASSERT_TRUE(RunEventsUntil([&] { return ProbeRuns().size() == 2; }));
  EXPECT_EQ(ProbeRuns(), (std::vector<std::string>{"VLS_DoString a", "VLS_DoString b"})) << "b waited for a";
  FinishScript();
  EXPECT_EQ(ProbeRuns().size(), 2u);
  EXPECT_TRUE(Text().ends_with("\r\n> c")) << Text();
  EXPECT_FALSE(Text().find("正在执行脚本") != std::string::npos);
}

TEST_P(CommandViewTest, OutputIsPulledInChunksAndOnlyWhatWasPending) {
  MakeView();
  WaitForPrompt();
  std::vector<std::string> pieces;
  const std::string output(1200, 'x');
  m_probe->AddOutput(output);
  PullScriptOutput([&](const char* piece) { pieces.emplace_back(piece); });
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 510u);
  EXPECT_EQ(pieces[1].size(), 510u);
  EXPECT_EQ(pieces[2].size(), 180u);

  pieces.clear();
  m_probe->AddOutput("0123456789");
  m_probe->SetReadLimit(4);
  PullScriptOutput([&](const char* piece) { pieces.emplace_back(piece); });
  EXPECT_EQ(pieces, (std::vector<std::string>{"0123", "4567", "89"})) << "a short count";

  pieces.clear();
  m_probe->SetReadLimit(-1);
  // The probe claims 50 pending bytes but has three, so the pull must also stop when a read brings
  // nothing more.
  m_probe->SetPendingLie(50);
  m_probe->AddOutput("abc");
  PullScriptOutput([&](const char* piece) { pieces.emplace_back(piece); });
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc"})) << "nothing more ends the pull";

  pieces.clear();
  m_probe->SetPendingLie(0);
  m_probe->AddOutput("12345");
  // More output arrives while a piece is handled. The pull goes by the five bytes pending at its
  // start, and so ends after one piece.
  PullScriptOutput([&](const char* piece) {
    pieces.emplace_back(piece);
    m_probe->AddOutput("more");
  });
  EXPECT_EQ(pieces, (std::vector<std::string>{"12345"}))
      << "a script printing without end cannot hold the pull";
}

TEST_P(CommandViewTest, ScriptCommandsTakeTheirRoads) {
  MakeView();
  const std::thread::id ui = std::this_thread::get_id();

  const PROBE_CALL_RESULT posted = CallFromEngine("write", "{}");
  EXPECT_EQ(posted.result, 1);
  EXPECT_FALSE(posted.hadReply);
  // A posted call is answered before it runs, so its effect has to be waited for.
  ASSERT_TRUE(RunEventsUntil([&] { return !m_host.Calls().empty(); }));
  EXPECT_EQ(m_host.Calls()[0].operation, "OnBnClickedWrite");
  EXPECT_EQ(m_host.Calls()[0].thread, ui);

  m_host.SetCaption("Tavisto");
  // A command that returns a value is sent instead: the engine's thread waits for the UI thread
  // and gets the reply.
  const PROBE_CALL_RESULT sent = CallFromEngine("Caption", R"({"get":1})");
  EXPECT_EQ(sent.result, 1);
  EXPECT_EQ(sent.reply, "{\"caption\":\"Tavisto\"}\n");
  EXPECT_EQ(m_host.Calls().back().thread, ui);

  const PROBE_CALL_RESULT direct = CallFromEngine("LOGIN", R"({"userid":"u"})");
  EXPECT_EQ(direct.result, 1);
  EXPECT_NE(m_host.Calls().back().thread, ui) << "LOGIN runs on the engine's thread";

  // Neither the unknown command nor the one with broken arguments may reach the host, so the count
  // must stay.
  const size_t calls = m_host.Calls().size();
  EXPECT_EQ(CallFromEngine("READ_CHIP").result, 0);
  EXPECT_NE(Text().find("未知的脚本命令: \"READ_CHIP\"\r\n"), std::string::npos)
      << "the operator learns which";
  EXPECT_EQ(CallFromEngine("PRINT", "{broken").result, 1) << "posting succeeded; the -36 is lost";
  QApplication::processEvents();
  EXPECT_EQ(m_host.Calls().size(), calls);

  VLSREQUEST request{0, "Caption", R"({"get":1})", nullptr, 0};
  EXPECT_EQ(m_view->CallUI(&request), 1) << "sent on the UI thread runs at once";
  ASSERT_NE(request.reply, nullptr);
  // The reply was allocated by the console and has to go back through its FreeMemory.
  m_view->FreeMemory(request.reply);
}

TEST_P(CommandViewTest, RepliesThatAreEmptyAreNotWritten) {
  MakeView();
  struct Row {
    const char* name;
    Json::Value reply;
    const char* text;  // null: no reply
  } rows[] = {
      {"null", Json::Value(), nullptr},
      {"empty array", Json::Value(Json::arrayValue), nullptr},
      {"empty object", Json::Value(Json::objectValue), nullptr},
      {"zero", Json::Value(0), "0\n"},
      {"empty text", Json::Value(""), "\"\"\n"},
      {"false", Json::Value(false), "false\n"},
  };
  for (const Row& row : rows) {
    m_host.loginReply = row.reply;
    // The reply pointer starts out non-null, so a null afterwards shows that the console cleared
    // it.
    VLSREQUEST request{0, "LOGIN", "{}", const_cast<char*>("engine's"), 0};
    EXPECT_EQ(m_view->CallUI(&request), 1);
    if (row.text == nullptr) {
      EXPECT_EQ(request.reply, nullptr) << row.name;
    } else {
      ASSERT_NE(request.reply, nullptr) << row.name;
      EXPECT_STREQ(request.reply, row.text);
      m_view->FreeMemory(request.reply);
    }
  }
  VLSREQUEST refused{0, "READ_WRITER", nullptr, const_cast<char*>("kept"), 0};
  EXPECT_EQ(m_view->CallUI(&refused), 0);
  EXPECT_STREQ(refused.reply, "kept");
}

TEST_P(CommandViewTest, ScriptsGetAProxyOfTheCommanderThatOutlivesIt) {
  CFakeWriterCommander commander;
  commander.SetReply("device.query", 1, R"({"chips":2})");
  m_host.commander = &commander;
  m_host.targetWriterId = 5;
  MakeView();
  SetLastError(0);
  uint32_t id = 0;
  EXPECT_EQ(m_view->GetWriter(nullptr, &id), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  IWriterCommander* proxy = nullptr;
  EXPECT_EQ(m_view->GetWriter(&proxy, nullptr), 0);
  ASSERT_EQ(m_view->GetWriter(&proxy, &id), 1);
  EXPECT_EQ(id, 5u);
  ASSERT_NE(proxy, nullptr);
  EXPECT_NE(proxy, static_cast<IWriterCommander*>(&commander));

  char* reply = nullptr;
  EXPECT_EQ(proxy->ExecCommand(R"({"cmd":"device.query"})", &reply, 0), 1);
  EXPECT_EQ(commander.OutstandingReplies(), 0u) << "the library's reply is freed at once";
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply, R"({"chips":2})");
  // From here on the commander is out of reach, but the reply already handed out is the proxy's
  // own copy, so it can still be freed.
  ASSERT_TRUE(m_view->WriterProxy().Detach(-1));
  proxy->FreeString(reply);
  // Still the one reply freed during ExecCommand; freeing the proxy's copy did not reach the
  // commander.
  EXPECT_EQ(commander.FreedReplies(), 1);

  reply = const_cast<char*>("stale");
  EXPECT_EQ(proxy->ExecCommand(R"({"cmd":"device.query"})", &reply, 0), WRITER_E_BUSY);
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(proxy->Exec("{}", 1), WRITER_E_BUSY);
  EXPECT_EQ(proxy->IsIdle(0), 0);
  EXPECT_EQ(proxy->GetMemoryAccess(5), nullptr);
  EXPECT_EQ(commander.Requests().size(), 1u);
}

TEST_P(CommandViewTest, ClosingFreesQueuedCallsUnrunAndReleasesAnEngineBlockedInASentCall) {
  MakeView();
  for (int i = 0; i < 3; ++i) {
    m_probe->CallFromThread("WRITE", "", false);
    // Joining without running events works because a posted call does not wait for the UI thread.
    m_probe->JoinThread();
  }
  m_probe->CallFromThread("Caption", R"({"get":1})", true);
  // Waits without running Qt events, since those would carry out the queued calls. The sent call
  // is not joined, as its thread stays blocked until the view closes.
  ASSERT_TRUE(testkit::WaitUntil([] { return QueuedUiCalls() > 0; }));
  m_view.reset();
  const PROBE_CALL_RESULT result = m_probe->CallResult();
  EXPECT_TRUE(result.done);
  EXPECT_EQ(result.result, 1) << "answered as a closing console answers";
  EXPECT_FALSE(result.hadReply);
  QApplication::processEvents();
  EXPECT_TRUE(m_host.Calls().empty()) << "nothing ran";
  EXPECT_EQ(m_probe->Calls().back(), "VLS_Uninit");
  EXPECT_FALSE(ScriptEngineLoaded());
}

TEST_P(CommandViewTest, StoppingAnEngineThatWillNotStopGivesUpAfterItsTime) {
  MakeView();
  m_probe->SetUninitBlocked(true);
  EXPECT_FALSE(m_view->StopScripts(50));
  EXPECT_TRUE(m_view->IsClosing());
  EXPECT_FALSE(ScriptEngineLoaded());
  VLSREQUEST request{0, "Caption", R"({"get":1})", nullptr, 0};
  EXPECT_EQ(m_view->CallUI(&request), 1) << "a closed console runs nothing";
  EXPECT_TRUE(m_host.Calls().empty());
  // The stop that was given up on still has to finish, so that the view and the module are not
  // taken away under it.
  m_probe->SetUninitBlocked(false);
  ASSERT_TRUE(testkit::WaitUntil([&] { return m_probe->Calls().back() == "VLS_Uninit"; }));
  m_view.reset();
}

TEST_P(CommandViewTest, TheRealEngineRunsConsoleCommandsAndScriptCommands) {
  m_host.SetCaption("Tavisto");
  MakeView(Engine::kReal);
  WaitForPrompt();
  ASSERT_TRUE(ScriptEngineLoaded());
  Enter("x = 6 * 7 print(x)");
  ASSERT_TRUE(RunEventsUntil([&] { return !m_view->IsRunning(); }));
  EXPECT_EQ(Text(), "> x = 6 * 7 print(x)\r\n42\r\n> ");
  // x is still 42 from the first command, so the engine keeps its globals between lines. The call
  // gives back 1 and a table with the caption.
  Enter("local r, t = vls.call('Caption', {get = 1}) print(r, t.caption, x)");
  ASSERT_TRUE(RunEventsUntil([&] { return !m_view->IsRunning(); }));
  EXPECT_TRUE(Text().ends_with("1\tTavisto\t42\r\n> ")) << Text();
  EXPECT_EQ(m_view->History().size(), 2u);
  Enter("while true do end");
  EXPECT_TRUE(m_view->IsRunning());
  m_view.reset();
  EXPECT_FALSE(ScriptEngineLoaded()) << "closing ends an endless script";
}

// Regression: the pane kept the palette it was made in, so the console stayed white in a dark
// theme chosen after it.
TEST_P(CommandViewTest, ThePaneTakesTheColoursOfEachNewThemeAndKeepsItsInputAsItWas) {
  if (GetParam().recording) GTEST_SKIP() << "the colours are the editor component's painting";
  ASSERT_TRUE(CKitVisualManager::SetTheme(kLightTheme));
  CCommandView& view = MakeView();
  WaitForPrompt();
  // The caret in the transcript makes the input read-only, at its end writable.
  for (const int theme : {kDarkTheme, kLightTheme}) {
    const LRESULT readOnly = theme == kDarkTheme ? 1 : 0;
    const LRESULT caret = readOnly != 0 ? 0 : Editor().GetLength();
    Editor().SetSel(caret, caret);
    static_cast<void>(view.UpdateReadOnly());
    ASSERT_EQ(Editor().GetReadOnly(), readOnly) << theme;
    ExpectThemeBackground(view, theme);
    EXPECT_EQ(Editor().GetReadOnly(), readOnly) << theme;
  }
}

// Runs the tests twice: with the recording editor, whose messages can be inspected, and with the
// real one, where Recorder gives null.
INSTANTIATE_TEST_SUITE_P(Windows, CommandViewTest,
                         testing::Values(EditorKind{"Recording", true}, EditorKind{"Scribex", false}),
                         EditorKindName);

}  // namespace

}  // namespace velmora
