/*
 * Builds the JSON lists of address and value pairs that describe a chip's code options and user
 * configuration. The chip's series or body name selects a ChipGroup row, and a switch turns that
 * row into fixed addresses, with values cut from the header's option value, its word array or an
 * INI text. ReadCodeOptionDefaults instead takes its pairs from the body file's properties. Where
 * no row matches or no defaults exist, the functions differ in whether they touch their output, so
 * callers must not expect a fresh object each time.
 */
#include "program/OptionTables.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "LoaderSupport.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "program/BodyFiles.h"
#include "program/ChipGroups.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

using loader::PropertyText;

constexpr char kUserConfigFile[] = "lastUserConfig.ini";

// An index outside the array, or a member that is no array, reads as 0, so rows with a fixed word
// count still produce all their entries.
uint32_t ArrayWord(const Json::Value& array, Json::ArrayIndex index) {
  if (!array.isArray() || index >= array.size()) return 0;
  return static_cast<uint32_t>(JsonToInt64(array[index]));
}

// Three 16-bit words of the 48-bit value from address on.
void AddWideWords(Json::Value& list, uint32_t address, uint64_t value) {
  // The lowest word goes first: 0x112233445566 at 0x800 gives 0x5566 at 0x800, 0x3344 at 0x801 and
  // 0x1122 at 0x802.
  for (uint32_t i = 0; i < 3; ++i)
    AddAddrValueNumber(list, address + i, static_cast<uint32_t>(value >> (16 * i)) & 0xFFFF);
}

// Appends the entries of a placement row; false for the rows that also keep the header value.
bool AddPlacement(ChipGroup row, uint32_t b, const Json::Value& header, Json::Value& list) {
  const Json::Value& words = JsonMember(header, "arrayCodeoption");
  const auto add = [&list](uint32_t address, uint32_t value) { AddAddrValueNumber(list, address, value); };
  using G = ChipGroup;
  // Each row fixes both the addresses and the way the value is split over them. Rows that look
  // alike may differ in masking or in the order of entries, so they cannot be merged by address
  // alone.
  switch (row) {
    case G::SERIES_CODE_PLACEMENT_1:
      add(0xFFC, b);
      break;
    case G::SERIES_CODE_PLACEMENT_2:
      add(0x7FF, b);
      break;
    case G::SERIES_CODE_PLACEMENT_3:
      add(0x2070, b << 8);
      break;
    case G::SERIES_CODE_PLACEMENT_4:
      add(0x2000, b);
      break;
    case G::SERIES_CODE_PLACEMENT_5:
      add(0x2080, b);
      break;
    case G::SERIES_CODE_PLACEMENT_6:
      add(0x2080, b & 0xFFFF);
      add(0x2081, b >> 16);
      break;
    case G::SERIES_CODE_PLACEMENT_7:
      // Setting bits 8 to 15 before the shift fills the low byte of the upper word with ones:
      // 0x123456 gives 0x12FF here and 0x3456 in the next entry.
      add(0x800, (b | 0xFF00) >> 8);
      add(0x801, b & 0xFFFF);
      break;
    case G::SERIES_CODE_PLACEMENT_8:
      add(0x400, b & 0xFFFF);
      break;
    case G::SERIES_CODE_PLACEMENT_9:
      add(0x800, b & 0xFFFF);
      break;
    case G::SERIES_CODE_PLACEMENT_10:
      add(0x400, b);
      break;
    case G::SERIES_CODE_PLACEMENT_11:
      add(0x1010, b & 0xFFFF);
      // The same filled upper word as in row 7, but placed behind the low word.
      add(0x1011, (b | 0xFF00) >> 8);
      break;
    case G::SERIES_CODE_PLACEMENT_12:
      add(0x2000, b & 0xFFFF);
      add(0x2001, b >> 16);
      break;
    case G::SERIES_CODE_PLACEMENT_13:
      add(0x2038, b << 8);
      break;
    case G::SERIES_CODE_PLACEMENT_14:
      add(0x2088, b);
      break;
    case G::SERIES_CODE_PLACEMENT_15:
      add(0x41C, b << 8);
      break;
    case G::SERIES_CODE_PLACEMENT_16:
      // The mask drops everything above the low byte, which the unmasked shift of rows 3, 13 and
      // 15 keeps.
      add(0x1038, (b & 0xFF) << 8);
      break;
    case G::SERIES_CODE_PLACEMENT_17:
      add(0x838, (b & 0xFF) << 8);
      // This entry is constant and does not depend on the header value.
      add(0x83A, 0xFF00);
      break;
    case G::SERIES_CODE_PLACEMENT_18:
      // The value is spread over three entries: 0x12345678 gives 0x3400, then 0x5678, then 0x12 at
      // 0x100A.
      add(0x1000, (b >> 8) & 0xFF00);
      add(0x1001, b & 0xFFFF);
      add(0x100A, b >> 24);
      break;
    case G::SERIES_CODE_PLACEMENT_19:
      add(0x7FD, b);
      break;
    case G::SERIES_CODE_PLACEMENT_20:
      add(0x800, b & 0xFFFF);
      add(0x801, b >> 16);
      break;
    case G::SERIES_CODE_PLACEMENT_21:
      add(0x2080, b);
      break;
    case G::SERIES_CODE_PLACEMENT_22:
      add(0xFFF, b);
      break;
    case G::SERIES_CODE_PLACEMENT_23:
      add(0xFFC, b);
      break;
    case G::SERIES_CODE_PLACEMENT_24:
      add(0xFFF, b);
      break;
    case G::SERIES_CODE_PLACEMENT_25:
      add(0x400, b & 0xFFFF);
      add(0x401, b >> 16);
      break;
    case G::SERIES_CODE_PLACEMENT_26:
    case G::SERIES_CODE_PLACEMENT_27: {
      // The value comes from its own header member as hexadecimal text, because 48 bits do not fit
      // into b. Text without digits parses as 0 and still gives three entries.
      const std::string text = JsonToString(JsonMember(header, "3byte_codeoption"));
      AddWideWords(list, row == G::SERIES_CODE_PLACEMENT_26 ? 0x800 : 0x2020,
                   std::strtoull(text.c_str(), nullptr, 16));
      return false;
    }
    case G::SERIES_CODE_PLACEMENT_28:
    case G::SERIES_CODE_PLACEMENT_29: {
      const uint32_t base = row == G::SERIES_CODE_PLACEMENT_28 ? 0x2020 : 0x1020;
      // The number of entries follows the array here, and a header without the array gives none.
      if (words.isArray()) {
        for (Json::ArrayIndex i = 0; i < words.size(); ++i) add(base + i, ArrayWord(words, i));
      }
      break;
    }
    case G::SERIES_CODE_PLACEMENT_30:
      // Always three entries; words the array lacks are written as 0.
      for (uint32_t i = 0; i < 3; ++i) add(0xF800 + i, ArrayWord(words, i));
      break;
    case G::SERIES_CODE_PLACEMENT_31:
      add(0x2000, b);
      break;
    case G::SERIES_CODE_PLACEMENT_32:
    case G::SERIES_CODE_PLACEMENT_33:
      for (uint32_t i = 0; i < 3; ++i) add(0x1020 + i, ArrayWord(words, i));
      break;
    default:
      break;
  }
  return true;
}

// The INI integer as the profile functions read it: "0x" hexadecimal or signed decimal, 0 for
// a value that is no number; the default when the key is absent.
uint32_t ReadConfigValue(std::string_view file, const std::string& section, const char* key,
                         uint32_t defaultValue) {
  return ReadProfileTextInt(file, section.c_str(), key, static_cast<INT>(defaultValue));
}

// One INI key, the value taken when the key is absent, and the address the result is listed under.
// The key is only pointed to, so its text must outlive the call that uses the entry.
struct ConfigEntry {
  const char* key;
  uint32_t defaultValue;
  uint32_t address;
};

void AddConfigEntries(std::string_view file, const std::string& section,
                      std::initializer_list<ConfigEntry> entries, Json::Value& list) {
  for (const ConfigEntry& entry : entries) {
    // Only the low 16 bits are listed, so a saved -1 becomes 0xFFFF.
    AddAddrValueNumber(list, entry.address,
                       ReadConfigValue(file, section, entry.key, entry.defaultValue) & 0xFFFF);
  }
}

void AddConfigRange(std::string_view file, const std::string& section, const char* keyFormat, uint32_t first,
                    uint32_t last, uint32_t keyBase, Json::Value& list) {
  // Both ends are included. The key carries the address less keyBase: with 0xFF0 as base, 0xFF5 is
  // looked up as "addr0x0ff5", while a base of 0 writes the whole address into the key.
  for (uint32_t address = first; address <= last; ++address) {
    const std::string key = FormatText(keyFormat, address - keyBase);
    AddConfigEntries(file, section, {{key.c_str(), 0xFFFF, address}}, list);
  }
}

// Defaults by offset from 0x2000; offset 10 is not covered here because its caller adds that entry
// separately.
uint32_t Group2Default(uint32_t index) {
  if (index == 7 || index == 8) return 0;
  return index == 9 ? 15 : 0xFFFF;
}

void AddUserConfigGroup(ChipGroup group, std::string_view file, const std::string& section,
                        Json::Value& list) {
  using G = ChipGroup;
  switch (group) {
    case G::MODELS_USER_CONFIG_1:
      AddConfigRange(file, section, "addr0x%x", 0x2088, 0x208B, 0, list);
      break;
    case G::MODELS_USER_CONFIG_2:
      for (uint32_t i = 0; i <= 16; ++i) {
        // Address 0x200A has its own default of 15 and is added behind the loop, so it comes last
        // in the list, after 0x2010.
        if (i == 10) continue;
        const std::string key = FormatText("addr0x20%02x", i);
        AddConfigEntries(file, section, {{key.c_str(), Group2Default(i), 0x2000 + i}}, list);
      }
      AddConfigEntries(file, section, {{"addr0x200a", 15, 0x200A}}, list);
      break;
    case G::MODELS_USER_CONFIG_3:
      AddConfigEntries(file, section, {{"addr0x0ffe", 0xFFFF, 0xFFE}, {"addr0x0fff", 0xFFFF, 0xFFF}}, list);
      break;
    case G::MODELS_USER_CONFIG_4:
      // Eighteen identical fixed entries; the INI text is not consulted for this group.
      for (int i = 0; i < 18; ++i) AddAddrValueItem(list, "1", "0xffff");
      break;
    case G::MODELS_USER_CONFIG_5:
      AddConfigRange(file, section, "addr0x0ff%x", 0xFF5, 0xFFE, 0xFF0, list);
      break;
    case G::MODELS_USER_CONFIG_6:
      AddConfigEntries(file, section, {{"addr0x2000", 0xFFFF, 0x2000}, {"addr0x2001", 0xFF, 0x2001}}, list);
      break;
    case G::MODELS_USER_CONFIG_7:
      AddConfigEntries(file, section, {{"addr0xfa13", 0xFF, 0xFA13}, {"addr0xfa14", 0xFE01, 0xFA14}}, list);
      break;
    case G::MODELS_USER_CONFIG_8:
      AddConfigEntries(
          file, section,
          {{"addr0x2000", 0xFFFF, 0x2000}, {"addr0x2001", 0xFFFF, 0x2001}, {"addr0x2002", 0xFF, 0x2002}},
          list);
      break;
    case G::MODELS_USER_CONFIG_9:
      AddConfigEntries(file, section, {{"addr0x0401", 0xFFFF, 0x401}}, list);
      break;
    case G::MODELS_USER_CONFIG_10:
      // A fixed entry as well, whatever the INI text holds.
      AddAddrValueItem(list, "0x2001", "0x0fff");
      break;
    case G::MODELS_USER_CONFIG_11:
      AddConfigRange(file, section, "addr0x%X", 0x2098, 0x209E, 0, list);
      break;
    default:
      break;
  }
}

}  // namespace

// Replaces codeOption completely. Option is null when no row matches the series names, but an
// empty array when a row matches and has nothing to add.
void BuildCodeOptionJson(const BODY_XML& body, const Json::Value& header, Json::Value& codeOption) {
  char scratch[64];
  const auto b = static_cast<uint32_t>(ParseBool(JsonToText(JsonMember(header, "codeoption"), scratch)));
  const std::optional<ChipGroup> row =
      FirstChipGroup(ChipGroup::SERIES_CODE_PLACEMENT_1, ChipGroup::SERIES_CODE_PLACEMENT_33,
                     PropertyText(body, "BodySeries"), PropertyText(body, "BaseBodySeries"));
  Json::Value list(Json::arrayValue);
  // Without a row AddPlacement is not called and the result counts as plain. Only rows 26 and 27
  // are not plain, and they get OldCodeValue besides OldValue.
  const bool plain = !row || AddPlacement(*row, b, header, list);
  codeOption = Json::Value(Json::objectValue);
  codeOption["OldValue"] = Json::UInt(b);
  codeOption["Option"] = row ? list : Json::Value();
  if (!plain) codeOption["OldCodeValue"] = Json::UInt(b);
}

// Parses "address:value" items separated by ';'. codeOption stays as it was when CodeOptionNum is
// 0 or the text gives no items, so values built earlier survive.
void ReadCodeOptionDefaults(const BODY_XML& body, Json::Value& codeOption) {
  const Json::Value& properties = JsonMember(body.bodyFile.json, "Properties");
  if (JsonToInt64(JsonMember(properties, "CodeOptionNum")) == 0) return;
  char scratch[64];
  const std::string text = JsonToText(JsonMember(properties, "CodeOptionValue"), scratch);
  Json::Value list(Json::arrayValue);
  for (size_t start = 0; start < text.size();) {
    // Limiting the end to the text size makes the last item end the loop; npos plus one would wrap
    // to 0 and start over.
    const size_t end = std::min(text.find(';', start), text.size());
    const std::string item = text.substr(start, end - start);
    const size_t colon = item.find(':');
    const std::string address = item.substr(0, colon);
    // Only the first colon divides an item. For "0x2000:0x12;0x2001" the second item has an
    // address and an empty value.
    const std::string value = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    AddAddrValueItem(list, address.c_str(), value.c_str());
    start = end + 1;
  }
  if (list.empty()) return;
  codeOption = Json::Value(Json::objectValue);
  codeOption["OldValue"] = Json::UInt(GetCodeOptionWords(body, list));
  codeOption["Option"] = list;
}

// Returns 1 in every case, and leaves userCfg untouched when neither name belongs to a group. The
// base body name can help to choose the group, but saved values are always looked up in the
// section named after the body itself.
int BuildUserConfigJson(const BODY_XML& body, std::string_view savedText, Json::Value& userCfg) {
  const std::optional<ChipGroup> group =
      FirstChipGroup(ChipGroup::MODELS_USER_CONFIG_1, ChipGroup::MODELS_USER_CONFIG_11, body.bodyName,
                     PropertyText(body, "BaseBodyName"));
  if (!group) return 1;
  Json::Value list(Json::arrayValue);
  AddUserConfigGroup(*group, savedText, body.bodyName, list);
  userCfg = list;
  return 1;
}

int BuildUserConfigJson(const BODY_XML& body, Json::Value& userCfg) {
  // A missing file holds no saved values: every entry takes its default.
  std::string saved;
  if (!ReadWholeFile(JoinPath(ProgramFolder(), kUserConfigFile), &saved)) saved.clear();
  return BuildUserConfigJson(body, saved, userCfg);
}

void InitRollCodeSettings(Json::Value& rollCode) {
  // Starting from a new object discards all members set before.
  rollCode = Json::Value(Json::objectValue);
  for (const char* name : {"StartAddr", "RollSize", "OrgValue", "StepSize"}) rollCode[name] = Json::Int(0);
}

}  // namespace velmora
