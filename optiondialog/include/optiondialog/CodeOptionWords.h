// The code-option words of a buffer and a model: the words a selection gives, the linked parts
// of choices, and the words as the dialog shows them. The buffer holds 256 entries; a count
// beyond that (or a negative one, read as unsigned) stands for 256, and a shown group of more
// words hands back only its first 256.
#pragma once

#include <cstdint>
#include <string>

#include "optiondialog/CodeOptionModel.h"
#include "velmora/CodeOption.h"

namespace velmora {

constexpr uint32_t kMaxCodeOptionEntries = 256;

// The entries of the buffer that count.
uint32_t EntryCount(const CODE_OPTION_BUFFER& buffer);

// Sets the buffer to the shown words' addresses and initial values.
void FillInitialWords(const CODE_OPTION_MODEL& model, CODE_OPTION_BUFFER& buffer);

// False when the linked group has choices of this name in words the buffer holds and none of
// them is the buffer's value in its bits; a choice without linked parts always passes.
bool LinkedPartsMatch(const CODE_OPTION_MODEL& model, const CODE_OPTION_BUFFER& buffer,
                      const std::string& name);

// ORs the linked parts of the named choice into the buffer's words at their addresses.
void AddLinkedOptions(const CODE_OPTION_MODEL& model, CODE_OPTION_BUFFER& buffer, const std::string& name);

// The first entry's value at the address; 0 when the buffer has none.
uint32_t IncomingWord(const CODE_OPTION_BUFFER& buffer, uint32_t address);

// Rewrites the buffer from the selection: one entry per shown word, its default bits, its
// selected choices and their linked parts, stored as a complement pair where the word asks.
// An item with no choice selected (its bits matched none) keeps its bits of the incoming word
// at the word's address, so an option nobody picked is handed back as it came. The two
// buffers may be one record.
void ComputeWords(const CODE_OPTION_MODEL& model, const CODE_OPTION_BUFFER& incoming,
                  CODE_OPTION_BUFFER& buffer);

// "Code Option<i>: 0x<value>" lines, each ended by CR LF.
std::string FormatWords(const CODE_OPTION_BUFFER& buffer);

}  // namespace velmora
