// The chip-family knowledge of both MCU8 executors about code-option words: the words that one
// 32-bit code-option value stands for, the program's option words as text, and the
// normalisation of a word read back from a chip or a writer. The two generations differ only
// in their tables; which body a rule binds is the chip groups' business.
#pragma once

#include <cstdint>
#include <string>

#include "program/BodyFiles.h"
#include "program/BodyInfo.h"
#include "program/ProgramRecords.h"

namespace velmora::mcu8v0 {

enum class MCU8_GENERATION { V0, V1 };

// The section of "codeoption.ini" that holds the words.
inline constexpr char kCodeOptionSection[] = "CODE_OP";

// Fills options.options with the words of the value by the first rule of the generation whose
// series (or, for the version 1 option family, body) the body belongs to; count 0 when none
// does. wordLayout is version 1's layout flag. Words from "codeoption.ini" are read there
// ("CODE_OP", keys "<BodyName>ICD" and "<BodyName>_0" to "_4"). Always 1.
int ReadCodeOptionIni(MCU8_GENERATION generation, uint32_t value, const BODY_INFO& body,
                      PROGRAM_CODE_OPTIONS& options, bool wordLayout = false);

// "0x%04X " per entry of the program's "CodeOption" list (version 1: a word of the program's
// option words takes its entry's place, "0x%08X" for the bodies of its 32-bit option text
// group): 1, or 0 with text empty when the program has no "CodeOption".
[[nodiscard]] int BuildCodeOptionRows(MCU8_GENERATION generation, const PROGRAM_INFO& program,
                                      const BODY_INFO& body, std::string& text);

// Normalises word wordIndex of a read-back option list by the first matching rule (body rules
// before series rules); words of no rule stay. Always 1.
int AdjustCodeOptionWord(MCU8_GENERATION generation, const BODY_INFO& body, int wordIndex, uint16_t& word);

}  // namespace velmora::mcu8v0
