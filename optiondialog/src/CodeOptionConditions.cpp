/*
 * Evaluates condition strings against the selection flags and applies what follows from them.
 * CheckConditions walks the choices in model order and passes each condition string to
 * EvaluateCondition, which splits it and lets ParseConditionTerms count the operands met. A
 * condition that holds leads to Reject or ForceOn, which change flags through the two selection
 * functions and report through the context's callbacks. The flags are shared state: a choice
 * forced on is seen by conditions evaluated later in the same pass, while choices already passed
 * are not evaluated again.
 */
#include "optiondialog/CodeOptionConditions.h"

namespace velmora {

namespace {

constexpr std::string_view kOr = "||";
constexpr std::string_view kAnd = "&&";

// Every shown choice with its item, in model order.
template <class Model, class F>
void ForEachShownChoice(Model& model, const F& f) {
  // The walk cannot be stopped early, so a callback that has its answer must ignore the remaining
  // calls.
  for (auto& word : model.shown) {
    for (auto& item : word.items) {
      for (auto& choice : item.choices) f(item, choice);
    }
  }
}

// A plain operand meets a selected choice of its tag; "!" and a tag an unselected one.
bool Meets(const CODE_OPTION_CHOICE& choice, const std::string& operand) {
  if (choice.Tag == operand && choice.selected) return true;
  // Finding "!" also proves the operand has a byte, so substr(1) cannot throw; "!A" is compared as
  // "A".
  return operand.find('!') != std::string::npos && !choice.selected &&
         std::string_view(choice.Tag) == std::string_view(operand).substr(1);
}

// The opening quotes belong to these fragments and the closing ones are added after each name.
// Names A and B with choice C give "Select'A'and'B'will not be able to select'C',please select
// other options".
struct MESSAGE_WORDS {
  const char* first;
  const char* further;
  const char* disable;
  const char* disableEnd;
  const char* set;
};

const MESSAGE_WORDS* MessageWords(const std::string& language) {
  static const MESSAGE_WORDS kEnglish{"Select'", "and'", "will not be able to select'",
                                      "',please select other options", "will only select'"};
  static const MESSAGE_WORDS kChinese{"选择'", "和'", "将不能选择'", "',请选择其他选项", "将只能选择'"};
  if (language == "English") return &kEnglish;
  if (language == "Chinese") return &kChinese;
  return nullptr;
}

std::string NamesPart(const MESSAGE_WORDS& words, const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? words.first : words.further) + names[i] + "'";
  return text;
}

// The rejected choice must stay selected while a replacement is sought, because the search skips
// selected choices and could otherwise return the same one. Its flag is cleared only once a
// replacement exists. After a pick, the flags are left for the caller to restore.
void Reject(OPTION_CONTEXT& context, const CONDITION_RESULT& result, CODE_OPTION_ITEM& item,
            CODE_OPTION_CHOICE& choice, const std::string& changed) {
  context.showMessage(DisableMessage(context.language, result.names, choice.Name));
  if (changed.empty() && SelectFirstFreeChoice(context, item)) choice.selected = false;
}

void ForceOn(OPTION_CONTEXT& context, const CONDITION_RESULT& result, CODE_OPTION_ITEM& item,
             const CODE_OPTION_CHOICE& choice) {
  context.showName(item, choice.Name);
  // Clearing the whole item first leaves only choices of the forced name selected.
  for (CODE_OPTION_CHOICE& c : item.choices) c.selected = false;
  SelectOptionByName(choice.Name, item);
  context.showMessage(SetMessage(context.language, result.names, choice.Name));
}

}  // namespace

std::vector<std::string> SplitBySeparator(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // An empty separator would be found at pos every time without moving it, and the loop would not
  // end.
  if (text.empty() || separator.empty()) return pieces;
  size_t pos = 0;
  for (;;) {
    const size_t found = text.find(separator, pos);
    if (found == std::string_view::npos) {
      pieces.emplace_back(text.substr(pos));
      return pieces;
    }
    pieces.emplace_back(text.substr(pos, found - pos));
    pos = found + separator.size();
    // "A||B||" ends here with A and B, since pos reaches the size of 6; "A||||B" gives A, an empty
    // piece and B.
    if (pos >= text.size()) return pieces;
  }
}

CONDITION_RESULT ParseConditionTerms(const CODE_OPTION_MODEL& model, std::string_view op,
                                     const std::vector<std::string>& operands) {
  CONDITION_RESULT result;
  const bool any = op == kOr;
  size_t matches = 0;
  bool done = false;
  ForEachShownChoice(model, [&](const CODE_OPTION_ITEM&, const CODE_OPTION_CHOICE& choice) {
    for (const std::string& operand : operands) {
      // For "||" the first match settles the result, so names holds one entry.
      if (done || !Meets(choice, operand)) continue;
      result.names.push_back(choice.Name);
      if (any) {
        result.held = true;
        done = true;
      }
      ++matches;
    }
  });
  // With one choice per tag, "A&&!B" needs two matches: A selected and B unselected. No operands,
  // or any other op, never holds. Names gathered before a failed "&&" remain in the result, so
  // read them only when held is true.
  if (!any) result.held = op == kAnd && !operands.empty() && matches == operands.size();
  return result;
}

CONDITION_RESULT EvaluateCondition(const CODE_OPTION_MODEL& model, std::string_view condition) {
  const std::vector<std::string> terms = SplitBySeparator(condition, kOr);
  // The first step tries each whole term as a single operand. For "A||B&&C" it can meet A, while
  // "B&&C" is split into factors only in the loop below.
  CONDITION_RESULT result = ParseConditionTerms(model, kOr, terms);
  if (result.held) return result;
  for (const std::string& term : terms) {
    // One or two bytes cannot hold a factor joined to another; step 1 has tried them.
    if (term.size() <= 2) continue;
    result = ParseConditionTerms(model, kAnd, SplitBySeparator(term, kAnd));
    if (result.held) return result;
  }
  return result;
}

bool CheckConditions(OPTION_CONTEXT& context, const std::string& changed) {
  for (CODE_OPTION_WORD& word : context.model.shown) {
    for (CODE_OPTION_ITEM& item : word.items) {
      for (CODE_OPTION_CHOICE& choice : item.choices) {
        if (!choice.DisableCondition.empty()) {
          const CONDITION_RESULT disabled = EvaluateCondition(context.model, choice.DisableCondition);
          if (disabled.held) {
            // After a pick, only a selected choice with the picked name can be rejected; other
            // selected choices keep their flags even if their disable condition holds.
            if (choice.selected && (changed.empty() || changed == choice.Name)) {
              Reject(context, disabled, item, choice, changed);
              return false;
            }
            // A disable condition that holds wins over the set condition, so such a choice is not
            // forced on.
            continue;
          }
        }
        // Skipping selected choices keeps the set message from appearing again at each check.
        if (choice.SetCondition.empty() || choice.selected) continue;
        const CONDITION_RESULT set = EvaluateCondition(context.model, choice.SetCondition);
        if (set.held) ForceOn(context, set, item, choice);
      }
    }
  }
  return true;
}

void SelectOptionByName(const std::string& name, CODE_OPTION_ITEM& item) {
  for (CODE_OPTION_CHOICE& choice : item.choices) {
    if (choice.Name == name) choice.selected = true;
  }
}

bool SelectFirstFreeChoice(OPTION_CONTEXT& context, CODE_OPTION_ITEM& item) {
  for (CODE_OPTION_CHOICE& choice : item.choices) {
    if (choice.ReadOnly || choice.selected) continue;
    // The previous choice is still selected here, so the caller has to clear it.
    choice.selected = true;
    context.showName(item, choice.Name);
    return true;
  }
  return false;
}

std::string DisableMessage(const std::string& language, const std::vector<std::string>& names,
                           const std::string& choice) {
  const MESSAGE_WORDS* words = MessageWords(language);
  if (words == nullptr) return {};
  return NamesPart(*words, names) + words->disable + choice + words->disableEnd;
}

std::string SetMessage(const std::string& language, const std::vector<std::string>& names,
                       const std::string& choice) {
  const MESSAGE_WORDS* words = MessageWords(language);
  if (words == nullptr) return {};
  return NamesPart(*words, names) + words->set + choice + "'";
}

}  // namespace velmora
