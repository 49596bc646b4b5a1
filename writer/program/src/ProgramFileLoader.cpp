#include "program/ProgramFileLoader.h"

#include <json/writer.h>

#include <cstdlib>
#include <memory>
#include <span>

#include "LoaderSupport.h"
#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "program/BodyFiles.h"
#include "program/BodyInfo.h"
#include "program/ChipGroups.h"
#include "program/HexFile.h"
#include "program/Program32Bit.h"
#include "program/SerialNumberFile.h"

namespace velmora {

namespace {

using loader::PropertyText;

constexpr char kUnsupportedHexText[] = "不支持的Hex文件!";
constexpr char kNoBodyText[] = "没有该型号相关的配置，请更新软件或咨询FAE是否支持该型号!";
constexpr uint32_t kBootPlacementAddress = 0x100000;

std::string ToJsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// The dialog's output object; null when it is not a JSON object.
Json::Value FromJsonText(const std::string& text) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject()) return {};
  return value;
}

BODY_INFO DescribeBody(const BODY_XML& body) {
  BODY_INFO info;
  // A body without properties is described by the defaults.
  static_cast<void>(FillBodyInfo(body, info));
  return info;
}

// The BIN image of a 32-bit series body's HEX text: where its boot block goes depends on the
// body.
bool Convert32BitHex(std::span<const uint8_t> text, const BODY_INFO& info, std::vector<uint8_t>& image) {
  if (InChipGroup(ChipGroup::SERIES_SIZE_PLACEMENT, info))
    return ConvertHexToBinBySize(text, info.ProFileSize, image);
  const bool placed = InChipGroup(ChipGroup::MODELS_BOOT_PLACEMENT, info.BodyName) ||
                      InChipGroup(ChipGroup::SERIES_BOOT_PLACEMENT, info.BodySeries) ||
                      InChipGroup(ChipGroup::MODELS_BOOT_PLACEMENT, info.BaseBodyName) ||
                      InChipGroup(ChipGroup::SERIES_BOOT_PLACEMENT, info.BaseBodyName);
  return ConvertHexToBin(text, placed ? static_cast<int32_t>(kBootPlacementAddress) : 0, image);
}

}  // namespace

bool CProgramFileLoader::Fail(const char* text) {
  errorText = text;
  return false;
}

void CProgramFileLoader::ReadBaseNames(const BODY_XML& body) {
  const BODY_INFO info = DescribeBody(body);
  baseBodySeries = info.BaseBodySeries;
  baseBodyName = info.BaseBodyName;
}

bool CProgramFileLoader::Load(const char* path, BODY_XML& body, PROGRAM_INFO& program, const char* bodyName) {
  cancelled = 0;
  errorText.clear();
  if (path == nullptr || *path == '\0') return InvalidArgument(false);
  std::vector<uint8_t> bytes;
  if (program.rawFile) {
    if (LoadFileBytes(path, bytes) == 0) return Fail(loader::kOpenFailedText);
  } else if (!ReadProgramFile(path, bytes, body)) {
    return false;
  }
  Json::Value header(Json::objectValue);
  header["encryptfile"] = 0;
  if (IsSerialNumberFilePath(path)) {
    UnscrambleSerialNumberFile(bytes);
    header["encryptfile"] = 1;
  }
  body.source = BODY_XML::kFromHeader;
  const std::string entryBaseName = PropertyText(body, "BaseBodyName");

  if (ReadProgramSummary(bytes, header) == 0) {
    const std::string given = bodyName != nullptr ? bodyName : "";
    if (!given.empty() && ReadChipIdList(given)) {
      header["bodyname"] = given;
      body.source = BODY_XML::kFromChipIdList;
    } else {
      std::string chosen;
      std::string start;
      if (!AskBinStart(chosen, start)) return Fail(kUnsupportedHexText);
      header["bodyname"] = chosen;
      body.source = BODY_XML::kChosenWithStart;
      body.startAddress = static_cast<uint32_t>(std::strtoul(start.c_str(), nullptr, 16));
    }
    const std::string name = JsonToString(header["bodyname"]);
    const std::string_view entryBase =
        body.source != BODY_XML::kChosenWithStart ? std::string_view(entryBaseName) : std::string_view();
    // The part description adds to the header; without it the load goes on all the same.
    if (InChipGroup(ChipGroup::MODELS_32BIT_PARTS_A, name, entryBase))
      static_cast<void>(Describe32BitParts(path, header));
    if (InChipGroup(ChipGroup::MODELS_32BIT_PARTS_B, name, entryBase))
      static_cast<void>(Describe32BitPartsB(path, header));
  }

  const std::string name = JsonToString(header["bodyname"]);
  if (name.empty()) return Fail(kUnsupportedHexText);
  if (!LoadBodyXml(name, body)) return false;
  if (body.source == BODY_XML::kFromHeader && !UpgradeOldHex(path, bytes, header, body, program))
    return false;
  if (Load32BitProgram(path, bytes, header, body, program) == 0) return false;
  if (BuildProgramInfo(path, bytes, header, body, program) == 0) return false;
  program.filePath = path;
  return true;
}

bool CProgramFileLoader::ReadProgramFile(const char* path, std::vector<uint8_t>& bytes,
                                         const BODY_XML& body) {
  if (path == nullptr || *path == '\0') return false;
  bytes.clear();
  ReadBaseNames(body);
  const BODY_INFO info = DescribeBody(body);
  if (body.source != BODY_XML::kChosenWithStart && InChipGroup(ChipGroup::SERIES_32BIT, info)) {
    std::vector<uint8_t> text;
    if (LoadFileBytes(path, text) == 0 || !Convert32BitHex(text, info, bytes)) {
      bytes.clear();
      return Fail(loader::kOpenFailedText);
    }
    return true;
  }
  if (LoadFileBytes(path, bytes, static_cast<int32_t>(kMaxProgramImageSize)) == 0)
    return Fail(loader::kOpenFailedText);
  return true;
}

bool CProgramFileLoader::ReadHexForBody(const char* path, std::vector<uint8_t>& bytes, const BODY_XML& body,
                                        bool* checksumsHold) {
  if (path == nullptr || *path == '\0') return false;
  ReadBaseNames(body);
  if (GetFileExtension(path) == ".hex") {
    const HexLoadResult loaded = LoadHexImage(path, bytes);
    if (loaded == HexLoadResult::kUnreadable) return Fail(loader::kOpenFailedText);
    if (checksumsHold != nullptr) *checksumsHold = loaded == HexLoadResult::kLoaded;
    return true;
  }
  if (LoadFileBytes(path, bytes, static_cast<int32_t>(kMaxProgramImageSize)) == 0)
    return Fail(loader::kOpenFailedText);
  if (checksumsHold != nullptr) *checksumsHold = ValidateHexFile(path);
  return true;
}

bool CProgramFileLoader::LoadBodyXml(const std::string& bodyName, BODY_XML& body) {
  if (!velmora::LoadBodyXml(bodyName, body)) return Fail(kNoBodyText);
  // The editors of an old-format upgrade are asked with the base names of this body.
  ReadBaseNames(body);
  return true;
}

bool CProgramFileLoader::AskBinStart(std::string& bodyName, std::string& startAddress) {
  Json::Value request(Json::objectValue);
  Json::Value& bodies = request["bodies"] = Json::Value(Json::arrayValue);
  for (const std::string& listed : ReadChipIdCatalogue()) bodies.append(listed);
  std::string reply;
  if (CurrentPrompt().RunDialog(kSelectChipDialog, ToJsonText(request), reply) != IDOK) {
    cancelled = 1;
    return false;
  }
  const Json::Value choice = FromJsonText(reply);
  bodyName = JsonToString(JsonMember(choice, "body"));
  startAddress = JsonToString(JsonMember(choice, "start"));
  return true;
}

int CProgramFileLoader::SelectPackage(const BODY_XML& body, std::string& package) {
  package.clear();
  const std::string packages = PropertyText(body, "Package");
  if (packages.empty()) return 1;
  if (RunSelectPackage(packages, package) != IDOK) {
    cancelled = 1;
    return 0;
  }
  return 1;
}

int RunSelectPackage(const std::string& packages, std::string& package) {
  Json::Value request(Json::objectValue);
  request["packages"] = packages;
  std::string reply;
  const int result = CurrentPrompt().RunDialog(kSelectPackageDialog, ToJsonText(request), reply);
  if (result == IDOK) package = JsonToString(JsonMember(FromJsonText(reply), "package"));
  return result;
}

std::string GetFileExtension(std::string_view path) {
  const std::string_view name = loader::FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

}  // namespace velmora
