// Printers for tests: named printers that print into PDF files of a folder, one file per
// document ("<name>-<n>.pdf", numbered from 1), installed as the process's printer back-end for
// the object's lifetime. The default printer is the first one unless set otherwise.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/printing.h"

namespace velmora {

struct PDF_PRINT {
  std::string printer;
  std::string path;
  PRINT_PAPER paper;  // the printer's own paper (0 x 0) when none was set
};

class CPdfPrinters final : public IPrinterBackend {
 public:
  // The printer's own paper when a job sets none.
  static constexpr double kOwnWidthMm = 100;
  static constexpr double kOwnHeightMm = 60;
  static constexpr int kResolution = 300;

  CPdfPrinters(std::string folder, std::vector<std::string> names);
  ~CPdfPrinters();
  CPdfPrinters(const CPdfPrinters&) = delete;
  CPdfPrinters& operator=(const CPdfPrinters&) = delete;

  void SetDefault(std::string name);
  // Every target handed out, in order.
  std::vector<PDF_PRINT> Prints() const;

  std::vector<std::string> PrinterNames() override;
  std::string DefaultPrinterName() override;
  std::unique_ptr<CPrintTarget> OpenPrinter(const std::string& name, const PRINT_PAPER* paper) override;

 private:
  const std::string m_folder;
  const std::vector<std::string> m_names;
  mutable std::mutex m_mutex;
  std::string m_default;
  std::vector<PDF_PRINT> m_prints;
  IPrinterBackend* m_pPrevious;
};

}  // namespace velmora
