#include "optiondialog/CodeOptionModel.h"

#include <tinyxml2.h>

#include <cstring>

namespace velmora {

namespace {

using tinyxml2::XMLElement;

// The value of the named child element: its first child node's value, or null when the
// element is missing or has no child node.
const char* ChildValue(const XMLElement& parent, const char* name) {
  const XMLElement* child = parent.FirstChildElement(name);
  if (child == nullptr || child->FirstChild() == nullptr) return nullptr;
  return child->FirstChild()->Value();
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// strtol(text, nullptr, 16) as a 32-bit long reads it: blanks, sign, "0x", digits up to the
// first other character, saturated at the signed 32-bit limits; kept as 32 bits.
uint32_t ReadHex(const char* text) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
  constexpr uint64_t kMaxMagnitude = 0x80000000u;
  uint64_t magnitude = 0;
  for (int digit = HexDigit(*p); digit >= 0; digit = HexDigit(*++p)) {
    magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
    if (magnitude > kMaxMagnitude) magnitude = kMaxMagnitude + 1;
  }
  int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

void ReadHexField(const XMLElement& parent, const char* name, uint32_t& field) {
  if (const char* text = ChildValue(parent, name)) field = ReadHex(text);
}

void ReadTextField(const XMLElement& parent, const char* name, std::string& field) {
  if (const char* text = ChildValue(parent, name)) field = text;
}

// Exactly "TRUE" or "FALSE"; anything else leaves the flag as it was.
void ReadXmlFlag(const XMLElement& parent, bool& flag, const char* name) {
  const char* text = ChildValue(parent, name);
  if (text == nullptr) return;
  if (std::strcmp(text, "TRUE") == 0) flag = true;
  if (std::strcmp(text, "FALSE") == 0) flag = false;
}

// From the first child element named first on, every sibling element is one more record,
// whatever its name: the file format lists its records that way.
template <class Record, class Read>
void ReadList(const XMLElement& parent, const char* first, std::vector<Record>& list, Read read) {
  for (const XMLElement* e = parent.FirstChildElement(first); e != nullptr; e = e->NextSiblingElement()) {
    Record record;
    read(*e, record);
    list.push_back(std::move(record));
  }
}

void LoadOptionChoice(const XMLElement& element, CODE_OPTION_CHOICE& choice) {
  ReadXmlFlag(element, choice.ReadOnly, "ReadOnly");
  ReadTextField(element, "DisableCondition", choice.DisableCondition);
  ReadTextField(element, "EnableCondition", choice.EnableCondition);
  ReadTextField(element, "SetCondition", choice.SetCondition);
  ReadTextField(element, "Name", choice.Name);
  ReadHexField(element, "Value", choice.Value);
  ReadTextField(element, "Tag", choice.Tag);
  ReadTextField(element, "Message", choice.Message);
}

void LoadOptionItem(const XMLElement& element, CODE_OPTION_ITEM& item) {
  ReadTextField(element, "ID", item.ID);
  ReadTextField(element, "Description", item.Description);
  ReadHexField(element, "BitAddr", item.BitAddr);
  ReadList(element, "Option", item.choices, LoadOptionChoice);
}

void LoadOptionWord(const XMLElement& element, CODE_OPTION_WORD& word) {
  ReadHexField(element, "CodeOptionAddr", word.CodeOptionAddr);
  ReadXmlFlag(element, word.CreatPANCode, "CreatPANCode");
  ReadHexField(element, "InitialCodeOptionWord", word.InitialCodeOptionWord);
  ReadHexField(element, "DefaultValue", word.DefaultValue);
  ReadList(element, "OptionItem", word.items, LoadOptionItem);
}

void LoadOptionWords(const XMLElement& group, std::vector<CODE_OPTION_WORD>& words) {
  ReadList(group, "CodeOptionWord", words, LoadOptionWord);
}

// "Normal" is the shown group; the element right after it, whatever its name, the linked one.
void LoadOptionGroups(const XMLElement& language, CODE_OPTION_MODEL& model) {
  const XMLElement* normal = language.FirstChildElement("Normal");
  if (normal == nullptr) return;
  LoadOptionWords(*normal, model.shown);
  if (const XMLElement* linked = normal->NextSiblingElement()) LoadOptionWords(*linked, model.linked);
}

}  // namespace

bool LoadCodeOptionModel(const std::string& chipName, const tinyxml2::XMLDocument& document,
                         CODE_OPTION_MODEL& model, const std::string& language) {
  const XMLElement* chip = document.FirstChildElement(chipName.c_str());
  if (chip == nullptr) return false;
  const XMLElement* texts = chip->FirstChildElement(language.c_str());
  if (texts == nullptr) return true;
  CODE_OPTION_MODEL loaded;
  LoadOptionGroups(*texts, loaded);
  model = std::move(loaded);
  return true;
}

}  // namespace velmora
