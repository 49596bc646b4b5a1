// The main dialog's labels: the writer library's label requests, printed at once on the
// library's thread that asks, and the scripts' print requests.
#include "common/TextHelpers.h"
#include "console/LabelPrinting.h"
#include "console/PrintJob.h"
#include "console/TavistoUxDlg.h"
#include "platform/ui/printing.h"

namespace velmora {

namespace {

constexpr int kDefaultLabelMm = 30;

}  // namespace

// Runs on the library's thread without the dialog's lock; the reports reach the panes through
// the UI bridge.
int CTavistoUxDlg::PrintLabel(uint32_t, const char* printerName, int widthMm, int heightMm, const char* text,
                              int kind) {
  if (m_bClosing) return 0;
  const std::vector<std::string> lines = SplitLabelLines(text);
  if (lines.empty()) return 0;
  if (widthMm < 1) widthMm = kDefaultLabelMm;
  if (heightMm < 1) heightMm = kDefaultLabelMm;
  AppendOutput("开始打印标签...\n");
  std::string printer = printerName != nullptr ? printerName : "";
  if (printer.empty()) printer = CurrentPrinterName();
  if (printer.empty()) {
    AppendOutput("打印标签失败：没有找到默认的打印机!\n");
    return 0;
  }
  if (!PrintLabelOnPrinter(printer, lines, widthMm, heightMm, kind)) {
    AppendOutput("打印标签失败!\n");
    return 0;
  }
  AppendOutput("打印标签完毕!\n");
  return 1;
}

void CTavistoUxDlg::RunPrintCommand(const Json::Value& command) { velmora::RunPrintCommand(command); }

}  // namespace velmora
