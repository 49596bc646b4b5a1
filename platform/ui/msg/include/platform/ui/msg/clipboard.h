// The clipboard with registered formats, and drag and drop, over Qt's clipboard and drags.
// A format is a MIME type: CF_TEXT and CF_UNICODETEXT are both "text/plain" (the 8-bit code
// page is UTF-8, so each is made from the other), a registered format name N is
// "application/x-velmora-N" and is understood between windows of this layer. UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/ui/msg/winmsg.h"

namespace velmora {

// Formats and their bytes. CF_TEXT bytes are UTF-8, CF_UNICODETEXT bytes UTF-16 units in
// machine order; neither carries a terminator. Other formats are the bytes given.
class IDataSource {
 public:
  virtual ~IDataSource() = default;
  virtual bool HasFormat(UINT format) const = 0;
  // False when the format is not there; a marker format gives no bytes.
  [[nodiscard]] virtual bool GetData(UINT format, std::string* bytes) const = 0;
};

// Formats held in memory: what a drag carries.
class CDataSet : public IDataSource {
 public:
  void Set(UINT format, std::string_view bytes);
  // The format is there, without bytes.
  void SetMarker(UINT format) { Set(format, {}); }
  bool HasFormat(UINT format) const override;
  [[nodiscard]] bool GetData(UINT format, std::string* bytes) const override;
  // In the order they were set.
  std::vector<UINT> Formats() const;

 private:
  std::vector<std::pair<UINT, std::string>> m_formats;
};

// ---- The clipboard

// A number above 0xC000 for a name, the same for the name in any case (shared with the
// registered window messages).
UINT RegisterClipboardFormat(const char* name);
// The registered name of a format (empty for the standard ones and unknown numbers).
std::string ClipboardFormatName(UINT format);
// One opener at a time, process-wide. Changes made while open reach the desktop on close.
[[nodiscard]] BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
[[nodiscard]] BOOL EmptyClipboard();
// Null data puts the format there without bytes. Needs the clipboard open
// (ERROR_CLIPBOARD_NOT_OPEN).
[[nodiscard]] BOOL SetClipboardData(UINT format, const void* data, size_t size);
[[nodiscard]] BOOL GetClipboardData(UINT format, std::string* bytes);
// Open or not.
BOOL IsClipboardFormatAvailable(UINT format);

// The process's plain-text clipboard (platform/clipboard.h) over the layer's; StartUiPlatform
// installs one.
class CDesktopClipboard : public IClipboard {
 public:
  [[nodiscard]] bool Open(HWND owner) override;
  void Close() override;
  [[nodiscard]] bool Empty() override;
  [[nodiscard]] bool GetText(std::string& text) override;
  [[nodiscard]] bool SetText(std::string_view text) override;
};

// ---- Drag and drop

// Key states carry MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_SHIFT, MK_CONTROL and MK_ALT;
// points are on the screen; effects are DROPEFFECT_* bits, answered through effect.
class IDropTarget {
 public:
  virtual ~IDropTarget() = default;
  [[nodiscard]] virtual HRESULT DragEnter(const IDataSource& data, DWORD keyState, POINT point,
                                          DWORD* effect) = 0;
  [[nodiscard]] virtual HRESULT DragOver(DWORD keyState, POINT point, DWORD* effect) = 0;
  [[nodiscard]] virtual HRESULT DragLeave() = 0;
  [[nodiscard]] virtual HRESULT Drop(const IDataSource& data, DWORD keyState, POINT point, DWORD* effect) = 0;
};

// Qt's drag events of the window go to the target (not owned) until revoked or destroyed.
[[nodiscard]] HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);

// Runs one drag from a window to its end: the effect the target chose, DROPEFFECT_NONE when
// cancelled.
class IDragRunner {
 public:
  virtual ~IDragRunner() = default;
  virtual DWORD RunDrag(HWND source, const CDataSet& data, DWORD allowedEffects) = 0;
};
// Replaces the runner over QDrag (null restores it), as tests do. Returns the previous one.
IDragRunner* SetDragRunner(IDragRunner* runner);
// DRAGDROP_S_DROP with the effect, or DRAGDROP_S_CANCEL with DROPEFFECT_NONE.
[[nodiscard]] HRESULT DoDragDrop(HWND source, const CDataSet& data, DWORD allowedEffects, DWORD* effect);

}  // namespace velmora
