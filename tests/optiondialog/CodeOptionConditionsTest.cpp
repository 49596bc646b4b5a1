// The conditions between choices, evaluated against selections built in memory.
#include "optiondialog/CodeOptionConditions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora {

namespace {

using Names = std::vector<std::string>;

// Filled by position, with defaults for the tail: {"x", "X", false, "", "A&&!B"} is an unselected
// choice with no disable condition and the set condition A&&!B.
struct CHOICE_SPEC {
  std::string name;
  std::string tag;
  bool selected = false;
  std::string disable = {};
  std::string set = {};
  bool readOnly = false;
};

// One word whose items hold the given choices.
CODE_OPTION_MODEL ModelOf(const std::vector<std::vector<CHOICE_SPEC>>& items) {
  CODE_OPTION_MODEL model;
  model.shown.emplace_back();
  for (const auto& specs : items) {
    CODE_OPTION_ITEM& item = model.shown[0].items.emplace_back();
    // The item is already in the list when its size is read, so numbering starts at item1.
    item.Description = "item" + std::to_string(model.shown[0].items.size());
    for (const CHOICE_SPEC& spec : specs) {
      CODE_OPTION_CHOICE& choice = item.choices.emplace_back();
      choice.Name = spec.name;
      choice.Tag = spec.tag;
      choice.selected = spec.selected;
      choice.DisableCondition = spec.disable;
      choice.SetCondition = spec.set;
      choice.ReadOnly = spec.readOnly;
    }
  }
  return model;
}

// Lists names in item order, looking at the first word only. A name held by two selected choices
// appears twice.
Names Selected(const CODE_OPTION_MODEL& model) {
  Names names;
  for (const auto& item : model.shown[0].items) {
    for (const auto& choice : item.choices) {
      if (choice.selected) names.push_back(choice.Name);
    }
  }
  return names;
}

// Records what the checks show: "item=name" for a row, the text for a message.
struct DISPLAY_LOG {
  Names rows;
  Names messages;

  // The callbacks capture this log, so it must outlive the context. The checks work on the
  // caller's model itself, which is why the tests can read the outcome from it afterwards.
  OPTION_CONTEXT Context(CODE_OPTION_MODEL& model, const std::string& language = "English") {
    return OPTION_CONTEXT{model, language,
                          [this](CODE_OPTION_ITEM& item, const std::string& name) {
                            rows.push_back(item.Description + "=" + name);
                          },
                          [this](const std::string& text) { messages.push_back(text); }};
  }
};

// An empty piece survives at the start or in the middle but not at the end: "||B" gives "" and
// "B", "A||" only "A", and "||" a single empty piece. A lone bar does not split.
TEST(CodeOptionConditionsTest, SplitBySeparatorKeepsInnerEmptyPiecesButNoEmptyLastOne) {
  const std::pair<const char*, Names> rows[] = {
      {"A||B", {"A", "B"}}, {"A||", {"A"}}, {"||B", {"", "B"}}, {"A||||B", {"A", "", "B"}},
      {"A", {"A"}},         {"", {}},       {"||", {""}},       {"A|B", {"A|B"}},
  };
  for (const auto& [text, pieces] : rows) EXPECT_EQ(SplitBySeparator(text, "||"), pieces) << text;
  // An empty separator gives no pieces at all, not the whole text.
  EXPECT_EQ(SplitBySeparator("A||B", ""), Names{});
}

// "||" binds looser than "&&". In "X||A&&C||D" X is not met, A&&C fails because c is not selected,
// and D holds; the result names only d, so names gathered by a failed alternative are dropped. A
// failed condition may still carry names, as "A&&C" does with a. Blanks belong to the tag, so "A
// && D" looks for "A " and " D".
TEST(CodeOptionConditionsTest, ConditionsMatchTagsByteForByte) {
  const CODE_OPTION_MODEL model = ModelOf({{{"a", "A", true}, {"b", "B"}}, {{"c", "C"}, {"d", "D", true}}});
  struct Row {
    const char* condition;
    bool held;
    Names names;
  } rows[] = {
      {"A", true, {"a"}},          {"!B", true, {"b"}},
      {"!A", false, {}},           {"C", false, {}},
      {"AB", false, {}},  // no "!": B's unselected choice does not count
      {" A", false, {}},           {"A ", false, {}},
      {"C||D", true, {"d"}},       {"A&&!B", true, {"a", "b"}},
      {"A&&D", true, {"a", "d"}},  {"A&&C", false, {"a"}},
      {"A && D", false, {}},       {"C||A&&!B", true, {"a", "b"}},
      {"X||A&&C||D", true, {"d"}}, {"", false, {}},
  };
  for (const Row& row : rows) {
    const CONDITION_RESULT result = EvaluateCondition(model, row.condition);
    EXPECT_EQ(result.held, row.held) << row.condition;
    EXPECT_EQ(result.names, row.names) << row.condition;
  }
}

// Matches are counted against operands: a1 and a2 make two matches for the two operands of A&&C,
// so it holds although c is not selected.
TEST(CodeOptionConditionsTest, AnOperandMetByTwoChoicesCountsTwice) {
  const CODE_OPTION_MODEL model = ModelOf({{{"a1", "A", true}}, {{"a2", "A", true}}, {{"c", "C"}}});
  const CONDITION_RESULT result = EvaluateCondition(model, "A&&C");
  EXPECT_TRUE(result.held);
  EXPECT_EQ(result.names, (Names{"a1", "a2"}));
}

// "||X" splits into an empty piece and X, and the empty piece equals the empty tag of the selected
// choice. The wholly empty condition has no pieces and so does not hold.
TEST(CodeOptionConditionsTest, AnEmptyOperandIsMetBySelectedChoicesWithoutATag) {
  const CODE_OPTION_MODEL model = ModelOf({{{"plain", "", true}, {"x", "X"}}});
  EXPECT_TRUE(EvaluateCondition(model, "||X").held);
  EXPECT_EQ(EvaluateCondition(model, "||X").names, Names{"plain"});
}

// Picking a meets A, and b being unselected meets !B, so x is switched on and y, in the same item,
// goes off. The message names b too, although it is not selected, because it met an operand.
TEST(CodeOptionConditionsTest, SetConditionForcesTheChoiceOnAndNamesEveryMetOperand) {
  CODE_OPTION_MODEL model =
      ModelOf({{{"a", "A", true}}, {{"b", "B"}}, {{"y", "Y", true}, {"x", "X", false, "", "A&&!B"}}});
  DISPLAY_LOG log;
  OPTION_CONTEXT context = log.Context(model);
  EXPECT_TRUE(CheckConditions(context, "a"));
  EXPECT_EQ(Selected(model), (Names{"a", "x"}));
  EXPECT_EQ(log.rows, Names{"item3=x"});
  EXPECT_EQ(log.messages, Names{"Select'a'and'b'will only select'x'"});
}

// The picked choice's own disable condition is tested: a is selected, so A holds and x is refused.
// A language without a text still sends one message, an empty one.
TEST(CodeOptionConditionsTest, PickingADisabledChoiceIsRejectedWithTheLanguagesMessage) {
  const std::pair<const char*, const char*> rows[] = {
      {"English", "Select'a'will not be able to select'x',please select other options"},
      {"Chinese", "选择'a'将不能选择'x',请选择其他选项"},
      {"German", ""},
  };
  for (const auto& [language, message] : rows) {
    CODE_OPTION_MODEL model = ModelOf({{{"a", "A", true}}, {{"x", "X", true, "A"}, {"y", "Y"}}});
    DISPLAY_LOG log;
    OPTION_CONTEXT context = log.Context(model, language);
    EXPECT_FALSE(CheckConditions(context, "x")) << language;
    EXPECT_EQ(log.messages, Names{message}) << language;
    // Undoing a rejected pick is the dialog's; the check itself moves nothing.
    EXPECT_EQ(Selected(model), (Names{"a", "x"})) << language;
    EXPECT_TRUE(log.rows.empty()) << language;
  }
}

TEST(CodeOptionConditionsTest, DisableAndSetMessagesJoinSeveralNames) {
  EXPECT_EQ(DisableMessage("English", {"A", "B"}, "X"),
            "Select'A'and'B'will not be able to select'X',please select other options");
  EXPECT_EQ(SetMessage("Chinese", {"A", "B", "C"}, "X"), "选择'A'和'B'和'C'将只能选择'X'");
  // The language name is compared with its case, so "chinese" has no text.
  EXPECT_EQ(SetMessage("chinese", {"A"}, "X"), "");
}

// With a name given, only the picked choice can be refused: x's disable condition holds but is
// passed over because a was picked. Its set condition holds as well, yet x is already selected, so
// nothing is shown.
TEST(CodeOptionConditionsTest, APickThatDisablesAnotherSelectedChoiceStands) {
  CODE_OPTION_MODEL model = ModelOf({{{"a", "A", true}}, {{"x", "X", true, "A", "A"}}});
  DISPLAY_LOG log;
  OPTION_CONTEXT context = log.Context(model);
  EXPECT_TRUE(CheckConditions(context, "a"));
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(Selected(model), (Names{"a", "x"}));
}

TEST(CodeOptionConditionsTest, OpeningCheckMovesARejectedItemToItsFirstFreeChoiceAndStops) {
  CODE_OPTION_MODEL model = ModelOf({
      {{"a", "A", true}},
      {{"locked", "L", false, "", "", true}, {"x", "X", true, "A"}, {"free", "F"}},
      {{"forced", "Z", false, "", "A"}},
  });
  DISPLAY_LOG log;
  OPTION_CONTEXT context = log.Context(model);
  // An empty name stands for no pick and checks every selected choice. In item2 the replacement
  // for x passes over locked, which is read-only, and x itself, and lands on free.
  EXPECT_FALSE(CheckConditions(context, ""));
  EXPECT_EQ(log.messages, Names{"Select'a'will not be able to select'x',please select other options"});
  EXPECT_EQ(log.rows, Names{"item2=free"});
  // The set condition after the rejected choice was never looked at.
  EXPECT_EQ(Selected(model), (Names{"a", "free"}));
}

// One choice is read-only and the other is the refused one, so nothing can replace it. The message
// is still shown and the check still answers false, but no row changes.
TEST(CodeOptionConditionsTest, OpeningRejectionWithoutAFreeChoiceKeepsTheSelection) {
  CODE_OPTION_MODEL model =
      ModelOf({{{"a", "A", true}}, {{"ro", "R", false, "", "", true}, {"x", "X", true, "A"}}});
  DISPLAY_LOG log;
  OPTION_CONTEXT context = log.Context(model);
  EXPECT_FALSE(CheckConditions(context, ""));
  EXPECT_EQ(log.messages.size(), 1u);
  EXPECT_TRUE(log.rows.empty());
  EXPECT_EQ(Selected(model), (Names{"a", "x"}));
}

TEST(CodeOptionConditionsTest, SelectionHelpersFollowNamesAndSkipTakenChoices) {
  CODE_OPTION_MODEL model = ModelOf({{{"n", "", false}, {"m", "", true}, {"n", "", false}, {"o", ""}}});
  CODE_OPTION_ITEM& item = model.shown[0].items[0];
  SelectOptionByName("n", item);
  // Both choices named n are switched on, and m stays on: selecting by name does not clear the
  // rest of the item.
  EXPECT_EQ(Selected(model), (Names{"n", "m", "n"}));
  DISPLAY_LOG log;
  OPTION_CONTEXT context = log.Context(model);
  EXPECT_TRUE(SelectFirstFreeChoice(context, item));
  EXPECT_EQ(log.rows, Names{"item1=o"});
  // The first call took o and left the others selected, so all four choices are now taken and none
  // is free.
  EXPECT_FALSE(SelectFirstFreeChoice(context, item));
}

}  // namespace

}  // namespace velmora
