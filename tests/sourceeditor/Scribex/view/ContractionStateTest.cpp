// The map between document lines and display lines, against a plain list of lines.
#include "view/contractionstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace velmora {

namespace {

// One entry per document line: what the contraction state must answer.
struct PlainLine {
  bool shown = true;
  bool expanded = true;
  // Kept while the line is hidden, so that showing it again brings back its wrapped height; RowOf
  // counts a hidden line as no rows.
  int rows = 1;
};

// The slow but obvious model: no row is stored or cached, each answer is worked out again from the
// list of lines.
class PlainMap {
 public:
  explicit PlainMap(int lines) : m_lines(static_cast<size_t>(lines)) {}
  void Insert(int line, int n) {
    // New lines take the PlainLine defaults (shown, expanded, one row), so the contraction state
    // is held to the same defaults for the lines it adds.
    m_lines.insert(m_lines.begin() + line, static_cast<size_t>(n), PlainLine{});
  }
  void Remove(int line, int n) { m_lines.erase(m_lines.begin() + line, m_lines.begin() + line + n); }
  PlainLine& At(int line) { return m_lines[static_cast<size_t>(line)]; }
  const PlainLine& At(int line) const { return m_lines[static_cast<size_t>(line)]; }
  int Lines() const { return static_cast<int>(m_lines.size()); }
  // Adds up the rows of the shown lines before this one. With rows 1, 1, 3 the line after them
  // starts at row 5. Passing Lines() gives the total, which is how Rows() uses it.
  int RowOf(int line) const {
    int row = 0;
    for (int l = 0; l < line; ++l)
      row += m_lines[static_cast<size_t>(l)].shown ? m_lines[static_cast<size_t>(l)].rows : 0;
    return row;
  }
  int Rows() const { return RowOf(Lines()); }
  // The document line that display row falls in.
  int LineOfRow(int row) const {
    int start = 0;
    for (int l = 0; l < Lines(); ++l) {
      const PlainLine& line = m_lines[static_cast<size_t>(l)];
      if (!line.shown) continue;
      if (row < start + line.rows) return l;
      start += line.rows;
    }
    return Lines();
  }

 private:
  std::vector<PlainLine> m_lines;
};

void ExpectSame(const CContractionState& state, const PlainMap& plain, const std::string& step) {
  // The counts are compared first because the loops below take their bounds from the plain list. A
  // failed ASSERT leaves only this helper, so the caller has to look for the failure itself.
  ASSERT_EQ(state.DocLineCount(), plain.Lines()) << step;
  ASSERT_EQ(state.DisplayLineCount(), plain.Rows()) << step;
  for (int line = 0; line < plain.Lines(); ++line) {
    const PlainLine& expected = plain.At(line);
    ASSERT_EQ(state.IsShown(line), expected.shown) << step << " line " << line;
    ASSERT_EQ(state.IsExpanded(line), expected.expanded) << step << " line " << line;
    ASSERT_EQ(state.DisplayLinesOf(line), expected.rows) << step << " line " << line;
    ASSERT_EQ(state.RowOfDocLine(line), plain.RowOf(line)) << step << " line " << line;
  }
  for (int row = 0; row < plain.Rows(); ++row)
    ASSERT_EQ(state.DocLineOfRow(row), plain.LineOfRow(row)) << step << " row " << row;
}

TEST(ContractionStateTest, RandomEditsFoldsAndWrapsMatchAPlainListOfLines) {
  // A fixed seed, with plain remainders instead of library distributions, gives the same steps on
  // each run, so the round and step in a failure message can be found again.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 20; ++round) {
    CContractionState state;
    // A new state already has one line, so adding 29 after it makes the 30 of the plain list.
    state.AddLines(1, 29);
    PlainMap plain(30);
    for (int step = 0; step < 150; ++step) {
      const int lines = plain.Lines();
      const int line = static_cast<int>(rng() % static_cast<unsigned>(lines));
      const int count = 1 + static_cast<int>(rng() % 4);
      std::string what;
      // Six outcomes for five operations: 4 and 5 both reach the default, so wrapping comes up
      // twice as often as the others.
      switch (rng() % 6) {
        case 0:
          state.AddLines(line + 1, count);
          plain.Insert(line + 1, count);
          what = "insert";
          break;
        case 1:
          if (lines - (line + 1) < count) continue;
          state.RemoveLines(line + 1, count);
          plain.Remove(line + 1, count);
          what = "remove";
          break;
        case 2: {
          // Line 0 is never hidden.
          if (line == 0) continue;
          const int last = std::min(line + count, lines - 1);
          const bool shown = rng() % 3 == 0;
          state.SetShown(line, last, shown);
          for (int l = line; l <= last; ++l) plain.At(l).shown = shown;
          what = "shown";
          break;
        }
        case 3: {
          const bool expanded = rng() % 2 == 0;
          state.MarkExpanded(line, expanded);
          plain.At(line).expanded = expanded;
          what = "fold";
          break;
        }
        default: {
          const int rows = 1 + static_cast<int>(rng() % 3);
          state.SetDisplayLinesOf(line, rows);
          plain.At(line).rows = rows;
          what = "wrap";
          break;
        }
      }
      ExpectSame(state, plain,
                 "round " + std::to_string(round) + " step " + std::to_string(step) + " " + what);
      // Stops at the first difference; later steps would only repeat it.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ContractionStateTest, TheIdentityStateKeepsNoListsAndMapsLinesToThemselves) {
  CContractionState state;
  state.AddLines(1, 99);
  // Showing, expanding and one display line change nothing, so nothing is stored.
  EXPECT_FALSE(state.SetShown(3, 7, true));
  EXPECT_FALSE(state.MarkExpanded(4, true));
  EXPECT_FALSE(state.SetDisplayLinesOf(5, 1));
  EXPECT_TRUE(state.IsIdentity());
  EXPECT_EQ(state.DisplayLineCount(), 100);
  EXPECT_EQ(state.DocLineOfRow(42), 42);
  EXPECT_EQ(state.RowOfDocLine(42), 42);
  // A removal from the identity state only lowers the count, 100 to 90, and must not cause lists
  // to be built.
  state.RemoveLines(1, 10);
  EXPECT_EQ(state.DocLineCount(), 90);
  EXPECT_TRUE(state.IsIdentity());
}

TEST(ContractionStateTest, AWrappedLineCountsItsRowsUntilHidden) {
  CContractionState state;
  state.AddLines(1, 4);
  EXPECT_TRUE(state.SetDisplayLinesOf(2, 3));
  EXPECT_EQ(state.DisplayLineCount(), 7);
  EXPECT_EQ(state.RowOfDocLine(3), 5);
  EXPECT_EQ(state.DocLineOfRow(4), 2);
  EXPECT_TRUE(state.SetShown(2, 2, false));
  EXPECT_EQ(state.DisplayLineCount(), 4);
  EXPECT_EQ(state.DocLineOfRow(2), 3);
  // Rows beyond the last give the line count: no document line is there.
  EXPECT_EQ(state.DocLineOfRow(9), 5);
  // Drops the wrapped height as well as the hiding: five rows are left, not seven.
  state.ShowEverything();
  EXPECT_TRUE(state.IsIdentity());
  EXPECT_EQ(state.DisplayLineCount(), 5);
}

TEST(ContractionStateTest, RangesOutsideTheLinesAreIgnored) {
  CContractionState state;
  state.AddLines(1, 4);
  // Three ways to be refused: an end before the start, a negative start, and an end past the last
  // line, which is 4. Each reports no change and leaves the state as it was.
  EXPECT_FALSE(state.SetShown(3, 2, false));
  EXPECT_FALSE(state.SetShown(-1, 2, false));
  EXPECT_FALSE(state.SetShown(2, 5, false));
  EXPECT_TRUE(state.IsIdentity());
  EXPECT_EQ(state.DisplayLineCount(), 5);
}

}  // namespace

}  // namespace velmora
