// The code-option dialog's property list: the kit's list that owns the definition document,
// its path and the option model, with one row per item of the shown words. A row's value is
// the name of a choice, picked from the item's choices; read-only choices carry the
// language's marker.
#pragma once

#include <string>

#include "optiondialog/CodeOptionConditions.h"
#include "optiondialog/CodeOptionDocument.h"
#include "optiondialog/CodeOptionModel.h"
#include "platform/ui/kit/KitPropList.h"
#include "velmora/CodeOption.h"

namespace velmora {

class C_CodeOptionPropList : public CKitPropList {
 public:
  explicit C_CodeOptionPropList(QWidget* parent = nullptr);

  void SetPath(const std::string& path) { m_path = path; }
  const std::string& Path() const { return m_path; }
  CODE_OPTION_MODEL& Model() { return m_model; }

  // Loads the definition file again and adds one row per item of the chip's shown words in
  // the language, every choice unselected. A file that does not load leaves the list empty.
  void BuildRows(const std::string& chipName, const std::string& language);
  // Selects and shows the choices that the buffer's words hold (the shown words' initial
  // values when its count is 0). A read-only choice met there gives way to the item's first
  // writable choice, and the operator is told. Answers the words it applied.
  CODE_OPTION_BUFFER ApplyWords(CODE_OPTION_BUFFER buffer, const std::string& language);

  // The conditions' view of the list: its model, names shown in the items' rows, messages
  // shown in boxes.
  OPTION_CONTEXT Context(const std::string& language);

  // "(只读)" for "Chinese", "(ReadOnly)" for "English", empty for any other language.
  static std::string ReadOnlyMarker(const std::string& language);
  // An OK box with the text, through the process's prompt.
  static void ShowMessage(const std::string& text);

 private:
  CCodeOptionDocument m_document;
  std::string m_path;
  CODE_OPTION_MODEL m_model;
};

}  // namespace velmora
