/*
 * Decides whether a chip name belongs to a named group, using constant lists and no run-time
 * state. Each ChipGroup value has one row in kTable, which ties a list of names to the way they
 * are matched, and the enum value itself is the index of the row. InChipGroup looks up the row and
 * tries two names against it; its BODY_INFO form first picks the series or the body names
 * according to the row's kind. FirstChipGroup repeats that test over a run of neighbouring enum
 * values. Several rows share one list or take a part of it, so both the content and the order of a
 * list can matter to more than one group.
 */
#include "program/ChipGroups.h"

#include <array>
#include <cstddef>

// Every membership below is configuration: made-up chip names of this tool's own sample chips
// and test chips, except the lists whose names the views and checksum rules were built for.
namespace velmora {

namespace {

using Names = std::span<const std::string_view>;

// Series whose code-option word is taken from the option list, group A to P.
constexpr std::string_view kCodeWordA[] = {"VLX8A", "VLX8W01", "VLX8W02", "VLX8W03"};
// Across lists A to P each series appears once, so a single name can match only one of these
// groups, whatever order they are scanned in.
constexpr std::string_view kCodeWordB[] = {"VLX8W04"};
// VLX8B is named again in kPlacement12, as VLX8A of group A is in kPlacement14. Membership in a
// code-word group does not exclude a placement or rule group.
constexpr std::string_view kCodeWordC[] = {"VLX8B"};
constexpr std::string_view kCodeWordD[] = {"VLX8W05"};
constexpr std::string_view kCodeWordE[] = {"VLX8W06"};
constexpr std::string_view kCodeWordF[] = {"VLX8W07", "VLX8W08", "VLX8W09", "VLX8W10", "VLX8W11", "VLX8W12"};
constexpr std::string_view kCodeWordG[] = {"VLX8W13"};
constexpr std::string_view kCodeWordH[] = {"VLX8W14", "VLX8W15"};
constexpr std::string_view kCodeWordI[] = {"VLX8W16"};
constexpr std::string_view kCodeWordJ[] = {"VLX8W17"};
constexpr std::string_view kCodeWordK[] = {"VLX8W18"};
constexpr std::string_view kCodeWordL[] = {"VLX8W19", "VLX8W20", "VLX8W21", "VLX8W22"};
constexpr std::string_view kCodeWordM[] = {"VLX8W23"};
constexpr std::string_view kCodeWordN[] = {"VLX8W24"};
constexpr std::string_view kCodeWordO[] = {"VLX8W25"};
constexpr std::string_view kCodeWordP[] = {"VLX8W26"};

// The 32-bit series; the lists that are parts of it take its first or last names.
constexpr std::string_view kSeries32Bit[] = {"VLX32M",   "VL17P41Y", "VLK10PY24", "VLK10PY29", "VLT37PY15",
                                             "VL17P941", "VLK10P0Y", "VL17W4Y74", "VL17H49Y",  "VL17H498"};
// This repeats the ten names of kSeries32Bit and adds VLX32N and VLX32W. It is a separate array,
// so a series added to kSeries32Bit does not appear here by itself.
constexpr std::string_view kUpgradeSkipSeries[] = {"VLX32M",    "VL17P41Y", "VLK10PY24", "VLK10PY29",
                                                   "VLT37PY15", "VL17P941", "VLK10P0Y",  "VL17W4Y74",
                                                   "VL17H49Y",  "VL17H498", "VLX32N",    "VLX32W"};
constexpr std::string_view kSizePlacementSeries[] = {"VLK10P0Y"};
// Model rows are compared with the body name and series rows with the series name. VLX32M128
// therefore matches this list as a body name, while the list below matches only when the series
// field reads VLX32M.
constexpr std::string_view kBootPlacementModels[] = {"VLX32M128", "VLX32N128"};
constexpr std::string_view kBootPlacementSeries[] = {"VLX32M"};

// 32-bit models of the first part family; the shorter lists take its first names.
constexpr std::string_view kParts32BitA[] = {"VLX32M128", "VLX32M064", "VLX32M032", "VLX32M256",
                                             "VLX32N064", "VLX32N128", "VLX32P032", "VLX32P064",
                                             "VLX32P128", "VLX32R064", "VLX32R128", "VLX32R256"};
// Two rows use this list, MODELS_32BIT_PARTS_B and MODELS_PART_FLAGS, so a model added here joins
// both groups.
constexpr std::string_view kParts32BitB[] = {"VLX32W484", "VLX32W488"};
// These are the twelve names of kParts32BitA followed by the two of kParts32BitB. A new part that
// needs its sums handled the same way has to be entered here as well.
constexpr std::string_view kPartSumsV1[] = {"VLX32M128", "VLX32M064", "VLX32M032", "VLX32M256", "VLX32N064",
                                            "VLX32N128", "VLX32P032", "VLX32P064", "VLX32P128", "VLX32R064",
                                            "VLX32R128", "VLX32R256", "VLX32W484", "VLX32W488"};
// The order of kParts32BitA carries meaning: its first 5 names (to VLX32N064) form
// MODELS_32BIT_PARTS, its first 8 (to VLX32P064) the user-configuration group and its first 10 (to
// VLX32R064) the V1 one. This list skips VLX32M032, so it is no leading part of that array and
// needs its own.
constexpr std::string_view kInfoWideCheck[] = {"VLX32M128", "VLX32M064", "VLX32M256", "VLX32N128"};

// The upgrade group takes all five names, the header group only the first four. VLX8I05 must stay
// last, or another model would drop out of the header group.
constexpr std::string_view kHeaderIcd[] = {"VLX8I01", "VLX8I02", "VLX8I03", "VLX8I04", "VLX8I05"};
constexpr std::string_view kHeaderWordsA[] = {"VLX8L01", "VLX8L02", "VLX8L03"};
constexpr std::string_view kHeaderWordsB[] = {"VLX8L11", "VLX8L12", "VLX8L13", "VLX8L14", "VLX8L15",
                                              "VLX8L16", "VLX8L17", "VLX8L18", "VLX8L19"};
constexpr std::string_view kHeaderWordsC[] = {"VLX8L21", "VLX8L22", "VLX8L23",
                                              "VLX8L24", "VLX8L25", "VLX8L26"};
constexpr std::string_view kMacArea8160[] = {"VLX8K01"};
constexpr std::string_view kMacArea16350A[] = {"VLX8K02"};
constexpr std::string_view kMacArea16350B[] = {"VLX8K03"};
constexpr std::string_view kMacArea16354[] = {"VLX8K04"};
constexpr std::string_view kHeaderDirect[] = {"VLX8D01", "VLX8D02"};
// A name needs only to begin with one of these letters, in upper case: VLX8A and HNJ1149 match,
// vlx8a does not.
constexpr std::string_view kHeaderNamePrefixes[] = {"V", "H", "D"};
// TKX8A01 begins with none of the prefixes above, so only this exact entry can match it.
constexpr std::string_view kHeaderName[] = {"TKX8A01"};
constexpr std::string_view kUpgradeLowBit[] = {"VLX8J01"};

// The bodies with an option area: the option bodies of the views (all but their one 32-bit
// body), the two word-count bodies, then that 32-bit body.
constexpr std::string_view kOptionAreaAndKeyed[] = {
    "VL17P41Y option 16K", "VL17P41Y option 32K",    "VL17P41Y option 64K",    "HNJ1949 option",
    "VL17P418R2O2 option", "VL17P41Y_EK option 32K", "VL17P41Y_EK option 64K", "VL17P41Y_EK option 128K",
    "VL17P941YG option",   "DWQ4721T 192K 64K",      "DWQ4721T 224K 32K",      "DWQ4721T 240K 16K",
    "DWQ4721T boot",       "DWQ2721T 48K 16K",       "VLX17T option 3W",       "VLX17T option 4W",
    "VL17K494 option 64K"};
// This body and the four-word one stand at positions 15 and 16 of kOptionAreaAndKeyed.
// MODELS_OPTION_AREA takes the first 16 names there, which includes these two and leaves out
// VL17K494 option 64K at position 17. MODELS_HEADER_SKIP takes only the first four, ending with
// HNJ1949 option, and its V1 counterpart takes all 17.
constexpr std::string_view kThreeWordOption[] = {"VLX17T option 3W"};
constexpr std::string_view kFourWordOption[] = {"VLX17T option 4W"};
// These are the names of kOptionAreaAndKeyed without the two VLX17T bodies, in a different order.
// Here VL17K494 option 64K is tenth, so that MODELS_V1_OPTION_TEXT, which takes the first 13,
// includes it and leaves out DWQ4721T boot and DWQ2721T 48K 16K. Copying the order of one array to
// the other would change both groups.
constexpr std::string_view kOptionBody[] = {
    "VL17P41Y option 16K", "VL17P41Y option 32K",    "VL17P41Y option 64K",    "HNJ1949 option",
    "VL17P418R2O2 option", "VL17P41Y_EK option 32K", "VL17P41Y_EK option 64K", "VL17P41Y_EK option 128K",
    "VL17P941YG option",   "VL17K494 option 64K",    "DWQ4721T 192K 64K",      "DWQ4721T 224K 32K",
    "DWQ4721T 240K 16K",   "DWQ4721T boot",          "DWQ2721T 48K 16K"};
// Body names are compared whole, with their spaces and size. VL17P41Y option 32K matches here, but
// the VL17P41Y_EK body of the same size belongs to the four-word list below.
constexpr std::string_view kOptionWords3[] = {"VL17P41Y option 16K", "VL17P41Y option 32K",
                                              "VL17P41Y option 64K"};
constexpr std::string_view kOptionWords4[] = {"VL17P41Y_EK option 32K", "VL17P41Y_EK option 64K",
                                              "VL17P41Y_EK option 128K"};
constexpr std::string_view kOptionWords5[] = {"VL17K494 option 64K"};
// This body is also the only one in kSizesInWords, and the DWQ4721T body below is also in
// kSizesInName. The groups answer separate questions, so a change to one list does not carry over
// to the other.
constexpr std::string_view kOptionLowWords3[] = {"DWQ2721T 48K 16K"};
constexpr std::string_view kOptionLowWords4[] = {"DWQ4721T 192K 64K"};

// Series of the code-option placement rows (the code-option rules share them).
constexpr std::string_view kPlacement1[] = {"VLX8R01A", "VLX8R01B", "VLX8R01C"};
// The 33 placement lists share no name, so a series belongs to one placement group at most.
// SERIES_CODE_RULE_1 to SERIES_CODE_RULE_26 reuse the lists of the same number, and an edit to one
// of those changes the placement and the rule together.
constexpr std::string_view kPlacement2[] = {"VLX8R02A"};
constexpr std::string_view kPlacement3[] = {"VLX8R03A"};
constexpr std::string_view kPlacement4[] = {"VLX8R04A"};
constexpr std::string_view kPlacement5[] = {"VLX8R05A"};
constexpr std::string_view kPlacement6[] = {"VLX8R06A"};
constexpr std::string_view kPlacement7[] = {"VLX8R07A"};
constexpr std::string_view kPlacement8[] = {"VLX8R08A", "VLX8R08B"};
// SERIES_CODE_RULE_9 takes the first three names, while the placement row and the V1 rule take all
// four. VLX8R09D therefore has a placement and a V1 rule but does not belong to
// SERIES_CODE_RULE_9.
constexpr std::string_view kPlacement9[] = {"VLX8R09A", "VLX8R09B", "VLX8R09C", "VLX8R09D"};
constexpr std::string_view kPlacement10[] = {"VLX8R10A", "VLX8R10B"};
constexpr std::string_view kPlacement11[] = {"VLX8R11A"};
constexpr std::string_view kPlacement12[] = {"VLX8B"};
constexpr std::string_view kPlacement13[] = {"VLX8R13A"};
constexpr std::string_view kPlacement14[] = {"VLX8A"};
constexpr std::string_view kPlacement15[] = {"VLX8R15A", "VLX8R15B"};
constexpr std::string_view kPlacement16[] = {"VLX8R16A"};
constexpr std::string_view kPlacement17[] = {"VLX8R17A"};
constexpr std::string_view kPlacement18[] = {"VLX8R18A"};
constexpr std::string_view kPlacement19[] = {"VLX8R19A"};
constexpr std::string_view kPlacement20[] = {"VLX8R20A"};
constexpr std::string_view kPlacement21[] = {"VLX8R21A"};
constexpr std::string_view kPlacement22[] = {"VLX8R22A"};
constexpr std::string_view kPlacement23[] = {"VLX8R23A"};
constexpr std::string_view kPlacement24[] = {"VLX8R24A"};
constexpr std::string_view kPlacement25[] = {"VLX8R25A"};
// Three rows depend on this list: placement 26, code rule 26 and SERIES_ICD_WORD.
constexpr std::string_view kPlacement26[] = {"VLX8R26A"};
// From here on the list numbers and the rule rows part. Lists 27 to 31 serve V1 rules named by
// other numbers, for example 27 for SERIES_V1_CODE_RULE_2020_3 and 30 for
// SERIES_V1_CODE_RULE_F800, and lists 32 and 33 meet in one rule through kCodeRule1020x3.
constexpr std::string_view kPlacement27[] = {"VLX8R27A"};
constexpr std::string_view kPlacement28[] = {"VLX8R28A", "VLX8R28B"};
constexpr std::string_view kPlacement29[] = {"VLX8R29A"};
constexpr std::string_view kPlacement30[] = {"VLX8R30A"};
constexpr std::string_view kPlacement31[] = {"VLX8R31A"};
constexpr std::string_view kPlacement32[] = {"VLX8R32A"};
constexpr std::string_view kPlacement33[] = {"VLX8R33A"};

// Bodies of the user-configuration groups.
constexpr std::string_view kUserConfig1[] = {"VLX8U01A", "VLX8U01B", "VLX8U01C",
                                             "VLX8U01D", "VLX8U01E", "VLX8U01F"};
// The eleven user-configuration lists hold body names, not series, and no name stands in two of
// them.
constexpr std::string_view kUserConfig2[] = {"VLX8U02A", "VLX8U02B", "VLX8U02C", "VLX8U02D"};
constexpr std::string_view kUserConfig3[] = {"VLX8U03A", "VLX8U03B", "VLX8U03C", "VLX8U03D", "VLX8U03E",
                                             "VLX8U03F", "VLX8U03G", "VLX8U03H", "VLX8U03I", "VLX8U03J",
                                             "VLX8U03K", "VLX8U03L", "VLX8U03M"};
constexpr std::string_view kUserConfig4[] = {"VLX8U04A"};
constexpr std::string_view kUserConfig5[] = {"VLX8U05A"};
// VLX8A04 does not follow the naming of its neighbours, nor does VLX8B16 in list 11. Matching is
// by exact spelling, so a group cannot be told from the look of a name.
constexpr std::string_view kUserConfig6[] = {"VLX8A04", "VLX8U06B", "VLX8U06C", "VLX8U06D"};
constexpr std::string_view kUserConfig7[] = {"VLX8U07A", "VLX8U07B", "VLX8U07C",
                                             "VLX8U07D", "VLX8U07E", "VLX8U07F"};
constexpr std::string_view kUserConfig8[] = {"VLX8U08A", "VLX8U08B", "VLX8U08C", "VLX8U08D",
                                             "VLX8U08E", "VLX8U08F", "VLX8U08G", "VLX8U08H",
                                             "VLX8U08I", "VLX8U08J", "VLX8U08K"};
constexpr std::string_view kUserConfig9[] = {"VLX8U09A"};
constexpr std::string_view kUserConfig10[] = {"VLX8U10A", "VLX8U10B", "VLX8U10C", "VLX8U10D",
                                              "VLX8U10E", "VLX8U10F", "VLX8U10G", "VLX8U10H"};
constexpr std::string_view kUserConfig11[] = {"VLX8B16", "VLX8U11B"};

// Version 1 code-option rules beyond the placement rows they share.
constexpr std::string_view kCodeRule1020x3[] = {"VLX8R32A", "VLX8R33A"};
// VLX8R32A is deliberately placed after VLX8R33A in effect: SERIES_WORD_LIST takes the first four
// names, so the last one belongs to the V1 group alone. Sorting this list would swap which of the
// two is left out.
constexpr std::string_view kWordListV1[] = {"VLX8R28A", "VLX8R28B", "VLX8R29A", "VLX8R33A", "VLX8R32A"};

constexpr std::string_view kFixedChipId[] = {"VLX8F01AB"};
// The K, W and R lists each serve two rows, a MODELS_CHECKSUM row and a V1 masked-sum row (A, B
// and C in that order). A model added to one is added for both.
constexpr std::string_view kChecksumK[] = {"VLX8C01"};
constexpr std::string_view kChecksumW[] = {"VLX8C11", "VLX8C12", "VLX8C13", "VLX8C14"};
constexpr std::string_view kChecksumR[] = {"VLX8C21"};
constexpr std::string_view kDownloadOptions32Bit[] = {"VLX32M"};
constexpr std::string_view kSeparateBoot[] = {"VLX15Q74"};
// Lists N1 to N6 are matched against body names. The kAdjustSeries and kAdjustV1 lists that follow
// are matched against series names, so N2 exists in a model form and a series form with different
// entries.
constexpr std::string_view kAdjustN1[] = {"VLX8N01"};
constexpr std::string_view kAdjustN2[] = {"VLX8N02"};
constexpr std::string_view kAdjustN3[] = {"VLX8N03", "VLX8N04", "VLX8N05"};
constexpr std::string_view kAdjustN4[] = {"VLX8N06"};
constexpr std::string_view kAdjustN5[] = {"VLX8N07"};
constexpr std::string_view kAdjustN6[] = {"VLX8N08", "VLX8N09"};
constexpr std::string_view kAdjustSeriesN2[] = {"VLX8NS2"};
constexpr std::string_view kAdjustSeriesN7[] = {"VLX8NS7"};
constexpr std::string_view kAdjustV1N1[] = {"VLX8NV1"};
constexpr std::string_view kAdjustV1N2[] = {"VLX8NV2"};
constexpr std::string_view kAdjustV1N3[] = {"VLX8NV3"};
constexpr std::string_view kAdjustV1N4[] = {"VLX8NV4"};
constexpr std::string_view kAdjustV1N5[] = {"VLX8NV5"};
constexpr std::string_view kAdjustV1N6[] = {"VLX8NV6"};
constexpr std::string_view kAdjustV1N7[] = {"VLX8NV7"};
// This entry is compared with the body name, whereas the four lists after it are compared with the
// series.
constexpr std::string_view kConfigChecksum[] = {"VLZ16F92F"};
constexpr std::string_view kRelocatedWord[] = {"VLX8Q1"};
constexpr std::string_view kRollCodeMode[] = {"VLX8Q2"};
constexpr std::string_view kLastBytesV1[] = {"VLX8Q3"};
constexpr std::string_view kImportedConfigV1[] = {"VLX8Q4"};

// These may stand anywhere in a name: VLX32M128 contains 32M and VL17P41Y contains 17P41. VL17P941
// contains none of them, because the 9 breaks up 17P41. A short new fragment can catch far more
// names than intended, so it should be checked against the other lists.
constexpr std::string_view kCrc32Fragments[] = {"32M", "32N", "32P", "32R", "32W", "17P41", "K10P", "T37P"};
constexpr std::string_view kIrcLowV1[] = {"VLX8T1"};
constexpr std::string_view kIrcHighV1[] = {"VLX8T201", "VLX8T202"};
constexpr std::string_view kEraseKind1V1[] = {"VLX32E101", "VLX32E102", "VLX32E103", "VLX32E104",
                                              "VLX32E105"};
// The first name, VLX32E001, also forms MODELS_V1_ERASE_FULL by itself, so it belongs to two
// groups and has to stay at the front.
constexpr std::string_view kEraseKind0V1[] = {"VLX32E001", "VLX32E002", "VLX32E003", "VLX32E004",
                                              "VLX32E005", "VLX32E006", "VLX32E007", "VLX32E008",
                                              "VLX32E009", "VLX32E010", "VLX32E011"};
constexpr std::string_view kEraseNoneV1[] = {"VLX32E900"};
// A series entry is matched whole, not as a beginning. VLX32Q does not cover the body names
// VLX32Q3A, VLX32Q1 or VLX32Q2 in the lists below, which are tested separately.
constexpr std::string_view kOptionsAV1[] = {"VLX32Q"};
constexpr std::string_view kOptionsBV1[] = {"VL17W4Y74"};
constexpr std::string_view kOptionsCV1[] = {"VLX32Q3A", "VLX32Q3B"};
constexpr std::string_view kBoot1V1[] = {"VLX32Q1"};
constexpr std::string_view kBoot2V1[] = {"VLX32Q2"};

// Lists A and B have no name in common and together hold every series of kSeries32Bit except
// VLX32M.
constexpr std::string_view kWideSumA[] = {"VLK10PY24", "VLK10PY29", "VL17P41Y", "VLT37PY15", "VL17P941"};
constexpr std::string_view kWideSumB[] = {"VL17W4Y74", "VL17H49Y", "VL17H498", "VLK10P0Y"};
// VLO99YY and VLO97YY return in kWdtLowNibbleV1, but VLO9444 does not.
constexpr std::string_view kSum24[] = {"VLO99YY", "VLO9444", "VLO97YY"};
constexpr std::string_view kNoSum[] = {"VLT37PY08"};
constexpr std::string_view kThreePart[] = {"VL17W4Y74"};
// This is kWideSumA without VL17P941. The V1 list has that series and VLK10P0Y as well.
constexpr std::string_view kFileWideSum[] = {"VLK10PY24", "VLK10PY29", "VL17P41Y", "VLT37PY15"};
// The four series of kFileWideSum are joined here by VL17W4Y74.
constexpr std::string_view kChipNoProtect[] = {"VLK10PY24", "VLK10PY29", "VL17W4Y74", "VL17P41Y",
                                               "VLT37PY15"};
// Chips read back without a checksum to show: a 32-bit chip keeps no 16-bit one.
constexpr std::string_view kChipNoTrim[] = {"VLO99YY",  "VLK10PY24", "VLK10PY29", "VL17W4Y74",
                                            "VL17P41Y", "VLT37PY15", "VLO97YY",   "VLX32M"};
constexpr std::string_view kChipNoSum[] = {"VLO5EF9958", "VLO5EF9449"};
// These four are body names, while VLO9144 in the next list is a series name, so the two lists are
// tested against different fields of a body.
constexpr std::string_view kInfoShift2[] = {"VLO17Q94", "VLO17Q91", "VLO17Q99", "VLZ17F79"};
constexpr std::string_view kInfoShift256[] = {"VLO9144"};
// Together with kFileWideSumBV1 this covers eight series. VL17W4Y74 and VLX32M, both in
// kSeries32Bit, are in neither.
constexpr std::string_view kFileWideSumV1[] = {"VLK10PY24", "VLK10PY29", "VL17P41Y",
                                               "VLT37PY15", "VLK10P0Y",  "VL17P941"};
constexpr std::string_view kFileNoSumV1[] = {"VLT37PY08"};
constexpr std::string_view kFileWideSumBV1[] = {"VL17H49Y", "VL17H498"};
// Eight of the ten series in kSeries32Bit are here; VLX32M and VLK10P0Y are not.
constexpr std::string_view kFileNoProtectV1[] = {"VLK10PY24", "VLK10PY29", "VL17P41Y",  "VLT37PY15",
                                                 "VL17H49Y",  "VL17H498",  "VL17W4Y74", "VL17P941"};
// This is kFileNoProtectV1 with VLT37PY08 and VLK10P0Y added. The list below in turn holds these
// ten and adds VLO99YY, VLO97YY and VLX32M, the same three that kChipNoTrim adds to
// kChipNoProtect.
constexpr std::string_view kChipNoProtectV1[] = {"VLK10PY24", "VLK10PY29", "VL17W4Y74", "VL17P41Y",
                                                 "VLT37PY08", "VLT37PY15", "VL17P941",  "VL17H49Y",
                                                 "VL17H498",  "VLK10P0Y"};
// As for the first generation: a 32-bit chip keeps no 16-bit checksum.
constexpr std::string_view kChipNoSumV1[] = {"VLO99YY",   "VLK10PY24", "VLK10PY29", "VL17W4Y74", "VL17P41Y",
                                             "VLT37PY08", "VLT37PY15", "VLO97YY",   "VLK10P0Y",  "VL17H49Y",
                                             "VL17H498",  "VL17P941",  "VLX32M"};
// VL17H498 is used as a body name here and as a series name in lists such as kWideSumB. The
// spelling is the same, but the field it is compared with is not.
constexpr std::string_view kWideWord[] = {"VL17H494", "VL17H498"};
constexpr std::string_view kTrimHigh[] = {"VLO13P94", "VLO1KP94", "VLO1KP92",
                                          "HNJ1149",  "HNJ1147",  "HNJ2694"};
// VLO13PY94 is a series name and differs by its Y from the body name VLO13P94 in kTrimHigh.
// Neither entry matches the other's name.
constexpr std::string_view kHighBlock[] = {"VLO13PY94"};
constexpr std::string_view kFlashData[] = {"VL17W484"};
constexpr std::string_view kWdtLowNibbleV1[] = {"VLO99YY", "VLO97YY"};

constexpr std::string_view kFixedFlag[] = {"VLX8G01"};
// The group without V1 in its name takes the first six, so VLX8E07 belongs only to the V1 group
// and a new V1-only model goes at the end.
constexpr std::string_view kDialogLibraryV1[] = {"VLX8E01", "VLX8E02", "VLX8E03", "VLX8E04",
                                                 "VLX8E05", "VLX8E06", "VLX8E07"};
constexpr std::string_view kHeaderOffset[] = {"VLX8H"};
constexpr std::string_view kRelativeRollCodeStart[] = {"VLT37PY08", "VLT37PY13", "VLT37PY15"};

constexpr std::string_view kFixedNvds[] = {"VLT37P15DAR2MW", "VLT37P15RAR2MW", "VLT37P15RAR5MX"};
// This body name lacks the Y of the series VLT37PY08, so the two are not interchangeable.
constexpr std::string_view kEncryptionChoice[] = {"VLT37P08"};
// DWQ4721T boot is left out: unlike these three, its name states no sizes. DWQ2721T 48K 16K does
// state two, yet belongs to the list below.
constexpr std::string_view kSizesInName[] = {"DWQ4721T 192K 64K", "DWQ4721T 224K 32K", "DWQ4721T 240K 16K"};
constexpr std::string_view kSizesInWords[] = {"DWQ2721T 48K 16K"};

// The span only refers to its names. That holds here because each list is a constant at namespace
// scope and lives as long as the program.
struct Entry {
  ChipGroup group;
  ChipNameKind kind;
  Names names;
};

// Being constexpr, this helper and the next let the whole table be built at compile time. The
// single Prefix row and the single Fragment row are written out in full instead.
constexpr Entry Models(ChipGroup group, Names names) { return {group, ChipNameKind::Model, names}; }
constexpr Entry Series(ChipGroup group, Names names) { return {group, ChipNameKind::Series, names}; }

using G = ChipGroup;

// Rows stand in enum order because lookups index the table by group. Several rows cut kSeries32Bit
// by position: its first 5 names end with VLT37PY15, 6 with VL17P941, 7 with VLK10P0Y, 8 with
// VL17W4Y74 and 9 with VL17H49Y. SERIES_V1_PACKAGE_CRC_A takes the first 9 and
// SERIES_V1_PACKAGE_CRC_B the last one, VL17H498. An eleventh name appended to that list would
// become the B entry and leave VL17H498 in neither, so such cuts need checking after any change to
// a shared list.
constexpr std::array<Entry, static_cast<size_t>(ChipGroup::Count)> kTable = {{
    Series(G::SERIES_CODE_WORD_A, kCodeWordA),
    Series(G::SERIES_CODE_WORD_B, kCodeWordB),
    Series(G::SERIES_CODE_WORD_C, kCodeWordC),
    Series(G::SERIES_CODE_WORD_D, kCodeWordD),
    Series(G::SERIES_CODE_WORD_E, kCodeWordE),
    Series(G::SERIES_CODE_WORD_F, kCodeWordF),
    Series(G::SERIES_CODE_WORD_G, kCodeWordG),
    Series(G::SERIES_CODE_WORD_H, kCodeWordH),
    Series(G::SERIES_CODE_WORD_I, kCodeWordI),
    Series(G::SERIES_CODE_WORD_J, kCodeWordJ),
    Series(G::SERIES_CODE_WORD_K, kCodeWordK),
    Series(G::SERIES_CODE_WORD_L, kCodeWordL),
    Series(G::SERIES_CODE_WORD_M, kCodeWordM),
    Series(G::SERIES_CODE_WORD_N, kCodeWordN),
    Series(G::SERIES_CODE_WORD_O, kCodeWordO),
    Series(G::SERIES_CODE_WORD_P, kCodeWordP),

    Models(G::MODELS_32BIT_PARTS_A, kParts32BitA),
    Models(G::MODELS_32BIT_PARTS_B, kParts32BitB),
    Series(G::SERIES_32BIT, kSeries32Bit),
    Series(G::SERIES_SIZE_PLACEMENT, kSizePlacementSeries),
    Models(G::MODELS_BOOT_PLACEMENT, kBootPlacementModels),
    Series(G::SERIES_BOOT_PLACEMENT, kBootPlacementSeries),

    Models(G::MODELS_HEADER_ICD, Names(kHeaderIcd).first(4)),
    Models(G::MODELS_HEADER_WORDS_A, kHeaderWordsA),
    Models(G::MODELS_HEADER_WORDS_B, kHeaderWordsB),
    Models(G::MODELS_HEADER_WORDS_C, kHeaderWordsC),
    Models(G::MODELS_MAC_AREA_8160, kMacArea8160),
    Models(G::MODELS_MAC_AREA_16350_A, kMacArea16350A),
    Models(G::MODELS_MAC_AREA_16350_B, kMacArea16350B),
    Models(G::MODELS_MAC_AREA_16354, kMacArea16354),
    Models(G::MODELS_HEADER_DIRECT, kHeaderDirect),
    {G::PREFIXES_HEADER_NAME, ChipNameKind::Prefix, kHeaderNamePrefixes},
    Models(G::MODELS_HEADER_NAME, kHeaderName),
    Series(G::SERIES_UPGRADE_SKIP, kUpgradeSkipSeries),
    Models(G::MODELS_UPGRADE_ICD, kHeaderIcd),
    Models(G::MODELS_UPGRADE_LOW_BIT, kUpgradeLowBit),

    Models(G::MODELS_OPTION_AREA, Names(kOptionAreaAndKeyed).first(16)),

    Series(G::SERIES_CODE_PLACEMENT_1, kPlacement1),
    Series(G::SERIES_CODE_PLACEMENT_2, kPlacement2),
    Series(G::SERIES_CODE_PLACEMENT_3, kPlacement3),
    Series(G::SERIES_CODE_PLACEMENT_4, kPlacement4),
    Series(G::SERIES_CODE_PLACEMENT_5, kPlacement5),
    Series(G::SERIES_CODE_PLACEMENT_6, kPlacement6),
    Series(G::SERIES_CODE_PLACEMENT_7, kPlacement7),
    Series(G::SERIES_CODE_PLACEMENT_8, kPlacement8),
    Series(G::SERIES_CODE_PLACEMENT_9, kPlacement9),
    Series(G::SERIES_CODE_PLACEMENT_10, kPlacement10),
    Series(G::SERIES_CODE_PLACEMENT_11, kPlacement11),
    Series(G::SERIES_CODE_PLACEMENT_12, kPlacement12),
    Series(G::SERIES_CODE_PLACEMENT_13, kPlacement13),
    Series(G::SERIES_CODE_PLACEMENT_14, kPlacement14),
    Series(G::SERIES_CODE_PLACEMENT_15, kPlacement15),
    Series(G::SERIES_CODE_PLACEMENT_16, kPlacement16),
    Series(G::SERIES_CODE_PLACEMENT_17, kPlacement17),
    Series(G::SERIES_CODE_PLACEMENT_18, kPlacement18),
    Series(G::SERIES_CODE_PLACEMENT_19, kPlacement19),
    Series(G::SERIES_CODE_PLACEMENT_20, kPlacement20),
    Series(G::SERIES_CODE_PLACEMENT_21, kPlacement21),
    Series(G::SERIES_CODE_PLACEMENT_22, kPlacement22),
    Series(G::SERIES_CODE_PLACEMENT_23, kPlacement23),
    Series(G::SERIES_CODE_PLACEMENT_24, kPlacement24),
    Series(G::SERIES_CODE_PLACEMENT_25, kPlacement25),
    Series(G::SERIES_CODE_PLACEMENT_26, kPlacement26),
    Series(G::SERIES_CODE_PLACEMENT_27, kPlacement27),
    Series(G::SERIES_CODE_PLACEMENT_28, kPlacement28),
    Series(G::SERIES_CODE_PLACEMENT_29, kPlacement29),
    Series(G::SERIES_CODE_PLACEMENT_30, kPlacement30),
    Series(G::SERIES_CODE_PLACEMENT_31, kPlacement31),
    Series(G::SERIES_CODE_PLACEMENT_32, kPlacement32),
    Series(G::SERIES_CODE_PLACEMENT_33, kPlacement33),

    Models(G::MODELS_USER_CONFIG_1, kUserConfig1),
    Models(G::MODELS_USER_CONFIG_2, kUserConfig2),
    Models(G::MODELS_USER_CONFIG_3, kUserConfig3),
    Models(G::MODELS_USER_CONFIG_4, kUserConfig4),
    Models(G::MODELS_USER_CONFIG_5, kUserConfig5),
    Models(G::MODELS_USER_CONFIG_6, kUserConfig6),
    Models(G::MODELS_USER_CONFIG_7, kUserConfig7),
    Models(G::MODELS_USER_CONFIG_8, kUserConfig8),
    Models(G::MODELS_USER_CONFIG_9, kUserConfig9),
    Models(G::MODELS_USER_CONFIG_10, kUserConfig10),
    Models(G::MODELS_USER_CONFIG_11, kUserConfig11),

    Models(G::MODELS_INFO_WIDE_CHECK, kInfoWideCheck),
    Models(G::MODELS_FIXED_CHIP_ID, kFixedChipId),

    Series(G::SERIES_V1_OPTION_WIDE, Names(kSeries32Bit).first(5)),
    Series(G::SERIES_V1_PACKAGE_CRC_A, Names(kSeries32Bit).first(9)),
    Series(G::SERIES_V1_PACKAGE_CRC_B, Names(kSeries32Bit).last(1)),

    Series(G::SERIES_32BIT_DISPLAY, Names(kSeries32Bit).first(7)),
    Models(G::MODELS_CHECKSUM_K, kChecksumK),
    Models(G::MODELS_CHECKSUM_W, kChecksumW),
    Models(G::MODELS_CHECKSUM_R, kChecksumR),
    Models(G::MODELS_32BIT_PARTS, Names(kParts32BitA).first(5)),
    Series(G::SERIES_32BIT_DOWNLOAD_OPTIONS, kDownloadOptions32Bit),
    Models(G::MODELS_SEPARATE_BOOT, kSeparateBoot),
    Series(G::SERIES_32BIT_READ, Names(kSeries32Bit).first(6)),

    Series(G::SERIES_CODE_RULE_1, kPlacement1),
    Series(G::SERIES_CODE_RULE_2, kPlacement2),
    Series(G::SERIES_CODE_RULE_3, kPlacement3),
    Series(G::SERIES_CODE_RULE_4, kPlacement4),
    Series(G::SERIES_CODE_RULE_5, kPlacement5),
    Series(G::SERIES_CODE_RULE_6, kPlacement6),
    Series(G::SERIES_CODE_RULE_7, kPlacement7),
    Series(G::SERIES_CODE_RULE_8, kPlacement8),
    Series(G::SERIES_CODE_RULE_9, Names(kPlacement9).first(3)),
    Series(G::SERIES_CODE_RULE_10, kPlacement10),
    Series(G::SERIES_CODE_RULE_11, kPlacement11),
    Series(G::SERIES_CODE_RULE_12, kPlacement12),
    Series(G::SERIES_CODE_RULE_13, kPlacement13),
    Series(G::SERIES_CODE_RULE_14, kPlacement14),
    Series(G::SERIES_CODE_RULE_15, kPlacement15),
    Series(G::SERIES_CODE_RULE_16, kPlacement16),
    Series(G::SERIES_CODE_RULE_17, kPlacement17),
    Series(G::SERIES_CODE_RULE_18, kPlacement18),
    Series(G::SERIES_CODE_RULE_19, kPlacement19),
    Series(G::SERIES_CODE_RULE_20, kPlacement20),
    Series(G::SERIES_CODE_RULE_21, kPlacement21),
    Series(G::SERIES_CODE_RULE_22, kPlacement22),
    Series(G::SERIES_CODE_RULE_23, kPlacement23),
    Series(G::SERIES_CODE_RULE_24, kPlacement24),
    Series(G::SERIES_CODE_RULE_25, kPlacement25),
    Series(G::SERIES_CODE_RULE_26, kPlacement26),
    Series(G::SERIES_V1_CODE_RULE_9, kPlacement9),
    Series(G::SERIES_V1_CODE_RULE_2020_3, kPlacement27),
    Series(G::SERIES_V1_CODE_RULE_F800, kPlacement30),
    Series(G::SERIES_V1_CODE_RULE_2000, kPlacement31),
    Series(G::SERIES_V1_CODE_RULE_1020_3, kCodeRule1020x3),
    Series(G::SERIES_V1_CODE_RULE_1020_4, kPlacement29),
    Series(G::SERIES_V1_CODE_RULE_2020_4, kPlacement28),
    Models(G::MODELS_V1_OPTION_WORDS_3, kOptionWords3),
    Models(G::MODELS_V1_OPTION_WORDS_4, kOptionWords4),
    Models(G::MODELS_V1_OPTION_WORDS_5, kOptionWords5),
    Models(G::MODELS_V1_OPTION_LOW_WORDS_3, kOptionLowWords3),
    Models(G::MODELS_V1_OPTION_LOW_WORDS_4, kOptionLowWords4),
    Models(G::MODELS_V1_OPTION_TEXT, Names(kOptionBody).first(13)),
    Models(G::MODELS_ADJUST_N1, kAdjustN1),
    Models(G::MODELS_ADJUST_N2, kAdjustN2),
    Models(G::MODELS_ADJUST_N3, kAdjustN3),
    Models(G::MODELS_ADJUST_N4, kAdjustN4),
    Models(G::MODELS_ADJUST_N5, kAdjustN5),
    Models(G::MODELS_ADJUST_N6, kAdjustN6),
    Series(G::SERIES_ADJUST_N2, kAdjustSeriesN2),
    Series(G::SERIES_ADJUST_N7, kAdjustSeriesN7),
    Series(G::SERIES_V1_ADJUST_N1, kAdjustV1N1),
    Series(G::SERIES_V1_ADJUST_N2, kAdjustV1N2),
    Series(G::SERIES_V1_ADJUST_N3, kAdjustV1N3),
    Series(G::SERIES_V1_ADJUST_N4, kAdjustV1N4),
    Series(G::SERIES_V1_ADJUST_N5, kAdjustV1N5),
    Series(G::SERIES_V1_ADJUST_N6, kAdjustV1N6),
    Series(G::SERIES_V1_ADJUST_N7, kAdjustV1N7),

    Models(G::MODELS_32BIT_USER_CONFIG, Names(kParts32BitA).first(8)),
    Models(G::MODELS_V1_32BIT_USER_CONFIG, Names(kParts32BitA).first(10)),
    Models(G::MODELS_PART_FLAGS, kParts32BitB),
    Models(G::MODELS_CONFIG_CHECKSUM, kConfigChecksum),
    Series(G::SERIES_RELOCATED_WORD, kRelocatedWord),
    Series(G::SERIES_ROLL_CODE_MODE, kRollCodeMode),
    Series(G::SERIES_V1_LAST_BYTES, kLastBytesV1),
    Series(G::SERIES_V1_IMPORTED_CONFIG, kImportedConfigV1),

    Series(G::SERIES_V1_32BIT, kSeries32Bit),
    {G::FRAGMENTS_V1_CRC32, ChipNameKind::Fragment, kCrc32Fragments},
    Models(G::MODELS_V1_MASKED_SUM_A, kChecksumK),
    Models(G::MODELS_V1_MASKED_SUM_B, kChecksumW),
    Models(G::MODELS_V1_MASKED_SUM_C, kChecksumR),
    Models(G::MODELS_V1_PART_SUMS, kPartSumsV1),
    Series(G::SERIES_V1_IRC_LOW, kIrcLowV1),
    Models(G::MODELS_V1_IRC_HIGH, kIrcHighV1),
    Series(G::SERIES_V1_ERASE, Names(kSeries32Bit).first(8)),
    Models(G::MODELS_V1_ERASE_KIND1, kEraseKind1V1),
    Models(G::MODELS_V1_ERASE_KIND0, kEraseKind0V1),
    Models(G::MODELS_V1_ERASE_NONE, kEraseNoneV1),
    Models(G::MODELS_V1_ERASE_FULL, Names(kEraseKind0V1).first(1)),
    Series(G::SERIES_V1_OPTIONS_A, kOptionsAV1),
    Series(G::SERIES_V1_OPTIONS_B, kOptionsBV1),
    Models(G::MODELS_V1_OPTIONS_C, kOptionsCV1),
    Models(G::MODELS_V1_BOOT_1, kBoot1V1),
    Models(G::MODELS_V1_BOOT_2, kBoot2V1),

    Series(G::SERIES_WIDE_SUM_A, kWideSumA),
    Series(G::SERIES_WIDE_SUM_B, kWideSumB),
    Series(G::SERIES_SUM24, kSum24),
    Series(G::SERIES_NO_SUM, kNoSum),
    Series(G::SERIES_THREE_PART, kThreePart),
    Series(G::SERIES_FILE_WIDE_SUM, kFileWideSum),
    Series(G::SERIES_CHIP_NO_PROTECT, kChipNoProtect),
    Series(G::SERIES_CHIP_NO_TRIM, kChipNoTrim),
    Models(G::MODELS_CHIP_NO_SUM, kChipNoSum),
    Models(G::MODELS_INFO_SHIFT2, kInfoShift2),
    Series(G::SERIES_INFO_SHIFT256, kInfoShift256),
    Series(G::SERIES_V1_FILE_WIDE_SUM, kFileWideSumV1),
    Series(G::SERIES_V1_FILE_NO_SUM, kFileNoSumV1),
    Series(G::SERIES_V1_FILE_WIDE_SUM_B, kFileWideSumBV1),
    Series(G::SERIES_V1_FILE_NO_PROTECT, kFileNoProtectV1),
    Series(G::SERIES_V1_CHIP_NO_PROTECT, kChipNoProtectV1),
    Series(G::SERIES_V1_CHIP_NO_SUM, kChipNoSumV1),
    Models(G::MODELS_OPTION_BODY, kOptionBody),
    Models(G::MODELS_WIDE_WORD, kWideWord),
    Models(G::MODELS_TRIM_HIGH, kTrimHigh),
    Series(G::SERIES_HIGH_BLOCK, kHighBlock),
    Models(G::MODELS_FLASH_DATA, kFlashData),
    Series(G::SERIES_V1_WDT_LOW_NIBBLE, kWdtLowNibbleV1),

    Series(G::SERIES_ICD_WORD, kPlacement26),
    Models(G::MODELS_FIXED_FLAG, kFixedFlag),
    Models(G::MODELS_DIALOG_LIBRARY, Names(kDialogLibraryV1).first(6)),
    Models(G::MODELS_V1_DIALOG_LIBRARY, kDialogLibraryV1),
    Models(G::MODELS_V1_OPTION_KEYS, kOptionBody),
    Models(G::MODELS_V1_THREE_WORD_OPTION, kThreeWordOption),
    Models(G::MODELS_V1_FOUR_WORD_OPTION, kFourWordOption),
    Models(G::MODELS_HEADER_SKIP, Names(kOptionAreaAndKeyed).first(4)),
    Models(G::MODELS_V1_HEADER_SKIP, kOptionAreaAndKeyed),
    Series(G::SERIES_HEADER_OFFSET, kHeaderOffset),
    Series(G::SERIES_WORD_LIST, Names(kWordListV1).first(4)),
    Series(G::SERIES_V1_WORD_LIST, kWordListV1),

    Series(G::SERIES_RELATIVE_ROLL_CODE_START, kRelativeRollCodeStart),

    Models(G::MODELS_FIXED_NVDS, kFixedNvds),
    Models(G::MODELS_ENCRYPTION_CHOICE, kEncryptionChoice),
    Models(G::MODELS_SIZES_IN_NAME, kSizesInName),
    Models(G::MODELS_SIZES_IN_WORDS, kSizesInWords),
}};

// Swapping the rows of code words B and C would put group 2 at index 1 and return false. A
// forgotten row shows up too: the rows after it move down by one, and the unfilled last row has
// group value 0, which does not equal its index.
constexpr bool InTableOrder() {
  for (size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<size_t>(kTable[i].group) != i) return false;
  }
  return true;
}
// The check runs during the build, so a misplaced row stops compilation instead of giving one
// group the names of another.
static_assert(InTableOrder(), "every group has its row, in the order of ChipGroup");

// There is no range check here. ChipGroup::Count is one past the last row and must not be passed.
const Entry& EntryOf(ChipGroup group) { return kTable[static_cast<size_t>(group)]; }

// Tries the members in turn and stops at the first match. Comparison is case-sensitive in each
// kind.
bool Belongs(const Entry& entry, std::string_view name) {
  // A blank name belongs to no group, so a body without a base name is judged by its own name
  // alone.
  if (name.empty()) return false;
  for (const std::string_view member : entry.names) {
    switch (entry.kind) {
      // Models and series are compared alike. The kinds stay apart because they tell the BODY_INFO
      // overload which fields to read.
      case ChipNameKind::Model:
      case ChipNameKind::Series:
        if (name == member) return true;
        // This break leaves only the switch, and the loop goes on with the next member.
        break;
      case ChipNameKind::Fragment:
        if (name.find(member) != std::string_view::npos) return true;
        break;
      case ChipNameKind::Prefix:
        if (name.starts_with(member)) return true;
        break;
    }
  }
  return false;
}

}  // namespace

ChipNameKind ChipGroupKind(ChipGroup group) { return EntryOf(group).kind; }

// The view points into the constant lists, so it stays valid and the caller frees nothing. How the
// names are to be read, whole or as a prefix or fragment, comes from ChipGroupKind.
std::span<const std::string_view> ChipGroupNames(ChipGroup group) { return EntryOf(group).names; }

// One matching name is enough. The caller has to supply names that suit the group: for
// SERIES_32BIT, VLX32M matches but the model name VLX32M128 does not.
bool InChipGroup(ChipGroup group, std::string_view name, std::string_view otherName) {
  const Entry& entry = EntryOf(group);
  return Belongs(entry, name) || Belongs(entry, otherName);
}

// A body also counts as a member through its base body, so a derived body can match under a name
// that no list contains.
bool InChipGroup(ChipGroup group, const BODY_INFO& body) {
  // Only series groups read the series fields; model, prefix and fragment groups all test the body
  // names.
  if (ChipGroupKind(group) == ChipNameKind::Series)
    return InChipGroup(group, body.BodySeries, body.BaseBodySeries);
  return InChipGroup(group, body.BodyName, body.BaseBodyName);
}

// Both ends of the range are included, and a first beyond last yields nullopt. The scan relies on
// related groups being neighbours in the enum, as SERIES_CODE_WORD_A to SERIES_CODE_WORD_P are.
// The same two names are tried against each group whatever its kind, so a range should not mix
// model and series groups.
std::optional<ChipGroup> FirstChipGroup(ChipGroup first, ChipGroup last, std::string_view name,
                                        std::string_view otherName) {
  for (auto index = static_cast<size_t>(first); index <= static_cast<size_t>(last); ++index) {
    const auto group = static_cast<ChipGroup>(index);
    // Both names are tried on one group before the next is looked at, so the lower group wins, not
    // the first name. With VLX8W04 as name and VLX8A as otherName, a scan of the code-word groups
    // returns A, although name itself is in B.
    if (InChipGroup(group, name, otherName)) return group;
  }
  return std::nullopt;
}

}  // namespace velmora
