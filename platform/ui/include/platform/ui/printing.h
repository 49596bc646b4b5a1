// Printing on the installed printers, or into a PDF file (tests, previews): a target with a
// paper size in millimetres on which one page is drawn at a time.
#pragma once

#include <QPainter>
#include <QPrinter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

std::vector<std::string> PrinterNames();
// The system's default printer, empty when there is none.
std::string DefaultPrinterName();

class CPrintTarget {
 public:
  // A printer by name with the given paper size; null when no printer has that name.
  static std::unique_ptr<CPrintTarget> ForPrinter(const std::string& name, double widthMm, double heightMm,
                                                  bool landscape = false);
  static std::unique_ptr<CPrintTarget> ForPdfFile(const std::string& path, double widthMm, double heightMm,
                                                  bool landscape = false);

  // Prints one document of one page; draw gets the painter and the page's printable area in
  // device pixels. False when the document cannot be started.
  [[nodiscard]] bool PrintPage(const std::string& documentName,
                               const std::function<void(QPainter&, const QRect&)>& draw);

  QPrinter& Printer() { return m_printer; }

 private:
  CPrintTarget(double widthMm, double heightMm, bool landscape);

  QPrinter m_printer;
};

}  // namespace velmora
