/*
 * Checks the Windows-style layer over Qt widgets: class registration, window creation and
 * destruction, message delivery, threads and timers. Most tests make windows through the fixture,
 * whose procedure logs messages in m_log and lets m_answer choose the reply; they then compare
 * message numbers and their order. Clearing m_log separates the set-up messages from those of the
 * step under test. Sends run at once, while posts, timers and deferred deletions need the event
 * loop, so tests of those run events before they check.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MsgTestWindow.h"
#include "platform/errors.h"
#include "platform/uithread.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

// Leaves everything to the default handling, for classes whose messages the tests do not need to
// record.
LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Fields not set here stay zero. The record keeps the name as a pointer, so the string must
// outlive it; callers pass literals.
WNDCLASSEX PlainClass(const char* name) {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &PlainProcedure;
  windowClass.lpszClassName = name;
  return windowClass;
}

using MsgRegistryTest = MsgLayerTest;

TEST_F(MsgRegistryTest, ClassNamesAreOneNameInAnyCase) {
  // Differs only in case from a class that is already registered, so it must collide with that
  // class instead of adding a second one.
  const WNDCLASSEX again = PlainClass("MSGTESTWINDOW");
  EXPECT_EQ(RegisterClassEx(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  const HWND window =
      CreateWindowEx(0, "msgtestwindow", "", WS_CHILD, 0, 0, 10, 10, m_host, nullptr, nullptr, nullptr);
  EXPECT_NE(window, nullptr);
  m_made.push_back(window);
}

TEST_F(MsgRegistryTest, AClassWithWindowsStaysAndAnUnregisteredOneMakesNone) {
  const WNDCLASSEX plain = PlainClass("MsgPlain");
  ASSERT_NE(RegisterClassEx(&plain), 0);
  const HWND window =
      CreateWindowEx(0, "MsgPlain", "", WS_CHILD, 0, 0, 10, 10, m_host, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // A class cannot go while one of its windows exists. The same call succeeds once the window is
  // destroyed, and the lower-case name must find the class both times.
  EXPECT_FALSE(UnregisterClass("msgplain", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(UnregisterClass("msgplain", nullptr));
  EXPECT_EQ(CreateWindowEx(0, "MsgPlain", "", WS_CHILD, 0, 0, 10, 10, m_host, nullptr, nullptr, nullptr),
            nullptr);
  // Using a missing class gives a different error for each operation: creation reports that it
  // cannot find the class, unregistering that it does not exist.
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_FALSE(UnregisterClass("MsgPlain", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(MsgRegistryTest, BadClassesAndParentsAreRefused) {
  const WNDCLASSEX unnamed = PlainClass("");
  EXPECT_EQ(RegisterClassEx(&unnamed), 0);
  EXPECT_EQ(RegisterClassEx(nullptr), 0);
  // A child window needs a parent. A null parent and a handle that names no window are told apart
  // by their errors.
  EXPECT_EQ(CreateWindowEx(0, kClass, "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
  // The invented handle must be looked up among known windows; reading through it as a pointer
  // would crash.
  EXPECT_EQ(CreateWindowEx(0, kClass, "", WS_CHILD, 0, 0, 10, 10, reinterpret_cast<HWND>(0x77), nullptr,
                           nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MsgRegistryTest, RegisteredMessagesShareNumbersAcrossCase) {
  const UINT message = RegisterWindowMessage("QZWM_QUERYINTERFACE");
  // Windows numbers registered messages from 0xC000 up, above the WM_USER and WM_APP ranges, so
  // they cannot collide with a class's private messages.
  EXPECT_GE(message, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("qzwm_queryinterface"), message);
  EXPECT_NE(RegisterWindowMessage("Another"), message);
  // Zero means failure, so an empty name gets no number.
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(MsgLayerTest, CreationSendsNcCreateCreateAndSizeWithTheRecord) {
  const HWND window = Child(5, 6, 120, 80);
  ASSERT_NE(window, nullptr);
  // The whole list is compared, so an additional message or a changed order fails as well.
  EXPECT_EQ(Numbers(window), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE}));
  const RecordedMessage size = Messages(window, {WM_SIZE}).front();
  // WM_SIZE packs the client width into the low word and the height into the high word: 120 by 80
  // arrives as 80 * 65536 + 120 = 5243000.
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(size.lParam)), 120);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(size.lParam)), 80);
  EXPECT_EQ(GetParent(window), m_host);
  EXPECT_EQ(GetDlgCtrlID(window), 1001);
  EXPECT_TRUE(IsChild(m_host, window));
  EXPECT_TRUE(IsWindowVisible(window));
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 120);
  EXPECT_EQ(client.bottom, 80);
  EXPECT_EQ(WidgetOfWindow(window)->pos(), QPoint(5, 6));
}

TEST_F(MsgLayerTest, CreateAnsweringMinusOneDestroysTheWindowAndFails) {
  m_answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // An answer of -1 to WM_CREATE cancels the creation; an empty optional leaves the reply to the
    // fixture.
    if (message == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(CreateWindowEx(0, kClass, "", WS_CHILD, 0, 0, 10, 10, m_host, nullptr, nullptr, nullptr),
            nullptr);
  ASSERT_FALSE(m_log.empty());
  // CreateWindowEx returned null, so the log is the only place to find the handle of the
  // short-lived window.
  const HWND gone = m_log.front().window;
  // The window had passed WM_NCCREATE, so it gets both destruction messages and a procedure can
  // release what it set up.
  EXPECT_EQ(Numbers(gone), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(gone));
}

TEST_F(MsgLayerTest, NcCreateAnsweringFalseFailsWithoutMore) {
  m_answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_NCCREATE) return FALSE;
    return std::nullopt;
  };
  EXPECT_EQ(CreateWindowEx(0, kClass, "", WS_CHILD, 0, 0, 10, 10, m_host, nullptr, nullptr, nullptr),
            nullptr);
  // Refused at the first message, the window gets no destruction messages, unlike one whose
  // WM_CREATE answers -1.
  EXPECT_EQ(Numbers(nullptr), (std::vector<UINT>{WM_NCCREATE}));
}

TEST_F(MsgLayerTest, DestructionGoesOwnedFirstThenParentsDownAndNcDestroyUpAndNothingAfter) {
  const HWND parent = Child();
  const HWND child = Child(0, 0, 50, 50, parent);
  const HWND grandchild = Child(0, 0, 20, 20, child);
  // The popup is owned by parent and is not its child, so it goes with parent but outside the walk
  // through the child tree.
  const HWND owned = Popup(0, 0, 30, 30, 0, 0, parent);
  m_log.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const RecordedMessage& m : m_log) order.emplace_back(m.window, m.message);
  // WM_DESTROY runs down from parent to grandchild and WM_NCDESTROY comes back up, so a parent
  // gets its last message after its children. The owned popup has finished before parent hears
  // anything.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {parent, WM_DESTROY},  {child, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND gone : {parent, child, grandchild, owned}) EXPECT_FALSE(IsWindow(gone));
  m_log.clear();
  // A dead handle must not reach the procedure: the send answers 0, the second destroy fails and
  // the log stays empty.
  EXPECT_EQ(SendMessage(parent, WM_USER, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_TRUE(m_log.empty());
}

TEST_F(MsgLayerTest, AWidgetDeletedWithItsParentSendsTheSameMessagesFirst) {
  auto* holder = new QWidget(m_top);
  // Makes an ordinary Qt widget usable as a parent window, so a child can be created inside it.
  const HWND host = AttachHostWindow(holder, nullptr);
  const HWND child = Child(0, 0, 50, 50, host);
  m_log.clear();
  // Qt deletes the child's widget here without a call to DestroyWindow. The messages must still be
  // sent, because window procedures commonly release their state on them.
  delete holder;
  EXPECT_EQ(Numbers(child), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(host));
}

TEST_F(MsgLayerTest, WindowLongsKeepExtraBytesUserDataIdStylesAndProcedure) {
  const HWND window = Child();
  EXPECT_EQ(SetWindowLongPtr(window, 0, 0x1234), 0);
  // Extra storage is addressed by byte offset, so the second value sits at sizeof(LONG_PTR). Each
  // set returns the previous value, which is 0 in a new window.
  EXPECT_EQ(SetWindowLongPtr(window, sizeof(LONG_PTR), -7), 0);
  EXPECT_EQ(GetWindowLongPtr(window, 0), 0x1234);
  EXPECT_EQ(GetWindowLongPtr(window, sizeof(LONG_PTR)), -7);
  // This offset lies just past the two stored values. The 0 it answers could also be a stored
  // value, so the last error is what marks the failure.
  EXPECT_EQ(GetWindowLongPtr(window, 2 * sizeof(LONG_PTR)), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(SetWindowLongPtr(window, GWLP_USERDATA, 99), 0);
  EXPECT_EQ(GetWindowLongPtr(window, GWLP_USERDATA), 99);
  // The set returns the old id, and GetDlgCtrlID must read the same storage that GWLP_ID writes.
  EXPECT_EQ(SetWindowLongPtr(window, GWLP_ID, 7), 1001);
  EXPECT_EQ(GetDlgCtrlID(window), 7);
  EXPECT_EQ(GetWindowLongPtr(window, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(GetWindowLongPtr(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Procedure));
  // Subclassing: the new procedure sees the messages and hands on to the old one.
  static WNDPROC s_old = nullptr;
  static int s_seen = 0;
  // The unary plus turns the lambda into a plain function pointer, which works only without
  // captures; that is why s_old and s_seen are static. s_old is filled after the call returns, so
  // no message may reach the new procedure before then.
  s_old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        ++s_seen;
        return CallWindowProc(s_old, w, m, wp, lp);
      })));
  m_log.clear();
  SendMessage(window, WM_USER + 3, 0, 0);
  EXPECT_EQ(s_seen, 1);
  EXPECT_EQ(Numbers(window), (std::vector<UINT>{WM_USER + 3}));
  EXPECT_EQ(GetWindowLongPtr(reinterpret_cast<HWND>(0x55), GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MsgLayerTest, SentMessagesRunAtOnceAndPostedOnesInOrderFromAnyThread) {
  const HWND window = Child();
  m_answer = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER) return static_cast<LRESULT>(wParam * 2);
    return std::nullopt;
  };
  // The procedure doubles 21 to 42, and getting that answer back shows that it ran before the send
  // returned.
  EXPECT_EQ(SendMessage(window, WM_USER, 21, 0), 42);
  m_log.clear();
  EXPECT_TRUE(PostMessage(window, WM_USER + 1, 1, 0));
  std::thread worker([window] {
    EXPECT_TRUE(PostMessage(window, WM_USER + 1, 2, 0));
    EXPECT_TRUE(PostMessage(window, WM_USER + 1, 3, 0));
  });
  // Joining before any events run fixes the order: 1 was posted before the thread started, then 2
  // and 3. Nothing may be delivered until this thread runs its loop, so the log is still empty.
  worker.join();
  EXPECT_TRUE(m_log.empty());
  ASSERT_TRUE(RunEventsUntil([&] { return Messages(window, {WM_USER + 1}).size() == 3; }));
  const auto posted = Messages(window, {WM_USER + 1});
  EXPECT_EQ(posted[0].wParam, 1u);
  EXPECT_EQ(posted[1].wParam, 2u);
  EXPECT_EQ(posted[2].wParam, 3u);
}

TEST_F(MsgLayerTest, AMessagePostedToAWindowThatGoesIsDropped) {
  const HWND window = Child();
  const HWND witness = Child();
  ASSERT_TRUE(PostMessage(window, WM_USER + 2, 0, 0));
  // Posted after the message to the doomed window. Once the witness has its message, the earlier
  // one has had its turn, so its absence means it was dropped and is not merely late.
  ASSERT_TRUE(PostMessage(witness, WM_USER + 2, 0, 0));
  ASSERT_TRUE(DestroyWindow(window));
  m_log.clear();
  ASSERT_TRUE(RunEventsUntil([&] { return !Messages(witness, {WM_USER + 2}).empty(); }));
  EXPECT_TRUE(Messages(window).empty());
  EXPECT_FALSE(PostMessage(window, WM_USER + 2, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// The UI thread waits for a worker that sends to a window: the wait serves the send.
TEST_F(MsgLayerTest, AWorkersSendIsServedWhileTheUiThreadWaitsPumping) {
  const HWND window = Child();
  const std::thread::id ui = std::this_thread::get_id();
  std::atomic<bool> onUi{false};
  m_answer = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_USER + 5) return std::nullopt;
    // The procedure must run on the UI thread even though a worker sends, and its answer, 41 + 1 =
    // 42, has to travel back to that worker.
    onUi = std::this_thread::get_id() == ui;
    return static_cast<LRESULT>(wParam + 1);
  };
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = SendMessage(window, WM_USER + 5, 41, 0);
    done = true;
  });
  // A plain join would deadlock here, with the worker waiting for this thread to run the procedure
  // and this thread waiting for the worker. The limit turns a hang into a failure.
  EXPECT_TRUE(WaitPumping([&] { return done.load(); }, 10000));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(onUi.load());
}

TEST_F(MsgLayerTest, AWorkersSendAfterTheBridgeShutsAnswersZero) {
  const HWND window = Child();
  // The procedure would answer 5 and result starts at -1, so a 0 can only come from the send being
  // turned away.
  m_answer = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 5; };
  ShutdownUiBridge();
  LRESULT result = -1;
  std::thread worker([&] { result = SendMessage(window, WM_USER, 0, 0); });
  // No events run while this thread joins, so the send has to return without waiting for the UI
  // thread.
  worker.join();
  EXPECT_EQ(result, 0);
}

TEST_F(MsgLayerTest, CallsOffTheUiThreadAreRefused) {
  const HWND window = Child();
  std::thread worker([&] {
    // IsWindow may be asked from a worker, while creating and destroying windows belong to the UI
    // thread and fail with an error of their own.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(CreateWindowEx(0, kClass, "", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  });
  worker.join();
  EXPECT_TRUE(IsWindow(window));
}

// A pane attached as a window hears what the editor's parent is told.
TEST_F(MsgLayerTest, AHostWidgetTakesNotificationsOfItsChildren) {
  const HWND window = Child();
  EXPECT_EQ(WindowFromWidget(m_top), m_host);
  EXPECT_EQ(WindowFromWidget(WidgetOfWindow(window)), window);
  m_log.clear();
  NMHDR header{window, 1001, 2008};
  SendMessage(GetParent(window), WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
  // The low word holds the control id and the high word the notification code, so 1001 and 0x300
  // give 0x030003E9.
  SendMessage(GetParent(window), WM_COMMAND, MAKEWPARAM(1001, 0x300), reinterpret_cast<LPARAM>(window));
  EXPECT_EQ(Numbers(m_host), (std::vector<UINT>{WM_NOTIFY, WM_COMMAND}));
  EXPECT_EQ(GetParent(m_host), nullptr);
  // The host stands for a widget that the layer did not create, so DestroyWindow refuses it.
  // DetachHostWindow ends its life as a window, after which the child reports no parent.
  EXPECT_FALSE(DestroyWindow(m_host));
  DetachHostWindow(m_host);
  EXPECT_FALSE(IsWindow(m_host));
  EXPECT_EQ(GetParent(window), nullptr);
}

TEST_F(MsgLayerTest, AWindowProcedureThatThrowsAnswersZero) {
  const HWND window = Child();
  m_answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The exception has to stop inside the layer, since Qt does not support exceptions passing
    // through its event delivery. The send answers 0 and the window lives on.
    if (message == WM_USER) throw std::runtime_error("boom");
    return std::nullopt;
  };
  EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(MsgLayerTest, TimersTickByIdUntilKilledOrTheWindowGoes) {
  const HWND window = Child();
  EXPECT_EQ(SetTimer(window, 7, 10), 7u);
  EXPECT_EQ(SetTimer(window, 8, 10), 8u);
  // Both ids must tick at least twice, which shows that the second timer runs beside the first and
  // does not replace it.
  ASSERT_TRUE(RunEventsUntil([&] {
    int sevens = 0;
    int eights = 0;
    for (const RecordedMessage& m : Messages(window, {WM_TIMER})) (m.wParam == 7 ? sevens : eights)++;
    return sevens >= 2 && eights >= 2;
  }));
  EXPECT_TRUE(KillTimer(window, 7));
  EXPECT_FALSE(KillTimer(window, 7));
  // Drops the ticks logged before the kill, so a 7 found from here on would come from a timer that
  // survived it.
  m_log.clear();
  ASSERT_TRUE(RunEventsUntil([&] { return Messages(window, {WM_TIMER}).size() >= 3; }));
  for (const RecordedMessage& m : Messages(window, {WM_TIMER})) EXPECT_EQ(m.wParam, 8u);
  ASSERT_TRUE(DestroyWindow(window));
  m_log.clear();
  // Waiting 50 ms covers several periods of 10 ms, so a timer that outlived its window would show
  // up in the log.
  QTest::qWait(50);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(SetTimer(window, 1, 10), 0u);
}

TEST_F(MsgLayerTest, AWindowDestroyedFromItsOwnHandlerIsGoneAtOnceAndItsWidgetLater) {
  const HWND window = Child();
  m_answer = [](HWND w, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Destroys the window while its own handler is still running. The handle is dead at once, but
    // the widget can be deleted only after the handler has returned.
    if (message == WM_TIMER) DestroyWindow(w);
    return std::nullopt;
  };
  QPointer<QWidget> widget = WidgetOfWindow(window);
  SetTimer(window, 1, 10);
  ASSERT_TRUE(RunEventsUntil([&] { return !IsWindow(window); }));
  // A single tick shows that the timer stopped together with the window.
  EXPECT_EQ(Numbers(window, {WM_TIMER}).size(), 1u);
  ASSERT_TRUE(RunEventsUntil([&] {
    // Deferred deletions can stay queued when events are run by hand, so they are delivered
    // explicitly until the guarded pointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return widget == nullptr;
  }));
}

}  // namespace

}  // namespace velmora
