// Editor windows as a host makes them: by class name, as children of the test host window,
// driven by messages and Qt events. The classes come from the window linked in here; the
// object behind a window is reached through EDM_GET_FAST_CALL_OBJECT for what messages do
// not show.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../model/AssertionCounter.h"
#include "model/document.h"
#include "platform/ui/msg/window.h"
#include "platform/ui/uiplatform.h"
#include "testkit/TestHostWindow.h"
#include "window/sourceeditorwnd.h"

namespace velmora {

class WindowFixture : public testing::Test {
 public:
  static constexpr int kControlId = 1001;

 protected:
  void SetUp() override {
    StartUiPlatform();
    CSEEditorApp::InitInstance();
    m_window = MakeEditor();
    ASSERT_NE(m_window, nullptr);
    // Making the editor already sends messages to the host, so the record is emptied and a test
    // sees only what it causes itself.
    m_host.Clear();
  }
  void TearDown() override {
    // A test may have destroyed a window itself, so only those still alive are destroyed here, and
    // before ExitInstance ends the component they belong to.
    for (HWND window : m_windows) {
      if (IsWindow(window) != FALSE) DestroyWindow(window);
    }
    CSEEditorApp::ExitInstance();
    EXPECT_EQ(m_assertions.Count(), m_expectedAssertions) << "the component's parameter checks failed";
  }

  HWND MakeEditor(int width = 400, int height = 200) {
    // For a child window the menu argument carries the control id, which the host finds again in
    // notifications.
    const HWND window = CreateWindowEx(
        0, SOURCE_EDITOR_CLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, width, height,
        m_host.Handle(), reinterpret_cast<HMENU>(static_cast<uintptr_t>(kControlId)), nullptr, nullptr);
    if (window != nullptr) m_windows.push_back(window);
    return window;
  }
  // Holds only for a window that has its editor object: without one the message answers 0, and the
  // reference would be to nothing.
  static CSourceEditorWnd& Object(HWND window) {
    return *reinterpret_cast<CSourceEditorWnd*>(SendMessage(window, EDM_GET_FAST_CALL_OBJECT, 0, 0));
  }
  CSourceEditorWnd& Editor() { return Object(m_window); }
  QWidget* Widget() const { return WidgetOfWindow(m_window); }

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(m_window, message, wParam, lParam);
  }
  // Lets a pointer or a string literal be passed without a cast. A literal 0 as third argument
  // fits both overloads equally, so callers write LPARAM{0}.
  LRESULT Send(UINT message, WPARAM wParam, const void* pointer) {
    return Send(message, wParam, reinterpret_cast<LPARAM>(pointer));
  }
  static void SetText(HWND window, const std::string& text) {
    SendMessage(window, EDM_SET_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void SetText(const std::string& text) { SetText(m_window, text); }
  // Reads the document's buffer directly, so the result does not depend on the text messages under
  // test. The length is in bytes, and zero bytes inside the text are kept.
  static std::string Text(HWND window) {
    CSEDocument& doc = Object(window).Document();
    std::string text(static_cast<size_t>(doc.Length()), '\0');
    doc.Buffer().CopyByteRange(0, text.data(), doc.Length());
    return text;
  }
  std::string Text() { return Text(m_window); }
  static LPARAM Point(POINT point) { return MAKELPARAM(point.x, point.y); }

  AssertionCounter m_assertions;
  // A test that provokes failing parameter checks sets this to their number; otherwise a single
  // one fails the test in TearDown.
  int m_expectedAssertions = 0;
  CTestHostWindow m_host;
  HWND m_window = nullptr;
  std::vector<HWND> m_windows;
};

}  // namespace velmora
