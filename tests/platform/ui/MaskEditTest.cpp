/*
 * Checks an edit field whose mask mixes fixed characters with positions to fill, by typing,
 * deleting and setting values. The displayed text keeps placeholders for empty positions, while
 * Value leaves trailing ones out.
 */
#include "platform/ui/kit/KitMaskEdit.h"

#include <QTest>

#include <gtest/gtest.h>

#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

const QString kHex = QStringLiteral("0123456789abcdefABCDEF");

// In mask, a blank marks a fixed character taken from inputTemplate at the same index; the other
// positions take input and show an underscore while empty. An empty valid list adds no limit to
// the mask's own.
struct TypingRow {
  const char* name;
  const char* mask;
  const char* inputTemplate;
  const char* valid;
  bool selectAll;
  const char* typed;
  const char* shown;
  const char* value;
};

class MaskTypingTest : public testing::TestWithParam<TypingRow> {};

TEST_P(MaskTypingTest, TypedCharactersFillInputPositionsAndInvalidOnesAreRefused) {
  const TypingRow& row = GetParam();
  CKitMaskEdit edit;
  if (*row.mask != '\0') edit.EnableMask(QString::fromUtf8(row.mask), QString::fromUtf8(row.inputTemplate));
  edit.SetValidChars(QString::fromUtf8(row.valid));
  if (row.selectAll) {
    // Gives the selection something to replace: typing 5 over it must clear the old digits,
    // leaving "0x5_______".
    ASSERT_TRUE(edit.SetValue(QStringLiteral("0x1234")));
    edit.selectAll();
  } else {
    edit.setCursorPosition(0);
  }
  QTest::keyClicks(&edit, QString::fromUtf8(row.typed));
  EXPECT_EQ(edit.text(), QString::fromUtf8(row.shown));
  EXPECT_EQ(edit.Value(), QString::fromUtf8(row.value));
}

// Typing "0x9" from the start matches the fixed prefix and puts 9 in the first free position. In
// "1a2-34" the letter is dropped and the typed dash matches the fixed one.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTypingTest,
    testing::Values(
        TypingRow{"HexDigitsSkipTheFixedPrefix", "  AAAA", "0x____", "0123456789abcdefABCDEF", false, "1F",
                  "0x1F__", "0x1F"},
        TypingRow{"InvalidCharacterIsRefused", "  AAAA", "0x____", "0123456789abcdefABCDEF", false, "1g2",
                  "0x12__", "0x12"},
        TypingRow{"NoTypingPastTheEnd", "  AAAA", "0x____", "0123456789abcdefABCDEF", false, "123456",
                  "0x1234", "0x1234"},
        TypingRow{"TypingTheFixedCharactersIsAccepted", "  AAAA", "0x____", "0123456789abcdefABCDEF", false,
                  "0x9", "0x9___", "0x9"},
        TypingRow{"TypingOverASelectionStartsAfresh", "  AAAAAAAA", "0x________", "0123456789abcdefABCDEF",
                  true, "5", "0x5_______", "0x5"},
        TypingRow{"DigitMaskRefusesLetters", "DD-DD", "__-__", "", false, "1a2-34", "12-34", "12-34"},
        TypingRow{"ValidCharactersWithoutAMask", "", "", "0123456789", false, "12a3-", "123", "123"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaskEditTest, DeletingEmptiesInputPositionsAndKeepsFixedOnes) {
  CKitMaskEdit edit;
  edit.EnableMask(QStringLiteral("  AAAA"), QStringLiteral("0x____"));
  edit.SetValidChars(kHex);
  QTest::keyClicks(&edit, QStringLiteral("1234"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("0x123_"));
  // Index 2 is just behind the prefix, so the two Backspaces meet fixed characters and change
  // nothing.
  edit.setCursorPosition(2);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("0x123_"));
  QTest::keyClick(&edit, Qt::Key_Delete);
  // Delete empties the 1 at its position; the digits behind it do not move left.
  EXPECT_EQ(edit.text(), QStringLiteral("0x_23_"));
}

TEST(MaskEditTest, SetValueTakesOnlyWhatTheMaskAllows) {
  CKitMaskEdit edit;
  edit.EnableMask(QStringLiteral("  AAAA"), QStringLiteral("0x____"));
  edit.SetValidChars(kHex);
  EXPECT_TRUE(edit.SetValue(QStringLiteral("0x0000")));
  EXPECT_TRUE(edit.SetValue(QStringLiteral("0x1F")));
  EXPECT_EQ(edit.text(), QStringLiteral("0x1F__"));
  // Refused in turn for characters outside the valid set, for a changed prefix and for 8
  // characters where the mask has 6. Each refusal leaves the earlier text in place.
  EXPECT_FALSE(edit.SetValue(QStringLiteral("0xZZ")));
  EXPECT_FALSE(edit.SetValue(QStringLiteral("1x0000")));
  EXPECT_FALSE(edit.SetValue(QStringLiteral("0x123456")));
  EXPECT_EQ(edit.text(), QStringLiteral("0x1F__"));
}

}  // namespace

}  // namespace velmora
