// The code-option dialog: the shown words of a chip's definition as a property list, one row
// per item, each picked from the item's choices under the choices' conditions; the words the
// selection gives below it; OK and Cancel. It edits its own copy of the caller's buffer and
// computes the words into it on OK. Captions and messages follow the language ("Chinese" or
// "English"; any other keeps the plain captions and shows empty messages).
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

#include "optiondialog/CodeOptionPropList.h"
#include "platform/ui/kit/KitDialog.h"
#include "velmora/CodeOption.h"

namespace velmora {

class C_CodeOptionDlg : public CKitDialog {
 public:
  // path names the definition file, which the dialog loads while it initialises.
  C_CodeOptionDlg(std::string chipName, std::string language, const CODE_OPTION_BUFFER& buffer,
                  const std::string& path, QWidget* parent = nullptr);

  // The caller's words until the first accepted pick or OK, the computed words after it.
  const CODE_OPTION_BUFFER& Buffer() const { return m_buffer; }
  C_CodeOptionPropList* List() const { return m_list; }
  QPlainTextEdit* WordDisplay() const { return m_words; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void CreatePropList();
  void ShowWords(const CODE_OPTION_BUFFER& buffer);
  void ApplyLanguage();
  void FitNameColumn();
  void OnPropertyChanged(CKitProp* row);
  void ComputeWords();

  C_CodeOptionPropList* m_list;
  CODE_OPTION_BUFFER m_buffer;
  // The words the rows were preset from: the caller's, or the initial words without any.
  CODE_OPTION_BUFFER m_incoming{};
  std::string m_chipName;
  std::string m_language;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QPlainTextEdit* m_words;
};

}  // namespace velmora
