/*
 * Turns one buffer into a column of labelled text rows, so that the program file, the writer and a
 * chip can be compared side by side. ChecksumTableDocument picks the path by buffer number: the
 * file's rows come from the download context, the writer's from its trailer and option blocks, the
 * chip's from the bytes read. Each path adds its rows in display order to a local CChecksumRows
 * and closes it with its own column number. Data too short for the writer's or the chip's path
 * gives an empty view instead of a partial column.
 */
#include "mcu8v1/ChecksumTable.h"

#include <algorithm>
#include <string>

#include "common/TextHelpers.h"
#include "mcu8/BufferReader.h"
#include "mcu8/CodeOptionWords.h"
#include "mcu8/ProtectionRule.h"
#include "mcu8/UserConfig.h"
#include "program/BodyFiles.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v1 {

namespace {

using G = ChipGroup;
using mcu8v0::CBufferReader;
using mcu8v0::CChecksumRows;
using mcu8v0::CHECKSUM_VIEW;
using mcu8v0::MCU8_DOWNLOAD_CTX;
using mcu8v0::MCU8_GENERATION;

// Option counts come from descriptions, so they are clamped to 0 to 256 before they index the
// option record.
constexpr int32_t kMaxOptions = 256;
// The option block that the writer's buffer holds for the chip's first option address is
// tagged with twice that address.
constexpr uint8_t kAddressedBlock = 2;
// The high-block chips keep checksum and option words in a block of their own.
constexpr size_t kHighBlockSize = 66062;
// Three option words lie at 66048, 66050 and 66052, directly before the checksum word at 66054.
// The last byte used is the IRC trim at 66061, hence the block size of 66062.
constexpr size_t kHighBlockOptions = 66048;
constexpr size_t kHighBlockChecksum = 66054;
constexpr size_t kTrimHighIrc = 66061;
constexpr size_t kTrimHighWdt = 66059;
constexpr size_t kChipConfigChecksum = 8214;

bool IsWide(const BODY_INFO& body) {
  return InChipGroup(G::MODELS_OPTION_BODY, body) || InChipGroup(G::MODELS_WIDE_WORD, body);
}

void AddNoTrimRows(CChecksumRows& rows) {
  rows.Add("IRC Frequency", "--");
  rows.Add("WDT Frequency", "--");
}

// The first matching group decides, so the order of the tests matters for a chip that belongs to
// several. The formats set a minimum width: 0x12 shows as 0x0012 in the last branch and as
// 0x000012 in the one above it.
void AddFileChecksumRows(const MCU8_DOWNLOAD_CTX& context, CChecksumRows& rows) {
  const BODY_INFO& body = context.bodyInfo;
  const mcu8v0::HEX_DATA_INFO& hex = context.hexData;
  if (InChipGroup(G::SERIES_V1_FILE_WIDE_SUM, body)) {
    rows.Add("CheckSum", FormatText("0x%08X", hex.aprom_checksum));
  } else if (InChipGroup(G::SERIES_V1_FILE_NO_SUM, body)) {
    rows.Add("CheckSum", "--");
  } else if (InChipGroup(G::SERIES_V1_FILE_WIDE_SUM_B, body)) {
    rows.Add("CheckSum", FormatText("0x%08X", hex.aprom_checksum));
  } else if (InChipGroup(G::SERIES_THREE_PART, body)) {
    rows.Add("CheckSum", FormatText("0x%08X", hex.aprom_checksum));
    rows.Add("BootCheckSum", FormatText("0x%08X", hex.boot_checksum));
    if (InChipGroup(G::MODELS_FLASH_DATA, body))
      rows.Add("FlashDataCheckSum", FormatText("0x%08X", hex.flash_checksum));
    rows.Add("CodeOption", "--");
  } else if (InChipGroup(G::SERIES_SUM24, body)) {
    rows.Add("CheckSum", FormatText("0x%06X", hex.checksum));
  } else {
    rows.Add("CheckSum", FormatText("0x%04X", hex.checksum));
  }
}

CHECKSUM_VIEW FileView(const MCU8_DOWNLOAD_CTX& context) {
  const BODY_INFO& body = context.bodyInfo;
  CChecksumRows rows;
  AddFileChecksumRows(context, rows);
  PROGRAM_CODE_OPTIONS options;
  // A failed read does not end the view; the loop below goes by the count that options holds
  // afterwards.
  static_cast<void>(ReadBodyCodeOptions(context.program, options));
  const bool wide = IsWide(body);
  // A word in optionWords under the option's index takes precedence over the program's own. Wide
  // chips show all 32 bits, others the low 16: 0x12345 appears as 0x00012345 or as 0x2345.
  for (int32_t i = 0; i < std::clamp(options.options.count, 0, kMaxOptions); ++i) {
    const auto word = context.program.optionWords.find(static_cast<uint32_t>(i));
    const uint32_t value =
        word != context.program.optionWords.end() ? word->second : options.options.values[i];
    rows.Add(FormatText("CodeOption%d", i),
             wide ? FormatText("0x%08X", value) : FormatText("0x%04X", value & 0xFFFF));
  }
  // The protection goes by the program's own words, not by the option words that replace them.
  const bool isProtected = mcu8v0::IsChipProtected(body, options.options);
  rows.Add("Protect", mcu8v0::ProtectText(isProtected));
  if (InChipGroup(G::SERIES_V1_FILE_NO_PROTECT, body)) rows.Override("Protect");
  if (InChipGroup(G::SERIES_V1_FILE_NO_SUM, body)) {
    rows.Override("CheckSum");
    rows.Override("Protect");
  }
  AddNoTrimRows(rows);
  // Computed from the context here, while ChipView reads the stored word from the chip's data, so
  // the two rows can be compared.
  if (InChipGroup(G::MODELS_CONFIG_CHECKSUM, body))
    rows.Add("ConfigCheckSum", FormatText("0x%04X", mcu8v0::UserConfigChecksum(context)));
  CHECKSUM_VIEW view;
  view.document = rows.Document(0);
  // Only a protected server program is hidden. A serial-number program is the operator's own
  // file: hidden behind zeros, the memory viewer showed a program, writer and chip of zeros
  // that nothing held.
  view.hideBuffers = isProtected && context.isLocalProgram == 0;
  return view;
}

CHECKSUM_VIEW WriterView(const MCU8_DOWNLOAD_CTX& context, std::span<const uint8_t> buffer,
                         const WRITER_BUFFER_PARTS& writer) {
  const BODY_INFO& body = context.bodyInfo;
  if (buffer.size() < context.dataSize) return {};
  CChecksumRows rows;
  // The sum is the one the writer's trailer delivered, not one computed over buffer. Only its low
  // 16 bits are shown: 0x12345678 gives 0x5678.
  rows.Add("CheckSum", FormatText("0x%04X", writer.header.trailerValue & 0xFFFF));
  const uint32_t firstAddress = body.CodeOptionValue.empty() ? 0 : body.CodeOptionValue.front();
  // For a first option address of 0x1000 this finds the first entry of sub-kind 2 with value
  // 0x2000. Without an address list it looks for value 0.
  const auto block =
      std::find_if(writer.options.begin(), writer.options.end(), [&](const BUFFER_ENTRY& entry) {
        return entry.subKind == kAddressedBlock && entry.value == 2 * firstAddress;
      });
  PROGRAM_CODE_OPTIONS options;
  uint32_t codeWord = 0;
  if (block != writer.options.end()) {
    CBufferReader read(block->data);
    // The first two words form one 32-bit value: 0x1234 followed by 0xABCD gives 0xABCD1234.
    // Without a block it stays 0, and the option description is still read with it.
    codeWord = read.Word(0) | static_cast<uint32_t>(read.Word(2)) << 16;
    const int32_t count = std::clamp(body.CodeOptionNum, 0, kMaxOptions);
    // Words from index 2 on go straight into the record, and only if the block holds the full
    // count: four options need 8 bytes, with words 2 and 3 at offsets 4 and 6. They must be in
    // place before ReadCodeOptionIni receives the record.
    if (count > 2 && block->data.size() >= 2 * static_cast<size_t>(count)) {
      for (int32_t j = 2; j < count; ++j) options.options.values[j] = read.Word(2 * static_cast<size_t>(j));
    }
  }
  static_cast<void>(mcu8v0::ReadCodeOptionIni(MCU8_GENERATION::V1, codeWord, body, options, true));
  for (int32_t i = 0; i < std::clamp(options.options.count, 0, kMaxOptions); ++i)
    rows.Add(FormatText("CodeOption%d", i), FormatText("0x%04X", options.options.values[i] & 0xFFFF));
  rows.Add("Protect", mcu8v0::ProtectText(mcu8v0::IsChipProtected(body, options.options)));
  AddNoTrimRows(rows);
  CHECKSUM_VIEW view;
  view.document = rows.Document(1);
  return view;
}

// The trim rows of a chip's data: false when a trim byte lies outside the buffer.
bool AddTrimRows(const BODY_INFO& body, CBufferReader& read, CChecksumRows& rows) {
  const bool high = InChipGroup(G::MODELS_TRIM_HIGH, body);
  const bool noSum = InChipGroup(G::SERIES_V1_CHIP_NO_SUM, body);
  const uint8_t irc = read.Byte(high ? kTrimHighIrc : body.IrcTrimChipAddrOfBytes);
  uint8_t wdt = read.Byte(high ? kTrimHighWdt : body.WdtTrimChipAddrOfBytes);
  // Only the low four bits are shown for these chips: 0xA7 becomes 07.
  if (InChipGroup(G::SERIES_V1_WDT_LOW_NIBBLE, body)) wdt &= 0x0F;
  rows.Add("IRC Frequency", FormatText("%02X", irc));
  if (noSum) rows.Override("IRC Frequency");
  rows.Add("WDT Frequency", FormatText("%02X", wdt));
  if (noSum) rows.Override("WDT Frequency");
  // The reader is the caller's, so this also reports reads outside the data that were made before
  // this call.
  return !read.Outside();
}

CHECKSUM_VIEW HighBlockView(const BODY_INFO& body, std::span<const uint8_t> buffer) {
  if (buffer.size() < kHighBlockSize) return {};
  CBufferReader read(buffer);
  CChecksumRows rows;
  rows.Add("CheckSum", FormatText("0x%04X", read.Word(kHighBlockChecksum)));
  for (size_t i = 0; i < 3; ++i)
    rows.Add(FormatText("CodeOption%zu", i), FormatText("0x%04X", read.Word(kHighBlockOptions + 2 * i)));
  // Bit 0 of the first option word decides here instead of IsChipProtected: 0xFFFE is protected,
  // 0xFFFF is not.
  rows.Add("Protect", mcu8v0::ProtectText((read.Word(kHighBlockOptions) & 1) == 0));
  // The size check above covers the fixed offsets only. A chip outside MODELS_TRIM_HIGH takes its
  // trim addresses from the description, and these can still lie beyond the buffer.
  if (!AddTrimRows(body, read, rows)) return {};
  CHECKSUM_VIEW view;
  view.document = rows.Document(2);
  return view;
}

CHECKSUM_VIEW ChipView(const MCU8_DOWNLOAD_CTX& context, std::span<const uint8_t> buffer) {
  const BODY_INFO& body = context.bodyInfo;
  if (InChipGroup(G::SERIES_HIGH_BLOCK, body)) return HighBlockView(body, buffer);
  const size_t size = buffer.size();
  // The highest of the four addresses must be a valid index: address 8195 needs at least 8196
  // bytes. Option words and the high trim offsets are not covered and are caught through Outside()
  // later.
  if (size <= std::max({body.ChkHChipAddrOfBytes, body.ChkLChipAddrOfBytes, body.IrcTrimChipAddrOfBytes,
                        body.WdtTrimChipAddrOfBytes}))
    return {};
  CBufferReader read(buffer);
  CChecksumRows rows;
  if (InChipGroup(G::MODELS_CHIP_NO_SUM, body) || InChipGroup(G::SERIES_V1_CHIP_NO_SUM, body)) {
    rows.Add("CheckSum", "--");
  } else {
    // The two bytes have separate addresses and need not be neighbours: high 0x12 and low 0x34
    // give 0x1234.
    rows.Add("CheckSum", FormatText("0x%04X", read.Byte(body.ChkHChipAddrOfBytes) * 256 +
                                                  read.Byte(body.ChkLChipAddrOfBytes)));
  }
  const bool optionBody = InChipGroup(G::MODELS_OPTION_BODY, body);
  const bool wideWord = InChipGroup(G::MODELS_WIDE_WORD, body);
  const bool eightDigits = body.ShowCodeOption == 1 || optionBody || wideWord;
  // The list holds no more than the option record does.
  CODE_OPTION_BUFFER options{};
  options.count = std::clamp(body.CodeOptionNum, 0, kMaxOptions);
  std::vector<std::string> texts;
  for (int32_t j = 0; j < options.count; ++j) {
    // Option j takes element 2j of the address list, or address 0 when the list is too short.
    const size_t pair = 2 * static_cast<size_t>(j);
    const uint32_t address = pair < body.CodeOptionValue.size() ? body.CodeOptionValue[pair] : 0;
    // Wide options lie four bytes apart after the ROM space: with a space of 0x1000, option 1
    // starts at byte 0x2004. The sum is made in 64 bits so that a large space cannot wrap round to
    // an offset inside the buffer.
    const uint64_t wideAt = 2 * (uint64_t{body.ChipRomSpace} + pair);
    // Option-body chips read four bytes and wide-word chips three. The others read a word at twice
    // the listed address, so 0x1001 becomes byte 0x2002.
    const uint32_t value = optionBody ? read.Number(wideAt, 4)
                           : wideWord ? read.Number(wideAt, 3)
                                      : read.Word(uint64_t{2} * address);
    // Adjustment and the protection check work on the low 16 bits, while wide chips display the
    // unadjusted value: 0x123456 is shown in full, but 0x3456 goes into the record.
    auto word = static_cast<uint16_t>(value);
    static_cast<void>(mcu8v0::AdjustCodeOptionWord(MCU8_GENERATION::V1, body, j, word));
    options.addresses[j] = address;
    options.values[j] = word;
    // Outside the wide bodies only the adjusted word is there to show, in eight digits too.
    texts.push_back(optionBody || wideWord ? FormatText("0x%08X", value)
                    : eightDigits          ? FormatText("0x%08X", word)
                                           : FormatText("0x%04X", word));
  }
  // Tested once after the loop, since the reader remembers a read outside the data. A single one
  // discards the whole view, checksum row included.
  if (read.Outside()) return {};
  for (size_t j = 0; j < texts.size(); ++j) rows.Add(FormatText("CodeOption%zu", j), texts[j]);
  rows.Add("Protect", mcu8v0::ProtectText(mcu8v0::IsChipProtected(body, options)));
  if (InChipGroup(G::SERIES_V1_CHIP_NO_PROTECT, body)) rows.Override("Protect");
  if (!AddTrimRows(body, read, rows)) return {};
  if (InChipGroup(G::MODELS_CONFIG_CHECKSUM, body)) {
    // The word occupies bytes 8214 and 8215, so the data must have at least 8216 bytes.
    if (size < kChipConfigChecksum + 2) return {};
    rows.Add("ConfigCheckSum", FormatText("0x%04X", read.Word(kChipConfigChecksum)));
  }
  CHECKSUM_VIEW view;
  view.document = rows.Document(2);
  return view;
}

}  // namespace

CHECKSUM_VIEW ChecksumTableDocument(const MCU8_DOWNLOAD_CTX& context, int bufferNumber,
                                    std::span<const uint8_t> buffer, const WRITER_BUFFER_PARTS& writer) {
  // Applies to the program file too, although FileView never looks at the bytes: without a buffer
  // there is no column.
  if (buffer.empty()) return {};
  switch (bufferNumber) {
    case 0:
      return FileView(context);
    case 1:
      return WriterView(context, buffer, writer);
    case 2:
      return ChipView(context, buffer);
    default: {
      CHECKSUM_VIEW view;
      // Unlike the empty view above, this document still carries the buffer's number.
      view.document = CChecksumRows().Document(bufferNumber);
      return view;
    }
  }
}

}  // namespace velmora::mcu8v1
