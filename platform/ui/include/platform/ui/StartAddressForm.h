// The form of the dialogs that ask for one entry of a list and the hexadecimal start address of
// a file: a prompt with a sorted drop-down list, the start-address edit that takes only
// hexadecimal digits from the keyboard, its hint, and OK and Cancel. It knows nothing of what
// the list holds; the dialogs that use it fill the list and decide what the choice means.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;

namespace velmora {

class CStartAddressForm {
 public:
  // Lays the form out in the dialog, which owns its widgets; OK and Cancel call the dialog's
  // accept and reject.
  CStartAddressForm(QDialog& dialog, const QString& listPrompt);

  QComboBox* List() const { return m_list; }
  QLineEdit* StartEdit() const { return m_start; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }

  // Fills the list with the entries, sorted as a sorted list keeps them (letter case aside);
  // nothing is selected yet.
  void SetEntries(QStringList entries);

  // What is wrong with the start-address text, for the operator: an empty text, or a value
  // (its leading hexadecimal digits) that is not a multiple of 4. Empty when it can be used.
  static QString StartAddressProblem(const QString& text);
  // Lets a key through to the edit only when it types nothing, backspace, or a hexadecimal
  // digit; other typed characters are dropped before the edit sees them.
  static void KeepHexadecimalKeys(QLineEdit& edit);

 private:
  QComboBox* m_list;
  QLineEdit* m_start;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

}  // namespace velmora
