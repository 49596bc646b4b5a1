#include "mcu8v1/DownloadPackage.h"

#include <algorithm>
#include <span>

#include "mcu8v1/Mcu8V1Messages.h"
#include "platform/ticks.h"
#include "program/BodyFiles.h"
#include "program/Checksums.h"
#include "program/ChipGroups.h"
#include "program/HexImage.h"

namespace velmora::mcu8v1 {

namespace {

using mcu8v0::MCU8_DOWNLOAD_CTX;
using mcu8v0::ROLL_CODE;
using mcu8v0::ROLL_CODE_TEXT;
using mcu8v0::USER_CONFIG_BLOCK;

using BYTES = std::vector<uint8_t>;

// An application checksum that the program never set.
constexpr uint32_t kUnsetChecksumA = 0xFFFFFFFF;
constexpr uint32_t kUnsetChecksumB = 0xCDCDCDCD;
// Sub-kinds of the option items, which have the layout of a writer buffer's entries.
constexpr uint8_t kOptionWords = 2;
constexpr uint8_t kUserConfigWords = 1;
// Trailer bytes of the program data: a 32-bit image, or the first data-size bytes.
constexpr uint8_t kWholeImage = 1;
constexpr uint8_t kSizedImage = 2;

void Put(BYTES& out, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Item(BYTES& section, uint8_t tag, const BYTES& data) {
  section.push_back(tag);
  Put(section, static_cast<uint32_t>(data.size()), 4);
  section.insert(section.end(), data.begin(), data.end());
}

// The image of a program or boot item: four zero bytes, the bytes, the trailer, the checksum.
BYTES ImageData(std::span<const uint8_t> bytes, uint8_t trailer, uint32_t checksum) {
  BYTES data(4, 0);
  data.insert(data.end(), bytes.begin(), bytes.end());
  data.push_back(trailer);
  Put(data, checksum, 4);
  return data;
}

bool WholeWithApplicationSum(const BODY_INFO& body) {
  return body.ShowARM32CodeDesc == 1 || InChipGroup(ChipGroup::SERIES_V1_PACKAGE_CRC_A, body);
}

// The sources of the section builders: the context, and what the host's view tells.
struct SOURCES {
  const MCU8_DOWNLOAD_CTX& context;
  const ROLL_CODE_TEXT& rollCodeText;
};

// ---- the thirteen sections

void Identity(const SOURCES& s, BYTES& out) {
  const std::string& name = s.context.body.bodyName;
  // The length is one byte: a longer name is cut, never announced wrongly.
  const size_t length = std::min<size_t>(name.size(), 0xFF);
  BYTES data = {static_cast<uint8_t>(length)};
  data.insert(data.end(), name.begin(), name.begin() + static_cast<long>(length));
  data.push_back(6);
  const PRO_OPTION& pro = s.context.proOption;
  for (const uint16_t id : {pro.ID1, pro.ID2, pro.ID3}) Put(data, id, 2);
  data.push_back(0);
  Item(out, PACKAGE_CHIP_IDENTITY, data);
}

void Supplies(const SOURCES& s, BYTES& out) {
  const PRO_OPTION& pro = s.context.proOption;
  BYTES vdd = {1};
  Put(vdd, pro.VoltageVDD, 4);
  Put(vdd, pro.OffsetVDD, 4);
  Item(out, PACKAGE_SUPPLY, vdd);
  BYTES vpp = {2};
  Put(vpp, pro.VoltageVPP, 4);
  Put(vpp, pro.OffsetVPP, 4);
  Item(out, PACKAGE_SUPPLY, vpp);
}

void Trims(const SOURCES& s, BYTES& out) {
  const PRO_OPTION& pro = s.context.proOption;
  const BODY_INFO& body = s.context.bodyInfo;
  const auto trim = [&](uint8_t which, uint32_t value, uint32_t address) {
    BYTES data = {which, 0, 0, 0, 0};
    Put(data, value, 4);
    Put(data, address, 4);
    Item(out, PACKAGE_TRIM, data);
  };
  trim(1, pro.IrcTrimming, body.IrcTrimChipAddrOfBytes);
  trim(2, pro.WdtTrimming, body.WdtTrimChipAddrOfBytes);
}

void Memory(const SOURCES& s, BYTES& out) {
  const BODY_INFO& body = s.context.bodyInfo;
  BYTES data = {static_cast<uint8_t>(body.MemoryType), static_cast<uint8_t>(body.MemoryWidth), 0, 0, 0, 0};
  Put(data, s.context.dataSize, 4);
  Item(out, PACKAGE_MEMORY, data);
}

// False when the imported user configuration does not fit its block.
bool Options(const SOURCES& s, BYTES& out) {
  const MCU8_DOWNLOAD_CTX& context = s.context;
  PROGRAM_CODE_OPTIONS options;
  if (ReadBodyCodeOptions(context.program, options) != 0 && options.options.count > 0) {
    const size_t count = std::min<size_t>(static_cast<size_t>(options.options.count), 256);
    const bool wide = context.bodyInfo.ShowARM32OpetionDesc == 1 ||
                      InChipGroup(ChipGroup::SERIES_V1_OPTION_WIDE, context.bodyInfo);
    const uint32_t first = options.options.addresses[0];
    BYTES data = {kOptionWords};
    Put(data, wide ? first : first * 2, 4);
    for (size_t i = 0; i < count; ++i) Put(data, options.options.values[i], wide ? 4 : 2);
    Item(out, PACKAGE_OPTIONS, data);
  }
  USER_CONFIG_BLOCK block;
  const int words = mcu8v0::BuildUserConfigBlockV1(context, s.rollCodeText, block);
  if (words < 0) return false;
  const size_t bytes = std::min<size_t>(2 * static_cast<size_t>(words), block.size());
  // A block of nothing but its fill has no words to program.
  const bool filled = std::any_of(block.begin(), block.begin() + static_cast<long>(bytes),
                                  [](uint8_t byte) { return byte != 0xFF; });
  if (bytes > 0 && filled) {
    BYTES data = {kUserConfigWords};
    data.insert(data.end(), block.begin(), block.begin() + static_cast<long>(bytes));
    Item(out, PACKAGE_OPTIONS, data);
  }
  return true;
}

// Whether the program has rolling-code settings, read fresh.
bool ReadRollCode(const SOURCES& s, ROLL_CODE& rollCode) {
  return mcu8v0::ReadRollCode(s.context, s.context.writeLimit, s.rollCodeText, rollCode) != 0;
}

void RollCode(const SOURCES& s, BYTES& out) {
  ROLL_CODE rollCode;
  if (!ReadRollCode(s, rollCode) || rollCode.bytes == 0) return;
  BYTES data = {static_cast<uint8_t>(rollCode.step)};
  Put(data, rollCode.address, 4);
  data.push_back(static_cast<uint8_t>(rollCode.bytes * 8));
  // "begin" is 32 bits wide: a longer code gets zero high bytes, never bytes from beyond it.
  for (int i = rollCode.bytes - 1; i >= 0; --i)
    data.push_back(i < 4 ? static_cast<uint8_t>(rollCode.begin >> (8 * i)) : 0);
  Item(out, PACKAGE_ROLL_CODE, data);
}

void CheckMode(const SOURCES& s, BYTES& out) {
  BYTES data = {0, 0, 0, 0};
  Put(data, s.context.dataSize, 4);
  const uint8_t mode = static_cast<uint8_t>(s.context.proOption.CheckMode);
  if (mode != 0) data.push_back(mode);
  Item(out, PACKAGE_CHECK_MODE, data);
}

void WriteCount(const SOURCES& s, BYTES& out) {
  ROLL_CODE rollCode;
  if (!ReadRollCode(s, rollCode)) return;
  BYTES data;
  Put(data, rollCode.writeCount, 4);
  Item(out, PACKAGE_WRITE_COUNT, data);
}

void Mode(const SOURCES& s, BYTES& out) { Item(out, PACKAGE_MODE, {s.context.packageFlags[1]}); }

// False for HEX text that should go as its image but has none.
bool ProgramAndBoot(const SOURCES& s, BYTES& out) {
  const MCU8_DOWNLOAD_CTX& context = s.context;
  const PROGRAM_BUFFER* program = context.program.FindBuffer("program");
  if (program == nullptr) return true;
  const BODY_INFO& body = context.bodyInfo;
  const std::span<const uint8_t> all(program->data);
  if (!all.empty()) {
    if (WholeWithApplicationSum(body)) {
      const uint32_t set = context.hexData.aprom_checksum;
      const bool unset = set == kUnsetChecksumA || set == kUnsetChecksumB;
      Item(out, PACKAGE_PROGRAM_DATA,
           ImageData(all, kWholeImage, unset ? Crc32(all.data(), all.size()) : set));
    } else if (CarriesWholeProgram(body)) {
      Item(out, PACKAGE_PROGRAM_DATA, ImageData(all, kWholeImage, Crc32(all.data(), all.size())));
    } else if (!context.programImage.empty()) {
      // The writer takes these bytes as the image itself, so HEX text goes as its image; the
      // chip's space behind the program stays blank.
      BYTES image(context.dataSize, 0xFF);
      std::copy_n(context.programImage.begin(), std::min<size_t>(context.programImage.size(), image.size()),
                  image.begin());
      Item(out, PACKAGE_PROGRAM_DATA, ImageData(image, kSizedImage, context.hexData.checksum));
    } else if (IsHexText(all)) {
      return false;
    } else if (all.size() < context.dataSize) {
      // A program shorter than its chip's data gives no image at all, not even its boot.
      return true;
    } else {
      Item(out, PACKAGE_PROGRAM_DATA,
           ImageData(all.first(context.dataSize), kSizedImage, context.hexData.checksum));
    }
  }
  const std::vector<uint8_t>& boot = program->bootBytes;
  if (!boot.empty())
    Item(out, PACKAGE_PROGRAM_DATA, ImageData(boot, kWholeImage, Crc32(boot.data(), boot.size())));
  return true;
}

void EraseAndReset(const SOURCES& s, BYTES& out) {
  const auto& flags = s.context.packageFlags;
  Item(out, PACKAGE_ERASE_RESET, {0, flags[2], flags[0]});
}

void SerialNumber(const SOURCES& s, BYTES& out) {
  const SYSTEMTIME today = GetLocalTime();
  BYTES data = {2};
  Put(data, s.context.hexData.snnumber, 4);
  data.insert(data.end(), {static_cast<uint8_t>(today.wYear % 100), static_cast<uint8_t>(today.wMonth),
                           static_cast<uint8_t>(today.wDay), 0, 0, 0, 0});
  Item(out, PACKAGE_SERIAL_NUMBER, data);
}

void StartAddress(const SOURCES& s, BYTES& out) {
  if (s.context.body.source != BODY_XML::kChosenWithStart) return;
  BYTES data = {2};
  Put(data, s.context.body.startAddress, 4);
  Item(out, PACKAGE_START_ADDRESS, data);
}

}  // namespace

bool CarriesWholeProgram(const BODY_INFO& body) {
  return WholeWithApplicationSum(body) || body.ShowARM32CodeDesc == 2 ||
         InChipGroup(ChipGroup::SERIES_V1_PACKAGE_CRC_B, body);
}

int BuildDownloadPackage(const MCU8_DOWNLOAD_CTX& context, const ROLL_CODE_TEXT& rollCodeText, BYTES& out) {
  const SOURCES sources{context, rollCodeText};
  BYTES items;
  Identity(sources, items);
  Supplies(sources, items);
  Trims(sources, items);
  Memory(sources, items);
  if (!Options(sources, items)) return 0;
  RollCode(sources, items);
  CheckMode(sources, items);
  WriteCount(sources, items);
  Mode(sources, items);
  if (!ProgramAndBoot(sources, items)) return kPackageWithoutImage;
  EraseAndReset(sources, items);
  SerialNumber(sources, items);
  StartAddress(sources, items);
  Put(items, Crc32(items.data(), items.size()), 4);
  out.push_back(MCU8V1_MESSAGE_TAGGED);
  Put(out, static_cast<uint32_t>(items.size()), 4);
  out.insert(out.end(), items.begin(), items.end());
  return 1;
}

}  // namespace velmora::mcu8v1
