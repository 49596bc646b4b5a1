/*
 * Builds the checksum rows that let the operator compare a program file, the writer's memory and a
 * chip. ChecksumViewDocument picks one of three builders by buffer number; each collects rows in
 * the same order (checksums, code options, protection, trim bytes, configuration checksum) so that
 * the columns line up. FileView works from the loaded context alone, while WriterView and ChipView
 * read the buffer at places given by the chip description. Those two give no document when the
 * buffer is too short for what they read.
 */
#include "mcu8v0/ChecksumView.h"

#include <algorithm>
#include <string>

#include "common/TextHelpers.h"
#include "mcu8/BufferReader.h"
#include "mcu8/ChecksumRows.h"
#include "mcu8/CodeOptionWords.h"
#include "mcu8/ProtectionRule.h"
#include "mcu8/UserConfig.h"
#include "program/BodyFiles.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v0 {

namespace {

using G = ChipGroup;

// WriterView finds the info block at the buffer's size rounded down to a multiple of this. A
// buffer of 8300 bytes puts the block at 8192, its code words from 8208 and its checksum at 8212,
// before any series shift.
constexpr size_t kInfoBlockAlign = 1024;
constexpr size_t kInfoShift256 = 256;
constexpr size_t kInfoShift2 = 2;
constexpr size_t kInfoCodeWord = 16;
constexpr size_t kInfoChecksum = 20;
// Where the user-configuration reply's payload starts, and its size.
constexpr size_t kUserConfigPayload = 4;
constexpr size_t kUserConfigPayloadSize = 64;
constexpr size_t kChipConfigChecksum = 8214;
constexpr int32_t kMaxOptions = 256;

bool IsThreePart(const BODY_INFO& body) {
  return InChipGroup(G::SERIES_THREE_PART, body) || body.Show3PartChecksum == 1;
}

void AddOptionRows(const CODE_OPTION_BUFFER& options, CChecksumRows& rows) {
  // The clamp keeps the index inside the option record whatever count it carries; a negative count
  // gives no rows.
  for (int32_t i = 0; i < std::clamp(options.count, 0, kMaxOptions); ++i)
    rows.Add(FormatText("CodeOption%d", i), FormatText("0x%04X", options.values[i] & 0xFFFF));
}

void AddProtectRow(const BODY_INFO& body, const CODE_OPTION_BUFFER& options, bool overridden,
                   CChecksumRows& rows) {
  rows.Add("Protect", ProtectText(IsChipProtected(body, options)));
  if (overridden) rows.Override("Protect");
}

void AddNoTrimRows(CChecksumRows& rows) {
  rows.Add("IRC Frequency", "--");
  rows.Add("WDT Frequency", "--");
}

CHECKSUM_VIEW FileView(const MCU8_DOWNLOAD_CTX& context) {
  const BODY_INFO& body = context.bodyInfo;
  const HEX_DATA_INFO& hex = context.hexData;
  CChecksumRows rows;
  // The order of these cases matters: a three-part chip gets its three rows even when its ChipType
  // is 32.
  if (IsThreePart(body)) {
    rows.Add("CheckSum", FormatText("0x%08X", hex.aprom_checksum));
    rows.Add("BootCheckSum", FormatText("0x%08X", hex.boot_checksum));
    rows.Add("CodeOption", FormatText("0x%08X", hex.codeoption));
  } else if (body.ChipType == 32 || InChipGroup(G::SERIES_FILE_WIDE_SUM, body)) {
    rows.Add("CheckSum", FormatText("0x%08X", hex.aprom_checksum));
  } else if (InChipGroup(G::SERIES_SUM24, body)) {
    rows.Add("CheckSum", FormatText("0x%06X", hex.checksum));
  } else {
    rows.Add("CheckSum", FormatText("0x%04X", hex.checksum));
  }
  PROGRAM_CODE_OPTIONS options;
  static_cast<void>(ReadBodyCodeOptions(context.program, options));
  AddOptionRows(options.options, rows);
  const bool isProtected = IsChipProtected(body, options.options);
  AddProtectRow(body, options.options,
                body.ShowProtectStatus == 0 || InChipGroup(G::SERIES_FILE_WIDE_SUM, body), rows);
  AddNoTrimRows(rows);
  if (InChipGroup(G::MODELS_CONFIG_CHECKSUM, body))
    rows.Add("ConfigCheckSum", FormatText("0x%04X", UserConfigChecksum(context)));
  CHECKSUM_VIEW view;
  view.document = rows.Document(0);
  // Uses the computed protection, not the row shown, so a chip whose Protect row is overridden
  // still hides its buffers. A local program never hides them.
  view.hideBuffers = isProtected && context.isLocalProgram == 0;
  return view;
}

// Word n of the writer's user-configuration data, within the reply's payload only.
std::string WriterConfigWord(std::span<const uint8_t> frame, size_t n) {
  // Word 1 is at frame offset 6. Word 31, at offset 66, is the last one inside the 64-byte
  // payload; word 32 gives "--", as does a frame that ends too early.
  const size_t at = kUserConfigPayload + 2 * n;
  if (2 * n + 2 > kUserConfigPayloadSize || at + 2 > frame.size()) return "--";
  // The high byte comes first: 0x12 followed by 0x34 shows as 0x1234.
  return FormatText("0x%04X", frame[at] << 8 | frame[at + 1]);
}

CHECKSUM_VIEW WriterView(const MCU8_DOWNLOAD_CTX& context, std::span<const uint8_t> buffer,
                         std::span<const uint8_t> userConfigFrame) {
  const BODY_INFO& body = context.bodyInfo;
  CBufferReader read(buffer);
  size_t block = buffer.size() / kInfoBlockAlign * kInfoBlockAlign;
  if (InChipGroup(G::SERIES_INFO_SHIFT256, body)) block += kInfoShift256;
  if (InChipGroup(G::MODELS_INFO_SHIFT2, body)) block += kInfoShift2;
  CChecksumRows rows;
  // A nonzero address in the chip description takes the place of the info block's own checksum
  // position.
  const uint16_t checksum =
      body.ChkHexAddrOfBytes != 0 ? read.Word(body.ChkHexAddrOfBytes) : read.Word(block + kInfoChecksum);
  rows.Add("CheckSum", FormatText("0x%04X", checksum));
  PROGRAM_CODE_OPTIONS options;
  static_cast<void>(
      ReadCodeOptionIni(MCU8_GENERATION::V0, read.Number(block + kInfoCodeWord, 4), body, options));
  PROGRAM_CODE_OPTIONS items;
  // Used only when the first lookup produced no words: the count and addresses then come from the
  // loaded program's options, the values from the writer's buffer.
  if (options.options.count == 0 && ReadBodyCodeOptions(context.program, items) != 0) {
    // The words stand in the block from the last item to the first.
    const int32_t n = items.options.count;
    options.options.count = n;
    for (int32_t i = 0; i < n; ++i) {
      options.options.addresses[i] = items.options.addresses[i];
      // With three items, item 0 is read 4 bytes past the first code word, item 1 at 2 bytes and
      // item 2 at the first word itself.
      options.options.values[i] = read.Word(block + kInfoCodeWord + 2 * static_cast<size_t>(n - 1 - i));
    }
  }
  AddOptionRows(options.options, rows);
  AddProtectRow(body, options.options, false, rows);
  AddNoTrimRows(rows);
  if (InChipGroup(G::MODELS_CONFIG_CHECKSUM, body)) {
    USER_CFG_TABLE table;
    rows.Add("ConfigCheckSum",
             WriterConfigWord(userConfigFrame, static_cast<size_t>(ReadUserCfg(context.program, table))));
  }
  CHECKSUM_VIEW view;
  // One read outside the buffer drops the whole document, so a partly read column is not shown.
  if (!read.Outside()) view.document = rows.Document(1);
  return view;
}

CHECKSUM_VIEW ChipView(const MCU8_DOWNLOAD_CTX& context, std::span<const uint8_t> buffer) {
  const BODY_INFO& body = context.bodyInfo;
  const size_t size = buffer.size();
  // Checks the highest of the four single-byte addresses up front, since the checksum and trim
  // rows read those bytes directly.
  if (size <= std::max({body.ChkHChipAddrOfBytes, body.ChkLChipAddrOfBytes, body.IrcTrimChipAddrOfBytes,
                        body.WdtTrimChipAddrOfBytes}))
    return {};
  CBufferReader read(buffer);
  const bool noTrim = InChipGroup(G::SERIES_CHIP_NO_TRIM, body);
  CChecksumRows rows;
  // Any one of these conditions replaces the checksum with "--", and the two checksum bytes are
  // then not read.
  if (body.ShowChecksum == 0 || InChipGroup(G::MODELS_CHIP_NO_SUM, body) || noTrim) {
    rows.Add("CheckSum", "--");
  } else {
    rows.Add("CheckSum", FormatText("0x%04X", read.Byte(body.ChkHChipAddrOfBytes) * 256 +
                                                  read.Byte(body.ChkLChipAddrOfBytes)));
  }
  // The list holds no more than the option record does.
  CODE_OPTION_BUFFER options{};
  options.count = std::clamp(body.CodeOptionNum, 0, kMaxOptions);
  for (int32_t j = 0; j < options.count; ++j) {
    const size_t pair = 2 * static_cast<size_t>(j);
    // CodeOptionValue holds two entries per option, the first being its address, so option 3 takes
    // entry 6. A list that is too short gives address 0.
    const uint32_t address = pair < body.CodeOptionValue.size() ? body.CodeOptionValue[pair] : 0;
    // The description counts in 16-bit words and the buffer in bytes: address 0x1000 is read at
    // 0x2000. Doubling in 64 bits keeps a large address from wrapping back into the buffer.
    uint16_t word = read.Word(uint64_t{2} * address);
    // The word is adjusted before it is stored, so the option rows and the protection check both
    // see the adjusted value.
    static_cast<void>(AdjustCodeOptionWord(MCU8_GENERATION::V0, body, j, word));
    options.addresses[j] = address;
    options.values[j] = word;
  }
  if (read.Outside()) return {};
  AddOptionRows(options, rows);
  AddProtectRow(body, options, body.ShowProtectStatus == 0 || InChipGroup(G::SERIES_CHIP_NO_PROTECT, body),
                rows);
  rows.Add("IRC Frequency", FormatText("%02X", read.Byte(body.IrcTrimChipAddrOfBytes)));
  if (body.ShowIRCFrequency == 0 || noTrim) rows.Override("IRC Frequency");
  rows.Add("WDT Frequency", FormatText("%02X", read.Byte(body.WdtTrimChipAddrOfBytes)));
  if (body.ShowWDTFrequency == 0 || noTrim) rows.Override("WDT Frequency");
  if (InChipGroup(G::MODELS_CONFIG_CHECKSUM, body)) {
    // The word at 8214 needs a buffer of at least 8216 bytes; a shorter one gives an empty view,
    // not just a missing row.
    if (size < kChipConfigChecksum + 2) return {};
    rows.Add("ConfigCheckSum", FormatText("0x%04X", read.Word(kChipConfigChecksum)));
  }
  CHECKSUM_VIEW view;
  view.document = rows.Document(2);
  return view;
}

}  // namespace

CHECKSUM_VIEW ChecksumViewDocument(const MCU8_DOWNLOAD_CTX& context, int bufferNumber,
                                   std::span<const uint8_t> buffer,
                                   std::span<const uint8_t> userConfigFrame) {
  // This holds for buffer 0 too, although FileView does not read the bytes: an empty buffer gives
  // an empty view.
  if (buffer.empty()) return {};
  switch (bufferNumber) {
    case 0:
      return FileView(context);
    case 1:
      return WriterView(context, buffer, userConfigFrame);
    case 2:
      return ChipView(context, buffer);
    default: {
      CHECKSUM_VIEW view;
      view.document = CChecksumRows().Document(bufferNumber);
      return view;
    }
  }
}

}  // namespace velmora::mcu8v0
