/*
 * Turns a program's UserCfg words and its download settings into a fixed-size block of big-endian
 * words, and reads and saves the values behind it. BuildBlock starts from the table that
 * ReadUserCfg yields, lets model layouts overwrite it, then moves or adds words by series and puts
 * a checksum last. The count n passes from step to step and tells where the next word goes, so the
 * order of the steps decides the layout. ReadRollCode supplies the mode for one step, and
 * SaveUserConfig replaces the entries that later builds read.
 */
#include "mcu8/UserConfig.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "mcu8/ProgramChecksum.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "program/ChipGroups.h"
#include "qzx/utilstr.h"

namespace velmora::mcu8v0 {

namespace {

constexpr size_t kBlockWords = kUserConfigBlockSize / 2;
constexpr char kLastUserConfigFile[] = "lastUserConfig.ini";
constexpr char kRollCodeModeTwo[] = "方式二";

// Writes into the block and drops whatever would land beyond its end.
class CBlockWriter {
 public:
  // Filling first means that any byte no step writes goes out as 0xFF.
  explicit CBlockWriter(USER_CONFIG_BLOCK& block) : block_(block) { block_.fill(0xFF); }

  void Byte(size_t at, uint8_t value) {
    if (at < block_.size()) block_[at] = value;
  }
  void Word(size_t index, uint16_t value) { Number(2 * index, value, 2); }
  // Reads back what Word wrote, high byte first; an index past the block gives 0xFFFF, the same as
  // an unwritten word.
  uint16_t WordAt(size_t index) const {
    return 2 * index + 1 < block_.size()
               ? static_cast<uint16_t>(block_[2 * index] << 8 | block_[2 * index + 1])
               : 0xFFFF;
  }
  // The low `width` bytes of the value, most significant first.
  void Number(size_t at, uint32_t value, int width) {
    // With width 4, 0x12345678 is stored as 12 34 56 78; with width 2 only 56 78 is stored.
    for (int i = 0; i < width; ++i)
      Byte(at + static_cast<size_t>(i), static_cast<uint8_t>(value >> 8 * (width - 1 - i)));
  }

 private:
  USER_CONFIG_BLOCK& block_;
};

// Flags of the block: 0x00 when set, 0xFF when not.
uint8_t Flag(int32_t set) { return set != 0 ? 0x00 : 0xFF; }

bool IsModel(ChipGroup group, const MCU8_DOWNLOAD_CTX& context) {
  return InChipGroup(group, context.program.bodyName, context.bodyInfo.BaseBodyName);
}

bool IsSeries(ChipGroup group, const MCU8_DOWNLOAD_CTX& context) {
  return InChipGroup(group, context.bodyInfo);
}

// BuildBlock and UserConfigChecksum both ask this before they move word 10 to word 16. Local
// programs keep their words in place.
bool RelocatesWord(const MCU8_DOWNLOAD_CTX& context) {
  return context.isLocalProgram == 0 && IsSeries(ChipGroup::SERIES_RELOCATED_WORD, context);
}

// The fields are packed by byte without alignment, for example a flag at 14 and a four-byte sum at
// 15. They fill bytes 0 to 39, which is why BuildBlock then sets n to 20 words.
void Write32BitLayout(const MCU8_DOWNLOAD_CTX& context, CBlockWriter& out) {
  const HEX_DATA_INFO& hex = context.hexData;
  out.Number(0, 0xFFFFFFFF, 4);
  out.Number(4, hex.aprom_checksum, 4);
  out.Number(8, hex.aprom_checksum_v1, 4);
  out.Number(12, hex.apromprogramsize, 2);
  out.Byte(14, Flag(context.downloadBoot));
  out.Number(15, hex.boot_checksum, 4);
  out.Number(19, hex.boot_checksum_v1, 4);
  out.Number(23, hex.bootprogramsize, 2);
  out.Number(25, hex.codeoption, 4);
  out.Number(29, hex.option_checksum, 4);
  out.Number(33, hex.option_checksum_v1, 4);
  out.Byte(37, Flag(context.downloadApplication));
  out.Byte(38, Flag(context.downloadOption));
  out.Byte(39, Flag(context.decrypt));
}

// Uses the flag places of the 32-bit layout, 14, 37 and 38, and blanks bytes 0 to 13. The
// remaining bytes keep what earlier steps wrote.
void WritePartFlags(const HEX_DATA_INFO& hex, CBlockWriter& out) {
  for (size_t at = 0; at < 14; ++at) out.Byte(at, 0xFF);
  out.Byte(14, Flag(hex.bootprogram));
  out.Byte(37, Flag(hex.apromprogram));
  out.Byte(38, Flag(hex.optionprogram));
}

// The version 1 series rules after the common ones; false when the imported configuration
// does not fit.
bool AppendVersion1Rules(const MCU8_DOWNLOAD_CTX& context, CBlockWriter& out, size_t& n) {
  if (IsSeries(ChipGroup::SERIES_V1_LAST_BYTES, context)) {
    // The four bytes that end two bytes before the end of the program as read.
    const PROGRAM_BUFFER* program = context.program.FindBuffer("program");
    const size_t size = program != nullptr ? std::min<size_t>(program->size, program->data.size()) : 0;
    // A shorter program would make size - 6 wrap around. With 16 bytes the copy takes bytes 10 to
    // 13.
    if (size > 5) {
      for (size_t i = 0; i < 4; ++i) out.Byte(2 * n + i, program->data[size - 6 + i]);
      n += 2;
    }
  }
  if (IsSeries(ChipGroup::SERIES_V1_IMPORTED_CONFIG, context)) {
    // Two choice flags come first, then 0x00 and the packed stream that PackUserConfigRows left in
    // the context, or a lone 0xFF when there is no stream or options are not downloaded.
    std::vector<uint8_t> bytes = {Flag(context.downloadChoiceA), Flag(context.downloadChoiceB)};
    const size_t streamLength = std::min<size_t>(context.userCfgStreamLength, context.userCfgStream.size());
    if (context.downloadOption != 0 && streamLength > 0) {
      bytes.push_back(0x00);
      bytes.insert(bytes.end(), context.userCfgStream.begin(),
                   context.userCfgStream.begin() + static_cast<long>(streamLength));
    } else {
      bytes.push_back(0xFF);
    }
    const size_t at = 2 * n;
    // Tested before writing, because the block writer would silently drop the tail and leave a
    // truncated stream.
    if (at + bytes.size() > kUserConfigBlockSize) return false;
    for (size_t i = 0; i < bytes.size(); ++i) out.Byte(at + i, bytes[i]);
    // Rounds up to whole words: with n at 5 and 7 bytes to add, the data ends at byte 17 and n
    // becomes 9.
    n = (at + bytes.size() + 1) / 2;
  }
  return true;
}

int BuildBlock(const MCU8_DOWNLOAD_CTX& context, const ROLL_CODE_TEXT& rollCodeText, USER_CONFIG_BLOCK& block,
               bool version1) {
  CBlockWriter out(block);
  USER_CFG_TABLE table;
  size_t n = static_cast<size_t>(ReadUserCfg(context.program, table));
  for (size_t i = 0; i < n; ++i) out.Word(i, table.value[i]);
  if (IsModel(version1 ? ChipGroup::MODELS_V1_32BIT_USER_CONFIG : ChipGroup::MODELS_32BIT_USER_CONFIG,
              context)) {
    Write32BitLayout(context, out);
    n = 20;
    if (version1) {
      out.Byte(40, Flag(context.hexData.flash_data));
      out.Number(41, context.hexData.flash_checksum, 4);
      // 45 bytes: the words that cover them.
      n = 23;
    }
  }
  // Runs after the 32-bit layout, so for a model in both groups these flags win and n returns to
  // 20.
  if (IsModel(ChipGroup::MODELS_PART_FLAGS, context)) {
    WritePartFlags(context.hexData, out);
    n = 20;
  }
  const bool checksumBody = IsModel(ChipGroup::MODELS_CONFIG_CHECKSUM, context);
  if (!checksumBody) {
    if (RelocatesWord(context)) {
      // Word 10 has to be copied before it is blanked. With 16 table words, n grows to 17 and so
      // covers word 16.
      out.Word(16, out.WordAt(10));
      out.Word(10, 0xFFFF);
      ++n;
    } else if (IsSeries(ChipGroup::SERIES_ROLL_CODE_MODE, context)) {
      ROLL_CODE rollCode;
      // The record is read only for its mode, which ReadRollCode takes from the view's text for
      // local programs.
      const bool modeTwo = ReadRollCode(context, context.writeLimit, rollCodeText, rollCode) != 0 &&
                           rollCode.mode == kRollCodeModeTwo;
      out.Word(2, modeTwo ? 0x00FF : 0xFFFF);
      ++n;
    } else if (n == 0) {
      // An empty configuration still yields one blank word here, so the count is not 0.
      out.Word(0, 0xFFFF);
      n = 1;
    }
  }
  if (version1 && !AppendVersion1Rules(context, out, n)) return -1;
  // The checksum goes behind everything else, but it is computed from the UserCfg table and not
  // from the finished block.
  if (checksumBody) out.Word(n++, UserConfigChecksum(context));
  // Words past the end were dropped by the writer, so the count is cut to what the block holds.
  return static_cast<int>(std::min(n, kBlockWords));
}

}  // namespace

// The return value tells how many entries were read; it is 0 when UserCfg is missing or no array.
// Entries beyond kUserConfigEntries are ignored, and numbers keep their low 16 bits, so 0x12345 is
// read as 0x2345.
int ReadUserCfg(const PROGRAM_INFO& program, USER_CFG_TABLE& table) {
  table.count = 0;
  const Json::Value& entries = JsonMember(program.programData, "UserCfg");
  if (!entries.isArray()) return 0;
  const size_t count = std::min<size_t>(entries.size(), kUserConfigEntries);
  for (size_t i = 0; i < count; ++i) {
    const Json::Value& entry = entries[static_cast<Json::ArrayIndex>(i)];
    table.address[i] = static_cast<uint16_t>(JsonToInt64(JsonMember(entry, "addr")));
    table.value[i] = static_cast<uint16_t>(JsonToInt64(JsonMember(entry, "value")));
  }
  return static_cast<int>(count);
}

// Lays the words out high byte first, as in the block, and returns the low 16 bits of the
// checksum's second value. An empty table gives 0 without computing anything.
uint16_t UserConfigChecksum(const MCU8_DOWNLOAD_CTX& context) {
  USER_CFG_TABLE table;
  size_t n = static_cast<size_t>(ReadUserCfg(context.program, table));
  if (RelocatesWord(context)) {
    table.value[16] = table.value[10];
    table.value[10] = 0xFFFF;
    n = std::min(n + 1, kUserConfigEntries);
  }
  if (n == 0) return 0;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < n; ++i) {
    bytes.push_back(static_cast<uint8_t>(table.value[i] >> 8));
    bytes.push_back(static_cast<uint8_t>(table.value[i]));
  }
  return static_cast<uint16_t>(
      ProgramChecksum64(bytes, static_cast<uint32_t>(bytes.size()), false, false).value);
}

// Never returns -1, because only the version 1 rules can refuse.
int BuildUserConfigBlock(const MCU8_DOWNLOAD_CTX& context, const ROLL_CODE_TEXT& rollCodeText,
                         USER_CONFIG_BLOCK& block) {
  return BuildBlock(context, rollCodeText, block, false);
}

// Returns -1 when the imported configuration does not fit; the block has then already been partly
// filled and must not be used.
int BuildUserConfigBlockV1(const MCU8_DOWNLOAD_CTX& context, const ROLL_CODE_TEXT& rollCodeText,
                           USER_CONFIG_BLOCK& block) {
  return BuildBlock(context, rollCodeText, block, true);
}

// Writes the values both to the ini file, in a section named after the body, and into the program
// data. Address 16 with value 0xA5 is saved as addr0x0010=0x00a5. A program without UserCfg has
// nothing to save and counts as success.
bool SaveUserConfig(MCU8_DOWNLOAD_CTX& context, const USER_CFG_TABLE& table) {
  Json::Value& data = context.program.programData;
  if (!data.isObject() || !data.isMember("UserCfg")) return true;
  const std::string file = JoinPath(ProgramFolder(), kLastUserConfigFile);
  Json::Value entries;
  bool kept = true;
  for (size_t i = 0; i < table.count; ++i) {
    Json::Value entry(Json::objectValue);
    entry["addr"] = table.address[i];
    entry["value"] = table.value[i];
    entries.append(entry);
    if (WritePrivateProfileString(context.bodyInfo.BodyName.c_str(),
                                  FormatText("addr0x%04x", table.address[i]).c_str(),
                                  FormatText("0x%04x", table.value[i]).c_str(), file.c_str()) == FALSE) {
      // A failed write does not stop the loop: the other entries are still tried and the program
      // data is updated either way.
      kept = false;
    }
  }
  data["UserCfg"] = entries;
  return kept;
}

// A negative request becomes 0, which the view describes as no limit.
uint16_t RollCodeWriteCount(int64_t asked) {
  return static_cast<uint16_t>(std::clamp<int64_t>(asked, 0, kMaxRollCodeWriteCount));
}

// Returns 0 and leaves the record untouched when the program has no RollCode. Local programs take
// their values, write count included, from the view's texts; others read the program data and use
// the writeCount passed in.
int ReadRollCode(const MCU8_DOWNLOAD_CTX& context, int64_t writeCount, const ROLL_CODE_TEXT& rollCodeText,
                 ROLL_CODE& record) {
  const Json::Value& data = context.program.programData;
  if (!data.isObject() || !data.isMember("RollCode")) return 0;
  ROLL_CODE read;
  int64_t asked = writeCount;
  if (context.isLocalProgram != 0) {
    const auto text = [&](const char* key, int column) {
      return rollCodeText ? rollCodeText(key, column) : std::string();
    };
    const auto number = [&](const char* key, int column) {
      return static_cast<uint32_t>(ParseBool(text(key, column).c_str()));
    };
    read.address = number("id:1", 0);
    read.bytes = static_cast<uint16_t>(number("id:2", 0));
    read.begin = number("id:3", 0);
    read.step = static_cast<uint16_t>(number("id:4", 0));
    read.mode = text("id:6", 1);
    asked = number("id:5", IsSeries(ChipGroup::SERIES_ROLL_CODE_MODE, context) ? 2 : 1);
    // Without a length there is no rolling code, so its numbers are cleared; the write count still
    // applies.
    if (read.bytes == 0) read.address = read.begin = read.step = 0;
  } else {
    const Json::Value& rollCode = data["RollCode"];
    read.address = static_cast<uint32_t>(JsonToInt64(JsonMember(rollCode, "addr")));
    read.bytes = static_cast<uint16_t>(JsonToInt64(JsonMember(rollCode, "bytes")));
    read.begin = static_cast<uint32_t>(JsonToInt64(JsonMember(rollCode, "begin")));
    read.step = static_cast<uint16_t>(JsonToInt64(JsonMember(rollCode, "step")));
  }
  read.writeCount = RollCodeWriteCount(asked);
  // The requested number is kept only when the cap changed it, so the caller can tell that it was
  // cut.
  if (asked > kMaxRollCodeWriteCount)
    read.askedWriteCount = static_cast<uint32_t>(std::min<int64_t>(asked, UINT32_MAX));
  // Applies to both sources, so a length of 1 never leaves this function.
  if (read.bytes == 1) read.bytes = 2;
  record = read;
  return 1;
}

}  // namespace velmora::mcu8v0
