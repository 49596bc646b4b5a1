// Printing on the installed printers, or into a PDF file (tests, previews): a target with a
// paper size in millimetres on which one page is drawn at a time. Printers are reached by name
// through one process-wide back-end, which tests replace with one that makes PDF files, so no
// result depends on the printers a machine has.
#pragma once

#include <QPainter>
#include <QPrinter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class CPrintTarget;

// A paper in millimetres; landscape turns it as the printer's own orientation setting does.
struct PRINT_PAPER {
  double widthMm = 0;
  double heightMm = 0;
  bool landscape = false;
};

class IPrinterBackend {
 public:
  virtual std::vector<std::string> PrinterNames() = 0;
  // Empty when there is no default printer.
  virtual std::string DefaultPrinterName() = 0;
  // The printer with its current settings and, when paper is given, that paper; null when no
  // printer has that name.
  virtual std::unique_ptr<CPrintTarget> OpenPrinter(const std::string& name, const PRINT_PAPER* paper) = 0;

 protected:
  ~IPrinterBackend() = default;
};

// Installs backend (null: the machine's printers again) and returns the previous one (null for
// the machine's). The caller keeps the object alive while it is installed.
IPrinterBackend* SetPrinterBackend(IPrinterBackend* backend);

// Through the installed back-end; any thread.
std::vector<std::string> PrinterNames();
std::string DefaultPrinterName();
std::unique_ptr<CPrintTarget> OpenPrinter(const std::string& name, const PRINT_PAPER* paper = nullptr);

// The application's current printer: the one chosen last (a script's print job chooses one),
// else the back-end's default; empty when there is neither. Any thread.
std::string CurrentPrinterName();
// Empty forgets the choice.
void SetCurrentPrinterName(const std::string& name);

class CPrintTarget {
 public:
  // A printer of the machine by name with the given paper size; null when no printer has that
  // name.
  static std::unique_ptr<CPrintTarget> ForPrinter(const std::string& name, double widthMm, double heightMm,
                                                  bool landscape = false);
  // The same with the printer's own current paper.
  static std::unique_ptr<CPrintTarget> ForPrinter(const std::string& name);
  // resolution: dots per inch; 0 keeps the printer's high resolution.
  static std::unique_ptr<CPrintTarget> ForPdfFile(const std::string& path, double widthMm, double heightMm,
                                                  bool landscape = false, int resolution = 0);

  // Prints one document of one page; draw gets the painter and the page's printable area in
  // device pixels. False when the document cannot be started.
  [[nodiscard]] bool PrintPage(const std::string& documentName,
                               const std::function<void(QPainter&, const QRect&)>& draw);

  // A document of one page kept open between calls (a script's print job). False when it
  // cannot be started; then nothing is open.
  [[nodiscard]] bool BeginDocument(const std::string& documentName);
  // The open document's painter, null when none is open.
  QPainter* Painter() { return m_painter.isActive() ? &m_painter : nullptr; }
  // The printable area of the page in device pixels.
  QRect PageRect() const;
  // Ends the open document; false when none was open or it could not be finished.
  [[nodiscard]] bool EndDocument();

  QPrinter& Printer() { return m_printer; }

 private:
  explicit CPrintTarget(QPrinter::PrinterMode mode);
  void SetPaper(double widthMm, double heightMm, bool landscape);

  QPrinter m_printer;
  QPainter m_painter;
};

}  // namespace velmora
