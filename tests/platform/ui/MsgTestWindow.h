// A window class for the message-layer tests: its procedure records every message and lets a
// test answer any of them; the rest go to DefWindowProc. One top-level host widget, shown and
// active, holds the children.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ui/bridge.h"
#include "platform/ui/msg/window.h"

namespace velmora {

struct RecordedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class MsgLayerTest : public testing::Test {
 protected:
  static constexpr const char* kClass = "MsgTestWindow";
  using Answer = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  void SetUp() override {
    // Set before any window is made, because messages already arrive during creation and the
    // procedure finds the test through this pointer.
    s_current = this;
    StartUiBridge();
    WNDCLASSEX windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Without this style a double click would come as a second ordinary button-down.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.cbWndExtra = 2 * sizeof(LONG_PTR);
    windowClass.lpszClassName = kClass;
    ASSERT_NE(RegisterClassEx(&windowClass), 0);
    m_top = new QWidget;
    m_top->setGeometry(100, 100, 400, 300);
    m_top->show();
    m_top->activateWindow();
    // Focus and key handling depend on an active window, so the set-up waits for it and fails here
    // if it never comes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_top));
    m_host = AttachHostWindow(m_top, &HostProcedure);
  }

  void TearDown() override {
    for (HWND window : m_made) {
      // A test may have destroyed a window itself, or it went with its parent, so only those still
      // alive are destroyed. This must precede UnregisterClass, which fails while windows of the
      // class exist.
      if (IsWindow(window)) {
        EXPECT_TRUE(DestroyWindow(window));
      }
    }
    delete m_top;
    EXPECT_TRUE(UnregisterClass(kClass, nullptr));
    StopUiBridge();
    s_current = nullptr;
  }

  // A child of the host widget (or of parent) at (x, y), size w x h.
  HWND Child(int x = 10, int y = 10, int w = 200, int h = 100, HWND parent = nullptr,
             DWORD style = WS_VISIBLE, int id = 1001) {
    const HWND window =
        CreateWindowEx(0, kClass, "child", WS_CHILD | style, x, y, w, h, parent ? parent : m_host,
                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    m_made.push_back(window);
    return window;
  }

  HWND Popup(int x, int y, int w, int h, DWORD style = 0, DWORD exStyle = 0, HWND owner = nullptr) {
    const HWND window = CreateWindowEx(exStyle, kClass, "popup", WS_POPUP | style, x, y, w, h, owner, nullptr,
                                       nullptr, nullptr);
    m_made.push_back(window);
    return window;
  }

  // A null window matches every window and an empty list of kinds every message. The result keeps
  // the order of arrival, on which the tests rely for sequences.
  std::vector<RecordedMessage> Messages(HWND window, std::initializer_list<UINT> kinds = {}) const {
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& m : m_log) {
      if (window != nullptr && m.window != window) continue;
      if (kinds.size() != 0 && std::find(kinds.begin(), kinds.end(), m.message) == kinds.end()) continue;
      found.push_back(m);
    }
    return found;
  }

  std::vector<UINT> Numbers(HWND window, std::initializer_list<UINT> kinds = {}) const {
    std::vector<UINT> numbers;
    for (const RecordedMessage& m : Messages(window, kinds)) numbers.push_back(m.message);
    return numbers;
  }

  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MsgLayerTest* test = s_current;
    if (test == nullptr) return DefWindowProc(window, message, wParam, lParam);
    // Recorded before it is answered, so the log also holds messages the test takes, and an outer
    // message stands before those sent while it is handled.
    test->m_log.push_back({window, message, wParam, lParam});
    if (test->m_answer) {
      // What counts is whether an answer is present, not its value: 0 is a full answer, and only
      // nullopt leads on to DefWindowProc.
      if (const std::optional<LRESULT> answer = test->m_answer(window, message, wParam, lParam))
        return *answer;
    }
    return DefWindowProc(window, message, wParam, lParam);
  }

  // The host's messages are logged too, but m_answer is not asked about them.
  static LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (s_current != nullptr) s_current->m_log.push_back({window, message, wParam, lParam});
    return DefWindowProc(window, message, wParam, lParam);
  }

  // A window procedure is a plain function without an object, so the running test is found through
  // this pointer. It is null between tests.
  static inline MsgLayerTest* s_current = nullptr;
  QWidget* m_top = nullptr;
  HWND m_host = nullptr;
  std::vector<HWND> m_made;
  std::vector<RecordedMessage> m_log;
  Answer m_answer;
};

}  // namespace velmora
