/*
 * Splits the HEX file of a 32-bit chip into application, boot, option and data flash parts, and
 * describes them in a JSON header with sizes, flags and checksums. ReadHexRegions walks the
 * records and PlaceData sorts each one by the base address in force; Describe then pads the parts
 * and computes their checksums, taking the boot part from a separate file when the program has
 * none. Load32BitProgram is a separate path: it reads the option words and stores the whole image
 * as a named buffer of the program.
 */
#include "program/Program32Bit.h"

#include <algorithm>
#include <memory>

#include "HexRecordReader.h"
#include "LoaderSupport.h"
#include "common/FileHelpers.h"
#include "common/LibraryBox.h"
#include "platform/folders.h"
#include "program/BodyFiles.h"
#include "program/BodyInfo.h"
#include "program/Checksums.h"
#include "program/ChipGroups.h"
#include "program/HexFile.h"
#include "program/HexImage.h"
#include "program/ProgramFileLoader.h"

namespace velmora {

namespace {

// The two address layouts. They differ in region ranges, boot file, padding, the byte order of the
// option value and the start value of the reversed checksum.
enum class Family { A, B };

constexpr uint32_t kCrcPolynomial = 0x04C11DB7;
constexpr uint32_t kCrcStart = 0xFFFFFFFF;
constexpr size_t kPartBlock = 512;
constexpr size_t kFlashDataSize = 2048;
constexpr uint32_t kFlashDataOffset = 0x800;
constexpr uint32_t kFlashDataLastOffset = 0xFFE;
constexpr size_t kDataFlashStart = 0xE800;
constexpr size_t kDataFlashEnd = 0xF000;
constexpr char kAddressFaultText[] = "HEX地址异常";

// Both bounds belong to the range.
bool Within(uint32_t value, uint32_t first, uint32_t last) { return value >= first && value <= last; }

// Where the first data record after an extended linear address record is placed in the
// application image, and where the last application record lay.
struct APPLICATION_CURSOR {
  // Set by a linear address record and cleared by the next data record, whichever region that one
  // goes to.
  bool afterLinear = false;
  uint32_t lastOffset = 0;
  // The offset just behind the last application bytes, from which a gap is measured.
  uint32_t lastEnd = 0;
  // Base address of the last application record; only family B keeps it.
  uint32_t lastExtended = 0;
};

void AppendApplication(BOOT_MERGE_PARTS& parts, APPLICATION_CURSOR& cursor, uint32_t offset,
                       const std::vector<uint8_t>& data, bool positioned) {
  // Only a positioned record has the gap before it filled: with lastEnd 0x100 and offset 0x110, 16
  // bytes of 0xFF go in first. Other records are joined directly to what is there.
  if (positioned && offset > cursor.lastEnd)
    parts.application.insert(parts.application.end(), offset - cursor.lastEnd, 0xFF);
  parts.application.insert(parts.application.end(), data.begin(), data.end());
  cursor.lastOffset = offset;
  cursor.lastEnd = offset + static_cast<uint32_t>(data.size());
}

// False when the family B application addresses run backwards.
bool PlaceData(Family family, uint32_t extended, uint32_t offset, const std::vector<uint8_t>& data,
               BOOT_MERGE_PARTS& parts, APPLICATION_CURSOR& cursor) {
  const bool first = cursor.afterLinear;
  cursor.afterLinear = false;
  const auto append = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
  };
  if (family == Family::A) {
    // The ranges test the base alone, without the record's offset. A linear record of 0x10 gives
    // base 0x100000, the boot part, and 0x30 gives 0x300000, the option part. Data under a base
    // outside all ranges is passed over without an error.
    if (extended < 0xE800) {
      AppendApplication(parts, cursor, offset, data, first);
    } else if (Within(extended, 0xE800, 0xEFFF)) {
      append(parts.dataFlashBytes, data);
    } else if (Within(extended, 0x100000, 0x100FFE)) {
      append(parts.bootBytes, data);
    } else if (Within(extended, 0x300000, 0x3001FF)) {
      append(parts.optionBytes, data);
    }
    return true;
  }
  if (extended <= 0x803DFFE) {
    // A smaller offset is accepted once the base has advanced, as from 0xFFF0 under 0x8000000 to 0
    // under 0x8010000. With the same or a lower base it means the addresses run backwards.
    if (first && offset < cursor.lastOffset && extended <= cursor.lastExtended) return false;
    AppendApplication(parts, cursor, offset, data, first && offset > cursor.lastOffset);
    cursor.lastExtended = extended;
  } else if (Within(extended, 0x8100000, 0x8101FFE)) {
    append(parts.bootBytes, data);
  } else if (Within(extended, 0x8300000, 0x8301FFE) && offset < kFlashDataOffset) {
    append(parts.optionBytes, data);
  } else if (Within(extended, 0x8300000, 0x8301FFE) && offset <= kFlashDataLastOffset) {
    parts.flashDataPresent = 1;
    // Bytes beyond the block are dropped: a 16-byte record at offset 0xFF8 stores its first 8.
    for (size_t i = 0; i < data.size() && offset - kFlashDataOffset + i < kFlashDataSize; ++i) {
      parts.flashDataBlock[offset - kFlashDataOffset + i] = data[i];
    }
  }
  return true;
}

// Returns 1 on success and 0 on failure. Everything is collected in a local object and moved out
// at the end, so a failed read leaves parts unchanged.
int ReadHexRegions(const char* path, BOOT_MERGE_PARTS& parts, Family family) {
  std::vector<uint8_t> text;
  if (path == nullptr || *path == '\0' || LoadFileBytes(path, text) == 0) return 0;
  BOOT_MERGE_PARTS read;
  // The block needs its full size before any record is placed, since PlaceData writes into it by
  // index; bytes no record covers stay 0xFF.
  if (family == Family::B) read.flashDataBlock.assign(kFlashDataSize, 0xFF);
  APPLICATION_CURSOR cursor;
  bool placed = true;
  hexrecord::CHexRecordReader reader;
  hexrecord::ReadRecords(text, reader, [&](const hexrecord::HEX_LINE& record) {
    if (record.type == kHexRecordLinearBase) cursor.afterLinear = true;
    if (record.type != kHexRecordData) return true;
    const std::vector<uint8_t> data(record.data, record.data + record.count);
    placed = PlaceData(family, record.base, record.offset, data, read, cursor);
    return placed;
  });
  // Tested ahead of the reader's state, because a callback that stops the reading also skips
  // Finish and leaves the reader without a fault.
  if (!placed) {
    ShowLibraryBox(kAddressFaultText, MB_ICONWARNING);
    return 0;
  }
  if (reader.refused()) return 0;
  parts = std::move(read);
  return 1;
}

void PadTo(std::vector<uint8_t>& bytes, size_t length) {
  // Only ever lengthens; longer content is not cut.
  if (bytes.size() < length) bytes.resize(length, 0xFF);
}

// Filled with 0xFF to the next multiple of the block; nothing when it is one already.
void PadToMultiple(std::vector<uint8_t>& bytes, size_t block) {
  // 700 bytes become 1024, while 512 stay 512 and an empty part stays empty.
  PadTo(bytes, (bytes.size() + block - 1) / block * block);
}

uint32_t Crc(const std::vector<uint8_t>& bytes, uint32_t start) {
  return Crc32MsbFirst(bytes.data(), bytes.size(), kCrcPolynomial, start);
}

// The checksum pair of one part: plain, and over the word-reversed bytes from reversedStart.
void PutChecksums(Json::Value& header, const char* name, const std::vector<uint8_t>& bytes,
                  uint32_t reversedStart) {
  const std::string key = name;
  header[key + "_checksum"] = Json::UInt(Crc(bytes, kCrcStart));
  header[key + "_checksum_v1"] = Json::UInt(Crc(ReverseWordBytes(bytes), reversedStart));
}

// The program's boot part, or the boot file's when the program has none.
bool BootImage(const BOOT_MERGE_PARTS& parts, Family family, std::vector<uint8_t>& boot, bool& fromProgram) {
  fromProgram = !parts.bootBytes.empty();
  if (fromProgram) {
    boot = parts.bootBytes;
  } else {
    // Only the boot bytes of this file are used; its other regions are discarded.
    BOOT_MERGE_PARTS bootFile;
    const std::string path =
        JoinPath(JoinPath(ProgramFolder(), "MCU8"), family == Family::A ? kBootFileA : kBootFileB);
    if (ReadHexRegions(path.c_str(), bootFile, family) == 0) return false;
    boot = std::move(bootFile.bootBytes);
  }
  PadToMultiple(boot, kPartBlock);
  return true;
}

std::vector<uint8_t> OptionImage(const std::vector<uint8_t>& option) {
  // The result is exactly one block: longer option data is cut and shorter data is filled with
  // 0xFF.
  std::vector<uint8_t> image(option.begin(), option.begin() + std::min(option.size(), kPartBlock));
  PadTo(image, kPartBlock);
  return image;
}

// Both reads come before the first write to the header, so a failure leaves the header as it was.
int Describe(const char* path, Json::Value& header, Family family) {
  BOOT_MERGE_PARTS parts;
  if (ReadHexRegions(path, parts, family) == 0) return 0;
  std::vector<uint8_t> boot;
  bool bootFromProgram = false;
  if (!BootImage(parts, family, boot, bootFromProgram)) return 0;

  std::vector<uint8_t> application = parts.application;
  if (family == Family::B) {
    PadToMultiple(application, kPartBlock);
  } else if (parts.dataFlashBytes.empty()) {
    // Unlike PadToMultiple this always adds something: 1024 bytes grow to 1536, and an empty
    // application becomes one block of 0xFF.
    application.resize(application.size() + kPartBlock - application.size() % kPartBlock, 0xFF);
  } else {
    // Filling up to 0xE800 puts the data flash bytes at their own address within the image, and
    // the second fill extends it to 0xF000.
    PadTo(application, kDataFlashStart);
    application.insert(application.end(), parts.dataFlashBytes.begin(), parts.dataFlashBytes.end());
    PadTo(application, kDataFlashEnd);
  }

  const std::vector<uint8_t>& o = parts.optionBytes;
  uint32_t optionValue = 0xFFFFFFFF;
  if (family == Family::A && o.size() >= 8) {
    // Bytes 6, 7, 2 and 3 form the value from the top down, so bytes 00 to 07 in sequence give
    // 0x06070203. With fewer than eight bytes the value stays 0xFFFFFFFF.
    optionValue = uint32_t{o[6]} << 24 | uint32_t{o[7]} << 16 | uint32_t{o[2]} << 8 | o[3];
  } else if (family == Family::B && !o.empty()) {
    // The first four bytes, lowest first, with missing ones read as 0xFF: bytes 12 34 give
    // 0xFFFF3412.
    std::vector<uint8_t> low(o.begin(), o.begin() + std::min<size_t>(o.size(), 4));
    PadTo(low, 4);
    optionValue = uint32_t{low[3]} << 24 | uint32_t{low[2]} << 16 | uint32_t{low[1]} << 8 | low[0];
  }

  const uint32_t reversedStart = family == Family::A ? 0 : kCrcStart;
  loader::AsObject(header);
  // Tested on the unpadded part, since padding can make an empty application look present.
  header["apromprogram"] = parts.application.empty() ? 0 : 1;
  PutChecksums(header, "aprom", application, reversedStart);
  header["apromprogramsize"] = static_cast<Json::Int>(application.size());
  header["bootprogram"] = bootFromProgram ? 1 : 0;
  PutChecksums(header, "boot", boot, reversedStart);
  header["bootprogramsize"] = static_cast<Json::Int>(boot.size());
  header["optionprogram"] = o.empty() ? 0 : 1;
  header["option_value"] = Json::UInt(optionValue);
  // Computed even without option bytes, then over a block of 0xFF.
  PutChecksums(header, "option", OptionImage(o), reversedStart);
  if (family == Family::B) {
    header["flash_data"] = parts.flashDataPresent;
    header["flash_checksum"] =
        Json::UInt(parts.flashDataPresent != 0 ? Crc(parts.flashDataBlock, kCrcStart) : 0);
  }
  return 1;
}

// The body's option area as its file gives it.
struct OPTION_AREA {
  uint32_t size = 0;
  uint32_t first = 0;
  // The last address belongs to the area.
  uint32_t last = 0;
};

// The option words of the HEX file's blocks that lie wholly inside the option area.
void ReadOptionWords(const char* path, const OPTION_AREA& area, std::map<uint32_t, uint32_t>& words) {
  HexFile hex;
  if (!hex.Load(path)) return;
  const uint32_t wordCount = area.size / 4;
  for (const HexBlock& block : hex.blocks()) {
    // A block that reaches outside the area is skipped as a whole. The sum is taken in 64 bits so
    // that a block near the top of the address range does not wrap and pass the test.
    if (block.bytes.empty() || block.address < area.first ||
        uint64_t{block.address} + block.bytes.size() - 1 > area.last)
      continue;
    // Words are put together lowest byte first, and bytes missing at the end count as 0. Bytes 78
    // 56 34 12 at eight behind the area's start give word 2 the value 0x12345678.
    for (size_t at = 0; at < block.bytes.size(); at += 4) {
      uint32_t word = 0;
      for (size_t i = 0; i < 4 && at + i < block.bytes.size(); ++i)
        word |= uint32_t{block.bytes[at + i]} << (8 * i);
      const uint32_t index = static_cast<uint32_t>(block.address + at - area.first) / 4;
      if (index < wordCount) words[index] = word;
    }
  }
}

}  // namespace

int ReadHexRegionsA(const char* path, BOOT_MERGE_PARTS& parts) {
  return ReadHexRegions(path, parts, Family::A);
}
int ReadHexRegionsB(const char* path, BOOT_MERGE_PARTS& parts) {
  return ReadHexRegions(path, parts, Family::B);
}
int Describe32BitParts(const char* path, Json::Value& header) { return Describe(path, header, Family::A); }
int Describe32BitPartsB(const char* path, Json::Value& header) { return Describe(path, header, Family::B); }

// Reverses each group of four bytes, and a shorter last group within itself: 01 02 03 04 05 06
// becomes 04 03 02 01 06 05.
std::vector<uint8_t> ReverseWordBytes(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> reversed(bytes.size());
  for (size_t group = 0; group < bytes.size(); group += 4) {
    const size_t length = std::min<size_t>(4, bytes.size() - group);
    std::reverse_copy(bytes.begin() + group, bytes.begin() + group + length, reversed.begin() + group);
  }
  return reversed;
}

int CProgramFileLoader::Load32BitProgram(const char* path, const std::vector<uint8_t>& bytes,
                                         Json::Value& header, const BODY_XML& body, PROGRAM_INFO& program) {
  BODY_INFO info;
  // A body without properties is described by the defaults.
  static_cast<void>(FillBodyInfo(body, info));
  // Cleared before the early return, so words of a program loaded earlier do not remain.
  program.optionWords.clear();
  const bool hexText =
      body.source != BODY_XML::kFromHeader && GetFileExtension(path) == ".hex" && IsHexText(bytes);
  // Nothing to do here is reported as success, without a buffer being added.
  if (!hexText && !InChipGroup(ChipGroup::SERIES_32BIT, info)) return 1;
  const OPTION_AREA area{loader::PropertyNumber(body, "OptionMaxSize"),
                         loader::PropertyNumber(body, "OptionMinAddress"),
                         loader::PropertyNumber(body, "OptionMaxAddress")};
  // A zero in any of these properties means that no option words are read.
  if (loader::PropertyNumber(body, "OptionReadHexFile") != 0 && area.size != 0 && area.first != 0 &&
      area.last != 0) {
    ReadOptionWords(path, area, program.optionWords);
    // The length is formed in 64 bits because a span over the whole 32-bit range would wrap to 0.
    if (area.first <= area.last) optionWordArea_ = HEX_SPAN{area.first, uint64_t{area.last} - area.first + 1};
  }
  std::vector<uint8_t> image;
  bool checksumsHold = true;
  // Checksums are asked for only with bodies from the chip ID list; otherwise checksumsHold keeps
  // its true and the test below passes.
  const bool checked = body.source == BODY_XML::kFromChipIdList;
  if (!ReadHexForBody(path, image, body, checked ? &checksumsHold : nullptr)) return 0;
  if (!checksumsHold) {
    errorText = "不支持的Hex文件!";
    return 0;
  }
  loader::AsObject(header)["filesize"] = Json::UInt(image.size());
  auto buffer = std::make_unique<PROGRAM_BUFFER>();
  buffer->stamp = GetFileModifiedTime(path);
  buffer->name = "32bit_program";
  // The size must be read before the next line moves the image away.
  buffer->size = static_cast<uint32_t>(image.size());
  buffer->data = std::move(image);
  loader::PutBuffer(program, std::move(buffer));
  return 1;
}

}  // namespace velmora
