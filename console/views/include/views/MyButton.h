// The program's toolbar button: the kit button filled flat in its face colour, with a frame in
// the theme's frame colour while it is hot, pushed or focused.
#pragma once

#include "platform/ui/kit/KitButton.h"

namespace velmora {

class CMyButton : public CKitButton {
  Q_OBJECT

 public:
  using CKitButton::CKitButton;

  // Set by the main dialog when the open writer does not support the button's command.
  void SetUnsupported(bool unsupported) { m_bUnsupported = unsupported; }
  bool IsUnsupported() const { return m_bUnsupported; }

 protected:
  void OnFillBackground(QPainter& painter, const QRect& rect) override;

 private:
  bool m_bUnsupported = false;
};

// The program's fill, shared with its menu button: nothing behind a transparent button (the
// parent shows through), else the button's face colour or the theme's; then the frame.
void FillStyledButton(const CKitButton& button, QPainter& painter, const QRect& rect);

}  // namespace velmora
