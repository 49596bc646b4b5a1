// The editor base: what a script editor adds to plain editing. The auto-completion list and
// the host's pick list, the call hint, the built-in context menu, a key/value property store
// for the host, and colouring on request (the component has no lexer: the host colours
// ranges through notifications). Its own messages are handled here; every other number goes
// on to the editor core. UI thread only; notifications are synchronous and the host may
// re-enter the editor from them.
#pragma once

#include <string>
#include <vector>

#include "model/utilclass.h"
#include "view/editor.h"
#include "view/listboxx.h"
#include "view/tooltip.h"

namespace velmora {

// Built-in context menu command ids; the window hands WM_COMMAND's id to RunMenuCommand.
constexpr int SE_MENU_UNDO = 10;
constexpr int SE_MENU_REDO = 11;
constexpr int SE_MENU_CUT = 12;
constexpr int SE_MENU_COPY = 13;
constexpr int SE_MENU_PASTE = 14;
constexpr int SE_MENU_DELETE = 15;
constexpr int SE_MENU_SELECT_ALL = 16;

class CSourceEditorBase : public CSEEditor {
 public:
  // An item of the last built context menu (text empty for a separator).
  struct MenuItem {
    std::string text;
    int id;
    bool enabled;
  };

  CSourceEditorBase();
  ~CSourceEditorBase() override;

  void EnterPaletteColours(CSEPalette& palette, bool allocate) override;
  void ClientSizeChanged(int width, int height) override;
  void InsertTypedBytes(const char* bytes, int length, bool doubleByteChar) override;
  void HandleStylingDue(int position) override;
  void EndModes() override;
  int ExecuteKeyMessage(UINT message) override;
  void PointerPress(POINT point, int time, bool doubleClick, bool shift, bool ctrl, bool alt) override;
  // EDM_GET_PROPERTY copies the whole value with its NUL: ask for the length first (lParam 0)
  // and pass a buffer of length + 1 bytes.
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Appends to the pop-up menu being built; an empty text is a separator.
  virtual void AddContextMenuItem(const char* text, int commandId, bool enabled);
  // Asks the host to colour first..last (last < 0: to the end); dropped while the host colours.
  virtual void RequestRangeStyling(int first, int last);

  // Builds and shows the context menu at a screen point; false when the menu is switched off
  // (the window then gives the host the default handling).
  bool ContextMenu(POINT screen);
  void RunMenuCommand(int commandId);
  void PlaceListAtWord();
  void HideCallHint();
  void WindDownEditor();
  const std::vector<MenuItem>& LastMenu() const { return menuItems_; }
  CCompletionList& Completion() { return completion_; }
  CSEToolTip& CallHint() { return callHint_; }

 protected:
  // Shows the built menu; the window's modal loop, a seam for tests.
  virtual void TrackContextMenu(POINT screen);

 private:
  void OpenCompletionList(int typedLength, const char* text);
  bool ChooseSingle(int typedLength, const char* text);
  void PlaceNewList(int typedLength, const char* text);
  void SelectTypedPrefix();
  void AcceptCompletionItem();
  void DismissCompletionList();
  void ReportListSelection();
  void RecheckListAfterDelete();
  void OnListCharTyped(char typed);
  int TypedWordCase() const;
  int WordStart() const { return completion_.StartPosition() - completion_.TypedLength(); }
  // The selected item (cut to 999 bytes); false when nothing or only a nearest guess is selected.
  bool SelectedItem(char* buffer);
  int ShowCallHint(POINT client, const char* text);
  void PlaceCallHint(int position, RECT* rect);
  void SetCallHintColour(bool background, COLORREF colour);
  LRESULT CompletionMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT CallHintMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT PropertyMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  static void OnListDoubleClick(void* data);
  static void OnListSelection(void* data);
  static void OnToolTipClick(CSEToolTip* tip, void* data);

  int contextMenuEnabled_ = 1;
  CSEMenu menu_;
  std::vector<MenuItem> menuItems_;
  CCompletionList completion_;
  CSEToolTip callHint_;
  int pickListId_ = 0;
  int completionWidthLimit_ = 0;
  int rangeStylingBusy_ = 0;
  CSEPropertySet properties_;
};

}  // namespace velmora
