/*
 * Turns JSON documents into the groups and rows of a property view or the items of a list.
 * ReadPropertyDocument walks the groups and hands the text of their members to ReadViewRow, which
 * picks the plain or the typed cell form. ReadListDocument reads values for one column instead.
 * Cells are cut as views into the caller's text and copied into the result.
 */
#include "common/ViewDocument.h"

#include <algorithm>

#include "common/JsonHelpers.h"
#include "platform/codepage.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr int64_t kDefaultPlaces = 8;

// Gives at least one part, even for empty text, so callers may take the first without a check.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

int64_t Number(std::string_view text) { return ParseInt64(std::string(text).c_str()); }

// "a-b" is a range, a single number a maximum above 0.
void ReadRange(std::string_view cell, VIEW_ROW& row) {
  const size_t dash = cell.find('-');
  if (dash == std::string_view::npos) {
    row.maximum = Number(cell);
    return;
  }
  row.minimum = Number(cell.substr(0, dash));
  row.maximum = Number(cell.substr(dash + 1));
}

void ReadValueCell(std::string_view cell, VIEW_ROW& row) {
  const std::vector<std::string_view> lines = Split(cell, '\n');
  row.value = lines.front();
  // Repeats among the choices are dropped: "B\nA\nB\nA" gives the value B and the choices A and B.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (std::find(row.choices.begin(), row.choices.end(), lines[i]) == row.choices.end())
      row.choices.emplace_back(lines[i]);
  }
}

// The cells are id, value, description, kind and limits; missing ones read as empty.
// "5|10\n10\n20|Speed|1|0-100" is id 5, value 10, choices 10 and 20, and a decimal range of 0 to
// 100.
void ReadTypedRow(std::string_view cells, VIEW_ROW& row) {
  const std::vector<std::string_view> parts = Split(cells, '|');
  const auto cell = [&](size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
  row.typed = true;
  row.id = Number(cell(0));
  ReadValueCell(cell(1), row);
  row.description = cell(2);
  switch (Number(cell(3))) {
    case 1:
      row.kind = VIEW_ROW_KIND::kDecimal;
      ReadRange(cell(4), row);
      break;
    case 2:
      row.kind = VIEW_ROW_KIND::kHex;
      row.places = Number(cell(4));
      if (row.places == 0) row.places = kDefaultPlaces;
      break;
    default:
      row.kind = VIEW_ROW_KIND::kText;
      break;
  }
}

}  // namespace

// Strips leading digits, then spaces: "01 Speed" gives "Speed".
std::string ViewCaption(std::string_view name) {
  size_t at = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  while (at < name.size() && name[at] == ' ') ++at;
  return std::string(name.substr(at));
}

bool IsViewRowName(std::string_view name) {
  return !name.empty() && name.front() != '_' && name != "errorCode" && name != "errorMsg";
}

VIEW_ROW ReadViewRow(std::string_view name, std::string_view text) {
  VIEW_ROW row;
  row.caption = ViewCaption(name);
  // A leading bar marks the typed form; otherwise the text is "value|description" and further
  // parts are ignored.
  if (!text.empty() && text.front() == '|') {
    ReadTypedRow(text.substr(1), row);
    return row;
  }
  const std::vector<std::string_view> parts = Split(text, '|');
  row.value = parts[0];
  if (parts.size() > 1) row.description = parts[1];
  return row;
}

PROPERTY_DOCUMENT ReadPropertyDocument(const Json::Value& document) {
  PROPERTY_DOCUMENT read;
  read.empty = document.isNull() || ((document.isObject() || document.isArray()) && document.empty());
  if (!document.isObject()) return read;
  read.name = JsonToString(document["_name"]);
  if (document.isMember("fmt") && CompareNoCase(JsonToString(document["fmt"]).c_str(), "XML") == 0)
    return read;
  // jsoncpp returns member names sorted, so a digit prefix orders the groups without showing in
  // the caption.
  for (const std::string& groupName : document.getMemberNames()) {
    if (!IsViewRowName(groupName)) continue;
    VIEW_GROUP group;
    group.caption = ViewCaption(groupName);
    const Json::Value& members = document[groupName];
    if (members.isObject()) {
      for (const std::string& rowName : members.getMemberNames()) {
        const Json::Value& value = members[rowName];
        // Tested first, because IsViewRowName rejects names that start with an underscore.
        if (rowName == "_commands") {
          group.commands = ParseBool(JsonToString(value).c_str()) != 0;
        } else if (IsViewRowName(rowName)) {
          group.rows.push_back(ReadViewRow(rowName, JsonToString(value)));
        }
      }
    }
    // A group whose value isn't an object is still added, without rows, so it takes up an index.
    read.groups.push_back(std::move(group));
  }
  return read;
}

LIST_DOCUMENT ReadListDocument(const Json::Value& document) {
  LIST_DOCUMENT read;
  // Without both members, clears keeps its initial value; FillList empties the table when it is
  // set.
  if (!document.isObject() || !document.isMember("column") || !document.isMember("items")) return read;
  read.clears = false;
  read.column = static_cast<int>(std::clamp<int64_t>(JsonToInt64(document["column"]), 0, INT32_MAX));
  const Json::Value& items = document["items"];
  if (!items.isObject()) return read;
  for (const std::string& name : items.getMemberNames()) {
    if (IsViewRowName(name)) read.items.emplace_back(ViewCaption(name), JsonToString(items[name]));
  }
  return read;
}

}  // namespace velmora
