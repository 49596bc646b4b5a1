/*
 * Runs a print job that is driven by JSON commands: RunPrintCommand reads the method and its
 * fields and calls the matching PrintJob function. The open job lives in g_job from PrintJobBegin
 * to PrintJobEnd, and the barcode and text calls do nothing while no job is open. DrawJobText does
 * not touch g_job, so it can draw on any painter it is given.
 */
#include "console/PrintJob.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

#include "common/JsonHelpers.h"
#include "console/Barcode128.h"
#include "console/LogFont.h"
#include "platform/prompt.h"
#include "platform/ui/printing.h"

namespace velmora {

namespace {

constexpr char kJobFace[] = "宋体";
// Script coordinates beyond this are clamped, so box arithmetic cannot overflow.
constexpr int64_t kCoordinateLimit = 1 << 24;

// Never destroyed at exit: a job a script left open must not outlive the application object
// it prints through.
CPrintTarget* g_job = nullptr;

// At the limit, left plus width is 2 * 16777216 = 33554432, well within an int.
int Coordinate(const Json::Value& value) {
  return static_cast<int>(std::clamp<int64_t>(JsonToInt64(value), -kCoordinateLimit, kCoordinateLimit));
}

QString Qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::unique_ptr<CPrintTarget> OpenPrinterByName(const std::string& name) { return OpenPrinter(name); }

bool PrintJobBegin() {
  const std::string name = CurrentPrinterName();
  if (name.empty()) return false;
  std::unique_ptr<CPrintTarget> target = OpenPrinterByName(name);
  if (target != nullptr) {
    SetCurrentPrinterName(name);
  } else {
    CurrentPrompt().MessageBox(kSelectPrinterFailed, std::string(), MB_OK);
  }
  // The job before is ended even when the new printer could not be opened; an empty printer name
  // has returned above and leaves that job open.
  PrintJobEnd();
  if (target == nullptr || !target->BeginDocument(kPrintJobDocumentName)) return false;
  // From here g_job owns the target, until PrintJobEnd deletes it. When BeginDocument fails, the
  // unique_ptr frees the target instead.
  g_job = target.release();
  return true;
}

void PrintJobBarcode(int left, int top, int width, int height, const std::string& text) {
  if (!IsPrintJobOpen() || text.empty()) return;
  CBarcode128 barcode;
  static_cast<void>(barcode.Encode(text));
  barcode.Draw(*g_job->Painter(), QRect(left, top, width, height));
}

void PrintJobText(int left, int top, int width, int height, const std::string& text, int fontSize, int flag) {
  if (!IsPrintJobOpen() || text.empty()) return;
  DrawJobText(*g_job->Painter(), left, top, width, height, text, fontSize, flag);
}

void DrawJobText(QPainter& painter, int left, int top, int width, int height, const std::string& text,
                 int fontSize, int flag) {
  painter.save();
  painter.setFont(FontFromLogFont({kJobFace, fontSize, 0, 400}, painter.device()));
  painter.setPen(Qt::black);
  // A width of 0 means there is no box: the text starts at the given point, is not clipped, and
  // flag has no effect.
  if (width != 0) {
    const Qt::Alignment horizontal = flag == 1   ? Qt::AlignHCenter
                                     : flag == 2 ? Qt::AlignRight
                                                 : Qt::AlignLeft;
    const QRect box(left, top, width, height);
    painter.setClipRect(box);
    painter.drawText(box, static_cast<int>(horizontal | Qt::AlignTop | Qt::TextSingleLine), Qs(text));
  } else {
    // Drawing at a point takes the baseline, so the ascent is added to make top the upper edge of
    // the text.
    painter.drawText(QPoint(left, top + painter.fontMetrics().ascent()), Qs(text));
  }
  painter.restore();
}

void PrintJobEnd() {
  if (g_job == nullptr) return;
  static_cast<void>(g_job->EndDocument());
  delete g_job;
  g_job = nullptr;
}

// The drawing calls dereference Painter() on the strength of this check, so a job without a
// painter must count as not open. PrintJobEnd tests g_job alone and still frees such a job.
bool IsPrintJobOpen() { return g_job != nullptr && g_job->Painter() != nullptr; }

void RunPrintCommand(const Json::Value& request) {
  if (!request.isObject()) return;
  const std::string method = JsonToString(request["method"]);
  if (method == "printbegin") {
    static_cast<void>(PrintJobBegin());
  } else if (method == "printend") {
    PrintJobEnd();
  } else if (method == "printbar") {
    PrintJobBarcode(Coordinate(request["left"]), Coordinate(request["top"]), Coordinate(request["width"]),
                    Coordinate(request["heigth"]), JsonToString(request["content"]));
  } else if (method == "printlabel") {
    PrintJobText(Coordinate(request["left"]), Coordinate(request["top"]), Coordinate(request["width"]),
                 Coordinate(request["heigth"]), JsonToString(request["label"]),
                 Coordinate(request["fontsize"]), static_cast<int>(JsonToInt64(request["flag"])));
  }
}

}  // namespace velmora
