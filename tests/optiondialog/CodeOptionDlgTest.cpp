// The code-option dialog, shown offscreen and driven through its list as the operator
// drives it; its message boxes go to the scripted prompt.
#include "optiondialog/CodeOptionDlg.h"

#include <QComboBox>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OptionTestKit.h"
#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

using namespace optiontest;
using Texts = std::vector<std::string>;

// Slow and Fast can be picked, Turbo is shown but read-only.
const std::string kModes = Option("Slow", "0") + ReadOnlyOption("Turbo", "0x0001") + Option("Fast", "0x0003");

// Fills the buffer in list order, with count as the next free index, so the position of a pair is
// its index in the buffer. The buffer starts zeroed, and the list must hold no more pairs than the
// arrays have entries.
CODE_OPTION_BUFFER Words(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
  CODE_OPTION_BUFFER buffer{};
  for (const auto& [address, value] : entries) {
    buffer.addresses[buffer.count] = address;
    buffer.values[buffer.count] = value;
    ++buffer.count;
  }
  return buffer;
}

// Each test gets its own fixture and so a prompt without questions. The dialog finds that prompt
// through the process-wide current prompt, not through an argument, which is why the fixture has
// to install it and put the old one back.
class CodeOptionDlgTest : public testing::Test {
 protected:
  // The prompt that was installed before comes back from the call and is kept for TearDown.
  void SetUp() override { previous_ = SetCurrentPrompt(prompt_.get()); }
  // Runs before the fixture's members are destroyed, so the current prompt does not point to
  // prompt_ once that is gone.
  void TearDown() override { SetCurrentPrompt(previous_); }

  // A prompt that has been asked nothing yet.
  void FreshPrompt() {
    // The assignment destroys the old prompt, so the new one must be installed straight after it.
    // previous_ stays as SetUp left it, and TearDown still restores the prompt from before the
    // test.
    prompt_ = std::make_unique<CScriptedPrompt>();
    SetCurrentPrompt(prompt_.get());
  }

  // Shows the dialog on the definition text; it initialises as it is first shown.
  std::unique_ptr<C_CodeOptionDlg> Open(const std::string& definition,
                                        const std::string& language = "English",
                                        const CODE_OPTION_BUFFER& buffer = {}) {
    // The chip name "C" is the one Definition writes. The definition file is written anew for each
    // dialog, and a second call in the same test empties the folder of the first.
    auto dialog = std::make_unique<C_CodeOptionDlg>("C", language, buffer, WriteDefinition(definition));
    dialog->show();
    return dialog;
  }

  Texts Messages() const {
    Texts texts;
    // A question of another type than MB_OK fails the test but is still collected, so the
    // comparison of texts also shows what was asked.
    for (const PROMPT_QUESTION& question : prompt_->Asked()) {
      EXPECT_EQ(question.type, MB_OK);
      texts.push_back(question.text);
    }
    return texts;
  }

  // Searches the rows in list order and gives the first one with that name. When there is none the
  // test is marked as failed and null comes back, so a caller that goes on must check the pointer.
  static CKitProp* Row(const C_CodeOptionDlg& dialog, const QString& name) {
    for (int i = 0; i < dialog.List()->GetPropertyCount(); ++i) {
      if (dialog.List()->GetProperty(i)->GetName() == name) return dialog.List()->GetProperty(i);
    }
    ADD_FAILURE() << "no row " << name.toStdString();
    return nullptr;
  }

  // A missing row reads as an empty text, just like a row without a choice; the failure recorded
  // by Row tells the two apart.
  static QString Shown(const C_CodeOptionDlg& dialog, const QString& row) {
    const CKitProp* prop = Row(dialog, row);
    return prop != nullptr ? prop->GetValue().toString() : QString();
  }

  // Opens the row's list and picks the option as the operator does.
  static void Pick(const C_CodeOptionDlg& dialog, const QString& row, const QString& option) {
    // The ASSERT lines leave Pick alone, not the test that called it, so the checks after a failed
    // pick still run.
    CKitProp* prop = Row(dialog, row);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(dialog.List()->EditItem(prop, true));
    auto* combo = qobject_cast<QComboBox*>(dialog.List()->InPlaceEditor());
    ASSERT_NE(combo, nullptr);
    // findText compares whole texts with their case, so a read-only choice has to be named with
    // its marker, as in "Turbo(ReadOnly)".
    const int index = combo->findText(option);
    ASSERT_GE(index, 0) << option.toStdString();
    combo->hidePopup();
    combo->setCurrentIndex(index);
    // Qt emits activated when a user chooses an entry, not when setCurrentIndex is called from
    // code, so the signal is sent by hand to stand for the operator's click.
    emit combo->activated(index);
  }

  // Clicks OK as the operator does and reads the words afterwards, so the result includes whatever
  // closing the dialog writes to the buffer.
  static CODE_OPTION_BUFFER Confirm(C_CodeOptionDlg& dialog) {
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), IDOK);
    return dialog.Buffer();
  }

  static QString Display(const C_CodeOptionDlg& dialog) { return dialog.WordDisplay()->toPlainText(); }

  // Created with the fixture, because SetUp already hands the pointer on.
  std::unique_ptr<CScriptedPrompt> prompt_ = std::make_unique<CScriptedPrompt>();
  IPrompt* previous_ = nullptr;
};

// The initial word 0x0001 under mask 3 gives 1, which is the read-only Turbo. The dialog reports
// it, falls back to Slow, the first choice that can be picked, and hands back Slow's value 0. The
// word display stays empty, since no words came in and nothing was picked.
TEST_F(CodeOptionDlgTest, InitialWordWithAReadOnlyChoiceShowsTheFirstWritableOne) {
  // A language that is neither English nor Chinese gets the bare name in quotes as its message.
  const std::pair<const char*, const char*> rows[] = {
      {"English", "'Turbo' isn't optional"}, {"Chinese", "'Turbo'不可选"}, {"Deutsch", "'Turbo'"}};
  for (const auto& [language, message] : rows) {
    // Without a new prompt the second language would also find the message of the first one in
    // Messages().
    FreshPrompt();
    auto dialog = Open(Definition(language, Word("0x10", Item("Mode", "3", kModes), "0x0001")), language);
    EXPECT_EQ(Messages(), Texts{message}) << language;
    EXPECT_EQ(Shown(*dialog, "Mode"), "Slow") << language;
    EXPECT_EQ(Display(*dialog), "") << language;
    EXPECT_EQ(Confirm(*dialog).values[0], 0u) << language;
  }
}

// Mask 3 turns 0x0003 into Fast, while 0x0002 matches none of the values 0, 1 and 3 and leaves the
// row empty. A refused pick must bring back either state.
TEST_F(CodeOptionDlgTest, PickingAReadOnlyChoiceSilentlyShowsThePreviousOneAgain) {
  const std::string definition = Definition("English", Word("0x10", Item("Mode", "3", kModes), {}, "0x100"));
  const std::pair<uint32_t, const char*> rows[] = {{0x0003, "Fast"}, {0x0002, ""}};
  for (const auto& [incoming, previous] : rows) {
    auto dialog = Open(definition, "English", Words({{0x10, incoming}}));
    // Makes sure the row starts where the case needs it; otherwise a pick that changed nothing
    // could pass unnoticed.
    ASSERT_EQ(Shown(*dialog, "Mode"), previous);
    Pick(*dialog, "Mode", "Turbo(ReadOnly)");
    EXPECT_EQ(Shown(*dialog, "Mode"), previous);
    EXPECT_EQ(Messages(), Texts{});
    // The words are computed from the unchanged selection all the same; an item without a
    // choice keeps the bits it came with.
    EXPECT_EQ(dialog->Buffer().values[0], 0x100u | incoming);
    // The display is filled although the pick was refused: for the incoming 0x0003 it reads
    // 0x0103, which is the default 0x100 with the kept bits.
    EXPECT_EQ(Display(*dialog), QString::asprintf("Code Option0: 0x%04X\n", dialog->Buffer().values[0]));
  }
}

// Two choice names bring the encryption warning, one in each language, and the warning follows the
// language of the name, since the dialog is English throughout. A choice with its own message
// shows that one, and a plain choice shows none.
TEST_F(CodeOptionDlgTest, PickShowsTheChoicesMessageOrTheEncryptionWarningOnce) {
  const std::pair<const char*, const char*> rows[] = {
      {"Enable code encryption",
       "Check this option will encrypt the chip, Tavisto can not read the content of the chip! "},
      {"使能代码加密", "勾选该选项将会对芯片加密，通过Tavisto不能读取芯片内容!"},
      {"Own message", "mine"},
      {"Plain", nullptr},
  };
  // The four choices after Off share the value 0, so the pick has to be told apart by its name and
  // not by its bits.
  const std::string options = Option("Off", "1") + Option("Enable code encryption", "0") +
                              Option("使能代码加密", "0") +
                              Option("Own message", "0", "<Message>mine</Message>") + Option("Plain", "0");
  for (const auto& [choice, message] : rows) {
    FreshPrompt();
    // The word starts at 1, which is Off, so each pick is a real change of the row.
    auto dialog = Open(Definition("English", Word("1", Item("Protect", "1", options), "1")));
    Pick(*dialog, "Protect", QString::fromUtf8(choice));
    // Comparing the whole list of messages also proves that the message came a single time.
    EXPECT_EQ(Messages(), message != nullptr ? Texts{message} : Texts{}) << choice;
  }
}

// Fast gives 3, and with the default bits 0x0100 the word is 0x0103. Stored as a complement pair,
// the low byte 0x03 stays and the high byte becomes its complement 0xFC, so 0xFC03 replaces the
// default bit in the high byte.
TEST_F(CodeOptionDlgTest, WordIsItsDefaultBitsAndItsChoicesStoredAsAComplementPairWhenAsked) {
  const std::pair<bool, uint32_t> rows[] = {{false, 0x0103}, {true, 0xFC03}};
  for (const auto& [pair, word] : rows) {
    auto dialog = Open(Definition("English", Word("0x10", Item("Mode", "3", kModes), "0", "0x0100", pair)));
    Pick(*dialog, "Mode", "Fast");
    const CODE_OPTION_BUFFER result = Confirm(*dialog);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.addresses[0], 0x10u);
    EXPECT_EQ(result.values[0], word) << pair;
  }
}

// Regression: an item whose bits matched no choice showed an empty row and handed back 0 in
// its bits on OK, though the operator never touched it.
TEST_F(CodeOptionDlgTest, AnItemWhoseBitsMatchNoChoiceShowsNothingAndKeepsItsBits) {
  const std::string items =
      Item("Mode", "3", kModes) + Item("Level", "0xC", Option("Low", "0") + Option("High", "4"));
  // The incoming 0x0006 splits into 2 under mask 3, which no Mode choice has, and 4 under mask
  // 0xC, which is High.
  auto dialog =
      Open(Definition("English", Word("0x10", items, {}, "0x100")), "English", Words({{0x10, 0x0006}}));
  EXPECT_EQ(Shown(*dialog, "Mode"), "");
  EXPECT_EQ(Shown(*dialog, "Level"), "High");
  EXPECT_EQ(Messages(), Texts{});
  // Changing another row makes the dialog compute the word again, and the untouched Mode row must
  // survive that: default 0x100, the kept 2 and Low's 0 give 0x0102.
  Pick(*dialog, "Level", "Low");
  EXPECT_EQ(Confirm(*dialog).values[0], 0x0102u);
}

TEST_F(CodeOptionDlgTest, BitsThatNoChoiceAndNoDefaultCoverAreNotHandedBack) {
  // Of 0xF0F3 the mask 3 keeps Fast's 3. The remaining 0xF0F0 belongs to no item, so the word
  // handed back is the default 0x0100 with 3, which makes 0x0103.
  auto dialog = Open(Definition("English", Word("0x10", Item("Mode", "3", kModes), {}, "0x0100")), "English",
                     Words({{0x10, 0xF0F3}}));
  EXPECT_EQ(Shown(*dialog, "Mode"), "Fast");
  EXPECT_EQ(Confirm(*dialog).values[0], 0x0103u);
}

// The linked group ties the choice name Fast to the bits 0x40 in word 0x20. Mode counts as Fast
// when its own word holds 3 and word 0x20 holds 0x40 under mask 0xC0.
TEST_F(CodeOptionDlgTest, LinkedPartsDecideWhetherAChoiceIsRecognisedAndAreAddedToTheirWord) {
  const std::string definition =
      Definition("English",
                 Word("0x10", Item("Mode", "3", kModes)) +
                     Word("0x20", Item("Level", "0xC", Option("Low", "0") + Option("High", "4"))),
                 Word("0x20", Item("", "0xC0", Option("Fast", "0x40"))));
  {
    // Word 0x10 alone would say Fast, but the linked bits in word 0x20 are 0, so the choice is not
    // recognised. Level reads its own bits under mask 0xC and is not affected.
    auto dialog = Open(definition, "English", Words({{0x10, 3}, {0x20, 0}}));
    EXPECT_EQ(Shown(*dialog, "Mode"), "");
    EXPECT_EQ(Shown(*dialog, "Level"), "Low");
  }
  auto dialog = Open(definition, "English", Words({{0x10, 3}, {0x20, 0x40}}));
  EXPECT_EQ(Shown(*dialog, "Mode"), "Fast");
  const CODE_OPTION_BUFFER result = Confirm(*dialog);
  // A linked word adds to the entry of the shown word with the same address and gets no entry of
  // its own.
  EXPECT_EQ(result.count, 2);
  EXPECT_EQ(result.values[0], 0x03u);
  // Level is Low and adds 0, so the 0x40 comes from the linked part of Fast alone.
  EXPECT_EQ(result.values[1], 0x40u);
}

// Stored words rely on this order: a word's complement is taken right after its own choices, so a
// linked part from a later word lands on the finished pair.
TEST_F(CodeOptionDlgTest, ALinkedPartForAnEarlierComplementPairIsAddedAfterTheComplement) {
  const std::string definition =
      Definition("English",
                 Word("0x10", Item("Mode", "3", kModes), "0", {}, true) +
                     Word("0x20", Item("Level", "0xC", Option("Low", "0") + Option("High", "4")), "0"),
                 Word("0x10", Item("", "0x10000", Option("High", "0x10000"))));
  // No words come in, so both rows start from their initial value 0, as Slow and Low.
  auto dialog = Open(definition);
  Pick(*dialog, "Level", "High");
  const CODE_OPTION_BUFFER result = Confirm(*dialog);
  // Slow gives the low byte 0x00, its complement pair is 0xFF00, and the linked part of High then
  // adds 0x10000, which makes 0x1FF00.
  EXPECT_EQ(result.values[0], 0x1FF00u);
  EXPECT_EQ(result.values[1], 0x4u);
}

// Before a pick the display lists the incoming words by position, even 0x99, which the definition
// does not contain. The number has at least four digits, so 0x12345 is shown in full. After the
// pick it lists the definition's own words: 0x100 with Fast's 3, then 0 for the second word.
TEST_F(CodeOptionDlgTest, WordDisplayShowsTheCallersWordsUntilTheFirstAcceptedPick) {
  auto dialog = Open(Definition("English", Word("0x10", Item("Mode", "3", kModes), {}, "0x100") +
                                               Word("0x11", Item("Other", "1", Option("Zero", "0")))),
                     "English", Words({{0x99, 0x12345}, {0x10, 0}}));
  EXPECT_EQ(Display(*dialog), "Code Option0: 0x12345\nCode Option1: 0x0000\n");
  Pick(*dialog, "Mode", "Fast");
  EXPECT_EQ(Display(*dialog), "Code Option0: 0x0103\nCode Option1: 0x0000\n");
}

TEST_F(CodeOptionDlgTest, RejectedPickShowsThePreviousChoiceAgain) {
  const std::string definition = Definition(
      "English",
      Word("1",
           Item("Clock", "1", Option("Int", "0", "<Tag>INT</Tag>") + Option("Ext", "1", "<Tag>EXT</Tag>")) +
               Item("Mode", "2",
                    Option("Fast", "2") + Option("Slow", "0", "<DisableCondition>EXT</DisableCondition>"))),
      {});
  // The word 3 selects Ext through bit 1 and Fast through bit 2. Slow is disabled while the tag
  // EXT is selected, so picking it must fail.
  auto dialog = Open(definition, "English", Words({{1, 3}}));
  ASSERT_EQ(Shown(*dialog, "Mode"), "Fast");
  Pick(*dialog, "Mode", "Slow");
  // The message names the choice that stands in the way first and the refused one second.
  EXPECT_EQ(Messages(), Texts{"Select'Ext'will not be able to select'Slow',please select other options"});
  EXPECT_EQ(Shown(*dialog, "Mode"), "Fast");
  // Ext's 1 and Fast's 2 are still there, so the refused pick left no trace in the word.
  EXPECT_EQ(Confirm(*dialog).values[0], 3u);
}

TEST_F(CodeOptionDlgTest, ForcedChoiceIsShownInItsRow) {
  const std::string definition = Definition(
      "English",
      Word("1", Item("Clock", "1", Option("Int", "0") + Option("Ext", "1", "<Tag>EXT</Tag>")) +
                    Item("Mode", "2",
                         Option("Slow", "0") + Option("Fast", "2", "<SetCondition>EXT</SetCondition>"))),
      {});
  // The word 0 selects Int and Slow. Picking Ext fulfils the SetCondition of Fast, which then
  // replaces Slow in a row the operator did not touch, and the word becomes 1 with 2, so 3.
  auto dialog = Open(definition, "English", Words({{1, 0}}));
  Pick(*dialog, "Clock", "Ext");
  EXPECT_EQ(Shown(*dialog, "Mode"), "Fast");
  EXPECT_EQ(Messages(), Texts{"Select'Ext'will only select'Fast'"});
  EXPECT_EQ(Confirm(*dialog).values[0], 3u);
}

TEST_F(CodeOptionDlgTest, LanguageSetsCaptionsHeaderAndReadOnlyMarkers) {
  // One language with what the dialog shows in it. French stands for a language without texts of
  // its own: title and buttons are the English ones, the header is off and its captions are empty,
  // and the read-only choice has no marker.
  struct Case {
    const char* language;
    const char* title;
    const char* ok;
    const char* cancel;
    bool header;
    const char* nameCaption;
    const char* valueCaption;
    const char* turbo;
  } rows[] = {
      {"Chinese", "代码选项", "确定", "取消", true, "选项", "值", "Turbo(只读)"},
      {"English", "CodeOption", "OK", "Cancel", true, "Option", "Value", "Turbo(ReadOnly)"},
      {"French", "CodeOption", "OK", "Cancel", false, "", "", "Turbo"},
  };
  for (const Case& row : rows) {
    // The definition is written for the same language that the dialog is opened with, as the rows
    // are taken from that language's group.
    auto dialog = Open(Definition(row.language, Word("1", Item("Mode", "3", kModes))), row.language);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(row.title)) << row.language;
    EXPECT_EQ(dialog->OkButton()->text(), QString::fromUtf8(row.ok)) << row.language;
    EXPECT_EQ(dialog->CancelButton()->text(), QString::fromUtf8(row.cancel)) << row.language;
    EXPECT_EQ(dialog->List()->IsHeaderCtrl(), row.header) << row.language;
    EXPECT_EQ(dialog->List()->GetHeaderCaption(0), QString::fromUtf8(row.nameCaption)) << row.language;
    EXPECT_EQ(dialog->List()->GetHeaderCaption(1), QString::fromUtf8(row.valueCaption)) << row.language;
    // The read-only choice keeps its place between the other two; the marker changes its text but
    // not its position.
    EXPECT_EQ(Row(*dialog, "Mode")->GetOptions(), (QStringList{"Slow", QString::fromUtf8(row.turbo), "Fast"}))
        << row.language;
  }
}

// A name that holds the marker elsewhere than at its end must stay pickable.
TEST_F(CodeOptionDlgTest, MarkerInsideAChoiceNameDoesNotBlockItsPick) {
  auto dialog =
      Open(Definition("English",
                      Word("1", Item("Mode", "3", Option("Slow", "0") + Option("(ReadOnly) fast", "3")))),
           "English", Words({{1, 0}}));
  // The row starts as Slow with value 0, so a pick taken for a read-only one would leave Slow and
  // 0 behind instead of the name and 3.
  Pick(*dialog, "Mode", "(ReadOnly) fast");
  EXPECT_EQ(Shown(*dialog, "Mode"), "(ReadOnly) fast");
  EXPECT_EQ(Confirm(*dialog).values[0], 3u);
}

TEST_F(CodeOptionDlgTest, NameColumnFitsTheLongestName) {
  // The second definition has both names, so it shows that the longer one decides and not the
  // first one.
  const QString shortName = QStringLiteral("ABCDEFGHIJ");
  const QString longName = QStringLiteral("Low voltage reset threshold 1x");
  ASSERT_EQ(longName.size(), 30);
  const std::pair<std::string, QString> rows[] = {
      {Item("ABCDEFGHIJ", "1", Option("a", "0")), shortName},
      {Item("ABCDEFGHIJ", "1", Option("a", "0")) + Item(longName.toStdString(), "2", Option("b", "0")),
       longName},
  };
  for (const auto& [items, longest] : rows) {
    auto dialog = Open(Definition("English", Word("1", items, "0")));
    // The expected width is measured with the list's own font in bold, so the test does not depend
    // on the fonts of the machine.
    QFont bold = dialog->List()->font();
    bold.setBold(true);
    int width = QFontMetrics(bold).horizontalAdvance(longest);
    // A name up to 120 pixels wide gets 20 pixels more, a wider one is taken as it is, before the
    // list turns the width into that of its left column.
    if (width <= 120) width += 20;
    EXPECT_EQ(dialog->List()->GetLeftColumnWidth(), CKitPropList::LeftColumnWidthForName(width))
        << longest.toStdString();
  }
}

// The buffer has 256 entries: more incoming entries are not read and more shown words are
// neither preset nor handed back, though every word still gets its rows.
TEST_F(CodeOptionDlgTest, CountsBeyondTheBufferStopAt256Entries) {
  std::string words;
  // The words have the addresses 0x1000 to 0x112B. Each holds a one-bit row whose single choice On
  // has the value 1, and each has the initial value 1, so a word that was not preset shows an
  // empty row.
  for (int i = 0; i < 300; ++i) {
    words += Word(QString::number(0x1000 + i, 16).toStdString(),
                  Item("Row " + std::to_string(1000 + i), "1", Option("On", "1")), "1");
  }
  const std::string definition = Definition("English", words);
  // One count is above the 256 entries and one is below zero; the display has 256 lines for both.
  for (const int32_t count : {300, -1}) {
    CODE_OPTION_BUFFER incoming{};
    incoming.count = count;
    auto dialog = Open(definition, "English", incoming);
    EXPECT_EQ(Display(*dialog).count('\n'), 256) << count;
  }
  auto dialog = Open(definition);
  EXPECT_EQ(dialog->List()->GetPropertyCount(), 300);
  // Only the words that fit in the buffer start from their initial values.
  EXPECT_EQ(Shown(*dialog, "Row 1255"), "On");
  // Row 1256 belongs to the word with index 256, the first one past the buffer. Its bits stay 0,
  // and no choice has that value.
  EXPECT_EQ(Shown(*dialog, "Row 1256"), "");
  const CODE_OPTION_BUFFER result = Confirm(*dialog);
  EXPECT_EQ(result.count, 256);
  // The last entry is the word with index 255, at 0x1000 + 0xFF.
  EXPECT_EQ(result.addresses[255], 0x10FFu);
  EXPECT_EQ(result.values[255], 1u);
}

}  // namespace

}  // namespace velmora
