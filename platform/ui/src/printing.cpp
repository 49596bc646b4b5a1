#include "platform/ui/printing.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>

namespace velmora {

std::vector<std::string> PrinterNames() {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
  return names;
}

std::string DefaultPrinterName() { return QPrinterInfo::defaultPrinterName().toStdString(); }

CPrintTarget::CPrintTarget(double widthMm, double heightMm, bool landscape)
    : m_printer(QPrinter::HighResolution) {
  m_printer.setPageSize(
      QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  m_printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  m_printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  m_printer.setFullPage(true);
}

std::unique_ptr<CPrintTarget> CPrintTarget::ForPrinter(const std::string& name, double widthMm,
                                                       double heightMm, bool landscape) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
  if (info.isNull()) return nullptr;
  std::unique_ptr<CPrintTarget> target(new CPrintTarget(widthMm, heightMm, landscape));
  target->m_printer.setPrinterName(info.printerName());
  target->m_printer.setOutputFormat(QPrinter::NativeFormat);
  return target;
}

std::unique_ptr<CPrintTarget> CPrintTarget::ForPdfFile(const std::string& path, double widthMm,
                                                       double heightMm, bool landscape) {
  std::unique_ptr<CPrintTarget> target(new CPrintTarget(widthMm, heightMm, landscape));
  target->m_printer.setOutputFormat(QPrinter::PdfFormat);
  target->m_printer.setOutputFileName(QString::fromStdString(path));
  return target;
}

bool CPrintTarget::PrintPage(const std::string& documentName,
                             const std::function<void(QPainter&, const QRect&)>& draw) {
  m_printer.setDocName(QString::fromStdString(documentName));
  QPainter painter;
  if (!painter.begin(&m_printer)) return false;
  draw(painter, m_printer.pageLayout().paintRectPixels(m_printer.resolution()));
  return painter.end();
}

}  // namespace velmora
