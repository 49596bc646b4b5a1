// The named groups of chip bodies and series that bind chip-dependent rules of the program
// readers and the writer executors. All memberships live in one table (ChipGroups.cpp); a
// rule asks whether a body belongs, never lists names itself. Names compare as whole,
// case-sensitive texts; where a rule works through several groups in order, the first group
// that matches decides (FirstChipGroup).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "program/BodyInfo.h"

namespace velmora {

// What a group's names are compared with.
enum class ChipNameKind {
  Model,     // BodyName or BaseBodyName
  Series,    // BodySeries or BaseBodySeries
  Fragment,  // contained in a body name
  Prefix,    // the start of a body name
};

enum class ChipGroup {
  // The code-option word of a body series, in this order.
  SERIES_CODE_WORD_A,
  SERIES_CODE_WORD_B,
  SERIES_CODE_WORD_C,
  SERIES_CODE_WORD_D,
  SERIES_CODE_WORD_E,
  SERIES_CODE_WORD_F,
  SERIES_CODE_WORD_G,
  SERIES_CODE_WORD_H,
  SERIES_CODE_WORD_I,
  SERIES_CODE_WORD_J,
  SERIES_CODE_WORD_K,
  SERIES_CODE_WORD_L,
  SERIES_CODE_WORD_M,
  SERIES_CODE_WORD_N,
  SERIES_CODE_WORD_O,
  SERIES_CODE_WORD_P,

  // Program loading: the two 32-bit families whose HEX parts are described, the 32-bit
  // series read as flat images, the one series converted by program size, and the bodies
  // whose boot block at 0x100000 is placed specially.
  MODELS_32BIT_PARTS_A,
  MODELS_32BIT_PARTS_B,
  SERIES_32BIT,
  SERIES_SIZE_PLACEMENT,
  MODELS_BOOT_PLACEMENT,
  SERIES_BOOT_PLACEMENT,

  // Program header variants, the name check of a header, and the old-format upgrade.
  MODELS_HEADER_ICD,
  MODELS_HEADER_WORDS_A,
  MODELS_HEADER_WORDS_B,
  MODELS_HEADER_WORDS_C,
  MODELS_MAC_AREA_8160,
  MODELS_MAC_AREA_16350_A,
  MODELS_MAC_AREA_16350_B,
  MODELS_MAC_AREA_16354,
  MODELS_HEADER_DIRECT,
  PREFIXES_HEADER_NAME,
  MODELS_HEADER_NAME,
  SERIES_UPGRADE_SKIP,
  MODELS_UPGRADE_ICD,
  MODELS_UPGRADE_LOW_BIT,

  // Bodies whose code options never come from the program header.
  MODELS_OPTION_AREA,

  // Where a header's code-option value is placed, row by row in this order.
  SERIES_CODE_PLACEMENT_1,
  SERIES_CODE_PLACEMENT_2,
  SERIES_CODE_PLACEMENT_3,
  SERIES_CODE_PLACEMENT_4,
  SERIES_CODE_PLACEMENT_5,
  SERIES_CODE_PLACEMENT_6,
  SERIES_CODE_PLACEMENT_7,
  SERIES_CODE_PLACEMENT_8,
  SERIES_CODE_PLACEMENT_9,
  SERIES_CODE_PLACEMENT_10,
  SERIES_CODE_PLACEMENT_11,
  SERIES_CODE_PLACEMENT_12,
  SERIES_CODE_PLACEMENT_13,
  SERIES_CODE_PLACEMENT_14,
  SERIES_CODE_PLACEMENT_15,
  SERIES_CODE_PLACEMENT_16,
  SERIES_CODE_PLACEMENT_17,
  SERIES_CODE_PLACEMENT_18,
  SERIES_CODE_PLACEMENT_19,
  SERIES_CODE_PLACEMENT_20,
  SERIES_CODE_PLACEMENT_21,
  SERIES_CODE_PLACEMENT_22,
  SERIES_CODE_PLACEMENT_23,
  SERIES_CODE_PLACEMENT_24,
  SERIES_CODE_PLACEMENT_25,
  SERIES_CODE_PLACEMENT_26,
  SERIES_CODE_PLACEMENT_27,
  SERIES_CODE_PLACEMENT_28,
  SERIES_CODE_PLACEMENT_29,
  SERIES_CODE_PLACEMENT_30,
  SERIES_CODE_PLACEMENT_31,
  SERIES_CODE_PLACEMENT_32,
  SERIES_CODE_PLACEMENT_33,

  // The saved user configuration of a body, group by group in this order.
  MODELS_USER_CONFIG_1,
  MODELS_USER_CONFIG_2,
  MODELS_USER_CONFIG_3,
  MODELS_USER_CONFIG_4,
  MODELS_USER_CONFIG_5,
  MODELS_USER_CONFIG_6,
  MODELS_USER_CONFIG_7,
  MODELS_USER_CONFIG_8,
  MODELS_USER_CONFIG_9,
  MODELS_USER_CONFIG_10,
  MODELS_USER_CONFIG_11,

  // MCU8 frames: the model record's wide checksum address, and the body with fixed chip-id
  // bytes.
  MODELS_INFO_WIDE_CHECK,
  MODELS_FIXED_CHIP_ID,

  // Version 1 download package: option words as 32-bit values, and program data checksummed
  // with CRC-32 (the two parts of SERIES_V1_32BIT).
  SERIES_V1_OPTION_WIDE,
  SERIES_V1_PACKAGE_CRC_A,
  SERIES_V1_PACKAGE_CRC_B,

  // Version 0 executor: program buffer shown, program checksums recomputed (K, W, R in this
  // order), part checksums read, download options and boot merge, writer buffer not readable.
  SERIES_32BIT_DISPLAY,
  MODELS_CHECKSUM_K,
  MODELS_CHECKSUM_W,
  MODELS_CHECKSUM_R,
  MODELS_32BIT_PARTS,
  SERIES_32BIT_DOWNLOAD_OPTIONS,
  MODELS_SEPARATE_BOOT,
  SERIES_32BIT_READ,

  // Code-option words from a 32-bit value, rule by rule in this order; version 1 uses its own
  // rule 9 and the further rules after rule 26.
  SERIES_CODE_RULE_1,
  SERIES_CODE_RULE_2,
  SERIES_CODE_RULE_3,
  SERIES_CODE_RULE_4,
  SERIES_CODE_RULE_5,
  SERIES_CODE_RULE_6,
  SERIES_CODE_RULE_7,
  SERIES_CODE_RULE_8,
  SERIES_CODE_RULE_9,
  SERIES_CODE_RULE_10,
  SERIES_CODE_RULE_11,
  SERIES_CODE_RULE_12,
  SERIES_CODE_RULE_13,
  SERIES_CODE_RULE_14,
  SERIES_CODE_RULE_15,
  SERIES_CODE_RULE_16,
  SERIES_CODE_RULE_17,
  SERIES_CODE_RULE_18,
  SERIES_CODE_RULE_19,
  SERIES_CODE_RULE_20,
  SERIES_CODE_RULE_21,
  SERIES_CODE_RULE_22,
  SERIES_CODE_RULE_23,
  SERIES_CODE_RULE_24,
  SERIES_CODE_RULE_25,
  SERIES_CODE_RULE_26,
  SERIES_V1_CODE_RULE_9,
  SERIES_V1_CODE_RULE_2020_3,
  SERIES_V1_CODE_RULE_F800,
  SERIES_V1_CODE_RULE_2000,
  SERIES_V1_CODE_RULE_1020_3,
  SERIES_V1_CODE_RULE_1020_4,
  SERIES_V1_CODE_RULE_2020_4,
  // Version 1 option family taking its words from "codeoption.ini": three, four or five words
  // at 0x1FFFF800, or three or four at 0x08000000.
  MODELS_V1_OPTION_WORDS_3,
  MODELS_V1_OPTION_WORDS_4,
  MODELS_V1_OPTION_WORDS_5,
  MODELS_V1_OPTION_LOW_WORDS_3,
  MODELS_V1_OPTION_LOW_WORDS_4,
  MODELS_V1_OPTION_TEXT,
  // Read-back word normalisation, body rules before series rules.
  MODELS_ADJUST_N1,
  MODELS_ADJUST_N2,
  MODELS_ADJUST_N3,
  MODELS_ADJUST_N4,
  MODELS_ADJUST_N5,
  MODELS_ADJUST_N6,
  SERIES_ADJUST_N2,
  SERIES_ADJUST_N7,
  SERIES_V1_ADJUST_N1,
  SERIES_V1_ADJUST_N2,
  SERIES_V1_ADJUST_N3,
  SERIES_V1_ADJUST_N4,
  SERIES_V1_ADJUST_N5,
  SERIES_V1_ADJUST_N6,
  SERIES_V1_ADJUST_N7,

  // User configuration and rolling code of the MCU8 executors.
  MODELS_32BIT_USER_CONFIG,
  MODELS_V1_32BIT_USER_CONFIG,
  MODELS_PART_FLAGS,
  MODELS_CONFIG_CHECKSUM,
  SERIES_RELOCATED_WORD,
  SERIES_ROLL_CODE_MODE,
  SERIES_V1_LAST_BYTES,
  SERIES_V1_IMPORTED_CONFIG,

  // Version 1 executor: 32-bit chips, program load checksums and IRC trim, download.
  SERIES_V1_32BIT,
  FRAGMENTS_V1_CRC32,
  MODELS_V1_MASKED_SUM_A,
  MODELS_V1_MASKED_SUM_B,
  MODELS_V1_MASKED_SUM_C,
  MODELS_V1_PART_SUMS,
  SERIES_V1_IRC_LOW,
  MODELS_V1_IRC_HIGH,
  SERIES_V1_ERASE,
  MODELS_V1_ERASE_KIND1,
  MODELS_V1_ERASE_KIND0,
  MODELS_V1_ERASE_NONE,
  MODELS_V1_ERASE_FULL,
  SERIES_V1_OPTIONS_A,
  SERIES_V1_OPTIONS_B,
  MODELS_V1_OPTIONS_C,
  MODELS_V1_BOOT_1,
  MODELS_V1_BOOT_2,

  // Program and checksum views.
  SERIES_WIDE_SUM_A,
  SERIES_WIDE_SUM_B,
  SERIES_SUM24,
  SERIES_NO_SUM,
  SERIES_THREE_PART,
  SERIES_FILE_WIDE_SUM,
  SERIES_CHIP_NO_PROTECT,
  SERIES_CHIP_NO_TRIM,
  MODELS_CHIP_NO_SUM,
  MODELS_INFO_SHIFT2,
  SERIES_INFO_SHIFT256,
  SERIES_V1_FILE_WIDE_SUM,
  // The version 1 file checksum: none shown, or the 32-bit one of two further series.
  SERIES_V1_FILE_NO_SUM,
  SERIES_V1_FILE_WIDE_SUM_B,
  SERIES_V1_FILE_NO_PROTECT,
  SERIES_V1_CHIP_NO_PROTECT,
  SERIES_V1_CHIP_NO_SUM,
  MODELS_OPTION_BODY,
  MODELS_WIDE_WORD,
  MODELS_TRIM_HIGH,
  SERIES_HIGH_BLOCK,
  MODELS_FLASH_DATA,
  SERIES_V1_WDT_LOW_NIBBLE,

  // Code-option editing.
  SERIES_ICD_WORD,
  MODELS_FIXED_FLAG,
  MODELS_DIALOG_LIBRARY,
  MODELS_V1_DIALOG_LIBRARY,
  MODELS_V1_OPTION_KEYS,
  MODELS_V1_THREE_WORD_OPTION,
  MODELS_V1_FOUR_WORD_OPTION,
  MODELS_HEADER_SKIP,
  MODELS_V1_HEADER_SKIP,
  SERIES_HEADER_OFFSET,
  SERIES_WORD_LIST,
  SERIES_V1_WORD_LIST,

  // The main program's rolling-code pane: the start address is relative to the chip's area.
  SERIES_RELATIVE_ROLL_CODE_START,

  // The main program's local program set-up and chip choice: the models whose NVDS area sits
  // at a fixed place, the one model offered the encryption box, and the models whose list
  // names carry their two area sizes (read by character position, or as blank-separated words).
  MODELS_FIXED_NVDS,
  MODELS_ENCRYPTION_CHOICE,
  MODELS_SIZES_IN_NAME,
  MODELS_SIZES_IN_WORDS,

  Count
};

// Boot files and the default merged-file name of the version 1 download's boot lists, in the
// "MCU8" folder of the program folder.
inline constexpr char kBootFileV1Boot1[] = "BootloaderVLX32Q1.hex";
inline constexpr char kBootFileV1Boot2[] = "BootloaderVLX32Q2.hex";
inline constexpr char kBootFileV1OptionsC[] = "BootloaderVLX32Q3.hex";
inline constexpr char kMergedFileV1OptionsC[] = "MergedVLX32Q3.hex";

ChipNameKind ChipGroupKind(ChipGroup group);
std::span<const std::string_view> ChipGroupNames(ChipGroup group);

// Whether name or otherName belongs to the group by its kind (empty names never belong).
bool InChipGroup(ChipGroup group, std::string_view name, std::string_view otherName = {});
// The body's names or series, by the group's kind.
bool InChipGroup(ChipGroup group, const BODY_INFO& body);

// The first of the groups first..last, in table order, that either name belongs to.
std::optional<ChipGroup> FirstChipGroup(ChipGroup first, ChipGroup last, std::string_view name,
                                        std::string_view otherName = {});

}  // namespace velmora
