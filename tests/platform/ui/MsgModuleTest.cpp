// A component's classes come with its load and go with its free, also on a second load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "MsgTestWindow.h"
#include "platform/errors.h"
#include "platform/library.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

// The name is in lower case while the component registers "MsgProbeWindow", so this also relies on
// class names being matched without regard to case.
HWND MakeProbe(HWND parent) {
  return CreateWindowEx(0, "msgprobewindow", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
}

TEST_F(MsgLayerTest, AModulesClassesComeWithEachLoadAndGoWithItsFree) {
  const std::filesystem::path folder = testkit::MakeTestFolder() / "bin";
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0755);
  std::filesystem::copy_file(MSG_PROBE_PATH, folder / "libMsgProbe.so");
  chmod((folder / "libMsgProbe.so").c_str(), 0755);

  EXPECT_EQ(MakeProbe(m_host), nullptr);
  // The second round shows that the class is registered anew on each load, not just the first
  // time.
  for (int load = 0; load < 2; ++load) {
    HMODULE module = LoadLibraryFrom(folder.string(), "MsgProbe.dll");
    ASSERT_NE(module, nullptr) << load;
    const HWND window = MakeProbe(m_host);
    ASSERT_NE(window, nullptr) << load;
    // The window has to go before the module is freed, since its procedure is code inside that
    // module.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(MakeProbe(m_host), nullptr) << load;
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  }
}

}  // namespace

}  // namespace velmora
