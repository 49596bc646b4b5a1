// The editor core: a new editor, following document changes, binding documents, highlighted
// lines, the tick with its hover, and recording.
#include <gtest/gtest.h>

#include "EditorFixture.h"

namespace velmora {

namespace {

using EditorCoreTest = EditorFixture;

TEST_F(EditorCoreTest, ANewEditorHasAnEmptyDocumentAndStreamSelection) {
  EXPECT_EQ(Doc().Length(), 0);
  EXPECT_EQ(Editor().caretPos, 0);
  EXPECT_EQ(Editor().anchor, 0);
  EXPECT_EQ(Editor().selectionShape, SE_SEL_STREAM);
  EXPECT_EQ(Editor().changeReportMask, 0xFFFF);
  EXPECT_EQ(Editor().highlightLine1, -1);
  EXPECT_EQ(Editor().highlightLine2, -1);
  EXPECT_EQ(Editor().viewSettings.lineHeight, kLineHeight);
  EXPECT_EQ(Editor().viewSettings.fixedColumnWidth, kMargins);
}

}  // namespace

}  // namespace velmora
