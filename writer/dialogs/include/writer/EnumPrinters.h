// The printers the station dialog offers: the system's printers as the print platform lists
// them (or a list of the caller's own), one entry per printer in four lists filled in the same
// order. Locations come where the print system knows them; share and port names stay empty.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class CEnumPrinters {
 public:
  // Enumerates the system's printers.
  CEnumPrinters();
  // The given printers, without locations.
  explicit CEnumPrinters(const QStringList& names);

  // The name at index (a negative index gives the first); "Error" past the end.
  QString GetName(int index) const;
  int GetCount() const { return m_nCount; }

 private:
  void Add(const QString& name, const QString& location);

  QStringList m_names;
  QStringList m_locations;
  QStringList m_shares;
  QStringList m_ports;
  int m_nCount = 0;
};

}  // namespace velmora
