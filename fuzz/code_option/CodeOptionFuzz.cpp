// A code-option definition file on any bytes: whatever it holds, every chip and language in it
// loads, every condition evaluates and every selection computes its words without fault, and
// the words never leave the buffer.
#include <algorithm>
#include <string_view>

#include "FuzzSupport.h"
#include "optiondialog/CodeOptionConditions.h"
#include "optiondialog/CodeOptionDocument.h"
#include "optiondialog/CodeOptionWords.h"

namespace velmora {

namespace {

// Selects every other choice, then runs what the dialog runs on a selection.
void Exercise(CODE_OPTION_MODEL& model) {
  bool select = true;
  for (CODE_OPTION_WORD& word : model.shown) {
    for (CODE_OPTION_ITEM& item : word.items) {
      for (CODE_OPTION_CHOICE& choice : item.choices) {
        choice.selected = select;
        select = !select;
        static_cast<void>(EvaluateCondition(model, choice.DisableCondition));
        static_cast<void>(EvaluateCondition(model, choice.SetCondition));
      }
    }
  }
  OPTION_CONTEXT context{model, "English", [](CODE_OPTION_ITEM&, const std::string&) {},
                         [](const std::string&) {}};
  static_cast<void>(CheckConditions(context, {}));
  CODE_OPTION_BUFFER buffer{};
  FillInitialWords(model, buffer);
  for (const CODE_OPTION_WORD& word : model.shown) {
    for (const CODE_OPTION_ITEM& item : word.items) {
      for (const CODE_OPTION_CHOICE& choice : item.choices)
        static_cast<void>(LinkedPartsMatch(model, buffer, choice.Name));
    }
  }
  // The initial words are the incoming ones, read in place as the buffer is rewritten.
  ComputeWords(model, buffer, buffer);
  FUZZ_CHECK(EntryCount(buffer) <= kMaxCodeOptionEntries && buffer.count >= 0);
  FUZZ_CHECK(static_cast<size_t>(buffer.count) ==
             std::min<size_t>(model.shown.size(), kMaxCodeOptionEntries));
  static_cast<void>(FormatWords(buffer));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCodeOptionDocument document;
  if (!document.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  for (const auto* chip = document.Xml().FirstChildElement(); chip != nullptr;
       chip = chip->NextSiblingElement()) {
    for (const auto* language = chip->FirstChildElement(); language != nullptr;
         language = language->NextSiblingElement()) {
      CODE_OPTION_MODEL model;
      FUZZ_CHECK(LoadCodeOptionModel(chip->Name(), document.Xml(), model, language->Name()));
      Exercise(model);
    }
  }
  return 0;
}

}  // namespace velmora
