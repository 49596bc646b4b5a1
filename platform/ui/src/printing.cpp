/*
 * Opens printers or PDF files as page-sized drawing targets and remembers which printer is
 * current. The free functions go through whichever backend is installed, or through one that asks
 * Qt when none is. A target comes from one of the factories, which choose the output before any
 * document begins; after that the order is begin, draw on the painter, end. The current printer's
 * name is shared state under a mutex, while the backend pointer is atomic.
 */
#include "platform/ui/printing.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>

#include <atomic>
#include <mutex>

namespace velmora {

namespace {

class CSystemPrinters final : public IPrinterBackend {
 public:
  std::vector<std::string> PrinterNames() override {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
  }

  std::string DefaultPrinterName() override { return QPrinterInfo::defaultPrinterName().toStdString(); }

  std::unique_ptr<CPrintTarget> OpenPrinter(const std::string& name, const PRINT_PAPER* paper) override {
    // A null paper leaves the size and orientation of the new target untouched.
    if (paper == nullptr) return CPrintTarget::ForPrinter(name);
    return CPrintTarget::ForPrinter(name, paper->widthMm, paper->heightMm, paper->landscape);
  }
};

CSystemPrinters g_systemPrinters;
std::atomic<IPrinterBackend*> g_backend{nullptr};

std::mutex g_currentMutex;
std::string g_currentPrinter;

IPrinterBackend& Backend() {
  // The pointer is loaded once, so the null test and the dereference see the same value even if
  // another thread swaps the backend in between.
  IPrinterBackend* backend = g_backend.load();
  return backend != nullptr ? *backend : g_systemPrinters;
}

}  // namespace

// Hands back the previous backend so that a caller can restore it later. Null brings the system
// printers back, and the caller keeps ownership, as nothing here deletes a backend.
IPrinterBackend* SetPrinterBackend(IPrinterBackend* backend) { return g_backend.exchange(backend); }

std::vector<std::string> PrinterNames() { return Backend().PrinterNames(); }

std::string DefaultPrinterName() { return Backend().DefaultPrinterName(); }

std::unique_ptr<CPrintTarget> OpenPrinter(const std::string& name, const PRINT_PAPER* paper) {
  return Backend().OpenPrinter(name, paper);
}

std::string CurrentPrinterName() {
  {
    // The inner block releases the lock before the default printer is looked up, so the backend is
    // not called with the mutex held.
    std::lock_guard lock(g_currentMutex);
    if (!g_currentPrinter.empty()) return g_currentPrinter;
  }
  return DefaultPrinterName();
}

void SetCurrentPrinterName(const std::string& name) {
  std::lock_guard lock(g_currentMutex);
  g_currentPrinter = name;
}

CPrintTarget::CPrintTarget(QPrinter::PrinterMode mode) : m_printer(mode) {
  m_printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  // With full page set, the painter's origin is the corner of the sheet and not of the printable
  // area.
  m_printer.setFullPage(true);
}

void CPrintTarget::SetPaper(double widthMm, double heightMm, bool landscape) {
  m_printer.setPageSize(
      QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  m_printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Set once more after size and orientation, so the new layout also ends up without margins.
  m_printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

std::unique_ptr<CPrintTarget> CPrintTarget::ForPrinter(const std::string& name, double widthMm,
                                                       double heightMm, bool landscape) {
  std::unique_ptr<CPrintTarget> target = ForPrinter(name);
  if (target != nullptr) target->SetPaper(widthMm, heightMm, landscape);
  return target;
}

std::unique_ptr<CPrintTarget> CPrintTarget::ForPrinter(const std::string& name) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
  // A name that Qt does not know yields a null info, which callers see as a null target.
  if (info.isNull()) return nullptr;
  std::unique_ptr<CPrintTarget> target(new CPrintTarget(QPrinter::HighResolution));
  target->m_printer.setPrinterName(info.printerName());
  target->m_printer.setOutputFormat(QPrinter::NativeFormat);
  return target;
}

std::unique_ptr<CPrintTarget> CPrintTarget::ForPdfFile(const std::string& path, double widthMm,
                                                       double heightMm, bool landscape, int resolution) {
  std::unique_ptr<CPrintTarget> target(new CPrintTarget(QPrinter::HighResolution));
  target->m_printer.setOutputFormat(QPrinter::PdfFormat);
  target->m_printer.setOutputFileName(QString::fromStdString(path));
  // Zero or a negative resolution keeps the one that the high-resolution mode chose.
  if (resolution > 0) target->m_printer.setResolution(resolution);
  target->SetPaper(widthMm, heightMm, landscape);
  return target;
}

bool CPrintTarget::PrintPage(const std::string& documentName,
                             const std::function<void(QPainter&, const QRect&)>& draw) {
  if (!BeginDocument(documentName)) return false;
  draw(m_painter, PageRect());
  return EndDocument();
}

bool CPrintTarget::BeginDocument(const std::string& documentName) {
  // An active painter means a document is still open; refusing here leaves its name and its
  // drawing alone.
  if (m_painter.isActive()) return false;
  m_printer.setDocName(QString::fromStdString(documentName));
  return m_painter.begin(&m_printer);
}

// Measured in device pixels: at 600 dots per inch, 25.4 mm of paper become 600 units.
QRect CPrintTarget::PageRect() const {
  return m_printer.pageLayout().paintRectPixels(m_printer.resolution());
}

bool CPrintTarget::EndDocument() { return m_painter.isActive() && m_painter.end(); }

}  // namespace velmora
