/*
 * Tests the memory grid that shows several buffers of one writer in alternating rows: address
 * mapping, labels, binding by the timer, difference marks and resizing. The data comes from a fake
 * memory access in which buffer 0 is the program file, 1 the writer and 2 onwards the chips. The
 * fixture's Bind passes it to the grid and runs one timer tick, after which sources are chosen
 * with ShowSource. With n sources shown, one buffer row takes n display rows in the order the
 * sources were shown, and most expected row numbers follow from that.
 */
#include "views/MyMemoryCtrl.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "testkit/FakeMemoryAccess.h"

namespace velmora {

namespace {

const QColor kRed(255, 0, 0);

// Each byte is the low byte of its index plus the seed, so two buffers with different seeds differ
// at every address.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i + seed);
  return bytes;
}

class MyMemoryCtrlTest : public testing::Test {
 protected:
  void SetUp() override {
    grid_.SetCharMetrics(8, 16);
    grid_.SetColumns(16);
    // Leaves 608 pixels beside the scroll bar, the width that sixteen columns with four-digit
    // labels need, and a height of ten 16-pixel rows.
    grid_.resize(608 + grid_.VerticalBar()->sizeHint().width(), 160);
    grid_.SetAddressWidthHandler([this](int width) { widths_.push_back(width); });
    grid_.show();
  }

  // The writer's data bound as the timer binds it, the program file shown (channels: chips + 2).
  void Bind(int channels = 6) {
    // The channel count comes first because source ids at or above it are ignored. The default of
    // 6 admits ids 0 to 5.
    grid_.SetChannelCount(channels);
    grid_.SetMemoryAccess(&access_);
    grid_.OnTimer();
  }

  void Show(std::initializer_list<int> ids) {
    for (int id : ids) grid_.ShowSource(id, true);
  }

  std::string Label(int row) {
    std::string text;
    grid_.GetRowLabel(row, text);
    return text;
  }

  // Both colours start as blue, so a call that leaves them alone cannot pass for the red mark.
  QColor CellColour(int row, int column) {
    QColor text = Qt::blue;
    QColor back = Qt::blue;
    grid_.GetCellColour(kPartCell, row, column, &text, &back);
    return text;
  }

  CFakeMemoryAccess access_;
  CMyMemoryCtrl grid_;
  std::vector<int> widths_;
};

// Display address = buffer row * sources * 16 + offset in the row. With three sources, 0x123 is
// row 0x12, offset 3: 18 * 3 * 16 + 3 = 0x363. The same byte of the next source stands 16 further
// on.
TEST_F(MyMemoryCtrlTest, DisplayAndBufferAddressesMapBothWays) {
  access_.SetBuffer(0, Bytes(0x400));
  access_.SetBuffer(1, Bytes(0x400));
  access_.SetBuffer(2, Bytes(0x400));
  Bind();
  const std::vector<std::vector<int>> shownSets = {{0}, {0, 1}, {0, 1, 2}};
  const uint32_t addresses[] = {0, 5, 0x10, 0x1F, 0x123, 0x3FF};
  grid_.ShowSource(1, false);
  grid_.ShowSource(2, false);
  for (const std::vector<int>& shown : shownSets) {
    for (int id : shown) grid_.ShowSource(id, true);
    ASSERT_EQ(grid_.ShownSources(), shown);
    for (uint32_t address : addresses) {
      const uint64_t display = grid_.BufferToDisplay(address);
      for (size_t group = 0; group < shown.size(); ++group) {
        const MAPPED_ADDRESS mapped = grid_.MapAddress(display + 16 * group);
        EXPECT_EQ(mapped.group, static_cast<int>(group)) << shown.size() << " sources, " << address;
        EXPECT_EQ(mapped.bufferId, shown[group]);
        EXPECT_EQ(mapped.bufferAddress, address);
      }
    }
  }
  EXPECT_EQ(grid_.BufferToDisplay(0x25), 0x05u + 2 * 3 * 16);
}

TEST_F(MyMemoryCtrlTest, RowsAlternateBetweenTheShownBuffersWithTheirNames) {
  access_.SetBuffer(0, Bytes(0x100));
  access_.SetBuffer(1, Bytes(0x100));
  access_.SetBuffer(2, Bytes(0x100));
  Bind();
  Show({1});
  EXPECT_EQ(Label(0), "0x0000");
  EXPECT_EQ(Label(1), "    wr");
  EXPECT_EQ(Label(2), "0x0010");
  EXPECT_EQ(Label(3), "    wr");
  Show({2});
  EXPECT_EQ(Label(2), "   ch1");
  EXPECT_EQ(Label(3), "0x0010");
  // The program file's name is one character longer than the labels.
  grid_.ShowSource(0, false);
  grid_.ShowSource(0, true);
  EXPECT_EQ(grid_.ShownSources(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(Label(2), "   file");
  grid_.SetWordAddresses(true);
  EXPECT_EQ(Label(3), "0x0008") << "word addresses halve the buffer address 0x10";
  // Mode 2 gives sixteen digits, so a label has 18 characters. A chip's name fills the same width
  // with 15 blanks and three characters.
  grid_.SetAddressDigits(2);
  EXPECT_EQ(Label(3), "0x0000000000000008");
  EXPECT_EQ(Label(1), std::string(15, ' ') + "ch1") << "digits less one blanks before a chip";
}

// The size of the buffer decides the label width, not its last address: 0x10000 bytes end at
// 0xFFFF and still get eight digits.
TEST_F(MyMemoryCtrlTest, TheTimerBindsTheWritersDataWithLabelsForItsSize) {
  const struct {
    const char* name;
    size_t size;
    int mode;
    int width;
    const char* label;
  } rows[] = {
      {"FourDigitsUpTo0xFFFF", 0xFFFF, 0, 4, "0x0000"},
      {"EightDigitsFrom0x10000", 0x10000, 1, 8, "0x00000000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CFakeMemoryAccess access;
    access.SetBuffer(1, Bytes(row.size));
    CMyMemoryCtrl grid;
    std::vector<int> widths;
    grid.SetAddressWidthHandler([&](int width) { widths.push_back(width); });
    grid.SetChannelCount(4);
    grid.OnTimer();
    EXPECT_EQ(grid.GetSource(), nullptr) << "no access, nothing bound";
    grid.SetMemoryAccess(&access);
    grid.OnTimer();
    EXPECT_EQ(grid.GetSource(), &grid);
    EXPECT_EQ(grid.BufferSize(), row.size);
    EXPECT_EQ(grid.GetAddressDigits(), row.mode);
    std::string label;
    // Row -1 is no row on the screen and gives the label of address zero in the current width.
    grid.GetRowLabel(-1, label);
    EXPECT_EQ(label, row.label);
    EXPECT_EQ(widths, std::vector<int>{row.width});
    const int calls = access.rangeCalls;
    grid.OnTimer();
    // Once bound, a tick costs a single range call.
    EXPECT_EQ(access.rangeCalls, calls + 1) << "bound: only the data check";
    access.Clear();
    grid.OnTimer();
    EXPECT_EQ(grid.GetSource(), nullptr);
    EXPECT_EQ(grid.BufferSize(), 0u);
    // The handler hears of changes only: the later ticks while bound add no entry, and unbinding
    // adds a width of 0.
    EXPECT_EQ(widths, (std::vector<int>{row.width, 0}));
  }
}

TEST_F(MyMemoryCtrlTest, TheGridUnbindsWhenTheAccessGoes) {
  access_.SetBuffer(1, Bytes(0x100));
  Bind();
  ASSERT_EQ(grid_.GetSource(), &grid_);
  grid_.SetMemoryAccess(nullptr);
  // Taking the access away has its effect here through the next tick, which unbinds the grid and
  // reports the width 0.
  grid_.OnTimer();
  EXPECT_EQ(grid_.GetSource(), nullptr);
  EXPECT_EQ(widths_, (std::vector<int>{4, 0}));
}

// 0x13 bytes need two rows of 16, and two sources double them, so the last display address is 63.
// The short second row counts in full.
TEST_F(MyMemoryCtrlTest, TheRangeCoversEveryShownBufferInWholeRows) {
  access_.SetBuffer(0, Bytes(0x13));
  access_.SetBuffer(1, Bytes(0x13));
  Bind();
  Show({1});
  // Values other than the expected ones, so that outputs left unwritten are noticed.
  uint64_t first = 7;
  uint64_t last = 7;
  EXPECT_EQ(grid_.GetRange(&first, &last), 1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 2u * 16 * 2 - 1);
  SetLastError(0);
  EXPECT_EQ(grid_.GetRange(nullptr, &last), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

// The mark appears on the first source's row when a later source differs at that address. The
// later rows are grey whether their bytes differ or not, so row 2 stays grey although it holds the
// changed byte.
TEST_F(MyMemoryCtrlTest, CellsThatDifferFromALaterBufferAreRedAndLaterRowsGrey) {
  std::vector<uint8_t> file = Bytes(0x200);
  std::vector<uint8_t> chip = file;
  chip[0x05] ^= 0xFF;
  chip[0x35] ^= 0xFF;
  access_.SetBuffer(0, file);
  access_.SetBuffer(1, file);
  access_.SetBuffer(2, chip);
  Bind();
  Show({1, 2});
  EXPECT_EQ(CellColour(0, 5), kRed);
  EXPECT_EQ(CellColour(0, 4), grid_.Colours().label.text);
  EXPECT_EQ(CellColour(1, 5), grid_.Colours().grey) << "a later buffer's row";
  EXPECT_EQ(CellColour(2, 5), grid_.Colours().grey);
  // Buffer row 0x30 stands at display row 9, the last on the screen: its chip row is below.
  EXPECT_EQ(CellColour(9, 5), grid_.Colours().label.text);
  // The file's row for 0x30 moves from display row 9 to 6, which brings the chip's copy onto the
  // screen at row 8, where it can be compared.
  grid_.ScrollRows(3);
  EXPECT_EQ(CellColour(6, 5), kRed) << "marked once its rows are up";
}

// The chip differs at 0x05 and 0x0A and neither is marked: 0x0A is the last excluded address, and
// 0x05 lies just before the first one.
TEST_F(MyMemoryCtrlTest, TheExcludedRangeIsReadAtTheNextChangeAndNeverMarked) {
  std::vector<uint8_t> file = Bytes(0x100);
  std::vector<uint8_t> chip = file;
  chip[0x05] ^= 1;
  chip[0x0A] ^= 1;
  access_.SetBuffer(0, file);
  access_.SetBuffer(2, chip);
  access_.SetExcludedRange(0x06, 0x0A);
  Bind();
  EXPECT_EQ(grid_.ExcludedLast(), 0u) << "not read at binding";
  Show({2});
  EXPECT_EQ(grid_.ExcludedFirst(), 0x06u);
  EXPECT_EQ(grid_.ExcludedLast(), 0x0Au);
  EXPECT_EQ(CellColour(0, 0x0A), grid_.Colours().label.text);
  EXPECT_EQ(CellColour(0, 0x05), grid_.Colours().label.text) << "its next byte is excluded";
}

TEST_F(MyMemoryCtrlTest, AWriterThatCannotNameItsExcludedRangeKeepsNoneOfTheLastOne) {
  access_.SetBuffer(0, Bytes(0x100));
  access_.SetBuffer(1, Bytes(0x100));
  access_.SetBuffer(2, Bytes(0x100));
  access_.SetExcludedRange(0x06, 0x0A);
  Bind();
  Show({2});
  ASSERT_EQ(grid_.ExcludedLast(), 0x0Au);
  // From here the access cannot answer, and showing another source asks for the range again. The
  // result has to go back to zero instead of keeping 0x06 to 0x0A.
  access_.SetUsable(false);
  Show({1});
  EXPECT_EQ(grid_.ExcludedFirst(), 0u);
  EXPECT_EQ(grid_.ExcludedLast(), 0u);
}

// The sources stand in the order file, chip, writer. The chip ends at 0x3F, so its row for 0x40 is
// kept in place but has no cells, and the writer's row after it is still compared.
TEST_F(MyMemoryCtrlTest, RowsPastAShorterBufferShowNoCellsAndMarkNothing) {
  std::vector<uint8_t> file = Bytes(0x100);
  std::vector<uint8_t> writer = file;
  writer[0x45] ^= 1;
  access_.SetBuffer(0, file);
  access_.SetBuffer(1, writer);
  access_.SetBuffer(2, Bytes(0x40));
  Bind();
  Show({2, 1});
  // Buffer row 0x40: file at display row 12, the chip at 13, the writer at 14.
  ASSERT_EQ(grid_.GoToAddress(grid_.BufferToDisplay(0x40), false), 1);
  EXPECT_EQ(grid_.DrawnCells(1), 0);
  EXPECT_EQ(grid_.DrawnCells(2), 16);
  EXPECT_EQ(CellColour(0, 5), kRed) << "the writer still differs";
  access_.SetBuffer(1, file);
  // The chip now differs from the file at every address it has, but none of them is in this row.
  // The writer equals the file again, so nothing is left to mark.
  access_.SetBuffer(2, Bytes(0x40, 9));
  grid_.Refresh();
  EXPECT_EQ(CellColour(0, 5), grid_.Colours().label.text) << "the chip has no bytes there";
}

// A single source maps straight to its buffer and is read in one call. With two sources each byte
// is mapped and read on its own, so 32 bytes take 32 calls.
TEST_F(MyMemoryCtrlTest, SeveralSourcesAreReadByteByByte) {
  access_.SetBuffer(0, Bytes(0x80));
  access_.SetBuffer(1, Bytes(0x80, 1));
  Bind();
  uint8_t bytes[32];
  int calls = access_.readCalls;
  EXPECT_EQ(grid_.Read(0, bytes, 32), 32);
  EXPECT_EQ(access_.readCalls, calls + 1);
  Show({1});
  calls = access_.readCalls;
  EXPECT_EQ(grid_.Read(0, bytes, 32), 32);
  EXPECT_EQ(access_.readCalls, calls + 32);
  // Display address 16 starts the second row, the writer's address 0, whose seed makes it 1 where
  // the file has 0.
  EXPECT_EQ(bytes[16], 1) << "the writer's row";
  EXPECT_EQ(grid_.Write(0, bytes, 1), 0);
  EXPECT_EQ(grid_.CanWrite(), 0);
}

TEST_F(MyMemoryCtrlTest, TheProgramFileGoesBackToAddressZeroOtherBuffersKeepThePlace) {
  access_.SetBuffer(0, Bytes(0x1000));
  access_.SetBuffer(1, Bytes(0x1000));
  access_.SetBuffer(2, Bytes(0x1000));
  Bind();
  // With one source shown, display and buffer addresses are equal, so 0x200 and 0x234 can be given
  // directly.
  ASSERT_EQ(grid_.GoToAddress(0x200, false), 1);
  grid_.SetSelection(true, false, 0x234, 0x234);
  // A second source doubles the display rows, so the top and caret need new display addresses to
  // stay at the same buffer bytes. Caret 0x234 becomes 0x23 * 2 * 16 + 4 = 0x464.
  Show({2});
  EXPECT_EQ(grid_.MapAddress(grid_.Layout().Top()).bufferAddress, 0x200u);
  EXPECT_EQ(grid_.MapAddress(grid_.Caret()).bufferAddress, 0x234u);
  Show({1});
  EXPECT_EQ(grid_.MapAddress(grid_.Layout().Top()).bufferAddress, 0x200u);
  grid_.ShowSource(0, false);
  EXPECT_EQ(grid_.Layout().Top(), 0u);
  EXPECT_EQ(grid_.ShownSources(), (std::vector<int>{2, 1}));
}

// Regression: buffer-changed events and read replies name the writer's information (18) and
// log (19), and may come before the channel count; they stopped the program.
TEST_F(MyMemoryCtrlTest, BufferIdsOutsideTheSourceListAreIgnored) {
  // Before the channel count is known no id is valid, so this call leaves the list empty.
  grid_.ShowSource(1, true);
  EXPECT_TRUE(grid_.ShownSources().empty());
  EXPECT_FALSE(grid_.IsSourceShown(0));
  access_.SetBuffer(0, Bytes(0x100));
  Bind(6);
  // Six channels make 5 the last valid id, so 6 is the first one past the end. Id 5 is accepted
  // further down although it has no buffer.
  for (int id : {-1, 6, 18, 19}) {
    grid_.ShowSource(id, true);
    EXPECT_FALSE(grid_.IsSourceShown(id)) << id;
  }
  EXPECT_EQ(grid_.ShownSources(), std::vector<int>{0});
  grid_.ShowSource(5, true);
  EXPECT_TRUE(grid_.IsSourceShown(5));
}

// The row length follows the width: the view keeps its buffer addresses and reads them again.
TEST_F(MyMemoryCtrlTest, ResizingWithAutomaticColumnsKeepsTheBufferAddresses) {
  access_.SetBuffer(0, Bytes(0x1000));
  access_.SetBuffer(1, Bytes(0x1000, 0x80));
  grid_.SetColumns(0);
  Bind();
  Show({1});
  ASSERT_EQ(grid_.Layout().Columns(), 16);
  ASSERT_EQ(grid_.GoToAddress(grid_.BufferToDisplay(0x300), false), 1);
  // 408 pixels are 51 characters: eight columns need 42 and twelve need 59, so the grid drops to
  // eight.
  grid_.resize(grid_.width() - 200, grid_.height());
  ASSERT_EQ(grid_.Layout().Columns(), 8);
  EXPECT_EQ(grid_.MapAddress(grid_.Layout().Top()).bufferAddress, 0x300u);
  // Display address 0x608 held the file's byte 0x308 with sixteen columns and is the writer's
  // 0x300 with eight, so bytes read before the resize would be wrong here.
  EXPECT_EQ(grid_.DrawnCellText(1, 0), "80") << "the writer's byte at 0x300";
  EXPECT_EQ(Label(1), "    wr");
}

}  // namespace

}  // namespace velmora
