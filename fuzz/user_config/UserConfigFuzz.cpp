// The user configuration both MCU8 executors take from a program: its "UserCfg" and "RollCode"
// from any data document, the imported configuration stream, the rolling-code view's texts and
// the 32-bit part records, packed into the writer's block by both generations' rules and
// stored back. Blocks keep to their 32 words, and what is stored reads back; the profile file
// keeps it wherever the body's name can name a section there.
#include <json/value.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "mcu8/UserConfig.h"
#include "platform/ini.h"
#include "testkit/ProgramFolder.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;

// A body or series of the groups the rules tell apart, or any text.
std::string ChipName(CFuzzInput& input) {
  static const char* const kNames[] = {"VLX32M128", "VLX32M064", "VLX32N128", "VLX32P128",
                                       "VLX32W484", "VLZ16F92F", "VLX8Q1",    "VLX8Q2",
                                       "VLX8Q3",    "VLX8Q4",    "VLX8A04",   "VLX8B16"};
  if (input.Flag()) return input.Text();
  return kNames[input.Pick(std::size(kNames))];
}

Json::Value DataDocument(CFuzzInput& input) {
  const std::string text = input.Text();
  Json::Value data;
  if (!ParseJsonText(text, data)) data = Json::Value();
  if (input.Flag()) {
    if (!data.isObject()) data = Json::Value(Json::objectValue);
    Json::Value& entries = data["UserCfg"] = Json::Value(Json::arrayValue);
    for (int i = input.Byte(); i > 0; --i) {
      Json::Value entry(Json::objectValue);
      entry["addr"] = FormatText("0x%04x", input.Word() & 0xFFFF);
      entry["value"] = Json::UInt(input.Word());
      entries.append(entry);
    }
  }
  return data;
}

void FillContext(CFuzzInput& input, MCU8_DOWNLOAD_CTX& context) {
  context.program.bodyName = ChipName(input);
  context.bodyInfo.BodyName = context.program.bodyName;
  context.bodyInfo.BaseBodyName = ChipName(input);
  context.bodyInfo.BodySeries = ChipName(input);
  context.bodyInfo.BaseBodySeries = ChipName(input);
  context.program.programData = DataDocument(input);
  context.isLocalProgram = input.Flag() ? 1 : 0;
  context.writeLimit = static_cast<int32_t>(input.Word());
  for (int32_t* flag :
       {&context.downloadApplication, &context.downloadBoot, &context.downloadOption, &context.decrypt,
        &context.downloadChoiceA, &context.downloadChoiceB, &context.hexData.flash_data,
        &context.hexData.bootprogram, &context.hexData.apromprogram, &context.hexData.optionprogram})
    *flag = input.Flag() ? 1 : 0;
  for (uint32_t* number :
       {&context.hexData.aprom_checksum, &context.hexData.boot_checksum, &context.hexData.codeoption,
        &context.hexData.flash_checksum, &context.hexData.apromprogramsize})
    *number = input.Word();
  const std::span<const uint8_t> stream = input.Piece();
  std::copy(stream.begin(), stream.end(), context.userCfgStream.begin());
  context.userCfgStreamLength = input.Flag() ? input.Word() : static_cast<uint32_t>(stream.size());
  const std::span<const uint8_t> image = input.Piece();
  auto buffer = std::make_unique<PROGRAM_BUFFER>();
  buffer->name = "program";
  buffer->data.assign(image.begin(), image.end());
  buffer->size = input.Flag() ? input.Word() : static_cast<uint32_t>(image.size());
  context.program.buffers.push_back(std::move(buffer));
}

void CheckBlocks(const MCU8_DOWNLOAD_CTX& context, const ROLL_CODE_TEXT& rollCodeText) {
  USER_CONFIG_BLOCK block;
  const int words = BuildUserConfigBlock(context, rollCodeText, block);
  FUZZ_CHECK(words >= 0 && words <= 32);
  const int wordsV1 = BuildUserConfigBlockV1(context, rollCodeText, block);
  FUZZ_CHECK(wordsV1 >= -1 && wordsV1 <= 32);
  UserConfigChecksum(context);
  ROLL_CODE rollCode;
  if (ReadRollCode(context, 7, rollCodeText, rollCode) == 1) {
    FUZZ_CHECK(rollCode.bytes != 1);
    FUZZ_CHECK(context.isLocalProgram == 0 || rollCode.bytes != 0 || rollCode.begin == 0);
  }
}

// Whether the profile engine takes the name as a section at all: a body name with a line
// break is refused as one by design, and the store then answers that it kept nothing.
bool TakesSection(const std::string& name, const std::filesystem::path& folder) {
  const std::string probe = (folder / "probe.ini").string();
  return WritePrivateProfileString(name.c_str(), "probe", "1", probe.c_str()) != FALSE;
}

// What the editor hands back is stored and read again as the program's table.
void CheckSaved(MCU8_DOWNLOAD_CTX& context, const std::filesystem::path& folder) {
  USER_CFG_TABLE table;
  const int read = ReadUserCfg(context.program, table);
  const Json::Value& document = context.program.programData;
  const bool stores = document.isObject() && document.isMember("UserCfg");
  const Json::Value& entries = stores ? document["UserCfg"] : Json::Value::nullSingleton();
  FUZZ_CHECK(read == (entries.isArray() ? static_cast<int>(std::min<size_t>(entries.size(), 256)) : 0));
  // Each entry is a write of the profile file: a few keep the runs quick.
  table.count = static_cast<uint8_t>(std::min(read, 12));
  const bool remembered = SaveUserConfig(context, table);
  if (!stores) return;
  FUZZ_CHECK(remembered || (table.count > 0 && !TakesSection(context.bodyInfo.BodyName, folder)));
  USER_CFG_TABLE again;
  FUZZ_CHECK(ReadUserCfg(context.program, again) == table.count);
  FUZZ_CHECK(std::equal(again.value.begin(), again.value.begin() + table.count, table.value.begin()));
  FUZZ_CHECK(std::equal(again.address.begin(), again.address.begin() + table.count, table.address.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The store keeps each entry in the program folder's "lastUserConfig.ini".
  static const testkit::CProgramFolder folder;
  CFuzzInput input(data, size);
  MCU8_DOWNLOAD_CTX context;
  FillContext(input, context);
  std::map<std::string, std::string> view;
  for (const char* key : {"id:1", "id:2", "id:3", "id:4", "id:5", "id:6"}) view[key] = input.Text();
  const ROLL_CODE_TEXT rollCodeText = [&view](const char* key, int) { return view[key]; };

  CheckBlocks(context, rollCodeText);
  std::filesystem::remove(folder.Path() / "lastUserConfig.ini");
  CheckSaved(context, folder.Path());
  return 0;
}

}  // namespace velmora
