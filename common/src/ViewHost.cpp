/*
 * Holds the named views as data: property views keep a document of groups and rows, while list
 * views work on the one table rows_. ViewData loads whole documents, ViewValue shows or hides a
 * view, and SetViewItem and GetViewItem work on single entries. Views, rows and captions are
 * matched without regard to case.
 */
#include "common/ViewHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "common/JsonHelpers.h"
#include "platform/codepage.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr char kIdPrefix[] = "id:";
constexpr size_t kMaxShownValue = 255;
constexpr char kNotLoaded[] = "未加载:";

bool IsIdKey(const char* key) { return std::strncmp(key, kIdPrefix, sizeof kIdPrefix - 1) == 0; }

// The row of the group by an "id:" key or by its caption.
template <class Document>
auto* FindRowIn(Document& document, const char* key, int index) {
  using Row = std::remove_reference_t<decltype(document.groups[0].rows[0])>;
  // A group index out of range finds nothing, so callers can pass it unchecked.
  if (index < 0 || static_cast<size_t>(index) >= document.groups.size()) return static_cast<Row*>(nullptr);
  auto& rows = document.groups[static_cast<size_t>(index)].rows;
  const bool byId = IsIdKey(key);
  const int64_t id = byId ? static_cast<uint32_t>(ParseBool(key + sizeof kIdPrefix - 1)) : 0;
  for (auto& row : rows) {
    // The sign of a row's id doesn't matter here: "id:12" finds a row with id 12 or -12.
    if (byId ? std::llabs(row.id) == id : CompareNoCase(row.caption.c_str(), key) == 0) return &row;
  }
  return static_cast<Row*>(nullptr);
}

// size must be at least 1, which GetViewItem checks. With size 4, "hello" is stored as "hel" and 3
// is returned.
int CopyOut(const std::string& text, char* buffer, int size) {
  const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

}  // namespace

CViewHost::CViewHost() {
  views_ = {{"program", false, true, false, {}},     {"writer", false, true, false, {}},
            {"addrvalue", true, false, true, {}},    {"codeoption", false, false, false, {}},
            {"userconfig", false, false, false, {}}, {"rollcode", false, false, false, {}}};
}

CViewHost::VIEW* CViewHost::Find(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  for (VIEW& view : views_) {
    if (CompareNoCase(view.name.c_str(), name) == 0) return &view;
  }
  return nullptr;
}

const CViewHost::VIEW* CViewHost::Find(const char* name) const {
  return const_cast<CViewHost*>(this)->Find(name);
}

// A null view resets all views except "writer"; an unknown name is ignored.
void CViewHost::ViewData(const char* view, const char* text) {
  if (view == nullptr) {
    for (VIEW& each : views_) {
      if (each.name == "writer") continue;
      each.content = PROPERTY_DOCUMENT();
      if (each.list) rows_.clear();
    }
    return;
  }
  VIEW* found = Find(view);
  if (found == nullptr) return;
  Json::Value document;
  // Missing or unparsable text leaves a null document, which a property view takes as empty.
  if (text != nullptr && *text != '\0' && !ParseJsonText(text, document)) document = Json::Value();
  if (found->list) {
    FillList(ReadListDocument(document));
  } else {
    found->content = ReadPropertyDocument(document);
  }
}

void CViewHost::ViewValue(const char* view, intptr_t value) {
  VIEW* found = Find(view);
  if (found == nullptr || found->builtIn) return;
  // The low 16 bits show or hide the view, and the high ones can select a view being shown:
  // 0x00010001 shows and selects, 1 only shows, 0x00010000 hides. Hiding the selected view drops
  // the selection.
  const auto bits = static_cast<uint32_t>(value);
  found->shown = (bits & 0xFFFF) != 0;
  if (found->shown && (bits >> 16) != 0) selected_ = found->name;
  if (!found->shown && selected_ == found->name) selected_.clear();
}

std::vector<CViewHost::LIST_ROW>::iterator CViewHost::FindListRow(const std::string& caption) {
  return std::find_if(rows_.begin(), rows_.end(), [&](const LIST_ROW& row) {
    return CompareNoCase(row.caption.c_str(), caption.c_str()) == 0;
  });
}

// Merges into the table: known captions keep their other cells, new ones are appended, and rows
// the document doesn't name stay.
void CViewHost::FillList(const LIST_DOCUMENT& document) {
  if (document.clears) {
    rows_.clear();
    return;
  }
  for (const auto& [caption, value] : document.items) {
    auto row = FindListRow(caption);
    if (row == rows_.end()) row = rows_.insert(rows_.end(), LIST_ROW{caption, {}});
    row->cells[document.Target()] = value;
    // Only a column 0 document changes protect_, and the value must be exactly "YES" to set it.
    if (document.column == 0 && CompareNoCase(caption.c_str(), "Protect") == 0) protect_ = value == "YES";
  }
}

// Returns the number of bytes copied, so 0 stands for a failed lookup as well as an empty value.
// index is a column for a list view and a group for a property view.
int CViewHost::GetViewItem(const char* view, const char* key, int index, char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  const VIEW* found = Find(view);
  if (found == nullptr || !found->shown || key == nullptr || *key == '\0') return 0;
  if (found->list) {
    const std::optional<std::string> cell = ListCell(key, index);
    return cell ? CopyOut(*cell, buffer, size) : 0;
  }
  const VIEW_ROW* row = FindRowIn(found->content, key, index);
  return row != nullptr ? CopyOut(row->value, buffer, size) : 0;
}

// Returns 0 only when the view is unknown or not open to changes; 1 doesn't mean that something
// changed.
int CViewHost::SetViewItem(const char* view, const char* key, int index, const char* value) {
  VIEW* found = Find(view);
  if (found == nullptr || (!found->builtIn && !found->shown)) return 0;
  if (key == nullptr) key = "";
  return found->list ? SetListItem(key, index, value) : SetPropertyItem(*found, key, index, value);
}

// A null value removes the row whatever the column. Column 0 is the caption itself, so setting it
// renames the row, and a row just added under key ends up with value as its caption.
int CViewHost::SetListItem(const char* key, int column, const char* value) {
  if (*key == '\0' || column < 0) return 1;
  auto row = FindListRow(key);
  if (value == nullptr) {
    if (row != rows_.end()) rows_.erase(row);
    return 1;
  }
  if (row == rows_.end()) row = rows_.insert(rows_.end(), LIST_ROW{key, {}});
  if (column == 0) {
    row->caption = value;
  } else {
    row->cells[column] = value;
  }
  return 1;
}

// A null value removes the row, "$0" disables and "$1" enables it, "value\ndescription" sets both
// parts, and other text replaces only the value.
int CViewHost::SetPropertyItem(VIEW& view, const char* key, int index, const char* value) {
  // An empty key only carries the pane's check state, which nothing here reads.
  if (*key == '\0') return 1;
  VIEW_ROW* row = FindRowIn(view.content, key, index);
  if (row == nullptr) {
    const bool inGroup = index >= 0 && static_cast<size_t>(index) < view.content.groups.size();
    // An unknown caption adds a row, but an "id:" key doesn't, as the key would become the
    // caption.
    if (value == nullptr || IsIdKey(key) || !inGroup) return 1;
    std::vector<VIEW_ROW>& rows = view.content.groups[static_cast<size_t>(index)].rows;
    rows.push_back(VIEW_ROW());
    // Taken after push_back, which may move the rows.
    row = &rows.back();
    row->caption = key;
  }
  if (value == nullptr) {
    std::vector<VIEW_ROW>& rows = view.content.groups[static_cast<size_t>(index)].rows;
    rows.erase(rows.begin() + (row - rows.data()));
    return 1;
  }
  const std::string_view text = value;
  if (text == "$0" || text == "$1") {
    row->disabled = text == "$0";
    return 1;
  }
  const size_t feed = text.find('\n');
  if (feed == std::string_view::npos) {
    row->value = text;
    return 1;
  }
  row->value = text.substr(0, Utf8CutLength(value, feed, kMaxShownValue));
  row->description = text.substr(feed + 1);
  return 1;
}

bool CViewHost::IsShown(const std::string& view) const {
  const VIEW* found = Find(view.c_str());
  return found != nullptr && (found->builtIn || found->shown);
}

const PROPERTY_DOCUMENT* CViewHost::PropertyView(const std::string& view) const {
  const VIEW* found = Find(view.c_str());
  return found != nullptr && !found->list ? &found->content : nullptr;
}

std::string CViewHost::ProgramCaption() const {
  const VIEW* program = Find("program");
  // The constructor creates "program", so Find doesn't return null here.
  return program->content.empty ? kNotLoaded : program->content.name;
}

std::vector<std::string> CViewHost::ListRows() const {
  std::vector<std::string> captions;
  for (const LIST_ROW& row : rows_) captions.push_back(row.caption);
  return captions;
}

// No value means no such row; an existing row without that cell gives an empty string.
std::optional<std::string> CViewHost::ListCell(const std::string& caption, int column) const {
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const LIST_ROW& each) {
    return CompareNoCase(each.caption.c_str(), caption.c_str()) == 0;
  });
  if (row == rows_.end()) return std::nullopt;
  if (column == 0) return row->caption;
  const auto cell = row->cells.find(column);
  return cell != row->cells.end() ? cell->second : std::string();
}

}  // namespace velmora
