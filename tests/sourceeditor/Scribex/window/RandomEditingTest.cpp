// Random editing sessions as a person makes them, in a UTF-8 and in a code page 936
// document: typing, input-method commits, paste, column edits, drag moves, deletions and
// line commands, with undo and redo between them. Whatever a session did, undoing
// everything gives the text it started with back, and redoing as many steps its last text.
// A fixed seed, so a failure names its session and step.
#include <gtest/gtest.h>

#include <QInputMethodEvent>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DragFixture.h"

namespace velmora {
namespace {

// Every choice in a session comes from one seeded generator, through Pick. Step makes one random
// edit, selection, undo or redo, and the test checks caret and anchor after each one. At the end
// of a session it undoes until nothing is left, compares with the first text, then redoes the same
// number of steps and compares with the last. Adding, removing or reordering a choice changes all
// sessions that follow from the seed.
constexpr unsigned kSeed = 20240917;
constexpr int kSessions = 12;
constexpr int kSteps = 40;

struct CodePageCase {
  const char* name;
  int codePage;
  // "中", "文" and "字" in the code page, and as the input method commits them.
  std::vector<std::string> characters;
};

class RandomEditingTest : public DragFixture, public testing::WithParamInterface<CodePageCase> {
 protected:
  // Gives 0 to count - 1, so count must be at least 1.
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
  // The + 1 makes the end of the text a possible position. Positions are bytes, so one may fall
  // inside a multi-byte character or between CR and LF.
  int Position() { return Pick(static_cast<int>(Text().size()) + 1); }

  std::string Piece() {
    static const char* const kAscii[] = {"abc", "x", " ", "\t", "\r\n", "\n", "if (a) {", "}", "42", "  "};
    // One piece in three is a character outside ASCII; the index relies on each code page row
    // listing three of them.
    if (Pick(3) == 0) return GetParam().characters[static_cast<size_t>(Pick(3))];
    return kAscii[Pick(static_cast<int>(std::size(kAscii)))];
  }
  std::string StartingText() {
    std::string text;
    for (int i = Pick(12); i > 0; --i) text += Piece();
    return text;
  }

  void Select() {
    // One selection in three is a column. The shape is set before the selection, and DragMove
    // selects without setting it again.
    Send(EDM_SET_SELECTION_SHAPE, Pick(3) == 0 ? 1 : 0);
    Editor().SetSelection(Position(), Position());
  }
  void CommitComposition() {
    static const char16_t* const kCommits[] = {u"\u4E2D", u"\u4E2D\u6587", u"ab", u"\u5B57 x"};
    // The first event only shows a composition; the second, without one, commits the text. Commits
    // are Unicode in both documents, so the 936 one has to convert them.
    QInputMethodEvent composing(QString::fromUtf16(u"zh"), {});
    QApplication::sendEvent(Widget(), &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf16(kCommits[Pick(4)]));
    QApplication::sendEvent(Widget(), &committed);
  }
  void DragMove() {
    Editor().SetSelection(Position(), Position());
    // Without a selection there is nothing to press on and drag.
    if (Editor().SelectionEmpty()) return;
    m_runner.target = m_window;
    // The target may lie within the selection itself, so a drag that changes nothing is part of
    // the mix. One in four is a copy with Ctrl.
    m_runner.point = Editor().ClientPointOf(Position());
    m_runner.modifiers = Pick(4) == 0 ? Qt::ControlModifier : Qt::NoModifier;
    DragSelection(m_window);
  }
  void CopyAndPaste() {
    Select();
    Send(Pick(2) == 0 ? EDM_COPY : EDM_CUT);
    // The paste goes over a new random selection, so it often replaces text as well.
    Editor().SetSelection(Position(), Position());
    Send(EDM_PASTE);
  }

  void Step() {
    static const UINT kCommands[] = {EDM_BACKSPACE,
                                     EDM_CLEAR,
                                     EDM_NEW_LINE,
                                     EDM_TAB_FORWARD,
                                     EDM_TAB_BACKWARD,
                                     EDM_DUPLICATE_CARET_LINE,
                                     EDM_SWAP_WITH_LINE_ABOVE,
                                     EDM_SELECTION_TO_UPPER,
                                     EDM_ERASE_TO_NEXT_WORD,
                                     EDM_CUT_WHOLE_LINES,
                                     EDM_DUPLICATE_SELECTED,
                                     EDM_ERASE_WHOLE_LINE};
    // Eight kinds, equally likely. Undo and redo are among them, so edits also happen with part of
    // the history undone.
    const std::vector<std::function<void()>> kinds = {
        [&] { Send(WM_CHAR, static_cast<WPARAM>("az ({"[Pick(5)])); },
        [&] { CommitComposition(); },
        [&] { DragMove(); },
        [&] { CopyAndPaste(); },
        [&] { Select(); },
        [&] {
          Select();
          Send(kCommands[Pick(static_cast<int>(std::size(kCommands)))]);
        },
        [&] {
          const std::string piece = Piece();
          Send(EDM_REPLACE_SEL, 0, piece.c_str());
        },
        [&] { Send(Pick(2) == 0 ? EDM_UNDO : EDM_REDO); },
    };
    kinds[static_cast<size_t>(Pick(static_cast<int>(kinds.size())))]();
  }

  std::mt19937 m_random{kSeed};
};

TEST_P(RandomEditingTest, UndoingEverythingGivesTheFirstTextAndRedoingTheLast) {
  // Each code page gets its own sequence, which does not depend on the tests that ran before it.
  m_random.seed(kSeed + static_cast<unsigned>(GetParam().codePage));
  for (int session = 0; session < kSessions; ++session) {
    Send(EDM_SET_DOCUMENT_ENCODING, static_cast<WPARAM>(GetParam().codePage));
    SetText(StartingText());
    // Setting the text must not stay in the history, or undoing everything would go back past the
    // first text.
    Send(EDM_EMPTY_UNDO_BUFFER);
    const std::string first = Text();
    for (int step = 0; step < kSteps; ++step) {
      Step();
      const int length = static_cast<int>(Text().size());
      ASSERT_TRUE(Editor().caretPos >= 0 && Editor().caretPos <= length)
          << "session " << session << " step " << step;
      ASSERT_TRUE(Editor().anchor >= 0 && Editor().anchor <= length)
          << "session " << session << " step " << step;
    }
    const std::string last = Text();
    int undone = 0;
    // The undo steps are counted as they are taken, because selections, undos and refused edits
    // make their number differ from kSteps.
    for (; Send(EDM_CAN_UNDO) != 0; ++undone) Send(EDM_UNDO);
    ASSERT_EQ(Text(), first) << "session " << session;
    // Redoing until nothing is left could overshoot: if the session ended with an undo, steps
    // beyond its last text are still waiting to be redone.
    for (int i = 0; i < undone; ++i) Send(EDM_REDO);
    ASSERT_EQ(Text(), last) << "session " << session;
  }
}

// The same three characters take three bytes each in UTF-8 and two in code page 936.
INSTANTIATE_TEST_SUITE_P(
    CodePages, RandomEditingTest,
    testing::Values(CodePageCase{"Utf8", SE_CP_UTF8, {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97"}},
                    CodePageCase{"Gbk", 936, {"\xD6\xD0", "\xCE\xC4", "\xD7\xD6"}}),
    [](const testing::TestParamInfo<CodePageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora
