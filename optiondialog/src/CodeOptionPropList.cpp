/*
 * Builds one property row per option item of a chip and selects the choices that a buffer of code
 * option words encodes. BuildRows loads m_model and ties each shown item to its row, and
 * ApplyWords then walks that same model, so without a loaded model it finds nothing to select.
 * Choice names stay free of display markers because they also serve to find linked choices.
 */
#include "optiondialog/CodeOptionPropList.h"

#include "optiondialog/CodeOptionWords.h"
#include "platform/prompt.h"

namespace velmora {

namespace {

void ShowName(CODE_OPTION_ITEM& item, const std::string& name) {
  // BuildRows gives rows to the shown items alone, hence the null check.
  if (item.row != nullptr) item.row->SetValue(QString::fromStdString(name));
}

// The first choice that is not read-only joins the selection (the others keep their flags).
void SelectFirstWritableChoice(CODE_OPTION_ITEM& item) {
  // When all choices are read-only, nothing is selected and the row keeps its value.
  for (CODE_OPTION_CHOICE& choice : item.choices) {
    if (choice.ReadOnly) continue;
    choice.selected = true;
    ShowName(item, choice.Name);
    return;
  }
}

// In any other language the message is just the quoted name.
std::string NotOptionalMessage(const std::string& name, const std::string& language) {
  std::string text = "'" + name + "'";
  if (language == "Chinese") text += "不可选";
  if (language == "English") text += " isn't optional";
  return text;
}

}  // namespace

C_CodeOptionPropList::C_CodeOptionPropList(QWidget* parent) : CKitPropList(parent) {}

void C_CodeOptionPropList::BuildRows(const std::string& chipName, const std::string& language) {
  // A failed load leaves the model and the rows as they are.
  if (!m_document.LoadFile(m_path)) return;
  // A file without this chip shows an empty list, as one without its language does.
  static_cast<void>(LoadCodeOptionModel(chipName, m_document.Xml(), m_model, language));
  const std::string marker = ReadOnlyMarker(language);
  for (CODE_OPTION_WORD& word : m_model.shown) {
    for (CODE_OPTION_ITEM& item : word.items) {
      auto* row = new CKitProp(QString::fromStdString(item.Description), QVariant(QString()));
      for (CODE_OPTION_CHOICE& choice : item.choices) {
        choice.selected = false;
        // The marker goes into the row's text only; a marked choice.Name would no longer equal the
        // name of its linked choice.
        row->AddOption(QString::fromStdString(choice.ReadOnly ? choice.Name + marker : choice.Name));
      }
      item.row = row;
      row->AllowEdit(false);
      AddProperty(row);
    }
  }
}

// Takes the buffer by value and returns it, so that the caller also receives the initial words
// filled in for an empty one. Flags are only set here, never cleared.
CODE_OPTION_BUFFER C_CodeOptionPropList::ApplyWords(CODE_OPTION_BUFFER buffer, const std::string& language) {
  if (buffer.count == 0) {
    FillInitialWords(m_model, buffer);
    // Still empty means that the model has no shown words.
    if (buffer.count == 0) return buffer;
  }
  const uint32_t count = EntryCount(buffer);
  for (uint32_t k = 0; k < count; ++k) {
    for (CODE_OPTION_WORD& word : m_model.shown) {
      if (word.CodeOptionAddr != buffer.addresses[k]) continue;
      for (CODE_OPTION_ITEM& item : word.items) {
        for (CODE_OPTION_CHOICE& choice : item.choices) {
          // Value holds the bits in place, not shifted down: with BitAddr 0x0C, the word 0x1234
          // gives 0x04 and so matches the choice whose Value is 0x04.
          if ((buffer.values[k] & item.BitAddr) != choice.Value) continue;
          if (!LinkedPartsMatch(m_model, buffer, choice.Name)) continue;
          if (choice.ReadOnly) {
            SelectFirstWritableChoice(item);
            ShowMessage(NotOptionalMessage(choice.Name, language));
          } else {
            choice.selected = true;
            ShowName(item, choice.Name);
          }
        }
      }
    }
  }
  return buffer;
}

OPTION_CONTEXT C_CodeOptionPropList::Context(const std::string& language) {
  return OPTION_CONTEXT{m_model, language, ShowName, ShowMessage};
}

std::string C_CodeOptionPropList::ReadOnlyMarker(const std::string& language) {
  if (language == "Chinese") return "(只读)";
  if (language == "English") return "(ReadOnly)";
  return {};
}

void C_CodeOptionPropList::ShowMessage(const std::string& text) {
  CurrentPrompt().MessageBox(text, {}, MB_OK);
}

}  // namespace velmora
