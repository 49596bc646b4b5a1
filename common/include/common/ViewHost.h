// The host's side of the writer library's views, without any window: the six views with their
// content and tabs, filled by the view events of IWComUser::OnEvent and read or changed one
// value at a time through GetViewItem and SetViewItem, by the rules the main program's panes
// follow. Not thread-safe: its owner serialises the calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/ViewDocument.h"

namespace velmora {

class CViewHost {
 public:
  // "program" and "writer" built in, "addrvalue" with its tab, "codeoption", "userconfig" and
  // "rollcode" without one.
  CViewHost();

  // WCOM_EVENT_VIEW_DATA: the view's whole content (unparsable text empties it); no name
  // empties every view but "writer". Names that no view has are ignored.
  void ViewData(const char* view, const char* text);
  // WCOM_EVENT_VIEW_VALUE: low 16 bits nonzero adds the view's tab (high 16 bits nonzero also
  // selects it), 0 removes it.
  void ViewValue(const char* view, intptr_t value);

  // The row's value, at most size - 1 characters and always terminated: the number copied;
  // 0 when the view has no tab or the row is not there. Property views take the group index
  // and a caption or "id:" and a row number; the list takes a caption and a column.
  int GetViewItem(const char* view, const char* key, int index, char* buffer, int size) const;
  // 1 when the view took the change, 0 when it has no tab (and is not built in). A missing
  // row is added for a caption (never for an "id:" key); no value removes the row; in a
  // property view "A\nB" sets the value A (at most 255 characters) and the description B, and
  // "$0" and "$1" make the row read-only and editable.
  [[nodiscard]] int SetViewItem(const char* view, const char* key, int index, const char* value);

  bool IsShown(const std::string& view) const;
  // The view whose tab was selected last; empty when none was.
  const std::string& Selected() const { return selected_; }
  // A property view's groups; null for a name that no property view has.
  const PROPERTY_DOCUMENT* PropertyView(const std::string& view) const;
  // The caption line of the program view: "未加载:" while it is empty.
  std::string ProgramCaption() const;
  // The list's row captions in their order.
  std::vector<std::string> ListRows() const;
  // A cell of the list (column 0 the caption); nothing when the row is not there.
  std::optional<std::string> ListCell(const std::string& caption, int column) const;
  // On when the file's "Protect" row was "YES".
  bool ProtectIndicator() const { return protect_; }

 private:
  struct VIEW {
    std::string name;
    bool list = false;
    bool builtIn = false;
    bool shown = false;
    PROPERTY_DOCUMENT content;
  };
  struct LIST_ROW {
    std::string caption;
    std::map<int, std::string> cells;
  };

  VIEW* Find(const char* name);
  const VIEW* Find(const char* name) const;
  std::vector<LIST_ROW>::iterator FindListRow(const std::string& caption);
  void FillList(const LIST_DOCUMENT& document);
  [[nodiscard]] int SetListItem(const char* key, int column, const char* value);
  [[nodiscard]] int SetPropertyItem(VIEW& view, const char* key, int index, const char* value);

  std::vector<VIEW> views_;
  std::vector<LIST_ROW> rows_;
  std::string selected_;
  bool protect_ = false;
};

}  // namespace velmora
