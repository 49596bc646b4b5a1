/*
 * Gathers caption and text rows, each named with the next ordinal from one running counter, and
 * wraps them with a column number as a view document.
 */
#include "mcu8/ChecksumRows.h"

#include "writer/ViewDocument.h"

namespace velmora::mcu8v0 {

void CChecksumRows::Add(const std::string& caption, const std::string& text) {
  items_[OrdinalName(++ordinal_, caption, kChecksumOrdinalWidth)] = text;
}

void CChecksumRows::Override(const std::string& caption) { Add(caption, "--"); }

Json::Value CChecksumRows::Document(int column) const {
  Json::Value document(Json::objectValue);
  document["column"] = column;
  document["items"] = items_;
  return document;
}

}  // namespace velmora::mcu8v0
