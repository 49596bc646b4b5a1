/*
 * Turns a program's code-option value into the address and word pairs of its chip, and later
 * adjusts words read back from it. Both jobs scan tables from the top and stop at the first row
 * whose chip group holds the body, so row order decides for a body in two groups. Version 1 scans
 * the same main list with some rows replaced, then its further rules, then the bodies whose words
 * stand in the ini file. The option text is made separately, from the options stored with the
 * program.
 */
#include "mcu8/CodeOptionWords.h"

#include <array>
#include <string>

#include "common/TextHelpers.h"
#include "platform/ini.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v0 {

namespace {

// How a word is made from the value v.
enum class WORD : uint8_t {
  kValue,           // v
  kLow,             // v AND 0xFFFF
  kHigh,            // v >> 16
  kShifted,         // v << 8
  // For v = 0x00123456 this gives 0x12FF: bits 16 to 23 become the upper byte and the lower byte
  // is filled with ones.
  kHighByteOr,      // (v >> 8) OR 0x00FF
  kLowByteShifted,  // (v AND 0xFF) << 8
  kFF00,            // 0xFF00
  // For v = 0x00123456 this gives 0x1200, so bits 16 to 23 land in the upper byte and the lower
  // byte is clear.
  kMiddleByte,      // (v >> 8) AND 0xFF00
  kTopByte,         // v >> 24
  kBit0,            // v AND 1
  kLowFFF0,         // v AND 0xFFF0
  kFFFF,            // 0xFFFF: the words the version 1 rules name without a value
  kIcd,             // "<BodyName>ICD" of "codeoption.ini", default 0
  kIcd15,           // the same, default 15
};

struct OPTION_WORD {
  uint32_t address;
  WORD source;
};

// Only the first count entries of words are used; the rest are zero filler and do not stand for
// address 0.
struct CODE_RULE {
  ChipGroup group;
  uint8_t count;
  std::array<OPTION_WORD, 4> words;
};

using G = ChipGroup;
using W = WORD;

constexpr CODE_RULE kRules[] = {
    {G::SERIES_CODE_RULE_1, 1, {{{0x0FFC, W::kValue}}}},
    {G::SERIES_CODE_RULE_2, 1, {{{0x07FF, W::kValue}}}},
    {G::SERIES_CODE_RULE_3, 1, {{{0x2070, W::kShifted}}}},
    {G::SERIES_CODE_RULE_4, 1, {{{0x2000, W::kValue}}}},
    {G::SERIES_CODE_RULE_5, 1, {{{0x2080, W::kValue}}}},
    {G::SERIES_CODE_RULE_6, 2, {{{0x2080, W::kLow}, {0x2081, W::kHigh}}}},
    {G::SERIES_CODE_RULE_7, 2, {{{0x0800, W::kHighByteOr}, {0x0801, W::kLow}}}},
    {G::SERIES_CODE_RULE_8, 1, {{{0x0400, W::kLow}}}},
    {G::SERIES_CODE_RULE_9, 1, {{{0x0800, W::kLow}}}},
    {G::SERIES_CODE_RULE_10, 1, {{{0x0400, W::kValue}}}},
    {G::SERIES_CODE_RULE_11, 2, {{{0x1010, W::kLow}, {0x1011, W::kHighByteOr}}}},
    {G::SERIES_CODE_RULE_12, 2, {{{0x2000, W::kLow}, {0x2001, W::kHigh}}}},
    {G::SERIES_CODE_RULE_13, 1, {{{0x2038, W::kShifted}}}},
    {G::SERIES_CODE_RULE_14, 1, {{{0x2088, W::kValue}}}},
    {G::SERIES_CODE_RULE_15, 1, {{{0x041C, W::kShifted}}}},
    {G::SERIES_CODE_RULE_16, 1, {{{0x1038, W::kLowByteShifted}}}},
    {G::SERIES_CODE_RULE_17, 2, {{{0x0838, W::kLowByteShifted}, {0x083A, W::kFF00}}}},
    {G::SERIES_CODE_RULE_18, 3, {{{0x1000, W::kMiddleByte}, {0x1001, W::kLow}, {0x100A, W::kTopByte}}}},
    {G::SERIES_CODE_RULE_19, 1, {{{0x07FD, W::kValue}}}},
    {G::SERIES_CODE_RULE_20, 2, {{{0x0800, W::kLow}, {0x0801, W::kHigh}}}},
    {G::SERIES_CODE_RULE_21, 1, {{{0x2080, W::kValue}}}},
    {G::SERIES_CODE_RULE_22, 1, {{{0x0FFF, W::kBit0}}}},
    {G::SERIES_CODE_RULE_23, 1, {{{0x0FFC, W::kBit0}}}},
    {G::SERIES_CODE_RULE_24, 1, {{{0x0FFF, W::kBit0}}}},
    {G::SERIES_CODE_RULE_25, 2, {{{0x0400, W::kLow}, {0x0401, W::kHigh}}}},
    {G::SERIES_CODE_RULE_26, 3, {{{0x0800, W::kLow}, {0x0801, W::kHigh}, {0x0802, W::kIcd}}}},
};

// Where version 1 departs from a rule above: always, or only with its word-layout flag.
struct V1_OVERRIDE {
  // The group of the listed rule that gives way. The replacement carries a group of its own, which
  // is the one the body is then tested against, so a replacement can also change which bodies
  // match.
  ChipGroup replaces;
  bool withLayoutFlag;
  CODE_RULE rule;
};

// No listed group appears twice here, so the order of these rows does not matter. With the layout
// flag, rule 7 splits v = 0x00123456 into 0x3456 at 0x0800 and 0x0012 at 0x0801; without it the
// words are 0x12FF and 0x3456.
constexpr V1_OVERRIDE kV1Overrides[] = {
    {G::SERIES_CODE_RULE_9, false, {G::SERIES_V1_CODE_RULE_9, 1, {{{0x0800, W::kLow}}}}},
    {G::SERIES_CODE_RULE_26,
     false,
     {G::SERIES_CODE_RULE_26, 3, {{{0x0800, W::kLow}, {0x0801, W::kHigh}, {0x0802, W::kIcd15}}}}},
    {G::SERIES_CODE_RULE_7, true, {G::SERIES_CODE_RULE_7, 2, {{{0x0800, W::kLow}, {0x0801, W::kHigh}}}}},
    {G::SERIES_CODE_RULE_11, true, {G::SERIES_CODE_RULE_11, 2, {{{0x1010, W::kLow}, {0x1011, W::kHigh}}}}},
    {G::SERIES_CODE_RULE_15, true, {G::SERIES_CODE_RULE_15, 1, {{{0x041C, W::kLow}}}}},
    {G::SERIES_CODE_RULE_16, true, {G::SERIES_CODE_RULE_16, 1, {{{0x1038, W::kLow}}}}},
    {G::SERIES_CODE_RULE_17, true, {G::SERIES_CODE_RULE_17, 2, {{{0x0838, W::kLow}, {0x083A, W::kHigh}}}}},
    {G::SERIES_CODE_RULE_18,
     true,
     {G::SERIES_CODE_RULE_18, 3, {{{0x1000, W::kLowFFF0}, {0x1001, W::kHigh}, {0x100A, W::kTopByte}}}}},
    {G::SERIES_CODE_RULE_21, true, {G::SERIES_CODE_RULE_21, 1, {{{0x2080, W::kLow}}}}},
};

// Version 1 only, after rule 26.
constexpr CODE_RULE kV1FurtherRules[] = {
    {G::SERIES_V1_CODE_RULE_2020_3, 3, {{{0x2020, W::kLow}, {0x2022, W::kHigh}, {0x2023, W::kFFFF}}}},
    {G::SERIES_V1_CODE_RULE_F800, 3, {{{0xF800, W::kLow}, {0xF801, W::kHigh}, {0xF802, W::kIcd}}}},
    {G::SERIES_V1_CODE_RULE_2000, 1, {{{0x2000, W::kValue}}}},
    {G::SERIES_V1_CODE_RULE_1020_3, 3, {{{0x1020, W::kLow}, {0x1021, W::kHigh}, {0x1022, W::kFFFF}}}},
    {G::SERIES_V1_CODE_RULE_1020_4,
     4,
     {{{0x1020, W::kLow}, {0x1021, W::kHigh}, {0x1022, W::kFFFF}, {0x1023, W::kFFFF}}}},
    {G::SERIES_V1_CODE_RULE_2020_4,
     4,
     {{{0x2020, W::kLow}, {0x2021, W::kHigh}, {0x2022, W::kFFFF}, {0x2023, W::kFFFF}}}},
};

// The version 1 bodies whose option words come from "codeoption.ini" itself.
struct OPTION_FAMILY {
  // The words lie 4 addresses apart from base, so the third word of base 0x1FFFF800 is at
  // 0x1FFFF808.
  ChipGroup group;
  uint32_t base;
  int32_t words;
};

constexpr OPTION_FAMILY kV1OptionFamily[] = {
    {G::MODELS_V1_OPTION_WORDS_3, 0x1FFFF800, 3},     {G::MODELS_V1_OPTION_WORDS_4, 0x1FFFF800, 4},
    {G::MODELS_V1_OPTION_WORDS_5, 0x1FFFF800, 5},     {G::MODELS_V1_OPTION_LOW_WORDS_3, 0x08000000, 3},
    {G::MODELS_V1_OPTION_LOW_WORDS_4, 0x08000000, 4},
};

// The result is unsigned: a default of -1 comes back as 0xFFFFFFFF when the key is not set.
uint32_t CodeOptionIniValue(const std::string& key, int32_t defaultValue) {
  return GetPrivateProfileInt(kCodeOptionSection, key.c_str(), defaultValue, CodeOptionIniPath().c_str());
}

// The result is not cut to 16 bits for every source: kValue, kShifted and kHighByteOr can leave
// higher bits set. With v = 0x1234, kShifted gives 0x123400.
uint32_t WordOf(WORD source, uint32_t v, const BODY_INFO& body) {
  switch (source) {
    case W::kValue:
      return v;
    case W::kLow:
      return v & 0xFFFF;
    case W::kHigh:
      return v >> 16;
    case W::kShifted:
      return v << 8;
    case W::kHighByteOr:
      return (v >> 8) | 0x00FF;
    case W::kLowByteShifted:
      return (v & 0xFF) << 8;
    case W::kFF00:
      return 0xFF00;
    case W::kMiddleByte:
      return (v >> 8) & 0xFF00;
    case W::kTopByte:
      return v >> 24;
    case W::kBit0:
      return v & 1;
    case W::kLowFFF0:
      return v & 0xFFF0;
    case W::kFFFF:
      return 0xFFFF;
    // The key is built from the body's own name, so two bodies under one rule can have different
    // words here. The mask keeps a larger ini number within 16 bits.
    case W::kIcd:
      return CodeOptionIniValue(body.BodyName + "ICD", 0) & 0xFFFF;
    case W::kIcd15:
      return CodeOptionIniValue(body.BodyName + "ICD", 15) & 0xFFFF;
  }
  // Reached only for a value outside the enumerators; the switch has no default.
  return 0;
}

// Entries behind the new count keep what they held before, so readers must go by count. A rule has
// at most four words, the size of its array.
void Fill(const CODE_RULE& rule, uint32_t value, const BODY_INFO& body, CODE_OPTION_BUFFER& buffer) {
  buffer.count = rule.count;
  for (uint8_t i = 0; i < rule.count; ++i) {
    buffer.addresses[i] = rule.words[i].address;
    buffer.values[i] = WordOf(rule.words[i].source, value, body);
  }
}

// The reference points either to the rule passed in or into a static table, so it stays valid
// after the call as long as the passed rule does. Version 0 gets its rule back unchanged, whatever
// the layout flag says.
const CODE_RULE& RuleFor(MCU8_GENERATION generation, const CODE_RULE& rule, bool wordLayout) {
  if (generation != MCU8_GENERATION::V1) return rule;
  for (const V1_OVERRIDE& v1 : kV1Overrides) {
    if (v1.replaces == rule.group && (!v1.withLayoutFlag || wordLayout)) return v1.rule;
  }
  return rule;
}

// The group test is given the base body name too, but the keys use BodyName alone: word 2 is read
// from "<BodyName>_2". A missing key gives a word of all ones. False leaves the buffer untouched.
bool FillFromOptionFamily(const BODY_INFO& body, CODE_OPTION_BUFFER& buffer) {
  for (const OPTION_FAMILY& family : kV1OptionFamily) {
    if (!InChipGroup(family.group, body.BodyName, body.BaseBodyName)) continue;
    buffer.count = family.words;
    for (int32_t i = 0; i < family.words; ++i) {
      buffer.addresses[i] = family.base + 4 * static_cast<uint32_t>(i);
      buffer.values[i] = CodeOptionIniValue(body.BodyName + "_" + std::to_string(i), -1);
    }
    return true;
  }
  return false;
}

// The effects of the read-back rules on words 0, 1 and 2.
enum class ADJUST : uint8_t { kKeep, kClearLowByte, kClearHighByte, kOrFF, kOrFF00, kBit0, kLowByteSet };

struct ADJUST_RULE {
  ChipGroup group;
  // Indexed by the word's position in the option list, not by its address.
  std::array<ADJUST, 3> words;
};

using A = ADJUST;

// For the first row, a word 0 of 0x1234 becomes 0x1200 and a word 2 of 0x1234 becomes 0x0034,
// while word 1 stays.
constexpr ADJUST_RULE kAdjustRulesV0[] = {
    {G::MODELS_ADJUST_N1, {A::kClearLowByte, A::kKeep, A::kClearHighByte}},
    {G::MODELS_ADJUST_N2, {A::kOrFF, A::kKeep, A::kKeep}},
    {G::MODELS_ADJUST_N3, {A::kClearLowByte, A::kKeep, A::kKeep}},
    {G::MODELS_ADJUST_N4, {A::kKeep, A::kOrFF, A::kKeep}},
    {G::MODELS_ADJUST_N5, {A::kClearLowByte, A::kOrFF00, A::kKeep}},
    {G::MODELS_ADJUST_N6, {A::kBit0, A::kKeep, A::kKeep}},
    {G::SERIES_ADJUST_N2, {A::kOrFF, A::kKeep, A::kKeep}},
    {G::SERIES_ADJUST_N7, {A::kLowByteSet, A::kKeep, A::kKeep}},
};
constexpr ADJUST_RULE kAdjustRulesV1[] = {
    {G::SERIES_V1_ADJUST_N1, {A::kClearLowByte, A::kKeep, A::kClearHighByte}},
    {G::SERIES_V1_ADJUST_N2, {A::kOrFF, A::kKeep, A::kKeep}},
    {G::SERIES_V1_ADJUST_N3, {A::kClearLowByte, A::kKeep, A::kKeep}},
    {G::SERIES_V1_ADJUST_N4, {A::kKeep, A::kOrFF, A::kKeep}},
    {G::SERIES_V1_ADJUST_N5, {A::kClearLowByte, A::kOrFF00, A::kKeep}},
    {G::SERIES_V1_ADJUST_N6, {A::kBit0, A::kKeep, A::kKeep}},
    {G::SERIES_V1_ADJUST_N7, {A::kLowByteSet, A::kKeep, A::kKeep}},
};

uint16_t Adjusted(ADJUST effect, uint16_t word) {
  switch (effect) {
    case A::kKeep:
      return word;
    case A::kClearLowByte:
      return word & 0xFF00;
    case A::kClearHighByte:
      return word & 0x00FF;
    case A::kOrFF:
      return word | 0x00FF;
    case A::kOrFF00:
      return word | 0xFF00;
    case A::kBit0:
      return word & 0x0001;
    // Reduces the word to a flag: 0x1200 gives 0 and 0x1234 gives 1.
    case A::kLowByteSet:
      return (word & 0x00FF) != 0 ? 1 : 0;
  }
  return word;
}

}  // namespace

// The answer is 1 on every path, also when no rule holds the body; that case shows only as a count
// of 0.
int ReadCodeOptionIni(MCU8_GENERATION generation, uint32_t value, const BODY_INFO& body,
                      PROGRAM_CODE_OPTIONS& options, bool wordLayout) {
  CODE_OPTION_BUFFER& buffer = options.options;
  // Cleared first, so a body without a rule does not keep the count of an earlier call.
  buffer.count = 0;
  for (const CODE_RULE& listed : kRules) {
    const CODE_RULE& rule = RuleFor(generation, listed, wordLayout);
    // The test comes after the replacement, because the version 1 row may name another group than
    // the listed one.
    if (!InChipGroup(rule.group, body)) continue;
    Fill(rule, value, body, buffer);
    return 1;
  }
  if (generation != MCU8_GENERATION::V1) return 1;
  for (const CODE_RULE& rule : kV1FurtherRules) {
    if (!InChipGroup(rule.group, body)) continue;
    Fill(rule, value, body, buffer);
    return 1;
  }
  // The last resort for version 1; when no family holds the body, the count stays at the 0 set
  // above.
  FillFromOptionFamily(body, buffer);
  return 1;
}

// Gives 0 and an empty text when the program's options cannot be read, else 1. Each word is
// followed by a blank, the last one included: 0x12 and 0x3456 give "0x0012 0x3456 ".
int BuildCodeOptionRows(MCU8_GENERATION generation, const PROGRAM_INFO& program, const BODY_INFO& body,
                        std::string& text) {
  text.clear();
  PROGRAM_CODE_OPTIONS options;
  if (ReadBodyCodeOptions(program, options) == 0) return 0;
  const bool v1 = generation == MCU8_GENERATION::V1;
  // Eight digits instead of four. Both are minimum widths, so a larger word in the short form is
  // printed with more digits and not cut.
  const bool wide = v1 && InChipGroup(G::MODELS_V1_OPTION_TEXT, body.BodyName, body.BaseBodyName);
  for (int32_t i = 0; i < options.options.count; ++i) {
    uint32_t word = options.options.values[i];
    if (v1) {
      // The program may hold a word of its own for an index; it takes precedence over the stored
      // option, index by index, and the others stay. The number of words still comes from the
      // options.
      const auto found = program.optionWords.find(static_cast<uint32_t>(i));
      if (found != program.optionWords.end()) word = found->second;
    }
    text += FormatText(wide ? "0x%08X " : "0x%04X ", word);
  }
  return 1;
}

// An index outside 0 to 2, or a body in no group, leaves the word as it is and still answers 1.
int AdjustCodeOptionWord(MCU8_GENERATION generation, const BODY_INFO& body, int wordIndex, uint16_t& word) {
  if (wordIndex < 0 || wordIndex > 2) return 1;
  // Generic because the two tables differ in length and so in type. It returns after the first
  // matching row, so the word is adjusted at most once.
  const auto apply = [&](const auto& rules) {
    for (const ADJUST_RULE& rule : rules) {
      if (!InChipGroup(rule.group, body)) continue;
      word = Adjusted(rule.words[static_cast<size_t>(wordIndex)], word);
      return;
    }
  };
  if (generation == MCU8_GENERATION::V1) {
    apply(kAdjustRulesV1);
  } else {
    apply(kAdjustRulesV0);
  }
  return 1;
}

}  // namespace velmora::mcu8v0
