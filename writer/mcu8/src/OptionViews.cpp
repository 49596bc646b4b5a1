/*
 * Builds the JSON documents that show a program's user configuration, rolling code and code
 * options. A row is a text of fields between bars that begins with an id; the rolling code rows
 * carry a positive id while they can be edited and the same number negated otherwise. ReadRollCode
 * in UserConfig.cpp asks for the edited texts under these ids, so the numbers 1 to 6 must agree on
 * both sides. Json::Value keeps object members sorted by key, so the digit that leads a row's key
 * fixes its place.
 */
#include "mcu8/OptionViews.h"

#include <algorithm>
#include <string>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "mcu8/UserConfig.h"
#include "program/BodyFiles.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v0 {

namespace {

// These lines must be spelled as LengthText spells the lengths 0, 2 and 4, since the current
// length is shown in front of this list.
constexpr char kLengthChoices[] = "不设置\n2字节\n4字节";
constexpr char kNoLength[] = "不设置";

// What the view shows of "RollCode": its numbers, the length as the rolling code holds it.
struct ROLL_CODE_NUMBERS {
  uint32_t address = 0;
  uint16_t bytes = 0;
  uint32_t begin = 0;
  uint32_t step = 0;
};

ROLL_CODE_NUMBERS RollCodeNumbers(const Json::Value& rollCode) {
  ROLL_CODE_NUMBERS numbers;
  numbers.address = static_cast<uint32_t>(JsonToInt64(JsonMember(rollCode, "addr")));
  numbers.bytes = static_cast<uint16_t>(JsonToInt64(JsonMember(rollCode, "bytes")));
  numbers.begin = static_cast<uint32_t>(JsonToInt64(JsonMember(rollCode, "begin")));
  numbers.step = static_cast<uint32_t>(JsonToInt64(JsonMember(rollCode, "step")));
  return numbers;
}

// 0 means that no length is set; other values are pulled into 2 to 4, so 1 gives "2字节" and 8 gives
// "4字节".
std::string LengthText(uint16_t bytes) {
  if (bytes == 0) return kNoLength;
  return FormatText("%u字节", std::clamp<unsigned>(bytes, 2, 4));
}

}  // namespace

const char* CommandsText(const MCU8_DOWNLOAD_CTX& context) { return context.isLocalProgram != 0 ? "1" : "0"; }

USER_CONFIG_VIEW UserConfigViewDocuments(const MCU8_DOWNLOAD_CTX& context) {
  USER_CONFIG_VIEW view;
  USER_CFG_TABLE table;
  const int count = ReadUserCfg(context.program, table);
  Json::Value rows(Json::objectValue);
  for (int i = 0; i < count; ++i) {
    const uint16_t address = table.address[static_cast<size_t>(i)];
    // Ids count down from -1, so entry 2 gets -3. The key is made from the address alone, so of
    // two entries with one address only the later value stays.
    rows[FormatText("%u 0x%04x", address, address)] =
        FormatText("|%d|0x%04x||2|4", -1 - i, table.value[static_cast<size_t>(i)]);
  }
  if (count > 0) {
    const uint16_t checksum = UserConfigChecksum(context);
    rows["ConfigCheckSum"] = FormatText("|-100|0x%04x|用户选项校验和", checksum);
    Json::Value list(Json::objectValue);
    list["column"] = 0;
    list["items"]["ConfigCheckSum"] = FormatText("0x%04X", checksum);
    view.checksum = list;
  }
  rows["_commands"] = CommandsText(context);
  view.userConfig["UserConfig"] = rows;
  return view;
}

std::optional<Json::Value> RollCodeViewDocument(MCU8_GENERATION generation,
                                                const MCU8_DOWNLOAD_CTX& context) {
  const Json::Value& rollCode = JsonMember(context.program.programData, "RollCode");
  // A program without rolling code gets no document at all, whereas CodeOptionViewDocument still
  // returns its "_commands" row.
  if (!rollCode.isObject() && !rollCode.isArray()) return std::nullopt;
  const bool v1 = generation == MCU8_GENERATION::V1;
  // Version 1 sets one more condition for editing: encryptfile must be 0.
  const bool editable = context.isLocalProgram != 0 && (!v1 || context.hexData.encryptfile == 0);
  const auto id = [editable](int number) { return editable ? number : -number; };
  const ROLL_CODE_NUMBERS numbers = RollCodeNumbers(rollCode);
  const std::string length = LengthText(numbers.bytes);
  // Two hexadecimal digits per byte, four when no length is set: with 4 bytes a start value of
  // 0x1A is shown as 0x0000001A.
  const int digits = 2 * (numbers.bytes == 0 ? 2 : numbers.bytes);
  // ProRomSpace counts in units of two addresses, so 0x2000 gives 0x3FFF as the last one.
  const uint32_t lastAddress = 2 * context.bodyInfo.ProRomSpace - 1;

  Json::Value document(Json::objectValue);
  Json::Value& code = document["滚动码"];
  if (v1) {
    code["1 滚动码开始地址"] =
        FormatText("|%d|0x%08X|%s|%u|%u", id(1), numbers.address,
                   FormatText("设置滚动码的地址,范围:0x00000000--0x%08X", lastAddress).c_str(), 2u, 8u);
  } else {
    code["0 滚动码开始地址"] =
        FormatText("|%d|0x%04X|%s|%u|%u", id(1), numbers.address,
                   FormatText("设置滚动码的地址,范围:0x0000--0x%04X", lastAddress).c_str(), 2u, 4u);
  }
  // The current length comes first, then the choices, one per line. A row that cannot be edited
  // offers its current length as the only choice.
  code[v1 ? "0 滚动码长度" : "1 滚动码长度"] =
      FormatText("|%d|%s\n%s|%s", id(2), length.c_str(), editable ? kLengthChoices : length.c_str(),
                 "设置滚动码值的字节数");
  code["2 当前值"] = FormatText("|%d|0x%0*X|%s|%u|%u", id(3), digits, numbers.begin, "设置滚动码的起始值", 2u,
                                static_cast<unsigned>(digits));
  code["3 步进值"] =
      FormatText("|%d|%u|%s|1|0-10", id(4), numbers.step,
                 "设置滚动码的间隔值，比如起始值为100 步进值为2，则滚动码为100, 102, 104, 106...");
  document["烧录次数"]["0 烧录次数"] =
      FormatText("|%d|%u|%s|1", id(5), static_cast<uint32_t>(context.writeLimit),
                 "设置程序最大的烧录次数, 0表示不限制次数");
  if (InChipGroup(ChipGroup::SERIES_ROLL_CODE_MODE, context.bodyInfo)) {
    document["滚动码方式"]["0 滚动码方式"] =
        FormatText("|%d|%s\n%s|%s", id(6), "方式一", "方式一\n方式二", "设置滚动码方式");
  }
  return document;
}

Json::Value CodeOptionViewDocument(MCU8_GENERATION generation, const MCU8_DOWNLOAD_CTX& context) {
  const bool v1 = generation == MCU8_GENERATION::V1;
  const bool wide = v1 && InChipGroup(ChipGroup::MODELS_V1_OPTION_TEXT, context.bodyInfo);
  Json::Value items(Json::objectValue);
  PROGRAM_CODE_OPTIONS options;
  if (ReadBodyCodeOptions(context.program, options) != 0) {
    for (int32_t i = 0; i < options.options.count; ++i) {
      uint32_t value = options.options.values[i];
      // In version 1 a word stored in optionWords under the option's index, not its address,
      // replaces the buffer's value; an option without such a word keeps it.
      if (v1) {
        const auto word = context.program.optionWords.find(static_cast<uint32_t>(i));
        if (word != context.program.optionWords.end()) value = word->second;
      }
      // The key counts from 1 and the name from 0, as in "1 CodeOption0". A value of 0x12345678 is
      // shown whole when wide, otherwise as 0x5678.
      items[FormatText("%d CodeOption%d", i + 1, i)] =
          wide ? FormatText("|-1|0x%08X||2|8", value) : FormatText("|-1|0x%04X||2|4", value & 0xFFFF);
    }
  }
  items["_commands"] = CommandsText(context);
  Json::Value document(Json::objectValue);
  document["items"] = items;
  return document;
}

}  // namespace velmora::mcu8v0
