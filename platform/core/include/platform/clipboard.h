// The process's clipboard, plain text only. The UI platform registers the desktop clipboard;
// tests register a CMemoryClipboard. Without one, the clipboard cannot be opened.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace velmora {

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Takes the clipboard for the owner; false while it is open elsewhere.
  [[nodiscard]] virtual bool Open(HWND owner) = 0;
  virtual void Close() = 0;
  // The following need the clipboard open.
  [[nodiscard]] virtual bool Empty() = 0;
  // The text in the system code page; false when the clipboard holds no text.
  [[nodiscard]] virtual bool GetText(std::string& text) = 0;
  [[nodiscard]] virtual bool SetText(std::string_view text) = 0;
};

// Registers the clipboard implementation (null: none); returns the previous one. The caller
// keeps ownership and unregisters before destroying it.
IClipboard* SetClipboard(IClipboard* clipboard);
IClipboard* GetClipboard();

// Clipboard held in memory, for tests and for processes without a desktop.
class CMemoryClipboard : public IClipboard {
 public:
  [[nodiscard]] bool Open(HWND owner) override;
  void Close() override;
  [[nodiscard]] bool Empty() override;
  [[nodiscard]] bool GetText(std::string& text) override;
  [[nodiscard]] bool SetText(std::string_view text) override;

  bool IsOpen() const;

 private:
  bool m_open = false;
  bool m_hasText = false;
  std::string m_text;
};

}  // namespace velmora
