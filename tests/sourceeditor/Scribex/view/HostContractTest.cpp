// The host contract through real layer windows: the hook in front of an editor window's own
// procedure, notifications and commands to the parent, and the styling request's answer.
#include "view/hostcontract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/document.h"
#include "platform/ui/msg/window.h"
#include "testkit/TestHostWindow.h"

namespace velmora {

namespace {

// Builds a real child window whose procedure runs the host's hook first and its own procedure
// second, and checks what reaches the parent and what reaches the editor. Messages seen by the own
// procedure collect in a shared list, which SetUp empties once the window exists. Notifications
// and commands are recorded by the host window, the parent of the editor. The styling tests add a
// document and a watcher, and send their requests to the same parent.
constexpr const char* kEditorClass = "SEContractEditor";
constexpr int kControlId = 1001;

// An editor window as the component builds it: the hook first, then its own procedure.
std::vector<UINT> g_seenByEditor;

// Answers WM_USER with 77, so a test can tell from the result alone that this procedure gave the
// answer.
LRESULT EditorOwnProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seenByEditor.push_back(message);
  if (message == WM_USER) return 77;
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT EditorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The own procedure is passed along so that the hook can run it before the host decides. Only a
  // true return makes the value in result count; otherwise the message takes the normal way.
  if (RunHostHook(window, message, wParam, lParam, &EditorOwnProcedure, &result)) return result;
  return EditorOwnProcedure(window, message, wParam, lParam);
}

class HostContractTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEX windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &EditorProcedure;
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.lpszClassName = kEditorClass;
    ASSERT_NE(RegisterClassEx(&windowClass), 0);
    // For a child window the menu parameter of CreateWindowEx carries the control id, which is why
    // the number is cast to a menu handle.
    m_editor = CreateWindowEx(0, kEditorClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, m_host.Handle(),
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(kControlId)), nullptr, nullptr);
    ASSERT_NE(m_editor, nullptr);
    // Creating the window already sent messages through the procedure, and the tests compare the
    // whole list.
    g_seenByEditor.clear();
  }
  void TearDown() override {
    DestroyWindow(m_editor);
    EXPECT_TRUE(UnregisterClass(kEditorClass, nullptr));
  }

  // Outlives the editor window, which TearDown destroys before the members go.
  CTestHostWindow m_host;
  HWND m_editor = nullptr;
};

TEST_F(HostContractTest, WithoutAHookTheEditorSeesEveryMessage) {
  EXPECT_EQ(SendMessage(m_editor, WM_USER, 0, 0), 77);
  EXPECT_EQ(g_seenByEditor, (std::vector<UINT>{WM_USER}));
}

struct HookCase {
  const char* name;
  bool handled;
  bool callDefaultFirst;
  LRESULT result;
  std::vector<UINT> editorSees;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class HookTest : public HostContractTest, public testing::WithParamInterface<HookCase> {};

TEST_P(HookTest, TheHooksAnswerCountsOnlyWhenItHandled) {
  const HookCase& c = GetParam();
  m_host.InstallHook(m_editor);
  // The hook's own answer is 5, unlike the editor's 77.
  if (c.handled) m_host.HandleInHook(WM_USER, 5, c.callDefaultFirst);
  EXPECT_EQ(SendMessage(m_editor, WM_USER, 0, 0), c.result);
  EXPECT_EQ(m_host.HookedMessages(), (std::vector<UINT>{WM_USER}));
  EXPECT_EQ(g_seenByEditor, c.editorSees);
}

// In the last case the editor's procedure runs first, from within the hook, and its 77 is what the
// sender gets, not the 5. It sees the message once, so it is not run again afterwards.
INSTANTIATE_TEST_SUITE_P(
    Hooks, HookTest,
    testing::Values(HookCase{"NotHandledGoesOnToTheEditor", false, false, 77, {WM_USER}},
                    HookCase{"HandledTakesItOver", true, false, 5, {}},
                    HookCase{"DefaultThenHandledGivesTheEditorsResult", true, true, 77, {WM_USER}}),
    [](const testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

TEST_F(HostContractTest, TheHookRecordCarriesBothParametersAndTheEditorsProcedure) {
  // Static because the hook below is a plain function pointer, and a lambda converted to one
  // cannot capture anything.
  static SourceEditorHookInfo s_seen{};
  static WPARAM s_third = 0;
  SetWindowLongPtr(
      m_editor, GWLP_USERDATA,
      reinterpret_cast<LONG_PTR>(+[](HWND, UINT, WPARAM wParam, SourceEditorHookInfo* info) -> LRESULT {
        s_third = wParam;
        s_seen = *info;
        return 9;
      }));
  // The hook returns 9 but leaves handled at 0, so its value is dropped and the editor answers
  // with 77.
  EXPECT_EQ(SendMessage(m_editor, WM_USER, 12, 34), 77);
  EXPECT_EQ(s_third, 12u);
  EXPECT_EQ(s_seen.wParam, 12u);
  EXPECT_EQ(s_seen.lParam, 34);
  EXPECT_EQ(s_seen.defaultProcedure, &EditorOwnProcedure);
  EXPECT_EQ(s_seen.handled, 0);
}

TEST_F(HostContractTest, NotificationsReachTheParentWithTheirSenderFilled) {
  SourceEditorNotification record{};
  record.code = EDN_DOCUMENT_CHANGED;
  record.position = 4;
  record.text = "abcdef";
  // The text is counted, not read to its terminator: with length 3 the parent sees "abc" of
  // "abcdef".
  record.length = 3;
  DeliverNotification(m_editor, kControlId, record);
  ASSERT_EQ(m_host.Notifications().size(), 1u);
  const CTestHostWindow::Notification& seen = m_host.Notifications().front();
  // The sender's window and id were left at zero above; delivery fills them in.
  EXPECT_EQ(seen.record.hwndFrom, m_editor);
  EXPECT_EQ(seen.record.idFrom, static_cast<uintptr_t>(kControlId));
  EXPECT_EQ(seen.record.code, EDN_DOCUMENT_CHANGED);
  EXPECT_EQ(seen.record.position, 4);
  EXPECT_EQ(seen.text, "abc");
  // The record's head is the platform's NMHDR.
  const auto* header = reinterpret_cast<const NMHDR*>(&record);
  EXPECT_EQ(header->hwndFrom, m_editor);
  EXPECT_EQ(header->code, EDN_DOCUMENT_CHANGED);

  ReportTextChange(m_editor, kControlId);
  ReportFocus(m_editor, kControlId, true);
  ReportFocus(m_editor, kControlId, false);
  ASSERT_EQ(m_host.Commands().size(), 3u);
  // A text change sends 0x300, gaining the focus 0x200 and losing it 0x100, in the order of the
  // three calls above.
  EXPECT_EQ(m_host.Commands()[0].code, 0x300);
  EXPECT_EQ(m_host.Commands()[1].code, 0x200);
  EXPECT_EQ(m_host.Commands()[2].code, 0x100);
  for (const CTestHostWindow::Command& command : m_host.Commands()) {
    EXPECT_EQ(command.id, kControlId);
    EXPECT_EQ(command.from, m_editor);
  }
}

TEST_F(HostContractTest, AParentMaySendBackFromInsideANotification) {
  // Runs while DeliverNotification is still under way, so the editor's procedure is entered again
  // before that call returns.
  m_host.OnNotification(
      [&](SourceEditorNotification& record) { EXPECT_EQ(SendMessage(record.hwndFrom, WM_USER, 0, 0), 77); });
  SourceEditorNotification record{};
  record.code = EDN_CARET_MOVED;
  DeliverNotification(m_editor, kControlId, record);
  EXPECT_EQ(g_seenByEditor, (std::vector<UINT>{WM_USER}));
}

TEST_F(HostContractTest, WithoutAParentNothingIsSent) {
  const HWND lonely =
      CreateWindowEx(0, kEditorClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SourceEditorNotification record{};
  record.code = EDN_ZOOM_CHANGED;
  DeliverNotification(lonely, 5, record);
  ReportTextChange(lonely, 5);
  // The record is completed even when there is no parent to send it to.
  EXPECT_EQ(record.hwndFrom, lonely);
  EXPECT_EQ(record.idFrom, 5u);
  EXPECT_TRUE(m_host.Notifications().empty());
  EXPECT_TRUE(m_host.Commands().empty());
  DestroyWindow(lonely);
}

// Keeps the changes a document announces.
class CChangeLog : public CSEDocWatcher {
 public:
  void ReadOnlyEditAttempted(CSEDocument*, int) override {}
  void SavePointChanged(CSEDocument*, int, bool) override {}
  void DocumentChanged(CSEDocument*, CDocChange change, int) override { changes.push_back(change); }
  void DocumentDeleting(CSEDocument*, int) override {}
  void StylingNeeded(CSEDocument*, int, int) override {}
  std::vector<CDocChange> changes;
};

// The editor base's styling request through the host window.
class StylingRequestTest : public HostContractTest {
 protected:
  void SetUp() override {
    HostContractTest::SetUp();
    // The watcher has to be added before the insertion below, whose change is then cleared so that
    // the tests count only changes made by styling.
    m_document.AddWatcher(&m_watcher, 0);
    ASSERT_TRUE(m_document.InsertString(0, "one\ntwo\nthree", 13));
    m_watcher.changes.clear();
  }
  // Passes the busy mark by reference, so a request made from inside another one sees the same
  // mark.
  void Request(int first, int last) {
    RequestRangeStyling(m_document, first, last, m_busy, [&](SourceEditorNotification& record) {
      DeliverNotification(m_editor, kControlId, record);
    });
  }

  // The watcher outlives the document, which tells it of its end.
  CChangeLog m_watcher;
  CSEDocument m_document;
  int m_busy = 0;
};

TEST_F(StylingRequestTest, AnUnansweredRequestCountsTheRangeAsStyled) {
  // A last line of -1 means up to the end of the document, here all 13 characters.
  Request(0, -1);
  EXPECT_EQ(m_host.NotificationCodes(),
            (std::vector<UINT>{EDN_RANGE_STYLING_REQUEST, EDN_RANGE_STYLING_DONE}));
  EXPECT_EQ(m_host.Notifications()[0].record.position, 0);
  EXPECT_EQ(m_host.Notifications()[0].record.length, 13);
  EXPECT_EQ(m_document.StyledEnd(), 13);
  ASSERT_EQ(m_watcher.changes.size(), 1u);
  // Taking the range as styled is announced to the watchers as one style change over the whole of
  // it.
  EXPECT_EQ(m_watcher.changes[0].changeFlags, EDMOD_STYLE_CHANGED | EDMOD_BY_USER);
  EXPECT_EQ(m_watcher.changes[0].position, 0);
  EXPECT_EQ(m_watcher.changes[0].length, 13);
  EXPECT_EQ(m_busy, 0);
}

TEST_F(StylingRequestTest, AnAnsweredRequestLeavesTheStyledEndToTheHost) {
  m_host.AnswerStylingWith([&](int position, int length) {
    m_document.BeginStylingAt(position);
    // Colours 2 characters less than asked, so the styled end shows who set it: 4 + (5 - 2) = 7,
    // not the 9 at which the requested range ends.
    EXPECT_TRUE(m_document.StyleNextRun(length - 2, 5));
    return true;
  });
  // Both ends are included: positions 4 to 8 are 5 characters. The closing notification repeats
  // this range even though the host coloured only part of it.
  Request(4, 8);
  ASSERT_EQ(m_host.Notifications().size(), 2u);
  EXPECT_EQ(m_host.Notifications()[0].record.position, 4);
  EXPECT_EQ(m_host.Notifications()[0].record.length, 5);
  EXPECT_EQ(m_document.StyledEnd(), 7);
  EXPECT_EQ(m_host.Notifications()[1].record.position, 4);
  EXPECT_EQ(m_host.Notifications()[1].record.length, 5);
}

TEST_F(StylingRequestTest, ARequestWhileTheHostColoursIsDropped) {
  int inner = 0;
  m_host.OnNotification([&](SourceEditorNotification& record) {
    if (record.code != EDN_RANGE_STYLING_REQUEST) return;
    ++inner;
    // Made while the outer request still holds the busy mark. If it were not dropped, it would
    // notify the host again and recurse without end.
    Request(0, 3);
  });
  Request(0, 3);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(m_host.NotificationCodes(),
            (std::vector<UINT>{EDN_RANGE_STYLING_REQUEST, EDN_RANGE_STYLING_DONE}));
}

TEST_F(StylingRequestTest, AnEmptyDocumentIsNeverAsked) {
  CSEDocument empty;
  // Without text there is no range to style, so the host gets neither notification and the busy
  // mark is left at 0.
  RequestRangeStyling(empty, 0, -1, m_busy, [&](SourceEditorNotification& record) {
    DeliverNotification(m_editor, kControlId, record);
  });
  EXPECT_TRUE(m_host.Notifications().empty());
  EXPECT_EQ(m_busy, 0);
}

}  // namespace

}  // namespace velmora
