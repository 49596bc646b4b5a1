/*
 * Loads a program file for a chip body and fills PROGRAM_INFO from it. Load reads the bytes, looks
 * for a header that names the body, falls back on the caller's name or a dialog when there is
 * none, then loads that body's XML, upgrades an old header where needed and hands over to
 * BuildProgramInfo. The steps share state through the members: errorText, warningText and
 * cancelled tell the caller how it went, the base names follow the body at hand, and leftOut_
 * holds data outside the image until CheckLeftOut judges it. Load therefore clears the per-load
 * members before anything else.
 */
#include "program/ProgramFileLoader.h"

#include <json/writer.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "LoaderSupport.h"
#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "program/BodyFiles.h"
#include "program/BodyInfo.h"
#include "program/ChipGroups.h"
#include "program/HexFile.h"
#include "program/HexImage.h"
#include "program/Program32Bit.h"
#include "program/SerialNumberFile.h"

namespace velmora {

namespace {

using loader::PropertyText;

constexpr char kUnsupportedHexText[] = "不支持的Hex文件!";
constexpr char kNoHexRecordsText[] = "不支持的Hex文件! 文件中没有HEX记录";
constexpr char kNoDataText[] = "不支持的Hex文件! 文件中没有数据记录";
constexpr char kLeftOutText[] = "不支持的Hex文件! 地址0x%08X处的数据超出了程序映像的范围, 无法烧录";
constexpr char kOverlapText[] = "警告: 程序文件中的记录在地址0x%08X处重叠, 已按文件中后出现的记录取值";
constexpr char kNoBodyText[] = "没有该型号相关的配置，请更新软件或咨询FAE是否支持该型号!";
constexpr uint32_t kBootPlacementAddress = 0x100000;

// The empty indentation makes the writer put the whole object on one line.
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

// Where a 32-bit series body's BIN image places the HEX text's boot block.
int32_t BootPlacement(const BODY_INFO& info) {
  // Only the low 16 bits of the size count: a ProFileSize of 0x18000 places the block at 0x8000.
  // This group is tested first and wins over the fixed placement below.
  if (InChipGroup(ChipGroup::SERIES_SIZE_PLACEMENT, info))
    return static_cast<int32_t>(info.ProFileSize & 0xFFFF);
  const bool placed = InChipGroup(ChipGroup::MODELS_BOOT_PLACEMENT, info.BodyName) ||
                      InChipGroup(ChipGroup::SERIES_BOOT_PLACEMENT, info.BodySeries) ||
                      InChipGroup(ChipGroup::MODELS_BOOT_PLACEMENT, info.BaseBodyName) ||
                      InChipGroup(ChipGroup::SERIES_BOOT_PLACEMENT, info.BaseBodyName);
  return placed ? static_cast<int32_t>(kBootPlacementAddress) : 0;
}

bool IsHexPath(const char* path) { return CompareNoCase(GetFileExtension(path).c_str(), ".hex") == 0; }

// The first address of data left out of the image that the taken area does not hold.
std::optional<uint32_t> FirstLeftOut(const std::vector<HEX_SPAN>& left,
                                     const std::optional<HEX_SPAN>& taken) {
  // Spans are taken in list order. With a taken area at 0x1000 of 0x10 bytes, a span at 0x1008 of
  // 0x10 bytes ends at 0x1018, beyond 0x1010, so 0x1010 is reported. The ends are 64-bit because
  // an area reaching the top of the address space would wrap to 0 in 32 bits.
  for (const HEX_SPAN& span : left) {
    if (!taken || span.address < taken->address) return span.address;
    const uint64_t takenEnd = uint64_t{taken->address} + taken->size;
    if (uint64_t{span.address} + span.size > takenEnd)
      return static_cast<uint32_t>(std::max<uint64_t>(span.address, takenEnd));
  }
  return std::nullopt;
}

}  // namespace

// Returns false so that a caller can record the text and leave in one statement.
bool CProgramFileLoader::Fail(const std::string& text) {
  errorText = text;
  return false;
}

// These names change during a load: ReadProgramHeader replaces them with those of the name it
// finds, or clears them when that body is unknown, and LoadBodyXml sets them again for the body
// finally used.
void CProgramFileLoader::ReadBaseNames(const BODY_XML& body) {
  const BODY_INFO info = DescribeBody(body);
  baseBodySeries = info.BaseBodySeries;
  baseBodyName = info.BaseBodyName;
}

bool CProgramFileLoader::Load(const char* path, BODY_XML& body, PROGRAM_INFO& program, const char* bodyName) {
  cancelled = 0;
  errorText.clear();
  warningText.clear();
  readHexText_ = false;
  leftOut_.clear();
  optionWordArea_.reset();
  if (path == nullptr || *path == '\0') return InvalidArgument(false);
  std::vector<uint8_t> bytes;
  // A raw program keeps the file's bytes as they are; HEX text in it is checked but not converted
  // to an image.
  if (program.rawFile) {
    if (LoadFileBytes(path, bytes) == 0) return Fail(loader::kOpenFailedText);
    if (!CheckProgramText(path, bytes)) return false;
  } else if (!ReadProgramFile(path, bytes, body)) {
    return false;
  }
  Json::Value header(Json::objectValue);
  header["encryptfile"] = 0;
  // The bytes must be plain before ReadProgramSummary looks for the header in them. The flag set
  // here later stops UpgradeOldHex from rewriting the scrambled file on disk.
  if (IsSerialNumberFilePath(path)) {
    UnscrambleSerialNumberFile(bytes);
    header["encryptfile"] = 1;
  }
  // Set only now because ReadProgramFile above still tests the source the caller passed in. The
  // base name is copied next, before LoadBodyXml fills body for the name that was found.
  body.source = BODY_XML::kFromHeader;
  const std::string entryBaseName = PropertyText(body, "BaseBodyName");

  if (ReadProgramSummary(bytes, header) == 0) {
    // A ".hex" file is a HEX text or a program with its header: anything else (a text renamed,
    // an empty file) has no program in it.
    if (!program.rawFile && !readHexText_ && IsHexPath(path)) return Fail(kNoHexRecordsText);
    const std::string given = bodyName != nullptr ? bodyName : "";
    if (!given.empty() && ReadChipIdList(given)) {
      header["bodyname"] = given;
      body.source = BODY_XML::kFromChipIdList;
    } else {
      std::string chosen;
      std::string start;
      // Closing the dialog sets cancelled as well as the error text, so the two can be set
      // together.
      if (!AskBinStart(chosen, start)) return Fail(kUnsupportedHexText);
      header["bodyname"] = chosen;
      body.source = BODY_XML::kChosenWithStart;
      // Read as hexadecimal with or without a prefix: "8000" and "0x8000" both give 0x8000, while
      // empty or non-hexadecimal text gives 0.
      body.startAddress = static_cast<uint32_t>(std::strtoul(start.c_str(), nullptr, 16));
    }
    const std::string name = JsonToString(header["bodyname"]);
    // The entry base name belongs to the body passed in, so it is left out once the operator has
    // chosen a body in the dialog.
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
  // Comes after the upgrade, which can read the file again and so replace leftOut_, and before
  // BuildProgramInfo, so that a program with data left out never reaches program.
  if (!CheckLeftOut()) return false;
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
  // For these bodies the file must be HEX text and bytes receives the binary image built from it.
  // Other bodies, and one chosen with a start address, get the file's own bytes.
  if (body.source != BODY_XML::kChosenWithStart && InChipGroup(ChipGroup::SERIES_32BIT, info)) {
    std::vector<uint8_t> text;
    if (LoadFileBytes(path, text) == 0) return Fail(loader::kOpenFailedText);
    HexFile hex(BootPlacement(info));
    if (!TakeHexText(hex, text)) return false;
    if (!hex.BuildBinary(bytes, kMaxProgramImageSize)) {
      bytes.clear();
      return Fail(loader::kOpenFailedText);
    }
    return true;
  }
  if (LoadFileBytes(path, bytes, static_cast<int32_t>(kMaxProgramImageSize)) == 0)
    return Fail(loader::kOpenFailedText);
  // HEX text is read whole: cut at the limit it would lose its last records.
  if (bytes.size() == kMaxProgramImageSize && IsHexText(bytes) && LoadFileBytes(path, bytes) == 0)
    return Fail(loader::kOpenFailedText);
  return CheckProgramText(path, bytes);
}

bool CProgramFileLoader::CheckProgramText(const char* path, std::span<const uint8_t> bytes) {
  // A serial number file is still scrambled at this point, so its content cannot be judged as HEX
  // text yet.
  if (IsSerialNumberFilePath(path) || !IsHexText(bytes)) return true;
  HexFile hex;
  return TakeHexText(hex, bytes);
}

bool CProgramFileLoader::TakeHexText(HexFile& hex, std::span<const uint8_t> text) {
  if (!IsHexText(text)) return Fail(kNoHexRecordsText);
  // A failure without a recorded fault is reported as a file that could not be opened; otherwise
  // the text names the fault.
  if (hex.LoadAndCheck(text) != HexLoadResult::kLoaded) {
    if (hex.fault().kind == HexFault::kNone) return Fail(loader::kOpenFailedText);
    return Fail(std::string(kUnsupportedHexText) + " " + DescribeHexFault(hex.fault()));
  }
  if (hex.blocks().empty()) return Fail(kNoDataText);
  // Load reads this flag to accept a ".hex" file that has no program header but does hold valid
  // records.
  readHexText_ = true;
  leftOut_ = hex.LeftOutOfImage();
  // Overlapping records do not stop the load; the caller finds the first such address in
  // warningText.
  if (hex.overlap()) warningText = FormatText(kOverlapText, *hex.overlap());
  return true;
}

bool CProgramFileLoader::CheckLeftOut() {
  const std::optional<uint32_t> first = FirstLeftOut(leftOut_, optionWordArea_);
  if (!first) return true;
  return Fail(FormatText(kLeftOutText, *first));
}

bool CProgramFileLoader::ReadHexForBody(const char* path, std::vector<uint8_t>& bytes, const BODY_XML& body,
                                        bool* checksumsHold) {
  if (path == nullptr || *path == '\0') return false;
  ReadBaseNames(body);
  if (GetFileExtension(path) == ".hex") {
    const HexLoadResult loaded = LoadHexImage(path, bytes);
    if (loaded == HexLoadResult::kUnreadable) return Fail(loader::kOpenFailedText);
    // A checksum that does not hold is no failure here: the method still returns true, and only a
    // caller that passes checksumsHold learns of it.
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

// Returns 1 with an empty package when the body lists none, so no dialog opens; 0 means the
// operator closed the dialog, which cancelled records.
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
  // On any other result package keeps the caller's value.
  if (result == IDOK) package = JsonToString(JsonMember(FromJsonText(reply), "package"));
  return result;
}

// The dot is part of the result and is looked for in the file name alone: "app.v2.hex" gives
// ".hex", and a dot in a folder name does not count.
std::string GetFileExtension(std::string_view path) {
  const std::string_view name = loader::FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

}  // namespace velmora
