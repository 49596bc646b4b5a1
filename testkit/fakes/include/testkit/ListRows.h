// A view document as the host's list shows it, for tests that compare whole tables.
#pragma once

#include <json/value.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/ViewHost.h"

namespace velmora::testkit {

// caption=value per row, in the list's order.
inline std::vector<std::string> ShownListRows(const Json::Value& document) {
  CViewHost host;
  host.ViewData("addrvalue", JsonToCompactText(document).c_str());
  const int column = std::max(1, document["column"].asInt());
  std::vector<std::string> rows;
  for (const std::string& caption : host.ListRows())
    rows.push_back(caption + "=" + *host.ListCell(caption, column));
  return rows;
}

}  // namespace velmora::testkit
