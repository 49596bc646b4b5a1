// The conditions that tie the choices of the shown words together. A condition is terms
// joined by "||", a term factors joined by "&&", a factor a tag or "!" and a tag, compared
// byte for byte with the choices' tags (a blank beside an operator is part of the operand).
// A plain operand is met by every selected shown choice with that tag, a negated one by every
// such choice that is not selected. The checks change only the selection flags; what they
// show goes through the two display callbacks, so they run without any window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "optiondialog/CodeOptionModel.h"

namespace velmora {

struct CONDITION_RESULT {
  bool held = false;
  // Names of the choices that met operands, in model order; never empty when held.
  std::vector<std::string> names;
};

// What the checks work on: the model, the language of the messages, and how a name is shown
// in an item's row and a message is shown to the operator.
struct OPTION_CONTEXT {
  CODE_OPTION_MODEL& model;
  std::string language;
  std::function<void(CODE_OPTION_ITEM& item, const std::string& name)> showName;
  std::function<void(const std::string& text)> showMessage;
};

// The pieces between separators; an empty last piece is dropped, empty inner ones are kept.
std::vector<std::string> SplitBySeparator(std::string_view text, std::string_view separator);

// Operands joined by op ("||" or "&&") against the shown choices.
CONDITION_RESULT ParseConditionTerms(const CODE_OPTION_MODEL& model, std::string_view op,
                                     const std::vector<std::string>& operands);
CONDITION_RESULT EvaluateCondition(const CODE_OPTION_MODEL& model, std::string_view condition);

// Runs every shown choice's disable and set conditions. changed is the name of the choice
// just picked, empty for the check when the dialog opens. A choice forced on by its set
// condition is shown with the set message. False when a selected choice meets its disable
// condition: the disable message is shown, and at opening its item moves to its first free
// choice; the choices after it are not checked.
[[nodiscard]] bool CheckConditions(OPTION_CONTEXT& context, const std::string& changed);

// Selects every choice of the item with that name; the others keep their flags.
void SelectOptionByName(const std::string& name, CODE_OPTION_ITEM& item);
// Selects and shows the item's first choice that is neither read-only nor selected; false
// when there is none.
[[nodiscard]] bool SelectFirstFreeChoice(OPTION_CONTEXT& context, CODE_OPTION_ITEM& item);

// The messages of a disable and of a set condition: the met names and the choice concerned,
// in "English" or "Chinese"; empty for any other language.
std::string DisableMessage(const std::string& language, const std::vector<std::string>& names,
                           const std::string& choice);
std::string SetMessage(const std::string& language, const std::vector<std::string>& names,
                       const std::string& choice);

}  // namespace velmora
