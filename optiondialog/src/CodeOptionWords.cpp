/*
 * Translates between selected choices and the code option words of a buffer. A shown choice can
 * have further bits in other words: choices of the same name in the model's linked group, which
 * LinkedPartsMatch checks when words are read and AddLinkedOptions sets when they are computed.
 * ComputeWords merges default bits, bits kept from the incoming words, chosen values and linked
 * values. Loops over a buffer are limited by EntryCount, whatever count the buffer states.
 */
#include "optiondialog/CodeOptionWords.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmora {

namespace {

uint32_t ShownEntryCount(const CODE_OPTION_MODEL& model) {
  return static_cast<uint32_t>(std::min<size_t>(model.shown.size(), kMaxCodeOptionEntries));
}

// The low byte stays, the high byte becomes its complement, higher bits go.
uint32_t ComplementPair(uint32_t value) { return ((~value << 8) | (value & 0xFF)) & 0xFFFF; }

// Calls f for every linked choice of that name, not just the first, so one name may stand for bits
// in several words.
template <class F>
void ForEachLinkedChoice(const CODE_OPTION_MODEL& model, const std::string& name, const F& f) {
  for (const CODE_OPTION_WORD& word : model.linked) {
    for (const CODE_OPTION_ITEM& item : word.items) {
      for (const CODE_OPTION_CHOICE& choice : item.choices) {
        if (choice.Name == name) f(word, item, choice);
      }
    }
  }
}

}  // namespace

// The first entry with the address wins. An absent address gives 0, just like a stored zero.
uint32_t IncomingWord(const CODE_OPTION_BUFFER& buffer, uint32_t address) {
  const uint32_t count = EntryCount(buffer);
  for (uint32_t k = 0; k < count; ++k) {
    if (buffer.addresses[k] == address) return buffer.values[k];
  }
  return 0;
}

// The cast comes before the limit, so a negative count becomes a large unsigned number and ends up
// as kMaxCodeOptionEntries.
uint32_t EntryCount(const CODE_OPTION_BUFFER& buffer) {
  return std::min(static_cast<uint32_t>(buffer.count), kMaxCodeOptionEntries);
}

void FillInitialWords(const CODE_OPTION_MODEL& model, CODE_OPTION_BUFFER& buffer) {
  const uint32_t count = ShownEntryCount(model);
  buffer.count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    buffer.addresses[i] = model.shown[i].CodeOptionAddr;
    buffer.values[i] = model.shown[i].InitialCodeOptionWord;
  }
}

// True when no linked choice of that name has its word in the buffer, or when at least one that
// has agrees. For example, a linked choice with BitAddr 0x03 and Value 0x02 agrees with the word
// 0x06, since 0x06 & 0x03 is 0x02.
bool LinkedPartsMatch(const CODE_OPTION_MODEL& model, const CODE_OPTION_BUFFER& buffer,
                      const std::string& name) {
  bool linked = false;
  bool matched = false;
  const uint32_t count = EntryCount(buffer);
  for (uint32_t k = 0; k < count; ++k) {
    ForEachLinkedChoice(
        model, name,
        [&](const CODE_OPTION_WORD& word, const CODE_OPTION_ITEM& item, const CODE_OPTION_CHOICE& choice) {
          if (word.CodeOptionAddr != buffer.addresses[k]) return;
          linked = true;
          if ((buffer.values[k] & item.BitAddr) == choice.Value) matched = true;
        });
  }
  return !linked || matched;
}

// Only sets bits in entries already present, so addresses and starting values must be in place
// before the call.
void AddLinkedOptions(const CODE_OPTION_MODEL& model, CODE_OPTION_BUFFER& buffer, const std::string& name) {
  const uint32_t count = EntryCount(buffer);
  ForEachLinkedChoice(
      model, name,
      [&](const CODE_OPTION_WORD& word, const CODE_OPTION_ITEM&, const CODE_OPTION_CHOICE& choice) {
        for (uint32_t i = 0; i < count; ++i) {
          if (buffer.addresses[i] == word.CodeOptionAddr) buffer.values[i] |= choice.Value;
        }
      });
}

// Example for one word: the default is 0x0001, the chosen value 0x0008, and an item with BitAddr
// 0x00F0 has no choice selected. From the incoming 0x1234 that item keeps 0x0030, and the result
// is 0x0039.
void ComputeWords(const CODE_OPTION_MODEL& model, const CODE_OPTION_BUFFER& incoming,
                  CODE_OPTION_BUFFER& buffer) {
  // The incoming words are read before the buffer, which may be the same record, is rewritten.
  std::vector<uint32_t> kept(model.shown.size(), 0);
  for (size_t j = 0; j < model.shown.size(); ++j) {
    const CODE_OPTION_WORD& word = model.shown[j];
    for (const CODE_OPTION_ITEM& item : word.items) {
      const bool chosen = std::any_of(item.choices.begin(), item.choices.end(),
                                      [](const CODE_OPTION_CHOICE& choice) { return choice.selected; });
      if (!chosen) kept[j] |= IncomingWord(incoming, word.CodeOptionAddr) & item.BitAddr;
    }
  }
  const uint32_t count = ShownEntryCount(model);
  buffer.count = static_cast<int32_t>(count);
  // All entries are cleared before any word is computed, because a choice may add linked bits to a
  // word whose own turn comes later. For the same reason the loop below uses |= and does not
  // assign.
  for (uint32_t i = 0; i < count; ++i) {
    buffer.addresses[i] = model.shown[i].CodeOptionAddr;
    buffer.values[i] = 0;
  }
  // A word past the 256th has no entry of its own, but its choices' linked parts still land
  // in the words that have one.
  for (size_t j = 0; j < model.shown.size(); ++j) {
    const CODE_OPTION_WORD& word = model.shown[j];
    const bool stored = j < count;
    if (stored) buffer.values[j] |= word.DefaultValue | kept[j];
    for (const CODE_OPTION_ITEM& item : word.items) {
      for (const CODE_OPTION_CHOICE& choice : item.choices) {
        if (!choice.selected) continue;
        if (stored) buffer.values[j] |= choice.Value;
        AddLinkedOptions(model, buffer, choice.Name);
      }
    }
    // The high byte derives from the low one, so the word's own choices have to be in first:
    // 0x0034 becomes 0xCB34.
    if (stored && word.CreatPANCode) buffer.values[j] = ComplementPair(buffer.values[j]);
  }
}

// Values are padded to at least four digits: 0x1F in the first entry gives "Code Option0: 0x001F".
std::string FormatWords(const CODE_OPTION_BUFFER& buffer) {
  std::string text;
  const uint32_t count = EntryCount(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    char line[48];
    std::snprintf(line, sizeof line, "Code Option%u: 0x%04X\r\n", i, buffer.values[i]);
    text += line;
  }
  return text;
}

}  // namespace velmora
