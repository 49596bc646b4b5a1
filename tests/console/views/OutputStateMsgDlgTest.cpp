// The state board: its colour letters, which box each tag writes to and from which byte, and
// clearing.
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/kit/KitVisualManager.h"
#include "views/OutputStateMsgDlg.h"

namespace velmora {

namespace {

// A COLORREF keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue. The parts are
// taken out one by one because QColor expects red first.
QColor Colour(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// The letters are case-sensitive: r, like an unknown or an empty letter, gives 0 for both colours.
TEST(StateColours, FollowTheLetterTable) {
  struct Row {
    const char* letter;
    COLORREF back;
    COLORREF text;
  } rows[] = {
      {"R", 0x0000FF, 0xFFFFFF},
      {"G", 0x00CD00, 0xFFFFFF},
      {"Y", 0x00EEEE, 0x000000},
      {"B", 0xFF0000, 0xFFFFFF},
      {"P", 0xF020A0, 0xFFFFFF},
      {"O", 0xBEBEBE, 0x000000},
      {"r", 0, 0},
      {"X", 0, 0},
      {"", 0, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(StateColourToBack(row.letter), row.back) << row.letter;
    EXPECT_EQ(StateColourToText(row.letter), row.text) << row.letter;
  }
}

class OutputStateMsgDlgTest : public testing::Test {
 protected:
  std::string Text(int id) const { return m_dialog.Box(id)->toPlainText().toStdString(); }
  // As drawn: a corner of the box's text area, away from the text.
  QColor Back(int id) const {
    QPlainTextEdit* box = m_dialog.Box(id);
    // A fixed size and a pixel six in from the lower right corner keep the sample clear of the
    // frame and of short text at the top left.
    box->resize(200, 50);
    const QImage image = box->grab().toImage();
    return image.pixelColor(image.width() - 6, image.height() - 6);
  }
  QColor Ink(int id) const {
    // Style colours reach the palette when the widget is polished, which may not have happened for
    // a box that was never shown.
    m_dialog.Box(id)->ensurePolished();
    return m_dialog.Box(id)->palette().color(QPalette::Text);
  }
  QColor ThemeBack(int) const { return QApplication::palette().color(QPalette::Base); }

  COutputStateMsgDlg m_dialog;
};

TEST_F(OutputStateMsgDlgTest, IsTheModelessBoardWithNineReadOnlyBoxes) {
  EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("输出信息"));
  EXPECT_FALSE(m_dialog.isModal());
  // A resizable window got a window manager's light resizing strip along its bottom edge.
  EXPECT_EQ(m_dialog.minimumSize(), m_dialog.maximumSize()) << "a fixed size";
  for (int id : {1045, 1048, 1049, 1050, 1051, 1055, 1056, 1057, 1058}) {
    ASSERT_NE(m_dialog.Box(id), nullptr) << id;
    EXPECT_TRUE(m_dialog.Box(id)->isReadOnly());
    EXPECT_TRUE(m_dialog.Box(id)->font().bold());
    EXPECT_LE(QFontMetrics(m_dialog.Box(id)->font()).height(), 40);
  }
  // An id that belongs to no box gives null, so callers have to check.
  EXPECT_EQ(m_dialog.Box(1046), nullptr);
}

// In D2R the D picks the display boxes, the digit the box and the third byte the colour letter.
// The text follows from byte 3, and the line end reads back from the box as a single LF.
TEST_F(OutputStateMsgDlgTest, DisplayBoxTakesTheTextFromByte3InItsLettersColours) {
  m_dialog.ShowInfo("D2R通道1 合格\r\n");
  EXPECT_EQ(Text(1049), "通道1 合格\n");
  EXPECT_EQ(Back(1049), Colour(0x0000FF));
  EXPECT_EQ(Ink(1049), Colour(0xFFFFFF));
  m_dialog.ShowInfo("D2G再次合格");
  EXPECT_EQ(Text(1049), "通道1 合格\n再次合格") << "appended to the same box";
  // The newest letter colours the whole box, including the text that was already there.
  EXPECT_EQ(Back(1049), Colour(0x00CD00));
  EXPECT_EQ(Text(1048), "");
}

// Covers two moments: box 1051 is coloured before the switch, and box 1050 after it but before the
// events that restyle the widgets have run. Box 1049 was never coloured and must follow the new
// theme.
TEST_F(OutputStateMsgDlgTest, BoxColoursOutliveAThemeSwitch) {
  ASSERT_TRUE(CKitVisualManager::SetTheme(9));
  m_dialog.ShowInfo("D4Bwaiting");
  m_dialog.show();
  QApplication::processEvents();
  ASSERT_TRUE(CKitVisualManager::SetTheme(24));
  m_dialog.ShowInfo("D3Ychecking");
  QApplication::processEvents();
  EXPECT_EQ(Back(1051), Colour(0xFF0000)) << "coloured before the switch";
  EXPECT_EQ(Back(1050), Colour(0x00EEEE)) << "coloured between the switch and its polish";
  EXPECT_EQ(Back(1049), ThemeBack(1049));
}

// Message tags carry no colour letter, so the R after M1 is part of the text and the board's back
// colour stays 0.
TEST_F(OutputStateMsgDlgTest, MessageBoxTakesTheTextFromByte2AndKeepsItsColours) {
  m_dialog.ShowInfo("M1Rxyz");
  EXPECT_EQ(Text(1055), "Rxyz");
  EXPECT_EQ(Back(1055), ThemeBack(1055));
  EXPECT_EQ(m_dialog.BackColour(), 0u);
}

// The running text has no box digit either: everything from byte 1 is text, so the 1 and the G are
// shown.
TEST_F(OutputStateMsgDlgTest, RunningTextTakesEverythingAfterP) {
  m_dialog.ShowInfo("P1Grunning");
  EXPECT_EQ(Text(1045), "1Grunning");
  EXPECT_EQ(Back(1045), ThemeBack(1045)) << "the running text is never coloured";
}

// Digits outside the known boxes, unknown or lower-case tags, a lone letter, an empty string and
// null are all ignored without touching a box.
TEST_F(OutputStateMsgDlgTest, OtherTagsChangeNothing) {
  for (const char* message : {"D5Rabc", "D0Rabc", "X1Rabc", "M9", "d1Rabc", "", "D"})
    m_dialog.ShowInfo(message);
  m_dialog.ShowInfo(nullptr);
  for (int id : {1045, 1048, 1049, 1050, 1051, 1055, 1056, 1057, 1058}) EXPECT_EQ(Text(id), "") << id;
}

// A two-byte tag ends before the colour letter, so neither colour nor text may be read from it.
// With the letter present the box is coloured even though no text follows.
TEST_F(OutputStateMsgDlgTest, TagAloneAppendsNothingPastItsEnd) {
  m_dialog.ShowInfo("D1");
  EXPECT_EQ(Text(1048), "");
  EXPECT_EQ(Back(1048), ThemeBack(1048)) << "no letter, no colour";
  m_dialog.ShowInfo("D1R");
  EXPECT_EQ(Text(1048), "");
  EXPECT_EQ(Back(1048), Colour(0x0000FF));
}

TEST_F(OutputStateMsgDlgTest, ClearingEmptiesTheBoxesItNames) {
  m_dialog.ShowInfo("PPrunning");
  m_dialog.ShowInfo("D3Ybad");
  m_dialog.ShowInfo("M3Rmsg3");
  m_dialog.ShowInfo("M4Rmsg4");
  m_dialog.ClearInfo("M3");
  EXPECT_EQ(Text(1057), "");
  EXPECT_EQ(Text(1058), "Rmsg4");
  EXPECT_EQ(Text(1050), "bad");
  // A tag that names no box clears nothing, unlike the empty tag below.
  m_dialog.ClearInfo("Z1");
  EXPECT_EQ(Text(1050), "bad");
  // The empty tag clears the running text and the display boxes and takes their colours back, but
  // leaves the message boxes alone.
  m_dialog.ClearInfo("");
  EXPECT_EQ(Text(1045), "");
  EXPECT_EQ(Text(1050), "");
  EXPECT_EQ(Back(1050), ThemeBack(1050)) << "the theme's colours come back";
  EXPECT_EQ(Text(1058), "Rmsg4") << "message boxes stay";
}

}  // namespace

}  // namespace velmora
