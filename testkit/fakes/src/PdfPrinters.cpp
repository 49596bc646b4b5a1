/*
 * Offers a fixed list of printers whose output goes to numbered PDF files in a folder. It
 * registers itself as the printer backend while it lives and puts the former one back at the end.
 */
#include "testkit/PdfPrinters.h"

#include <algorithm>
#include <utility>

namespace velmora {

// Members are initialised in declaration order, so m_names must be declared before m_default,
// which reads it. The first name becomes the default, or an empty one if there are none.
CPdfPrinters::CPdfPrinters(std::string folder, std::vector<std::string> names)
    : m_folder(std::move(folder)),
      m_names(std::move(names)),
      m_default(m_names.empty() ? std::string() : m_names.front()),
      m_pPrevious(SetPrinterBackend(this)) {}

CPdfPrinters::~CPdfPrinters() {
  SetPrinterBackend(m_pPrevious);
  // Clears the current printer name, so a name chosen from this list does not carry over.
  SetCurrentPrinterName({});
}

void CPdfPrinters::SetDefault(std::string name) {
  std::lock_guard lock(m_mutex);
  m_default = std::move(name);
}

std::vector<PDF_PRINT> CPdfPrinters::Prints() const {
  std::lock_guard lock(m_mutex);
  return m_prints;
}

std::vector<std::string> CPdfPrinters::PrinterNames() { return m_names; }

std::string CPdfPrinters::DefaultPrinterName() {
  std::lock_guard lock(m_mutex);
  return m_default;
}

std::unique_ptr<CPrintTarget> CPdfPrinters::OpenPrinter(const std::string& name, const PRINT_PAPER* paper) {
  // An unknown name gives no target and leaves no record.
  if (std::find(m_names.begin(), m_names.end(), name) == m_names.end()) return nullptr;
  std::lock_guard lock(m_mutex);
  // The number counts prints over all printers: after "A-1.pdf" a print on B becomes "B-2.pdf".
  // The lock covers both the numbering and the entry, so two threads cannot get the same number.
  PDF_PRINT print{name, m_folder + "/" + name + "-" + std::to_string(m_prints.size() + 1) + ".pdf", {}};
  if (paper != nullptr) print.paper = *paper;
  m_prints.push_back(print);
  // Used when the caller names no paper; the record then keeps its default paper, not this size.
  const PRINT_PAPER own{kOwnWidthMm, kOwnHeightMm, false};
  const PRINT_PAPER& used = paper != nullptr ? *paper : own;
  return CPrintTarget::ForPdfFile(print.path, used.widthMm, used.heightMm, used.landscape, kResolution);
}

}  // namespace velmora
