/*
 * Finds a chip body's folder below the program folder, turns its two XML descriptions into JSON
 * trees and reads typed records out of them. LoadBodyXml comes first: it fills the BODY_XML that
 * FillBodyInfo, ReadBodyProOption and GetCodeOptionWords then take their values from, without
 * going back to the disk. The chip-id list and the code-option INI are separate small files beside
 * that path. Nothing is cached between calls, so a changed file is seen by the next load, while a
 * BODY_XML already filled keeps its old values.
 */
#include "program/BodyFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/numbers.h"
#include "program/ChipGroups.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxxml.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr char kBodyFolder[] = "MCU8/body";
constexpr char kChipIdList[] = "MCU8/chipIdInfo.ini";
constexpr char kChipIdSection[] = "BodyList";
constexpr char kCodeOptionIni[] = "codeoption.ini";
constexpr char kCodeOptionSection[] = "CODE_OP";
// A listed value is cut to this many characters before its blanks are trimmed, so leading blanks
// use up part of the length.
constexpr size_t kMaxListedName = 39;
constexpr size_t kMaxCodeOptions = 256;

// The folder's entries, sorted by name so every run finds the same one first.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  // The error-code forms do not throw: a missing folder gives an empty list, and a failure midway
  // ends the loop with the entries read so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  return entries;
}

// The entry of that name in the folder, or failing that the first one whose name differs
// only in letter case.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name) {
  std::error_code error;
  // Trying the name directly spares listing the folder in the usual case. On a file system that
  // ignores letter case this already matches, and the returned path then carries the spelling
  // asked for, not the one on disk.
  if (fs::exists(folder / name, error)) return folder / name;
  for (const fs::directory_entry& entry : SortedEntries(folder)) {
    if (CompareNoCase(entry.path().filename().c_str(), name.c_str()) == 0) return entry.path();
  }
  return std::nullopt;
}

// The file of that name in the folder (matched as FindEntry does), or the exact path when
// there is none, so reading it fails as for any missing file.
std::string FileIn(const std::string& folder, const std::string& name) {
  return FindEntry(folder, name).value_or(fs::path(folder) / name).string();
}

// Recursive: an element with children becomes an object and its own text is dropped, one without
// becomes a text. Attributes are not read. Siblings of the same name overwrite each other, so the
// last one stays. A child that cannot be fetched is skipped, and a node whose children cannot be
// counted gives an empty object.
Json::Value ChildrenToJson(IQZXmlNode* node) {
  Json::Value members(Json::objectValue);
  int32_t count = 0;
  if (FAILED(node->GetChildCount(&count))) return members;
  for (int32_t i = 0; i < count; ++i) {
    CRefPtr<IQZXmlNode> child;
    if (FAILED(node->GetChild(i, child.Put()))) continue;
    int32_t grandChildren = 0;
    const bool hasChildren = SUCCEEDED(child->GetChildCount(&grandChildren)) && grandChildren > 0;
    members[child->GetNamePtr()] =
        hasChildren ? ChildrenToJson(child.Get()) : Json::Value(child->GetValuePtr());
  }
  return members;
}

// Reads the members of "Properties" the ways the body file's fields are defined.
class PropertyReader {
 public:
  explicit PropertyReader(const Json::Value& properties) : properties_(properties) {}

  std::string Text(const char* name) const { return JsonToString(JsonMember(properties_, name)); }
  int64_t Number(const char* name) const { return JsonToInt64(JsonMember(properties_, name)); }
  // Keeps the low 32 bits, so addresses from 0x80000000 up survive, which they would not through a
  // signed 32-bit value.
  uint32_t Unsigned(const char* name) const { return static_cast<uint32_t>(Number(name)); }
  int32_t Signed(const char* name) const { return static_cast<int32_t>(Number(name)); }
  // The number, or the default when the member's text is empty (or the member missing).
  int32_t SignedOr(const char* name, int32_t defaultValue) const {
    // Testing the text and not the number keeps a written "0" apart from an empty member: the
    // first gives 0, the second the default.
    return Text(name).empty() ? defaultValue : Signed(name);
  }
  // The area's last address: as given, else from its first address and size.
  uint32_t LastAddress(const char* name, uint32_t first, uint32_t size) const {
    // A first address of 0x1000 with size 0x800 gives 0x17FF when no last address is written. A
    // written 0 counts as not given unless the size is 0 too, and then the result stays 0, which
    // spares first + 0 - 1 from wrapping around.
    const uint32_t last = Unsigned(name);
    return last == 0 && size != 0 ? first + size - 1 : last;
  }
  // A ROM space: half the application size when there is one.
  uint32_t RomSpace(const char* name, uint32_t appMaxSize) const {
    // The application size wins over the named member: with AppMaxSize 0x10000 the space is 0x8000
    // whatever the file says. The member counts only when AppMaxSize is 0.
    return appMaxSize != 0 ? appMaxSize / 2 : Unsigned(name);
  }

 private:
  // Held by reference, so the JSON tree must outlive the reader; FillBodyInfo keeps one only for
  // the length of its call.
  const Json::Value& properties_;
};

void FillTexts(const PropertyReader& read, BODY_INFO& info) {
  info.BodyName = read.Text("BodyName");
  info.BodySeries = read.Text("BodySeries");
  info.BodyDescription = read.Text("BodyDescription");
  info.MemoryType = MemoryTypeFromName(read.Text("MemoryType"));
  info.BaseBodyName = read.Text("BaseBodyName");
  // A body without a base is its own base. The body's own name and series have to be read before
  // these two fallbacks copy them.
  if (info.BaseBodyName.empty()) info.BaseBodyName = info.BodyName;
  info.BaseBodySeries = read.Text("BaseBodySeries");
  if (info.BaseBodySeries.empty()) info.BaseBodySeries = info.BodySeries;
  info.ProFileType = read.Text("ProFileType");
}

// Order matters here: each LastAddress call uses the first address and size stored just above it,
// and the ROM spaces at the end use AppMaxSize. Moving a line above its inputs would compute from
// whatever info held before.
void FillAreas(const PropertyReader& read, BODY_INFO& info) {
  info.ChipType = read.Signed("ChipType");
  info.MemoryWidth = read.Signed("MemoryWidth");
  info.AppMaxSize = read.Unsigned("AppMaxSize");
  info.AppMinAddress = read.Unsigned("AppMinAddress");
  info.APPMaxAddress = read.LastAddress("APPMaxAddress", info.AppMinAddress, info.AppMaxSize);
  info.BootMaxSize = read.Unsigned("BootMaxSize");
  info.BootMinAddress = read.Unsigned("BootMinAddress");
  info.BootMaxAddress = read.LastAddress("BootMaxAddress", info.BootMinAddress, info.BootMaxSize);
  info.OptionMaxSize = read.Unsigned("OptionMaxSize");
  info.OptionMinAddress = read.Unsigned("OptionMinAddress");
  info.OptionMaxAddress = read.LastAddress("OptionMaxAddress", info.OptionMinAddress, info.OptionMaxSize);
  info.OptionReadHexFile = read.Signed("OptionReadHexFile");
  info.NVDSMaxSize = read.Unsigned("NVDSMaxSize");
  info.NVDSAddress = read.Unsigned("NVDSAddress");
  info.NVDSBaseAddress = read.Unsigned("NVDSBaseAddress");
  info.EFUSEMaxSize = read.Unsigned("EFUSEMaxSize");
  info.EFUSEMinAddress = read.Unsigned("EFUSEMinAddress");
  info.EFUSEMaxAddress = read.LastAddress("EFUSEMaxAddress", info.EFUSEMinAddress, info.EFUSEMaxSize);
  info.ProFileSize = read.RomSpace("ProFileSize", info.AppMaxSize);
  info.ChipRomSpace = read.RomSpace("ChipRomSpace", info.AppMaxSize);
  info.ProRomSpace = read.RomSpace("ProRomSpace", info.AppMaxSize);
  info.LoadRomSpace = read.RomSpace("LoadRomSpace", info.AppMaxSize);
  info.ReadRomSpace = read.RomSpace("ReadRomSpace", info.AppMaxSize);
  info.DispRomSpace = read.RomSpace("DispRomSpace", info.AppMaxSize);
  info.ChecksumRomSpace = read.RomSpace("ChecksumRomSpace", info.AppMaxSize);
}

void FillSwitches(const PropertyReader& read, BODY_INFO& info) {
  // The first entry fixes the pair type that the braced ones convert to, so a switch added here
  // needs a field of the same type as EnableChipErase. These switches get -1 when the file leaves
  // them empty, which tells "not stated" from a written 0.
  for (auto [name, field] : {std::pair{"EnableChipErase", &info.EnableChipErase},
                             {"EnablePageErase", &info.EnablePageErase},
                             {"SelectEraseIndex", &info.SelectEraseIndex},
                             {"SelectResetIndex", &info.SelectResetIndex},
                             {"ShowChecksum", &info.ShowChecksum},
                             {"ShowCodeOption", &info.ShowCodeOption},
                             {"ShowWDTFrequency", &info.ShowWDTFrequency},
                             {"ShowIRCFrequency", &info.ShowIRCFrequency},
                             {"ShowProtectStatus", &info.ShowProtectStatus},
                             {"Show3PartChecksum", &info.Show3PartChecksum},
                             {"ShowARM32CodeDesc", &info.ShowARM32CodeDesc},
                             {"ShowARM32OpetionDesc", &info.ShowARM32OpetionDesc},
                             {"EraseDialogType", &info.EraseDialogType},
                             {"DownloadConfigDialogType", &info.DownloadConfigDialogType}}) {
    *field = read.SignedOr(name, -1);
  }
  // These three have real defaults instead of -1, so a body file that omits them still yields a
  // usable value.
  info.CheckRomSpace = read.SignedOr("CheckRomSpace", 0);
  info.AllowReadWriter = read.SignedOr("AllowReadWriter", 1);
  info.ProtectReserse = read.SignedOr("ProtectReserse", 0);
}

void FillLists(const PropertyReader& read, BODY_INFO& info) {
  info.CodeOptionNum = read.Signed("CodeOptionNum");
  ParseAddrValueList(read.Text("CodeOptionValue"), info.CodeOptionValue);
  ParseAddrValueList(read.Text("CodeOptionRead"), info.CodeOptionRead);
  info.Package.clear();
  SplitString(read.Text("Package").c_str(), ';', info.Package);
  ParseHexList(read.Text("ProtectChipAddrOfWords"), info.ProtectChipAddrOfWords);
  ParseHexList(read.Text("ProtectChipBitOfAddr"), info.ProtectChipBitOfAddr);
  ParseHexList(read.Text("EnableProtectChipBitOfValue"), info.EnableProtectChipBitOfValue);
  info.IrcTrimChipAddrOfBytes = read.Unsigned("IrcTrimChipAddrOfBytes");
  info.WdtTrimChipAddrOfBytes = read.Unsigned("WdtTrimChipAddrOfBytes");
  info.ChkHChipAddrOfBytes = read.Unsigned("ChkHChipAddrOfBytes");
  info.ChkLChipAddrOfBytes = read.Unsigned("ChkLChipAddrOfBytes");
  info.ChkHexAddrOfBytes = read.Unsigned("ChkHexAddrOfBytes");
}

// The number before the stop character (or the end), read as ParseBool reads it, in 16 bits.
uint32_t Word(std::string_view text) { return static_cast<uint16_t>(ParseBool(std::string(text).c_str())); }

std::string_view SkipBlanks(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The number a chip-id list key is written as ("1", "2", ...); 0 for any other key.
int32_t ListKeyNumber(std::string_view key) {
  constexpr size_t kMaxDigits = 10;
  // Refusing a leading '0' means "01" cannot stand in for "1", so each number has one spelling.
  // The limit of ten digits keeps the sum below far inside 64 bits; the last check then turns a
  // key such as "2147483648" into 0.
  if (key.empty() || key.size() > kMaxDigits || key.front() == '0') return 0;
  int64_t number = 0;
  for (const char digit : key) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  return number <= INT32_MAX ? static_cast<int32_t>(number) : 0;
}

uint32_t OptionValue(const Json::Value& list, Json::ArrayIndex index) {
  // A missing entry counts as 0, so callers can ask for words that a short or null list does not
  // have.
  if (!list.isArray() || index >= list.size()) return 0;
  return static_cast<uint32_t>(JsonToInt64(JsonMember(list[index], "value")));
}

}  // namespace

// The name becomes one step of a path. An empty name or "." would match the group folder itself,
// ".." its parent, and a separator would reach into other folders.
bool IsPlainBodyName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

bool SearchBodyDirectory(const std::string& bodyName, std::string& folder) {
  if (!IsPlainBodyName(bodyName)) return false;
  // Bodies lie two levels down, as MCU8/body/<group>/<body>. Groups are tried in path order and
  // the first hit ends the search, so a match differing only in letter case in an earlier group is
  // taken before an exact one in a later group. folder is written only on success.
  for (const fs::directory_entry& group : SortedEntries(JoinPath(ProgramFolder(), kBodyFolder))) {
    std::error_code error;
    if (!group.is_directory(error)) continue;
    if (const std::optional<fs::path> body = FindEntry(group.path(), bodyName)) {
      folder = body->string();
      return true;
    }
  }
  return false;
}

// True means the body's folder was found, not that its files were read: a description that fails
// to load keeps modifiedTime 0 and a null tree. bodyName is stored as the caller spelled it;
// source and startAddress are left to the caller.
bool LoadBodyXml(const std::string& bodyName, BODY_XML& body) {
  std::string folder;
  if (!SearchBodyDirectory(bodyName, folder)) return false;
  body.bodyName = bodyName;
  // Both trees are emptied first because ChipDescriptionToJson leaves the old JSON in place on
  // failure, which would mix a previous body's data into this one.
  body.bodyFile = TIMED_JSON();
  body.proFile = TIMED_JSON();
  ChipDescriptionToJson(FileIn(folder, bodyName + ".xml"), body.bodyFile);
  ChipDescriptionToJson(FileIn(folder, bodyName + "Pro.xml"), body.proFile);
  return true;
}

// The root element's own name does not appear in the result: its children become the top-level
// members, which is why callers look up "Properties" or "ProOption" directly. json is untouched on
// failure.
bool ChipDescriptionToJson(std::span<const uint8_t> bytes, Json::Value& json) {
  CRefPtr<IQZXmlFile> file;
  CRefPtr<IQZXmlNode> root;
  if (FAILED(OpenXmlFile(bytes, file.Put())) || FAILED(file->GetRoot(root.Put()))) return false;
  json = ChildrenToJson(root.Get());
  return true;
}

void ChipDescriptionToJson(const std::string& path, TIMED_JSON& description) {
  // Zeroed before anything can fail and set again only after the parse succeeds, so a nonzero time
  // vouches for the tree beside it.
  description.modifiedTime = 0;
  if (path.empty()) {
    InvalidArgument();
    return;
  }
  std::vector<uint8_t> bytes;
  if (LoadFileBytes(path.c_str(), bytes) == 0 || !ChipDescriptionToJson(bytes, description.json)) return;
  description.modifiedTime = static_cast<uint64_t>(GetFileModifiedTime(path.c_str()));
}

int FillBodyInfo(const BODY_XML& body, BODY_INFO& info) {
  const Json::Value& properties = JsonMember(body.bodyFile.json, "Properties");
  // Without a "Properties" object info stays exactly as the caller passed it. Otherwise the four
  // fillers run; each writes its own fields, so their order among themselves is free.
  if (!properties.isObject()) return 0;
  const PropertyReader read(properties);
  FillTexts(read, info);
  FillAreas(read, info);
  FillSwitches(read, info);
  FillLists(read, info);
  return 1;
}

int ReadBodyProOption(const BODY_XML& body, PRO_OPTION& options) {
  const Json::Value& section = JsonMember(body.proFile.json, "ProOption");
  if (!section.isObject()) return 0;
  for (auto [name, field] : {std::pair{"VoltageVPP", &options.VoltageVPP},
                             {"VoltageVDD", &options.VoltageVDD},
                             {"OffsetVPP", &options.OffsetVPP},
                             {"OffsetVDD", &options.OffsetVDD},
                             {"IrcTrimming", &options.IrcTrimming},
                             {"WdtTrimming", &options.WdtTrimming},
                             {"IDLEN", &options.IDLEN},
                             {"ID1", &options.ID1},
                             {"ID2", &options.ID2},
                             {"ID3", &options.ID3},
                             {"CheckMode", &options.CheckMode}}) {
    *field = static_cast<uint16_t>(JsonToInt64(JsonMember(section, name)));
  }
  return 1;
}

int ReadBodyCodeOptions(const PROGRAM_INFO& program, PROGRAM_CODE_OPTIONS& options) {
  // Checked before the lookup because JsonCpp rejects a member query on a value that is neither
  // object nor null.
  if (!program.programData.isObject() || !program.programData.isMember("CodeOption")) return 0;
  const Json::Value& codeOption = program.programData["CodeOption"];
  options = PROGRAM_CODE_OPTIONS();
  options.oldValue = static_cast<uint32_t>(JsonToInt64(JsonMember(codeOption, "OldValue")));
  const Json::Value& list = JsonMember(codeOption, "Option");
  // A null "Option" is an ordinary result for a code option with no placed words: the call still
  // succeeds, with oldValue set and no entries.
  if (!list.isArray()) return 1;
  // Entries past kMaxCodeOptions are dropped silently.
  const auto count = static_cast<Json::ArrayIndex>(std::min<size_t>(list.size(), kMaxCodeOptions));
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    options.options.addresses[i] = static_cast<uint32_t>(JsonToInt64(JsonMember(list[i], "addr")));
    options.options.values[i] = static_cast<uint32_t>(JsonToInt64(JsonMember(list[i], "value")));
  }
  options.options.count = static_cast<int32_t>(count);
  return 1;
}

std::vector<std::string> ReadChipIdCatalogue() {
  std::string text;
  if (!ReadWholeFile(JoinPath(ProgramFolder(), kChipIdList), &text)) return {};
  const auto count = static_cast<int32_t>(ReadProfileTextInt(text, kChipIdSection, "BodyNumber", 0));
  // Only the keys the section holds are read: the count is a text anyone (or the updater) may
  // have written, and a huge one must not keep the caller looking for keys that are not there.
  std::map<int32_t, std::string> listed;
  for (const auto& [key, value] : ReadProfileTextSection(text, kChipIdSection)) {
    const int32_t number = ListKeyNumber(key);
    // Keys that are not plain numbers come back as 0 and are skipped here too. A count of zero or
    // less leaves the list empty.
    if (number < 1 || number > count) continue;
    const std::string_view name = SkipBlanks(std::string_view(value).substr(0, kMaxListedName));
    // The map puts the bodies in number order whatever their order in the file, and emplace keeps
    // the first of two equal keys. For a blank value find_last_not_of gives npos, and npos + 1 is
    // 0, so an empty name is stored.
    listed.emplace(number, name.substr(0, name.find_last_not_of(" \t") + 1));
  }
  std::vector<std::string> bodies;
  bodies.reserve(listed.size());
  // Gaps close up: keys 1 and 3 give a list of two, so a position in it is not the key's number.
  for (auto& entry : listed) bodies.push_back(std::move(entry.second));
  return bodies;
}

bool ReadChipIdList(const std::string& bodyName) {
  if (bodyName.empty()) return false;
  for (const std::string& listed : ReadChipIdCatalogue()) {
    if (CompareNoCase(listed.c_str(), bodyName.c_str()) == 0) return true;
  }
  return false;
}

uint32_t GetCodeOptionWords(const BODY_XML& body, const Json::Value& optionList) {
  const uint32_t w0 = OptionValue(optionList, 0);
  const uint32_t w1 = OptionValue(optionList, 1);
  // Only the low byte of the third word is used, since it ends up as the top byte of a 32-bit
  // result.
  const uint32_t w2 = OptionValue(optionList, 2) & 0xFF;
  const Json::Value& properties = JsonMember(body.bodyFile.json, "Properties");
  const std::string series = JsonToString(JsonMember(properties, "BodySeries"));
  const std::string baseSeries = JsonToString(JsonMember(properties, "BaseBodySeries"));
  const std::optional<ChipGroup> group =
      FirstChipGroup(ChipGroup::SERIES_CODE_WORD_A, ChipGroup::SERIES_CODE_WORD_P, series, baseSeries);
  // A series outside these groups has its words joined low word first: 0x5678 and 0x1234 give
  // 0x12345678.
  if (!group) return w0 | (w1 << 16);
  switch (*group) {
    case ChipGroup::SERIES_CODE_WORD_B:
    case ChipGroup::SERIES_CODE_WORD_G:
    case ChipGroup::SERIES_CODE_WORD_L:
      // Only the part above the low byte counts: 0x1234 gives 0x12.
      return w0 >> 8;
    case ChipGroup::SERIES_CODE_WORD_C:
    case ChipGroup::SERIES_CODE_WORD_J:
    case ChipGroup::SERIES_CODE_WORD_O:
      return w0 | (w1 << 16);
    case ChipGroup::SERIES_CODE_WORD_E:
      // The high byte of the first word goes above the second: w0 0x1200 and w1 0x3456 give
      // 0x123456. The mask keeps the result to 24 bits.
      return (w1 | ((w0 & 0xFF00) << 8)) & 0xFFFFFF;
    case ChipGroup::SERIES_CODE_WORD_I:
      // The mirror of the case above, with the words' roles swapped: w0 0x3456 and w1 0x1200 give
      // 0x123456.
      return (w0 | ((w1 & 0xFF00) << 8)) & 0xFFFFFF;
    case ChipGroup::SERIES_CODE_WORD_M:
      // From the top: low byte of w2, then w0, then w1. With w2 0x12, w0 0x3456 and w1 0x78 the
      // result is 0x12345678.
      return w1 | ((w0 | (w2 << 16)) << 8);
    default:
      // Groups of the searched range without a case of their own use the first word alone.
      return w0;
  }
}

void AddAddrValueNumber(Json::Value& array, uint32_t address, uint32_t value) {
  // Both numbers are written as decimal texts, the form in which the option tables hold their
  // entries.
  AddAddrValueItem(array, std::to_string(address).c_str(), std::to_string(value).c_str());
}

void AddAddrValueItem(Json::Value& array, const char* address, const char* value) {
  // A fresh null member turns into an array on the first append; any other value that is not an
  // array is replaced and lost.
  if (!array.isArray()) array = Json::Value(Json::arrayValue);
  Json::Value item(Json::objectValue);
  item["addr"] = address != nullptr ? address : "";
  item["value"] = value != nullptr ? value : "";
  array.append(std::move(item));
}

std::string CodeOptionIniPath() { return JoinPath(ProgramFolder(), kCodeOptionIni); }

int WriteCodeOptionIni(const std::string& file, const char* key, int32_t value) {
  return WritePrivateProfileString(kCodeOptionSection, key, std::to_string(value).c_str(), file.c_str()) !=
                 FALSE
             ? 1
             : 0;
}

int32_t MemoryTypeFromName(const std::string& name) {
  for (auto [text, type] : {std::pair{"FLASH", kMemoryFlash},
                            {"OTP", kMemoryOtp},
                            {"MTP", kMemoryMtp},
                            {"REGISTER", kMemoryRegister}}) {
    if (CompareNoCase(name.c_str(), text) == 0) return type;
  }
  return 0;
}

// Reads "address:value;address:value" into one flat list, addresses at even places and their
// values behind them: "a:b;c:d" gives a, b, c, d. The two are pushed together, so the length is
// always even.
void ParseAddrValueList(const std::string& text, std::vector<uint32_t>& list) {
  list.clear();
  std::string_view rest = text;
  while (true) {
    rest = SkipBlanks(rest);
    const size_t colon = rest.find(':');
    // Ends the list at a trailing ';' or at an incomplete last pair: "a:b;c:" yields only a and b.
    if (colon == std::string_view::npos || colon + 1 == rest.size()) return;
    const uint32_t address = Word(rest.substr(0, colon));
    rest = SkipBlanks(rest.substr(colon + 1));
    const size_t semicolon = rest.find(';');
    list.push_back(address);
    list.push_back(Word(rest.substr(0, semicolon)));
    if (semicolon == std::string_view::npos) return;
    rest = rest.substr(semicolon + 1);
  }
}

void ParseHexList(const std::string& text, std::vector<int32_t>& list) {
  list.clear();
  std::vector<std::string> items;
  SplitString(text.c_str(), ';', items);
  // Items are hexadecimal with or without letters: "FF;10" gives 255 and 16.
  for (const std::string& item : items) list.push_back(StrToL32(item.c_str(), nullptr, 16));
}

}  // namespace velmora
