/*
 * Builds the JSON document that describes the chosen chip and the loaded program.
 * ProgramViewDocument takes chip facts from the body, sizes and checksums from the hex data, and
 * free texts from the program's description. The generation decides how the checksum, the series
 * and the code options are shown. Keys begin with a digit because Json::Value sorts members by
 * key, and that digit keeps the rows in order.
 */
#include "mcu8/ProgramView.h"

#include <string>

#include "common/TextHelpers.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v0 {

namespace {

using G = ChipGroup;

// The description's member as it is; the empty text when it has none.
Json::Value Described(const Json::Value& description, const char* name) {
  return description.isObject() && description.isMember(name) ? description[name] : Json::Value("");
}

// Every backslash followed by the letter n becomes "; "; real line feeds stay.
std::string DescriptionText(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound is tested before the next character is read, so a backslash at the very end is
    // copied as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      shown += "; ";
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

// The first matching rule wins, so a body that meets a 32-bit condition shows aprom_checksum even
// if its series is also in SERIES_SUM24. The widths only pad: a checksum of 0x1234 becomes
// 0x001234 with six digits.
std::string ChecksumTextV0(const BODY_INFO& body, const HEX_DATA_INFO& hex) {
  if (InChipGroup(G::SERIES_THREE_PART, body) || body.Show3PartChecksum == 1 || body.ChipType == 32 ||
      InChipGroup(G::SERIES_WIDE_SUM_A, body))
    return FormatText("0x%08X", hex.aprom_checksum);
  if (InChipGroup(G::SERIES_SUM24, body)) return FormatText("0x%06X", hex.checksum);
  return FormatText("0x%04X", hex.checksum);
}

// The order of the tests matters: ShowChecksum of 0 hides the sum for every body, while
// SERIES_NO_SUM hides it only for bodies that the 32-bit test before it has let through.
std::string ChecksumTextV1(const BODY_INFO& body, const HEX_DATA_INFO& hex) {
  if (body.ShowChecksum == 0) return "-";
  if (body.ChipType == 32 || InChipGroup(G::SERIES_WIDE_SUM_A, body))
    return FormatText("0x%08X", hex.aprom_checksum);
  if (InChipGroup(G::SERIES_NO_SUM, body)) return "-";
  if (InChipGroup(G::SERIES_WIDE_SUM_B, body)) return FormatText("0x%08X", hex.aprom_checksum);
  if (InChipGroup(G::SERIES_SUM24, body)) return FormatText("0x%06X", hex.checksum);
  return FormatText("0x%04X", hex.checksum);
}

// Version 1 shows a fixed text for two of the body's sources; otherwise the body's own series name
// is used.
std::string SeriesText(MCU8_GENERATION generation, const MCU8_DOWNLOAD_CTX& context) {
  const int32_t source = context.body.source;
  if (generation == MCU8_GENERATION::V1 &&
      (source == BODY_XML::kFromChipIdList || source == BODY_XML::kChosenWithStart))
    return "32位芯片";
  return context.bodyInfo.BodySeries;
}

}  // namespace

Json::Value ProgramViewDocument(MCU8_GENERATION generation, const MCU8_DOWNLOAD_CTX& context) {
  const BODY_INFO& body = context.bodyInfo;
  const HEX_DATA_INFO& hex = context.hexData;
  const Json::Value& description = context.program.description;
  Json::Value document(Json::objectValue);
  document["_name"] = "芯片型号: " + body.BodyName;

  Json::Value& chip = document["0芯片信息"];
  chip["0系列"] = SeriesText(generation, context);
  chip["1型号"] = body.BodyName;
  chip["2存储类型"] = "-";
  chip["3 ROM Size"] = FormatText("0x%04X words", body.DispRomSpace);
  chip["4描述"] = DescriptionText(body.BodyDescription);

  Json::Value& program = document["1程序信息"];
  program["0产品名称"] = Described(description, "product_label");
  // The description's version is shown only while the program has no file path; with one the row
  // holds a dash.
  program["1程序版本"] = context.program.filePath.empty() ? Described(description, "ver") : Json::Value("-");
  std::string size = FormatText("%u", hex.filesize);
  program["2字节数"] = FormatText("0x%04X (%s)", hex.filesize, InsertThousandsSeparators(size).c_str());
  program["3CheckSum"] =
      generation == MCU8_GENERATION::V1 ? ChecksumTextV1(body, hex) : ChecksumTextV0(body, hex);
  std::string options;
  // Only the text left in options is wanted here, so the returned value is dropped on purpose.
  static_cast<void>(BuildCodeOptionRows(generation, context.program, body, options));
  program["4代码选项"] = options;
  program["5包名"] = hex.package;
  program["6修改时间"] = Described(description, "modify_time");
  program["7联系人"] = Described(description, "contacts");
  program["8联系电话"] = Described(description, "tel");
  program["9备注"] = Described(description, "remark");
  return document;
}

}  // namespace velmora::mcu8v0
