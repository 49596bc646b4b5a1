#include <filesystem>
#include <string_view>

#include "LoaderSupport.h"
#include "common/FileHelpers.h"
#include "common/LibraryBox.h"
#include "common/TextHelpers.h"
#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/library.h"
#include "program/BodyFiles.h"
#include "program/BodyInfo.h"
#include "program/Checksums.h"
#include "program/ChipGroups.h"
#include "program/HexImage.h"
#include "program/ProgramFileLoader.h"
#include "program/SerialNumberFile.h"
#include "velmora/CodeOption.h"

namespace velmora {

namespace {

constexpr size_t kShortHeader = 16;
constexpr size_t kNameOnlyHeader = 24;
constexpr size_t kIcdHeader = 27;
constexpr size_t kMaxHeaderName = 16;
constexpr size_t kSecondHeaderOffset = 256;
constexpr uint32_t kDefaultIcd = 15;
constexpr uint32_t kUpgradeIcd = 10;
constexpr uint8_t kCurrentVersion = 1;
// Words of a word list beyond this many would shift past the 64-bit value.
constexpr size_t kMaxCombinedWords = 4;
constexpr char kMacAreaText[] = "HEX占用MAC地址区域";
constexpr char kUpgradeText[] = "当前旧版HEX将会自动更新为5代IDE版本，原始路径保存备份";
// The name at the start of a header: up to the first 0x00, 0xCD or 0xFF, at most limit bytes.
std::string HeaderName(const uint8_t* bytes, size_t length, size_t limit) {
  size_t end = 0;
  while (end < length && end < limit && bytes[end] != 0x00 && bytes[end] != 0xCD && bytes[end] != 0xFF) ++end;
  return std::string(reinterpret_cast<const char*>(bytes), end);
}

void Tell(const char* text) { ShowLibraryBox(text, MB_ICONWARNING); }

uint32_t CodeOptionValue(const std::string& key, uint32_t defaultValue) {
  return GetPrivateProfileInt("CODE_OP", key.c_str(), static_cast<INT>(defaultValue),
                              CodeOptionIniPath().c_str());
}

struct MacArea {
  ChipGroup group;
  size_t first;
  size_t last;
};

constexpr MacArea kMacAreas[] = {
    {ChipGroup::MODELS_MAC_AREA_8160, 8160, 8191},
    {ChipGroup::MODELS_MAC_AREA_16350_A, 16350, 16366},
    {ChipGroup::MODELS_MAC_AREA_16350_B, 16350, 16366},
    {ChipGroup::MODELS_MAC_AREA_16354, 16354, 16364},
};

// Whether the body's MAC area holds a byte other than 0xFF; bytes beyond the data do not count.
bool MacAreaInUse(const std::vector<uint8_t>& data, std::string_view name, std::string_view baseName) {
  for (const MacArea& area : kMacAreas) {
    if (!InChipGroup(area.group, name, baseName)) continue;
    for (size_t i = area.first; i <= area.last && i < data.size(); ++i) {
      if (data[i] != 0xFF) return true;
    }
  }
  return false;
}

struct HeaderFields {
  uint32_t codeOption = 0;
  uint32_t checksum = 0;
  uint32_t limit = 0;
  uint32_t version = 0;
  uint32_t codeOptionLength = 4;
  uint64_t wideValue = 0;
  Json::Value words{Json::arrayValue};
  bool wordList = false;
};

// The word list that runs from header offset 16 to 7 bytes before the end, read backwards, and
// the checksum, limit and version behind it.
void ReadWordList(const uint8_t* header, size_t length, HeaderFields& fields) {
  fields.wordList = true;
  fields.wideValue = 0;
  size_t index = 0;
  for (auto at = static_cast<ptrdiff_t>(length) - 7; at >= 16; at -= 2, ++index) {
    const uint32_t word = ReadBigEndian(header + at, 2);
    fields.words.append(Json::UInt(word));
    if (index < kMaxCombinedWords) fields.wideValue |= uint64_t{word} << (16 * index);
  }
  fields.codeOptionLength = fields.words.size();
  fields.codeOption = static_cast<uint32_t>(fields.wideValue);
  fields.checksum = ReadBigEndian(header + length - 5, 2);
  fields.limit = ReadBigEndian(header + length - 3, 2);
  fields.version = header[length - 1];
}

// Asks the outside code-option editors for the body's word, which they leave in
// "codeoption.ini". False when an editor library is missing (failure then holds what the
// operator was told) or neither editor knows the body.
bool AskCodeOptionWord(const std::string& name, const std::string& baseSeries, const std::string& baseName,
                       const PROGRAM_INFO& program, std::string& failure) {
  const auto fail = [&failure](const char* text) {
    Tell(text);
    failure = text;
    return false;
  };
  const HMODULE drustel = LoadLibraryByName("Drustel");
  if (drustel == nullptr) return fail("Drustel is not found");
  const auto showDrustel =
      reinterpret_cast<PFN_DRUSTEL_SHOWCODEOPTION>(GetProcAddress(drustel, "showcodeoption"));
  if (showDrustel == nullptr) return fail("Drustel is not have 'showcodeoption' funtion");
  if (showDrustel(name.c_str(), 1, 1) != -1 || showDrustel(baseSeries.c_str(), 1, 1) != -1) return true;

  PROGRAM_CODE_OPTIONS options;
  // Without "CodeOption" the editor starts from an empty buffer.
  static_cast<void>(ReadBodyCodeOptions(program, options));
  const HMODULE fennick = LoadLibraryByName("Fennick.dll");
  if (fennick == nullptr) return fail("Load Fennick.dll failure.");
  const auto showFennick =
      reinterpret_cast<PFN_FENNICK_SHOWCODEOPTION>(GetProcAddress(fennick, "showcodeoption"));
  if (showFennick == nullptr) return fail("Get CreateCodeOptionDlg function failure.");
  return showFennick(name.c_str(), baseName.c_str(), &options.options) != -1;
}

// The current header for the name: the name padded with 0xFF to 16 bytes, then (ICD upgrade
// bodies) the ICD value, the code-option word, the checksum, no write limit and version 1.
std::vector<uint8_t> CurrentTrailer(const std::string& name, bool icd, bool lowBit, uint32_t word,
                                    uint16_t checksum) {
  std::vector<uint8_t> trailer(name.begin(), name.end());
  trailer.resize(kMaxHeaderName, 0xFF);
  size_t at = kMaxHeaderName;
  trailer.resize(icd ? kIcdHeader : kHeaderWithSerialLength);
  if (icd) {
    uint32_t icdValue = CodeOptionValue(name + "ICD", kDefaultIcd);
    if (icdValue != kDefaultIcd && icdValue != kUpgradeIcd) {
      icdValue = kUpgradeIcd;
      // The header carries the mended value either way; a file left unmended is mended again
      // at the next load.
      static_cast<void>(
          WriteCodeOptionIni(CodeOptionIniPath(), (name + "ICD").c_str(), static_cast<int32_t>(icdValue)));
    }
    WriteBigEndian(&trailer[at], icdValue, 2);
    at += 2;
  }
  WriteBigEndian(&trailer[at], lowBit ? word & 1 : word, 4);
  WriteBigEndian(&trailer[at + 4], checksum, 2);
  WriteBigEndian(&trailer[at + 6], 0xFFFF, 2);
  trailer[at + 8] = kCurrentVersion;
  return trailer;
}

}  // namespace

int CProgramFileLoader::ReadProgramSummary(const std::vector<uint8_t>& data, Json::Value& header) {
  loader::AsObject(header);
  for (const char* key : {"bodyname", "binver", "checksum", "codeoption"}) header[key] = "";
  header["filesize"] = Json::UInt64(data.size());
  if (data.size() < kShortHeader || IsHexText(data)) return 0;
  const size_t position = data.size() / kProgramHeaderBlock * kProgramHeaderBlock;
  return ReadProgramHeader(data, position, header) ||
                 ReadProgramHeader(data, position + kSecondHeaderOffset, header)
             ? 1
             : 0;
}

bool CProgramFileLoader::ReadProgramHeader(const std::vector<uint8_t>& data, size_t position,
                                           Json::Value& header) {
  if (position >= data.size()) return false;
  const uint8_t* at = data.data() + position;
  const size_t length = data.size() - position;
  if (length <= kShortHeader) {
    header["bodyname"] = HeaderName(at, length, length);
    return true;
  }
  if (length < kNameOnlyHeader) return false;
  const std::string name = HeaderName(at, length, kMaxHeaderName);
  if (length == kNameOnlyHeader) {
    header["bodyname"] = name;
    return true;
  }
  const uint32_t serial = ReadHeaderSerialNumber(at + kHeaderSerialOffset);

  BODY_XML described;
  BODY_INFO info;
  if (velmora::LoadBodyXml(name, described) && FillBodyInfo(described, info) != 0) {
    baseBodyName = info.BaseBodyName;
    baseBodySeries = info.BaseBodySeries;
  } else {
    baseBodyName.clear();
    baseBodySeries.clear();
  }

  const bool icd = InChipGroup(ChipGroup::MODELS_HEADER_ICD, name, baseBodyName);
  const bool special = icd && length == kIcdHeader;
  uint32_t icdValue = 0;
  if (special) {
    icdValue = ReadBigEndian(at + 16, 2);
  } else if (icd) {
    icdValue = CodeOptionValue(name + "ICD", kDefaultIcd);
  }
  if (MacAreaInUse(data, name, baseBodyName)) Tell(kMacAreaText);

  const uint8_t* fixed = at + (special ? 2 : 0);
  HeaderFields fields;
  fields.codeOption = ReadBigEndian(fixed + 16, 4);
  fields.checksum = ReadBigEndian(fixed + 20, 2);
  fields.limit = ReadBigEndian(fixed + 22, 2);
  fields.version = fixed[24];
  fields.wideValue = uint64_t{icdValue} << 32 | fields.codeOption;
  const bool wordsA = InChipGroup(ChipGroup::MODELS_HEADER_WORDS_A, name, baseBodyName);
  if (wordsA || InChipGroup(ChipGroup::MODELS_HEADER_WORDS_B, name, baseBodyName) ||
      InChipGroup(ChipGroup::MODELS_HEADER_WORDS_C, name, baseBodyName)) {
    ReadWordList(at, length, fields);
  }

  const bool direct = InChipGroup(ChipGroup::MODELS_HEADER_DIRECT, name, baseBodyName);
  if (!direct) {
    const bool knownName = InChipGroup(ChipGroup::PREFIXES_HEADER_NAME, name) ||
                           InChipGroup(ChipGroup::MODELS_HEADER_NAME, name);
    const bool knownVersion =
        length == 25 || fields.version == 1 || fields.version == 4 || fields.version == 5;
    if (!knownName || !knownVersion) return false;
  }

  header["bodyname"] = name;
  header["binver"] = Json::UInt(fields.version);
  header["checksum"] = Json::UInt(fields.checksum);
  header["codeoption"] = Json::UInt(fields.codeOption);
  header["codeoptionlen"] = Json::UInt(fields.codeOptionLength);
  header["snnumber"] = Json::UInt(serial);
  header["limitnumber"] = Json::UInt(fields.limit);
  header["isSpecial"] = special;
  if (fields.wordList) header["arrayCodeoption"] = fields.words;
  if (icd || wordsA || direct)
    header["3byte_codeoption"] = FormatText("%llX", static_cast<unsigned long long>(fields.wideValue));
  return true;
}

bool CProgramFileLoader::UpgradeOldHex(const char* path, std::vector<uint8_t>& data, Json::Value& header,
                                       const BODY_XML& body, const PROGRAM_INFO& program) {
  const size_t position = data.size() / kProgramHeaderBlock * kProgramHeaderBlock;
  const size_t trailerLength = data.size() - position;
  BODY_INFO info;
  // A body without properties is described by the defaults.
  static_cast<void>(FillBodyInfo(body, info));
  if (InChipGroup(ChipGroup::SERIES_UPGRADE_SKIP, info)) return true;
  if (!data.empty() && data.back() == kCurrentVersion && trailerLength > kNameOnlyHeader) return true;
  // The file on disk is scrambled; a rewrite from the plain bytes would mix the two.
  if (JsonToInt64(JsonMember(header, "encryptfile")) != 0) return true;

  const std::string name = HeaderName(data.data() + position, trailerLength, kMaxHeaderName);
  std::string failure;
  if (!AskCodeOptionWord(name, baseBodySeries, baseBodyName, program, failure)) {
    errorText = failure;
    cancelled = failure.empty() ? 1 : 0;
    return false;
  }
  const uint32_t word = CodeOptionValue(name, 0);
  const size_t checked = std::min<size_t>(size_t{info.ChecksumRomSpace} * 2, data.size());
  const uint16_t checksum = Crc64CheckValue(data.data(), checked);
  Tell(kUpgradeText);

  std::error_code error;
  std::filesystem::copy_file(path, std::string(path) + "(backup).hex",
                             std::filesystem::copy_options::overwrite_existing, error);
  std::vector<uint8_t> file;
  if (error || LoadFileBytes(path, file) == 0 || file.size() < position) return Fail(loader::kOpenFailedText);
  file.resize(position);
  const bool icd = InChipGroup(ChipGroup::MODELS_UPGRADE_ICD, name, baseBodyName);
  const bool lowBit = InChipGroup(ChipGroup::MODELS_UPGRADE_LOW_BIT, name, baseBodyName);
  const std::vector<uint8_t> trailer = CurrentTrailer(name, icd, lowBit, word, checksum);
  file.insert(file.end(), trailer.begin(), trailer.end());
  if (!ReplaceFileContents(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size())))
    return Fail(loader::kOpenFailedText);
  if (!ReadProgramFile(path, data, body)) return false;
  // The refresh may find no header it knows: the upgrade's ICD group is wider than the header
  // reader's, and its last body's new header reads as none. The upgrade stands all the same.
  static_cast<void>(ReadProgramSummary(data, header));
  return true;
}

}  // namespace velmora
