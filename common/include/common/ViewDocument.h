// The view documents that the writer library's executors send their host, read without any
// window: the caption a group or row shows, the cells of a row text, the groups and rows of a
// property document and the rows of a list document. The main program's panes and the test
// host read them the same way.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// The member name less its leading decimal digits and the blanks after them: the ordinal
// only orders the names.
std::string ViewCaption(std::string_view name);
// Whether a member makes a group or row: not empty, not beginning with '_', and neither
// "errorCode" nor "errorMsg".
bool IsViewRowName(std::string_view name);

// What a row's fourth cell asks of its editor.
enum class VIEW_ROW_KIND : int { kText = 0, kDecimal = 1, kHex = 2 };

struct VIEW_ROW {
  std::string caption;
  // The first cell of a text beginning with '|': its absolute value is the row's number, a
  // negative one makes the row read-only. Plain texts have 0.
  int64_t id = 0;
  bool typed = false;
  // The value shown: up to the first '|' of a plain text, the second cell of a typed one
  // before its first line feed.
  std::string value;
  // The drop-down list: every further line of the value cell, duplicates left out. Empty
  // when the cell has no line feed.
  std::vector<std::string> choices;
  std::string description;
  VIEW_ROW_KIND kind = VIEW_ROW_KIND::kText;
  // Decimal rows: the spin range, none while maximum is 0.
  int64_t minimum = 0;
  int64_t maximum = 0;
  // Hexadecimal rows: the digit places (8 when the cell is missing or 0).
  int64_t places = 0;
  // Made read-only by the host ("$0"), whatever the id says.
  bool disabled = false;

  bool ReadOnly() const { return id < 0 || disabled; }
  bool HasChoices() const { return !choices.empty(); }
};

// The row named name with that row text.
VIEW_ROW ReadViewRow(std::string_view name, std::string_view text);

struct VIEW_GROUP {
  std::string caption;
  // "_commands" of the group: whether the view's command is enabled; nothing when absent.
  std::optional<bool> commands;
  std::vector<VIEW_ROW> rows;
};

struct PROPERTY_DOCUMENT {
  // Null, or an object or array without members: the program view shows "未加载:".
  bool empty = true;
  // "_name": the program view's caption line.
  std::string name;
  // In byte order of the member names; a group's index here is how the host addresses it.
  std::vector<VIEW_GROUP> groups;
};

PROPERTY_DOCUMENT ReadPropertyDocument(const Json::Value& document);

struct LIST_DOCUMENT {
  // A document without "column" or "items" empties the list.
  bool clears = true;
  // "column" as sent (negative read as 0): 0 and 1 fill the file's column 1, n above 1
  // column n; with 0 a "Protect" row also sets the host's protection indicator.
  int column = 0;
  // Captions and value texts, in byte order of the member names.
  std::vector<std::pair<std::string, std::string>> items;

  int Target() const { return column > 1 ? column : 1; }
};

LIST_DOCUMENT ReadListDocument(const Json::Value& document);

}  // namespace velmora
