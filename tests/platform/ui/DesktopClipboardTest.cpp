/*
 * Checks the clipboard wrapper against Qt's own clipboard: access needs Open first, and text
 * written becomes visible to the desktop on Close. A second test checks that starting and stopping
 * the UI platform installs and removes it.
 */
#include "platform/ui/msg/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "platform/ui/uiplatform.h"

namespace velmora {

namespace {

TEST(DesktopClipboardTest, TextGoesToTheDesktopClipboardAndBack) {
  CDesktopClipboard clipboard;
  std::string text;
  EXPECT_FALSE(clipboard.SetText("closed")) << "needs the clipboard open";
  ASSERT_TRUE(clipboard.Open(nullptr));
  EXPECT_FALSE(clipboard.Open(nullptr)) << "already open";
  ASSERT_TRUE(clipboard.Empty());
  // Open but just emptied, so there is no text to read.
  EXPECT_FALSE(clipboard.GetText(text));
  ASSERT_TRUE(clipboard.SetText("12 34 芯片"));
  clipboard.Close();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12 34 芯片")) << "published when closed";
  QGuiApplication::clipboard()->setText(QStringLiteral("从桌面"));
  ASSERT_TRUE(clipboard.Open(nullptr));
  ASSERT_TRUE(clipboard.GetText(text));
  EXPECT_EQ(text, "从桌面");
  clipboard.Close();
  EXPECT_FALSE(clipboard.GetText(text));
}

TEST(DesktopClipboardTest, TheUiPlatformInstallsTheDesktopClipboard) {
  // Establishes that the instance found below comes from StartUiPlatform.
  ASSERT_EQ(GetClipboard(), nullptr);
  StartUiPlatform();
  EXPECT_NE(dynamic_cast<CDesktopClipboard*>(GetClipboard()), nullptr);
  StopUiPlatform();
  EXPECT_EQ(GetClipboard(), nullptr);
}

}  // namespace

}  // namespace velmora
