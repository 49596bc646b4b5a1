// The desktop clipboard as the process's IClipboard, plain text only. UI thread only, as Qt's
// clipboard is. StartUiPlatform installs it.
#pragma once

#include "platform/clipboard.h"

namespace velmora {

class CQtClipboard final : public IClipboard {
 public:
  bool Open(HWND owner) override;
  void Close() override;
  bool Empty() override;
  bool GetText(std::string& text) override;
  bool SetText(std::string_view text) override;

 private:
  bool m_open = false;
};

}  // namespace velmora
