// The host's side of the editor: the proxy's messages and argument forms, the style and
// marker records, the hook, window creation, and loading the component with a count of users.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EditorWindowTest.h"
#include "testkit/TestFolder.h"
#include "views/OutputView.h"
#include "views/SourceEditorProxy.h"

namespace velmora {

namespace {

// "SetCaretColour" -> "EDM_SET_CARET_COLOUR".
std::string MessageNameOf(const char* method) {
  // The start has no underscore because each capital brings its own, so a method name must begin
  // with a capital. "SetSel" gives "EDM", then "_S", "E", "T", "_S", "E", "L". Two capitals in a
  // row would be split by an underscore.
  std::string name = "EDM";
  for (const char* c = method; *c != '\0'; ++c) {
    if (std::isupper(static_cast<unsigned char>(*c))) name += '_';
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return name;
}

// Both fields are string literals made with the # operator, so the message is kept as the name
// written in the method list, not as its number.
struct ProxyEntry {
  const char* method;
  const char* message;
};

// The method list takes one macro for each argument form. Only names matter here, so all seven
// places get the same macro, and a method added to the list is checked without a change to this
// test.
#define VELMORA_ENTRY(method, message) {#method, #message},
const ProxyEntry kProxyEntries[] = {VELMORA_EDITOR_PROXY_METHODS(
    VELMORA_ENTRY, VELMORA_ENTRY, VELMORA_ENTRY, VELMORA_ENTRY, VELMORA_ENTRY, VELMORA_ENTRY, VELMORA_ENTRY)};
#undef VELMORA_ENTRY

TEST(SourceEditorProxyTable, EachMethodSendsTheMessageItsNameSays) {
  for (const ProxyEntry& entry : kProxyEntries) EXPECT_EQ(MessageNameOf(entry.method), entry.message);
}

// Gives each test a live editor window inside a host window, with the proxy attached to it. Tests
// that look at recorded messages begin with REQUIRE_RECORDER, while the others compare only
// results and text.
class EditorHostTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be asked for here
    // before the host window is made.
    if (IsSkipped()) return;
    m_host = AttachHostWindow(Top(), nullptr);
    // A failed ASSERT leaves SetUp at once, so the proxy is not attached to a window that was not
    // made.
    ASSERT_EQ(
        CreateEditorWindow(&m_window, "editor", WS_VISIBLE, RECT{0, 0, 400, 300}, m_host, 1001, nullptr), 1);
    m_editor.Attach(m_window);
    m_recorder = CRecordingEditor::FromWindow(m_window);
  }

  // Runs even after a skip or a failed SetUp, hence the null checks. The order is the reverse of
  // SetUp: the child window goes before its host, and the base class is torn down last.
  void TearDown() override {
    if (m_window != nullptr) DestroyWindow(m_window);
    if (m_host != nullptr) DetachHostWindow(m_host);
    EditorWindowTest::TearDown();
  }

  // Builds the string from pointer and length, so a zero byte inside the text would not cut it
  // short. The result is a copy that later edits leave alone.
  std::string Text() const {
    const auto* text = reinterpret_cast<const char*>(m_editor.GetFlatTextPointer());
    return std::string(text, static_cast<size_t>(m_editor.GetLength()));
  }

  HWND m_host = nullptr;
  HWND m_window = nullptr;
  CSourceEditorProxy m_editor;
  CRecordingEditor* m_recorder = nullptr;
};

TEST_P(EditorHostTest, CreatedWindowsAreChildrenWithTheirControlId) {
  EXPECT_EQ(GetDlgCtrlID(m_window), 1001);
  // SetUp passes only WS_VISIBLE, so WS_CHILD has to come from CreateEditorWindow.
  EXPECT_NE(GetWindowLongPtr(m_window, GWL_STYLE) & WS_CHILD, 0);
  EXPECT_EQ(GetParent(m_window), m_host);
}

TEST_P(EditorHostTest, EveryProxyMethodSendsItsOneMessage) {
  REQUIRE_RECORDER(m_recorder);
  struct Sent {
    const char* method;
    UINT expected;
    std::function<void()> call;
  };
  // The list macro fills this with one lambda for each method. The lambdas hold e by reference,
  // which is enough because they run before the test ends.
  std::vector<Sent> calls;
  const CSourceEditorProxy& e = m_editor;
// These four helpers cover the seven argument forms: two forms share the one-number call and three
// share the two-number call. How a form places its arguments is checked in ProxyArgumentTest.
#define VELMORA_NONE(method, message) calls.push_back({#method, message, [&] { e.method(); }});
#define VELMORA_ONE(method, message) calls.push_back({#method, message, [&] { e.method(0); }});
#define VELMORA_TEXT(method, message) calls.push_back({#method, message, [&] { e.method("t"); }});
#define VELMORA_TWO(method, message) calls.push_back({#method, message, [&] { e.method(0, 0); }});
  VELMORA_EDITOR_PROXY_METHODS(VELMORA_NONE, VELMORA_ONE, VELMORA_TEXT, VELMORA_ONE, VELMORA_TWO, VELMORA_TWO,
                               VELMORA_TWO)
#undef VELMORA_NONE
#undef VELMORA_ONE
#undef VELMORA_TEXT
#undef VELMORA_TWO
  for (const Sent& sent : calls) {
    // Clearing before each call makes the comparison exact: a method that sends a second message
    // fails just like one that sends the wrong message.
    m_recorder->ClearMessages();
    sent.call();
    EXPECT_EQ(m_recorder->EditorMessages(), std::vector<UINT>{sent.expected}) << sent.method;
  }
}

// When lText is set, the recorded text is compared and lParam is ignored, since the address of a
// text is not a fixed value. Otherwise lParam itself is compared.
struct ArgumentCase {
  const char* name;
  std::function<void(const CSourceEditorProxy&)> call;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const char* lText;
};

class ProxyArgumentTest : public EditorHostTest {
 protected:
  // Flags are reduced to 0 or 1, so 5, 9 and 3 all arrive as 1, while the numbers beside them
  // (style 7, colour 0xFF) pass unchanged. AppendText puts the length in wParam: 6 for "abcdef",
  // or the given 2, of which the recorder sees only "gh".
  static const std::vector<ArgumentCase>& Cases() {
    static const std::vector<ArgumentCase> cases = {
        {"FlagAsWParamIsSentAsOne", [](auto& e) { e.SetReadOnly(5); }, EDM_SET_READ_ONLY, 1, 0, nullptr},
        {"ZeroFlagStaysZero", [](auto& e) { e.EnableContextMenu(0); }, EDM_ENABLE_CONTEXT_MENU, 0, 0,
         nullptr},
        {"SecondArgumentFlag", [](auto& e) { e.SetStyleIsBold(7, 9); }, EDM_SET_STYLE_IS_BOLD, 7, 1, nullptr},
        {"FirstArgumentFlag", [](auto& e) { e.SetSelectionFillColour(3, 0xFF); },
         EDM_SET_SELECTION_FILL_COLOUR, 1, 0xFF, nullptr},
        {"OneArgumentAsWParam", [](auto& e) { e.SetCaretColour(0x123456); }, EDM_SET_CARET_COLOUR, 0x123456,
         0, nullptr},
        {"TextAsLParam", [](auto& e) { e.ClassifyAsWord("_$"); }, EDM_CLASSIFY_AS_WORD, 0, 0, "_$"},
        {"NegativeNumbersKeepTheirSign", [](auto& e) { e.SetSel(-1, -1); }, EDM_SET_SEL,
         static_cast<WPARAM>(-1), -1, nullptr},
        {"AppendTextOfTheWholeText", [](auto& e) { e.AppendText("abcdef"); }, EDM_APPEND_TEXT, 6, 0,
         "abcdef"},
        {"AppendTextOfALength", [](auto& e) { e.AppendText("ghijk", 2); }, EDM_APPEND_TEXT, 2, 0, "gh"},
    };
    return cases;
  }
};

TEST_P(ProxyArgumentTest, EachFormPassesItsArguments) {
  REQUIRE_RECORDER(m_recorder);
  for (const ArgumentCase& c : Cases()) {
    m_recorder->ClearMessages();
    c.call(m_editor);
    // This must be an ASSERT: the next line dereferences what LastOf finds, so the message has to
    // be there.
    ASSERT_EQ(m_recorder->EditorMessages(), std::vector<UINT>{c.message}) << c.name;
    const CRecordingEditor::Message& sent = *m_recorder->LastOf(c.message);
    EXPECT_EQ(sent.message, c.message) << c.name;
    EXPECT_EQ(sent.wParam, c.wParam) << c.name;
    if (c.lText != nullptr) {
      EXPECT_EQ(sent.lText, c.lText) << c.name;
    } else {
      EXPECT_EQ(sent.lParam, c.lParam) << c.name;
    }
  }
}

TEST_P(EditorHostTest, AppendTextTakesTheWholeTextOrTheGivenLength) {
  EXPECT_EQ(m_editor.AppendText("abcdef"), 1);
  EXPECT_EQ(m_editor.AppendText("ghijk", 2), 1);
  // The second call adds only the first two characters of "ghijk", so 6 + 2 = 8 characters are
  // expected.
  EXPECT_EQ(Text(), "abcdefgh");
}

TEST_P(EditorHostTest, GetLineStringGivesTheLineWithoutItsLineEnd) {
  m_editor.AppendText("abc\r\n\r\nlast");
  EXPECT_EQ(m_editor.GetLineString(0), "abc");
  EXPECT_EQ(m_editor.GetLineString(1), "");
  EXPECT_EQ(m_editor.GetLineString(2), "last");
  EXPECT_EQ(m_editor.GetLineString(7), "");
}

TEST_P(EditorHostTest, StyleRecordSendsOnlyFlaggedFieldsInOrderWithVisibilityInverted) {
  REQUIRE_RECORDER(m_recorder);
  STYLESPEC all{};
  // The whole list is compared below, so the order counts as well: face and size first, then bold,
  // underline and italic, the two colours, link, and visibility last. strikeOut is set in the
  // record too, but no message is expected for it.
  all.flags = 0x3F3F;
  std::strcpy(all.fontName, "Mono");
  all.size = 11;
  all.bold = all.underline = all.italic = all.hotspot = all.invisible = all.strikeOut = 1;
  all.fore = 0x0000FF;
  all.back = 0x00FF00;
  ApplyStyleRecord(m_editor, 5, all);
  EXPECT_EQ(
      m_recorder->EditorMessages(),
      (std::vector<UINT>{EDM_SET_STYLE_FACE_NAME, EDM_SET_STYLE_POINT_SIZE, EDM_SET_STYLE_IS_BOLD,
                         EDM_SET_STYLE_IS_UNDERLINED, EDM_SET_STYLE_IS_ITALIC, EDM_SET_STYLE_TEXT_COLOUR,
                         EDM_SET_STYLE_FILL_COLOUR, EDM_SET_STYLE_IS_LINK, EDM_SET_STYLE_IS_SHOWN}));
  EXPECT_EQ(m_recorder->LastOf(EDM_SET_STYLE_FACE_NAME)->lText, "Mono");
  EXPECT_EQ(m_recorder->LastOf(EDM_SET_STYLE_IS_SHOWN)->wParam, 5u);
  EXPECT_EQ(m_recorder->LastOf(EDM_SET_STYLE_IS_SHOWN)->lParam, 0) << "an invisible style is not shown";

  m_recorder->ClearMessages();
  STYLESPEC some{};
  // MARK and ALPHA are flagged but have no style message. The invisible field stays 0, so its flag
  // must send "shown" as 1, the reverse of the record above, where invisible 1 gave 0.
  some.flags = STYLESPEC_BACK | STYLESPEC_INVISIBLE | STYLESPEC_MARK | STYLESPEC_ALPHA;
  some.back = 0x123456;
  ApplyStyleRecord(m_editor, 2, some);
  EXPECT_EQ(m_recorder->EditorMessages(),
            (std::vector<UINT>{EDM_SET_STYLE_FILL_COLOUR, EDM_SET_STYLE_IS_SHOWN}));
  EXPECT_EQ(m_recorder->LastOf(EDM_SET_STYLE_IS_SHOWN)->lParam, 1) << "a flagged visible style is shown";
}

TEST_P(EditorHostTest, MarkerRecordSendsInkFillAndTranslucency) {
  REQUIRE_RECORDER(m_recorder);
  STYLESPEC spec{};
  // BOLD means nothing to a marker and must be ignored. BACK is not flagged, so no fill message
  // may appear between ink and translucency.
  spec.flags = STYLESPEC_FORE | STYLESPEC_ALPHA | STYLESPEC_BOLD;
  spec.fore = 0xABCDEF;
  spec.alpha = 80;
  ApplyMarkerRecord(m_editor, 3, spec);
  EXPECT_EQ(m_recorder->EditorMessages(),
            (std::vector<UINT>{EDM_SET_MARKER_INK, EDM_SET_MARKER_TRANSLUCENCY}));
  EXPECT_EQ(m_recorder->LastOf(EDM_SET_MARKER_TRANSLUCENCY)->lParam, 80);
}

TEST_P(EditorHostTest, HookOfAWindowOutsideTheMapLeavesTheMessageToTheEditor) {
  // SetUp creates the window but does not bind it, so g_editorWindowMap has no entry for it. The
  // hook must then return 0 and leave handled at 0, or the editor's own answer would be lost.
  SetWindowLongPtr(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&EditorHostHook));
  SourceEditorHookInfo info{1, 2, nullptr, 0};
  EXPECT_EQ(EditorHostHook(m_window, EDM_GET_LENGTH, 1, &info), 0);
  EXPECT_EQ(info.handled, 0);
  m_editor.AppendText("abc");
  EXPECT_EQ(m_editor.GetLength(), 3) << "the editor still answers";
}

TEST_P(EditorHostTest, BoundWrapperCallsTheEditorsOwnProcedure) {
  CMyEditorCtrl wrapper;
  EXPECT_EQ(wrapper.CallDefault(EDM_GET_LENGTH, 0, 0), 0) << "no procedure recorded yet";
  BindEditorWindow(m_window, wrapper);
  EXPECT_EQ(g_editorWindowMap.at(m_window), &wrapper);
  m_editor.AppendText("abcd");
  EXPECT_NE(wrapper.DefaultProcedure(), nullptr);
  EXPECT_EQ(wrapper.CallDefault(EDM_GET_LENGTH, 0, 0), 4);
  // The map holds the address of this local wrapper, so it has to be unbound before the test
  // returns. The window itself lives on until TearDown destroys it.
  UnbindEditorWindow(wrapper);
  EXPECT_EQ(g_editorWindowMap.count(m_window), 0u);
  EXPECT_EQ(wrapper.GetSafeHwnd(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Windows, EditorHostTest,
                         testing::Values(EditorKind{"Recording", true}, EditorKind{"Scribex", false}),
                         EditorKindName);
// A derived fixture is a test suite of its own and does not inherit the instantiation above.
INSTANTIATE_TEST_SUITE_P(Windows, ProxyArgumentTest,
                         testing::Values(EditorKind{"Recording", true}, EditorKind{"Scribex", false}),
                         EditorKindName);

// ---- Loading the component

class EditorLibraryTest : public testing::Test {
 protected:
  // The folder starts without the component, so a load that looks here fails until
  // InstallComponent is called. The chmod sets the exact mode, which create_directories would
  // leave to the umask.
  void SetUp() override {
    StartUiBridge();
    m_folder = testkit::MakeTestFolder() / "bin";
    std::filesystem::create_directories(m_folder);
    chmod(m_folder.c_str(), 0755);
  }
  void TearDown() override {
    // The count of users belongs to the process, so a load left over here would change what the
    // next test sees.
    EXPECT_EQ(EditorLibraryModule(), nullptr) << "every load is paired with a release";
    StopUiBridge();
  }

  // The recording component takes the place of the real one under its file name, so the loader's
  // normal search finds it.
  void InstallComponent() {
    std::filesystem::copy_file(RECORDING_SCRIBEX_PATH, m_folder / "libScribex.so",
                               std::filesystem::copy_options::overwrite_existing);
    chmod((m_folder / "libScribex.so").c_str(), 0755);
  }

  // Tries to create a window and clears everything up again, so it tells whether the editor's
  // window class exists without changing the count of users.
  static bool CanCreateEditor() {
    QWidget top;
    const HWND host = AttachHostWindow(&top, nullptr);
    HWND window = nullptr;
    const bool made = CreateEditorWindow(&window, "", 0, RECT{0, 0, 10, 10}, host, 1001, nullptr) != 0;
    if (made) DestroyWindow(window);
    DetachHostWindow(host);
    return made;
  }

  std::filesystem::path m_folder;
};

TEST_F(EditorLibraryTest, TwoViewsShareOneLoadAndTheLastReleaseFreesIt) {
  InstallComponent();
  testkit::CScopedEnv libraries("TAVISTO_LIBDIR", m_folder.c_str());
  // Each view is one user: the count goes 1, 2, then back to 1 and 0 with the resets. The module
  // handle must stay the same until the last reset.
  auto first = std::make_unique<COutputView>();
  const HMODULE module = EditorLibraryModule();
  ASSERT_NE(module, nullptr);
  EXPECT_NE(first->Editor().GetSafeHwnd(), nullptr);
  auto second = std::make_unique<COutputView>();
  EXPECT_EQ(EditorLibraryModule(), module) << "the second view only counts";
  EXPECT_NE(second->Editor().GetSafeHwnd(), nullptr);

  first.reset();
  EXPECT_EQ(EditorLibraryModule(), module);
  EXPECT_TRUE(CanCreateEditor());
  second.reset();
  EXPECT_EQ(EditorLibraryModule(), nullptr);
  EXPECT_FALSE(CanCreateEditor()) << "freeing the component removes its class";
}

TEST_F(EditorLibraryTest, ALoadFromAPathUsesThatFolder) {
  InstallComponent();
  // The path names Scribex.dll although the folder holds libScribex.so. TAVISTO_LIBDIR is not set
  // by this test, so the folder can only come from the path.
  const std::string path = (m_folder / "Scribex.dll").string();
  EXPECT_EQ(LoadEditorLibrary(path.c_str()), 1);
  EXPECT_TRUE(CanCreateEditor());
  ReleaseEditorLibrary();
  EXPECT_FALSE(CanCreateEditor());
}

TEST_F(EditorLibraryTest, FailedLoadLeavesEmptyPanesAndTellsEveryCallerZero) {
  testkit::CScopedEnv libraries("TAVISTO_LIBDIR", m_folder.c_str());
  {
    COutputView first;
    COutputView second;
    EXPECT_EQ(first.Editor().GetSafeHwnd(), nullptr);
    EXPECT_EQ(second.Editor().GetSafeHwnd(), nullptr);
    // A view without an editor window must accept text and drop it.
    first.AppendText("nothing to show it in");
    // A failed load still counts as a user, so it needs its release too. The two views and this
    // call make 3, the release leaves 2, and the end of the block brings the count to 0.
    EXPECT_EQ(LoadEditorLibrary(), 0) << "not 1 while no library is loaded";
    ReleaseEditorLibrary();
  }
  InstallComponent();
  EXPECT_EQ(LoadEditorLibrary(), 1) << "the count came back to 0 with the releases";
  ReleaseEditorLibrary();
}

TEST_F(EditorLibraryTest, ALaterUserLoadsTheComponentTheFirstCouldNot) {
  testkit::CScopedEnv libraries("TAVISTO_LIBDIR", m_folder.c_str());
  EXPECT_EQ(LoadEditorLibrary(), 0);
  InstallComponent();
  // With one user counted but nothing loaded, the load is tried again instead of only counting.
  // That makes two users, so the first release must leave the module in place and the second one
  // frees it.
  EXPECT_EQ(LoadEditorLibrary(), 1);
  ReleaseEditorLibrary();
  EXPECT_NE(EditorLibraryModule(), nullptr) << "one user is left";
  ReleaseEditorLibrary();
}

}  // namespace

}  // namespace velmora
