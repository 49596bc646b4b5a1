/*
 * Feeds JSON updates straight to the write monitor window and sends it keys, with neither a prompt
 * nor a bridge. Updates replace the totals but append to the log, and ones that are not a JSON
 * object change nothing.
 */
#include "writer/WriteMonitorWnd.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

TEST(WriteMonitorWndTest, UpdatesSetTheTotalsAndAppendTheLines) {
  CWriteMonitorWnd window;
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("烧录状态监视"));
  EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(window.SuccessTotal()->text(), QStringLiteral("0"));
  EXPECT_EQ(window.FailureTotal()->text(), QStringLiteral("0"));

  // In a raw string the \n stays two characters; the JSON parser turns it into the line break
  // expected in the log.
  window.ApplyUpdate(R"({"success":2,"failed":1,"line":"wid:564C5752 type:Kordane success:2 failed:1\n"})");
  window.ApplyUpdate(R"({"success":5,"failed":1,"line":"second\n"})");
  // Totals are taken as sent, not added up: 2 followed by 5 shows 5, not 7.
  EXPECT_EQ(window.SuccessTotal()->text(), QStringLiteral("5"));
  EXPECT_EQ(window.FailureTotal()->text(), QStringLiteral("1"));
  EXPECT_EQ(window.Log()->toPlainText(),
            QStringLiteral("wid:564C5752 type:Kordane success:2 failed:1\nsecond\n"));

  // The clearing comes before the appending, so the update's own line survives.
  window.ApplyUpdate(R"({"success":6,"failed":1,"clear":1,"line":"third\n"})");
  EXPECT_EQ(window.Log()->toPlainText(), QStringLiteral("third\n"));
  window.ApplyUpdate("not json");
  window.ApplyUpdate(R"(["line"])");
  EXPECT_EQ(window.Log()->toPlainText(), QStringLiteral("third\n"));
  EXPECT_EQ(window.SuccessTotal()->text(), QStringLiteral("6"));
}

TEST(WriteMonitorWndTest, TotalsAreRed) {
  CWriteMonitorWnd window;
  EXPECT_TRUE(window.SuccessTotal()->styleSheet().contains(QStringLiteral("#ff0000")));
  EXPECT_TRUE(window.FailureTotal()->styleSheet().contains(QStringLiteral("#ff0000")));
}

TEST(WriteMonitorWndTest, EnterDoesNothingEscapeAndCloseEndIt) {
  CWriteMonitorWnd window;
  window.show();
  QTest::keyClick(&window, Qt::Key_Return);
  // Sent to the log as well, because a child with the focus gets the key first.
  QTest::keyClick(window.Log(), Qt::Key_Enter);
  EXPECT_TRUE(window.isVisible());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), IDCANCEL);

  window.show();
  window.CloseButton()->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), IDCANCEL);
}

}  // namespace

}  // namespace velmora
