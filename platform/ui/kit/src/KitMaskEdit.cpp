#include "platform/ui/kit/KitMaskEdit.h"

#include <QValidator>

#include <algorithm>

namespace velmora {

namespace {

constexpr QChar kEmpty = u'_';

bool IsInputPosition(QChar maskChar) {
  return maskChar == u'D' || maskChar == u'A' || maskChar == u'C' || maskChar == u'*';
}

bool FitsClass(QChar maskChar, QChar c) {
  switch (maskChar.unicode()) {
    case u'D':
      return c >= u'0' && c <= u'9';
    case u'A':
      return c.isLetterOrNumber();
    case u'C':
      return c.isLetter();
    default:
      return c.isPrint();
  }
}

}  // namespace

class CKitMaskValidator : public QValidator {
 public:
  using QValidator::QValidator;

  QString mask;
  QString inputTemplate;
  QString validChars;
  QString previous;  // the last text the edit showed, to tell what an edit changed

  bool HasMask() const { return !mask.isEmpty(); }

  bool Allows(QChar c) const { return validChars.isEmpty() || validChars.contains(c); }

  QString Emptied(int from, int to) const {
    QString s;
    for (int i = from; i < to; ++i) s += IsInputPosition(mask[i]) ? kEmpty : inputTemplate[i];
    return s;
  }

  bool Fits(const QString& text) const {
    if (!HasMask()) return std::all_of(text.begin(), text.end(), [&](QChar c) { return Allows(c); });
    if (text.size() != mask.size()) return false;
    for (int i = 0; i < text.size(); ++i) {
      const bool ok = IsInputPosition(mask[i])
                          ? text[i] == kEmpty || (FitsClass(mask[i], text[i]) && Allows(text[i]))
                          : text[i] == inputTemplate[i];
      if (!ok) return false;
    }
    return true;
  }

  // Writes typed into text from position at, overwriting input positions and stepping over
  // fixed ones (a typed fixed character is taken as that position). Returns the position
  // after the last one written, or -1 when a character does not fit.
  int Overwrite(QString& text, int at, const QString& typed) const {
    for (QChar c : typed) {
      while (at < mask.size() && !IsInputPosition(mask[at]) && inputTemplate[at] != c) ++at;
      if (at >= mask.size()) return -1;
      if (IsInputPosition(mask[at])) {
        if (!FitsClass(mask[at], c) || !Allows(c)) return -1;
        text[at] = c;
      }
      ++at;
    }
    return at;
  }

  State validate(QString& input, int& pos) const override {
    if (!HasMask()) return Fits(input) ? Acceptable : Invalid;
    // A full, valid text is taken as it is: a same-length overwrite, or the edit checking
    // the text this validator just produced.
    if (input.size() == mask.size() && Fits(input)) return Acceptable;
    // What changed: the characters after the cursor are untouched, the ones before the
    // first difference too; everything between was typed over the old span between.
    const int suffix = std::min<int>(input.size() - pos, previous.size());
    int prefix = 0;
    const int prefixLimit = std::min<int>(pos, previous.size() - suffix);
    while (prefix < prefixLimit && input[prefix] == previous[prefix]) ++prefix;
    const int oldEnd = previous.size() - suffix;
    if (oldEnd < prefix || previous.size() != mask.size()) return Invalid;
    QString text = previous;
    text.replace(prefix, oldEnd - prefix, Emptied(prefix, oldEnd));
    int cursor = Overwrite(text, prefix, input.mid(prefix, pos - prefix));
    if (cursor < 0 || !Fits(text)) return Invalid;
    while (cursor < mask.size() && !IsInputPosition(mask[cursor])) ++cursor;
    input = text;
    pos = cursor;
    return Acceptable;
  }
};

CKitMaskEdit::CKitMaskEdit(QWidget* parent) : QLineEdit(parent), m_pValidator(new CKitMaskValidator(this)) {
  setValidator(m_pValidator);
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_pValidator->previous = text; });
}

void CKitMaskEdit::EnableMask(const QString& mask, const QString& inputTemplate) {
  m_pValidator->mask = mask;
  m_pValidator->inputTemplate = inputTemplate.leftJustified(mask.size(), kEmpty, true);
  setText(m_pValidator->inputTemplate);
  m_pValidator->previous = text();
  int first = 0;
  while (first < mask.size() && !IsInputPosition(mask[first])) ++first;
  setCursorPosition(first);
}

void CKitMaskEdit::DisableMask() {
  m_pValidator->mask.clear();
  m_pValidator->inputTemplate.clear();
}

void CKitMaskEdit::SetValidChars(const QString& chars) { m_pValidator->validChars = chars; }

bool CKitMaskEdit::SetValue(const QString& value) {
  const CKitMaskValidator& v = *m_pValidator;
  QString candidate = value;
  if (v.HasMask() && value.size() != v.mask.size()) {
    candidate = v.Emptied(0, v.mask.size());
    if (v.Overwrite(candidate, 0, value) < 0) return false;
  }
  if (!v.Fits(candidate)) return false;
  setText(candidate);
  m_pValidator->previous = text();
  return true;
}

QString CKitMaskEdit::Value() const {
  const CKitMaskValidator& v = *m_pValidator;
  if (!v.HasMask()) return text();
  QString value;
  const QString shown = text();
  for (int i = 0; i < shown.size(); ++i) {
    if (!(i < v.mask.size() && IsInputPosition(v.mask[i]) && shown[i] == kEmpty)) value += shown[i];
  }
  return value;
}

}  // namespace velmora
