/*
 * Checks label printing at three levels. Layout and drawing are tested on an image in memory,
 * where pixels darker than mid grey count as ink and the bounds of that ink show where things
 * landed. PrintLabel is tested through the shell dialog with PDF printers that record the printer,
 * paper and file of each job. The JSON print commands share one open job between calls, so their
 * tests send begin, drawing and end requests in order and look at the job state and the documents
 * produced.
 */
#include "console/LabelPrinting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ShellFixture.h"
#include "common/JsonHelpers.h"
#include "console/PrintJob.h"
#include "testkit/PdfPrinters.h"
#include "testkit/TempFolder.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

// Four lines of 12, 26, 35 and 28 columns. The third is the widest and decides the font width.
constexpr char kWriteMonitorLabel[] =
    "机位编号:A01\n标签编号:20240105103000123\n烧录器编号:0123456789ABCDEF01234567\n烧录时间:2024-01-05 "
    "10:30:00";

// Pixels smoothed to a light grey at the edge of a glyph count as paper, so measured bounds can be
// slightly tighter than the drawn shape.
bool IsInk(QRgb pixel) { return qGray(pixel) < 128; }

QImage DrawnLabel(const std::vector<std::string>& lines, int kind, QSize size = QSize(600, 400)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawLabel(painter, image.rect(), lines, kind);
  return image;
}

// The first and last rows and columns with ink inside the rectangle; an invalid rectangle when
// there is none.
QRect InkBounds(const QImage& image, const QRect& area) {
  // A default QRect is null, and uniting it with a pixel gives just that pixel, so the first ink
  // found needs no special case.
  QRect bounds;
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
  // comparison with <=.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (IsInk(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(LabelLinesTest, LineFeedsSplitTheTextAndBlankLinesStay) {
  // A blank line between two others is kept, but a line feed at the very end adds no line. White
  // space is removed at the front of a line and kept at its end.
  EXPECT_EQ(SplitLabelLines("A\n\nB"), (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(SplitLabelLines("A\n"), (std::vector<std::string>{"A"}));
  EXPECT_EQ(SplitLabelLines("  A\n\tB "), (std::vector<std::string>{"A", "B "}));
  EXPECT_TRUE(SplitLabelLines("").empty());
  EXPECT_TRUE(SplitLabelLines(nullptr).empty());
}

TEST(LabelLayoutTest, FourLinesShareTheBandBelowTheTopTenthWithHalfAQuarterBetweenThem) {
  const LABEL_LAYOUT layout = LayoutLabelText(SplitLabelLines(kWriteMonitorLabel), 600, 400);
  // The top tenth of the height stays free, which leaves a band of 360. A quarter of it is 90, and
  // half of that gives the gap of 45.
  EXPECT_EQ(layout.y0, 40);
  EXPECT_EQ(layout.yB, 400);
  EXPECT_EQ(layout.gap, 45);
  // Three gaps take 135 of the 360, and the remaining 225 over four lines gives 56 after rounding
  // down.
  EXPECT_EQ(layout.lineHeight, (360 - 3 * 45) / 4);
  EXPECT_EQ(layout.x0, 60);
  EXPECT_EQ(layout.xR, 600);
  // The longest line has 35 columns (the Chinese characters count two each).
  EXPECT_EQ(LabelLineColumns("烧录器编号:0123456789ABCDEF01234567"), 35);
  // 540 is the width from x0 to xR. Divided by 35 columns with a tenth added, 38.5, it gives
  // 14.02, which is cut to 14.
  EXPECT_EQ(layout.fontWidth, static_cast<int>(540 / (35 * 1.1)));
}

TEST(LabelLayoutTest, OnlyEmptyLinesKeepTheFacesOwnWidth) {
  // Lines without any column give no width to divide by, so the font width is 0 and the font keeps
  // its own proportions.
  const LABEL_LAYOUT layout = LayoutLabelText({"", ""}, 300, 300);
  EXPECT_EQ(layout.fontWidth, 0);
  EXPECT_GT(layout.lineHeight, 0);
  const QImage image = DrawnLabel({"", ""}, kTextLabel, QSize(300, 300));
  EXPECT_TRUE(IsInk(image.pixel(4, 150))) << "the frame is still drawn";
}

TEST(LabelDrawingTest, TextLabelFillsTheBandAndItsFrameIsWhole) {
  const QImage image = DrawnLabel(SplitLabelLines(kWriteMonitorLabel), kTextLabel);
  // The area starts 8 pixels inside the page, which leaves out the frame at 4 and 596 or 396, so
  // the bounds describe the text alone.
  const QRect text = InkBounds(image, QRect(8, 8, 584, 384));
  ASSERT_TRUE(text.isValid());
  EXPECT_GE(text.top(), 40);
  EXPECT_GT(text.bottom(), 0.85 * 400) << "the last line reaches down near the page bottom";
  // The frame's four sides, right and bottom 4 pixels inside the page.
  for (int y : {100, 200, 300}) {
    EXPECT_TRUE(IsInk(image.pixel(4, y))) << y;
    EXPECT_TRUE(IsInk(image.pixel(596, y))) << y;
  }
  for (int x : {100, 300, 500}) {
    EXPECT_TRUE(IsInk(image.pixel(x, 4))) << x;
    EXPECT_TRUE(IsInk(image.pixel(x, 396))) << x;
  }
  // The outermost pixels stay white, which shows that the frame lies inside the page and is not
  // cut off at its edge.
  EXPECT_FALSE(IsInk(image.pixel(599, 200)));
  EXPECT_FALSE(IsInk(image.pixel(300, 399)));
}

TEST(LabelDrawingTest, TextLabelLinesShareOneCentredLeftEdge) {
  const QImage image = DrawnLabel({"SHORT", "A MUCH LONGER LINE"}, kTextLabel);
  // The two areas take the upper and the lower line separately and leave out the frame.
  const QRect first = InkBounds(image, QRect(8, 8, 584, 150));
  const QRect second = InkBounds(image, QRect(8, 230, 584, 160));
  ASSERT_TRUE(first.isValid() && second.isValid());
  // The tolerance allows for the differing blank space that S and A have on their left.
  EXPECT_NEAR(first.left(), second.left(), 6);
  EXPECT_NEAR(second.left() + second.width() / 2.0, 300, 20) << "the widest line is centred";
}

TEST(LabelDrawingTest, ALineWiderThanThePageStartsEveryLineAtTheLeftEdge) {
  const QImage image = DrawnLabel({"W", std::string(80, 'W')}, kTextLabel);
  // Measures the short first line. It starts at the left because the block as a whole is too wide
  // to centre, not because of its own width.
  const QRect first = InkBounds(image, QRect(6, 8, 588, 150));
  ASSERT_TRUE(first.isValid());
  EXPECT_LT(first.left(), 20);
}

TEST(LabelDrawingTest, BarcodeLabelShowsTheFirstLineAsBars) {
  const QImage image = DrawnLabel({"SN0001", "ignored"}, 0);
  const QRect bars = InkBounds(image, QRect(0, 20, 600, 200));
  // The bars have to span nearly the full 600 pixels, from before 30 to beyond 560.
  ASSERT_TRUE(bars.isValid());
  EXPECT_LT(bars.left(), 30);
  EXPECT_GT(bars.right(), 560);
}

class LabelPrintTest : public ShellTest {
 protected:
  testkit::CTempFolder m_pdfs{"labels"};
};

TEST_F(LabelPrintTest, LabelPrintsOnTheNamedPrinterOnALabelSizedPage) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Office", "Labels"});
  Open();
  EXPECT_EQ(m_dialog->PrintLabel(0, "Labels", 50, 40, kWriteMonitorLabel, kTextLabel), 1);
  const auto prints = printers.Prints();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].printer, "Labels");
  EXPECT_EQ(prints[0].paper.widthMm, 50);
  EXPECT_EQ(prints[0].paper.heightMm, 40);
  // The page is wider than high, 50 by 40 mm, and is reported as landscape.
  EXPECT_TRUE(prints[0].paper.landscape);
  // The size serves as a rough sign that the document has content, without reading the PDF.
  EXPECT_GT(fs::file_size(prints[0].path), 500u);
  EXPECT_EQ(Output(), QStringLiteral("开始打印标签...\n打印标签完毕!\n"));
}

TEST_F(LabelPrintTest, SizesBelowOneMillimetreBecomeThirty) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
  Open();
  EXPECT_EQ(m_dialog->PrintLabel(0, "", 0, -5, "SN0001", 0), 1) << "empty name: the current printer";
  const auto prints = printers.Prints();
  ASSERT_EQ(prints.size(), 1u);
  // Width and height are corrected separately: 0 and -5 each become 30.
  EXPECT_EQ(prints[0].paper.widthMm, 30);
  EXPECT_EQ(prints[0].paper.heightMm, 30);
}

TEST_F(LabelPrintTest, FailuresAreReportedAndAnswerZero) {
  Open();
  {
    SCOPED_TRACE("no lines");
    CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
    // Empty and null text both give no lines, and the call then ends before the start message is
    // written, so the output stays empty.
    EXPECT_EQ(m_dialog->PrintLabel(0, "Labels", 30, 30, "", kTextLabel), 0);
    EXPECT_EQ(m_dialog->PrintLabel(0, "Labels", 30, 30, nullptr, kTextLabel), 0);
    EXPECT_TRUE(printers.Prints().empty());
    EXPECT_EQ(Output(), QString());
  }
  {
    SCOPED_TRACE("no printer at all");
    CPdfPrinters printers(m_pdfs.Path().string(), {});
    // A null name asks for the current printer. With none installed the start message appears
    // first and is followed by a failure that names the reason.
    EXPECT_EQ(m_dialog->PrintLabel(0, nullptr, 30, 30, "A", kTextLabel), 0);
    EXPECT_EQ(Output(), QStringLiteral("开始打印标签...\n打印标签失败：没有找到默认的打印机!\n"));
  }
  {
    SCOPED_TRACE("printer gone");
    CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
    EXPECT_EQ(m_dialog->PrintLabel(0, "Removed", 30, 30, "A", kTextLabel), 0);
    // The output still holds the messages of the block above, so only its end is compared.
    EXPECT_TRUE(Output().endsWith(QStringLiteral("开始打印标签...\n打印标签失败!\n")));
  }
}

// The write monitor asks from its writer's command thread while the UI thread runs on.
TEST_F(LabelPrintTest, PrintsFromAWorkerThreadWhileTheUiThreadRuns) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
  Open();
  std::atomic<int> results{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      results += m_dialog->PrintLabel(0, "Labels", 40, 30, kWriteMonitorLabel, i % 2);
    done = true;
  });
  // The test thread keeps handling events until the worker has made its three calls. The answer is
  // checked after the join, so a wait that runs out does not leave the thread unjoined.
  const bool finished = RunEventsUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  // Each successful call answers 1, so three successes add up to 3.
  EXPECT_EQ(results.load(), 3);
  EXPECT_EQ(printers.Prints().size(), 3u);
  EXPECT_EQ(Output().count(QStringLiteral("打印标签完毕!")), 3);
}

class PrintJobTest : public testing::Test {
 protected:
  // The prompt is shared by the whole process. The previous one is kept so that TearDown can put
  // it back.
  void SetUp() override { m_old = SetCurrentPrompt(&m_prompt); }
  void TearDown() override {
    // Ends a job that a test left open, since the open job is not held by the fixture and would
    // carry over into the next test. This happens while the scripted prompt, a member that is
    // still alive, is in place.
    PrintJobEnd();
    SetCurrentPrompt(m_old);
  }
  static Json::Value Request(const char* json) {
    Json::Value value;
    // A text that does not parse is reported here with its content, and the test goes on with
    // whatever value was filled.
    EXPECT_TRUE(ParseJsonText(json, value)) << json;
    return value;
  }
  // The size of the file of one job that ran these requests between its begin and end.
  uintmax_t JobSize(CPdfPrinters& printers, const std::vector<const char*>& requests) {
    RunPrintCommand(Request(R"({"method":"printbegin"})"));
    for (const char* request : requests) RunPrintCommand(Request(request));
    RunPrintCommand(Request(R"({"method":"printend"})"));
    // The newest document belongs to this job, so the function can be called repeatedly with the
    // same printers.
    return fs::file_size(printers.Prints().back().path);
  }

  testkit::CTempFolder m_pdfs{"jobs"};
  CScriptedPrompt m_prompt;
  IPrompt* m_old = nullptr;
};

TEST_F(PrintJobTest, BeginOpensOneDocumentOnTheCurrentPrinterWithItsOwnPaper) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Office", "Labels"});
  // The default is not the first printer in the list, so the job has to follow the default and not
  // the order.
  printers.SetDefault("Labels");
  RunPrintCommand(Request(R"({"method":"printbegin"})"));
  EXPECT_TRUE(IsPrintJobOpen());
  EXPECT_EQ(CurrentPrinterName(), "Labels");
  RunPrintCommand(
      Request(R"({"method":"printbar","content":"SN0001","left":30,"top":30,"width":600,"heigth":200})"));
  RunPrintCommand(Request(R"({"method":"printend"})"));
  EXPECT_FALSE(IsPrintJobOpen());
  const auto prints = printers.Prints();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].printer, "Labels");
  EXPECT_EQ(prints[0].paper.widthMm, 0) << "the printer's current settings";
  EXPECT_GT(fs::file_size(prints[0].path), 500u);
}

TEST_F(PrintJobTest, MethodsAreComparedExactly) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
  for (const char* request :
       {R"({"method":"PrintBegin"})", R"({"method":"PRINTBEGIN"})", R"({})", R"([1])"}) {
    RunPrintCommand(Request(request));
    EXPECT_FALSE(IsPrintJobOpen()) << request;
  }
  EXPECT_TRUE(printers.Prints().empty());
}

TEST_F(PrintJobTest, ASecondBeginEndsTheFirstJob) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
  RunPrintCommand(Request(R"({"method":"printbegin"})"));
  RunPrintCommand(Request(R"({"method":"printbegin"})"));
  // Both documents are listed while the second job is still open.
  ASSERT_EQ(printers.Prints().size(), 2u);
  EXPECT_GT(fs::file_size(printers.Prints()[0].path), 0u) << "the first document was finished";
  RunPrintCommand(Request(R"({"method":"printend"})"));
  // An end without an open job changes nothing.
  RunPrintCommand(Request(R"({"method":"printend"})"));
  EXPECT_FALSE(IsPrintJobOpen());
}

TEST_F(PrintJobTest, APrinterThatVanishedIsReportedAndNoJobStays) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
  RunPrintCommand(Request(R"({"method":"printbegin"})"));
  ASSERT_TRUE(IsPrintJobOpen());
  SetCurrentPrinterName("Removed");
  // The open job is ended before the new printer is tried, so a begin that fails leaves no job at
  // all.
  RunPrintCommand(Request(R"({"method":"printbegin"})"));
  EXPECT_FALSE(IsPrintJobOpen());
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, kSelectPrinterFailed);
}

TEST_F(PrintJobTest, WithoutAnyPrinterNothingBegins) {
  CPdfPrinters printers(m_pdfs.Path().string(), {});
  EXPECT_FALSE(PrintJobBegin());
  // With no printer to choose, the begin fails silently, unlike a named printer that cannot be
  // selected.
  EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(PrintJobTest, TextAndBarsNeedAnOpenJob) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
  // Without a begin before them these requests are dropped, and they do not open a job by
  // themselves.
  RunPrintCommand(Request(R"({"method":"printlabel","label":"X","width":100,"heigth":40,"fontsize":30})"));
  RunPrintCommand(Request(R"({"method":"printbar","content":"X","width":100,"heigth":40})"));
  RunPrintCommand(Request(R"({"method":"printend"})"));
  EXPECT_TRUE(printers.Prints().empty());
}

// The box's height is read from "heigth": the correctly spelled key leaves a zero-height box
// that clips the text away.
TEST_F(PrintJobTest, TextBoxHeightComesFromHeigth) {
  CPdfPrinters printers(m_pdfs.Path().string(), {"Labels"});
  // The size of a job without any drawing is the base that the other two are compared with. Those
  // differ from each other only in the spelling of the height key.
  const uintmax_t empty = JobSize(printers, {});
  const uintmax_t drawn = JobSize(
      printers,
      {R"({"method":"printlabel","label":"LOT 42","left":10,"top":10,"width":400,"heigth":80,"fontsize":60})"});
  const uintmax_t misspelt = JobSize(
      printers,
      {R"({"method":"printlabel","label":"LOT 42","left":10,"top":10,"width":400,"height":80,"fontsize":60})"});
  // Visible text has to add more than 200 bytes to the document.
  EXPECT_GT(drawn, empty + 200);
  EXPECT_LT(misspelt, drawn);
}

enum class Edge { kLeft, kCentre, kRight };

struct TextRow {
  const char* name;
  int width;
  int flag;
  Edge edge;
  int expected;  // where that edge of the ink lies, within a few pixels
};

TEST(JobTextTest, TextIsPlacedByItsFlagOrAtThePoint) {
  // The box starts at 100 and is 400 wide, so its centre is at 300 and its right edge at 500. With
  // width 0 there is no box to align in, so flag 2 has no effect and the text starts at 100.
  const TextRow rows[] = {
      {"flag 0 left", 400, 0, Edge::kLeft, 100},
      {"flag 1 centred", 400, 1, Edge::kCentre, 300},
      {"flag 2 right", 400, 2, Edge::kRight, 500},
      {"width 0 at the point", 0, 2, Edge::kLeft, 100},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.name);
    QImage image(700, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter painter(&image);
      DrawJobText(painter, 100, 50, row.width, 80, "IIIII", 60, row.flag);
    }
    const QRect ink = InkBounds(image, image.rect());
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(ink.top(), 50);
    const int at = row.edge == Edge::kLeft     ? ink.left()
                   : row.edge == Edge::kCentre ? ink.center().x()
                                               : ink.right();
    // The 12 pixels allow for the blank space at the sides of the glyphs and for font differences.
    EXPECT_NEAR(at, row.expected, 12);
  }
}

TEST(JobTextTest, BoxClipsButThePointDoesNot) {
  QImage image(700, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    DrawJobText(painter, 100, 50, 20, 80, "WWWWWWWW", 60, 0);
  }
  // The box reaches from 100 to 120, far less than eight wide letters need, so ink beyond 120
  // would mean that it was not clipped.
  EXPECT_LE(InkBounds(image, image.rect()).right(), 120);
  // Clears the first drawing, and the painter in the block above has already ended, so the image
  // is free to be filled.
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    DrawJobText(painter, 100, 50, 0, 80, "WWWWWWWW", 60, 0);
  }
  // The same text with width 0 runs on past 200, which shows that the limit above came from the
  // box and not from the text's own length.
  EXPECT_GT(InkBounds(image, image.rect()).right(), 200);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
