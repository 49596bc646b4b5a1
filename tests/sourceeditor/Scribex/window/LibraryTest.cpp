// libScribex.so as hosts load it: by name from the library folder; its classes exist while it
// is loaded, and its windows answer by messages only.
#include <gtest/gtest.h>

#include "platform/library.h"
#include "platform/ui/msg/window.h"
#include "platform/ui/uiplatform.h"
#include "testkit/TestHostWindow.h"
#include "velmora/SourceEditor.h"

namespace velmora {
namespace {

// Loads the editor library by name, creates its window class inside a host window and talks to it
// through messages alone. Create doubles as the probe for registration: it gives a window while
// the library is loaded and null once it is freed. Each window is destroyed before the library
// that holds its code is freed.
class LibraryTest : public testing::Test {
 protected:
  void SetUp() override { StartUiPlatform(); }

  HWND Create() {
    // For a child window the menu argument carries the control's id; the 7 comes back in the
    // commands the host receives.
    return CreateWindowEx(0, SOURCE_EDITOR_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 100, m_host.Handle(),
                          reinterpret_cast<HMENU>(uintptr_t{7}), nullptr, nullptr);
  }

  CTestHostWindow m_host;
};

TEST_F(LibraryTest, ClassesLiveWhileTheLibraryIsLoaded) {
  HMODULE module = LoadLibraryByName("Scribex.dll");
  ASSERT_NE(module, nullptr) << "libScribex.so in the library folder";
  HWND window = Create();
  ASSERT_NE(window, nullptr);
  SendMessage(window, EDM_SET_TEXT, 0, reinterpret_cast<LPARAM>("loaded"));
  EXPECT_EQ(SendMessage(window, EDM_GET_LENGTH, 0, 0), 6);
  m_host.InstallHook(window);
  SendMessage(window, WM_CHAR, 'x', 0);
  EXPECT_EQ(m_host.HookedMessages().back(), WM_CHAR);
  EXPECT_EQ(SendMessage(window, EDM_GET_LENGTH, 0, 0), 7);
  ASSERT_FALSE(m_host.Commands().empty());
  EXPECT_EQ(m_host.Commands().back().id, 7);
  EXPECT_EQ(m_host.Commands().back().code, 0x300);
  DestroyWindow(window);
  EXPECT_TRUE(FreeLibrary(module));

  EXPECT_EQ(Create(), nullptr) << "freeing removes the classes";

  // Lower case and no extension: this spelling must find the library too.
  module = LoadLibraryByName("scribex");
  ASSERT_NE(module, nullptr);
  window = Create();
  EXPECT_NE(window, nullptr) << "a reload registers them again";
  DestroyWindow(window);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace velmora
