// A chip's code options as its definition file describes them for one language: the shown
// words (the dialog's rows and the words handed back) and the linked words (parts of choices
// that live in other words). Each word is cut into items (bit fields), each item offers
// choices (bit patterns within it). Texts are UTF-8, taken byte for byte from the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

namespace velmora {

class CKitProp;

struct CODE_OPTION_CHOICE {
  bool selected = false;  // run-time state, never read from the file
  bool ReadOnly = false;
  std::string DisableCondition;
  std::string EnableCondition;  // kept, never evaluated
  std::string SetCondition;
  std::string Name;
  std::string Tag;
  uint32_t Value = 0;
  std::string Message;
};

struct CODE_OPTION_ITEM {
  std::string ID;  // kept, never used
  std::string Description;
  uint32_t BitAddr = 0;
  std::vector<CODE_OPTION_CHOICE> choices;
  CKitProp* row = nullptr;  // the item's row in the dialog (shown items only); not owned
};

struct CODE_OPTION_WORD {
  uint32_t CodeOptionAddr = 0;
  bool CreatPANCode = false;
  uint32_t InitialCodeOptionWord = 0;
  std::vector<CODE_OPTION_ITEM> items;
  uint32_t DefaultValue = 0;
};

struct CODE_OPTION_MODEL {
  std::vector<CODE_OPTION_WORD> shown;
  std::vector<CODE_OPTION_WORD> linked;
};

// Fills model from the chip's element and its language element in the document. False only
// when the document has no top-level element named chipName (the model is not touched then);
// a missing language element also leaves the model as it was, and is no failure.
[[nodiscard]] bool LoadCodeOptionModel(const std::string& chipName, const tinyxml2::XMLDocument& document,
                                       CODE_OPTION_MODEL& model, const std::string& language);

}  // namespace velmora
