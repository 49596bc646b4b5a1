/*
 * Collects printer names, from the system or from a given list, into parallel lists.
 */
#include "writer/EnumPrinters.h"

#include <QPrinterInfo>

#include <string>

#include "platform/ui/printing.h"

namespace velmora {

CEnumPrinters::CEnumPrinters() {
  for (const std::string& name : PrinterNames()) {
    const QString printer = QString::fromStdString(name);
    Add(printer, QPrinterInfo::printerInfo(printer).location());
  }
}

CEnumPrinters::CEnumPrinters(const QStringList& names) {
  for (const QString& name : names) Add(name, QString());
}

// Appends to all four lists, with empty strings for unknown values, so that one index means the
// same printer in each.
void CEnumPrinters::Add(const QString& name, const QString& location) {
  m_names << name;
  m_locations << location;
  m_shares << QString();
  m_ports << QString();
  ++m_nCount;
}

QString CEnumPrinters::GetName(int index) const {
  const int at = index < 0 ? 0 : index;
  // With no printers even index 0 or -1 gives "Error", since 0 is not below a count of 0.
  return at < m_nCount ? m_names.at(at) : QStringLiteral("Error");
}

}  // namespace velmora
