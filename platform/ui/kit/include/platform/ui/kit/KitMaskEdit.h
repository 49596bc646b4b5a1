// The kit's masked edit. A mask gives one character per position: 'D' a digit, 'A' a letter
// or digit, 'C' a letter, '*' any printable character; any other mask character marks a fixed
// position that shows the template's character there. The template's '_' shows an empty
// input position. Typing overwrites input positions and skips fixed ones; deleting empties
// input positions and leaves fixed ones alone. Valid characters, when set, further limit
// what any typed character may be (with or without a mask). Refused input changes nothing.
#pragma once

#include <QLineEdit>

namespace velmora {

class CKitMaskValidator;

class CKitMaskEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CKitMaskEdit(QWidget* parent = nullptr);

  // mask and inputTemplate must be of the same length; the text becomes the template.
  void EnableMask(const QString& mask, const QString& inputTemplate);
  void DisableMask();
  void SetValidChars(const QString& chars);

  // Sets the text when the mask and the valid characters allow all of it: a full text with
  // the fixed characters in place, or with a mask just the input characters in order.
  // Otherwise returns false and keeps the text.
  [[nodiscard]] bool SetValue(const QString& text);
  // The text without its empty input positions.
  QString Value() const;

 private:
  CKitMaskValidator* m_pValidator;
};

}  // namespace velmora
