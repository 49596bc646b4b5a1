#include "program/ChipGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace velmora {
namespace {

using G = ChipGroup;

// The sizes the rules were written for; a lost comma between two names shows up here.
TEST(ChipGroupsTest, GroupsHaveTheirStatedSizes) {
  struct Row {
    G group;
    size_t size;
  };
  const Row rows[] = {
      {G::SERIES_CODE_WORD_A, 4},
      {G::SERIES_CODE_WORD_F, 6},
      {G::SERIES_CODE_WORD_H, 2},
      {G::SERIES_CODE_WORD_L, 4},
      {G::MODELS_32BIT_PARTS_A, 12},
      {G::MODELS_32BIT_PARTS_B, 2},
      {G::SERIES_32BIT, 10},
      {G::SERIES_SIZE_PLACEMENT, 1},
      {G::MODELS_BOOT_PLACEMENT, 2},
      {G::SERIES_BOOT_PLACEMENT, 1},
      {G::MODELS_HEADER_ICD, 4},
      {G::MODELS_HEADER_WORDS_A, 3},
      {G::MODELS_HEADER_WORDS_B, 9},
      {G::MODELS_HEADER_WORDS_C, 6},
      {G::MODELS_HEADER_DIRECT, 2},
      {G::PREFIXES_HEADER_NAME, 3},
      {G::MODELS_HEADER_NAME, 1},
      {G::SERIES_UPGRADE_SKIP, 12},
      {G::MODELS_UPGRADE_ICD, 5},
      {G::MODELS_UPGRADE_LOW_BIT, 1},
      {G::MODELS_OPTION_AREA, 16},
      {G::SERIES_CODE_PLACEMENT_1, 3},
      {G::SERIES_CODE_PLACEMENT_9, 4},
      {G::SERIES_CODE_PLACEMENT_28, 2},
      {G::MODELS_USER_CONFIG_3, 13},
      {G::MODELS_USER_CONFIG_8, 11},
      {G::MODELS_USER_CONFIG_10, 8},
      {G::MODELS_INFO_WIDE_CHECK, 4},
      {G::SERIES_V1_OPTION_WIDE, 5},
      {G::SERIES_V1_PACKAGE_CRC_A, 9},
      {G::SERIES_32BIT_DISPLAY, 7},
      {G::MODELS_CHECKSUM_W, 4},
      {G::MODELS_32BIT_PARTS, 5},
      {G::SERIES_32BIT_READ, 6},
      {G::SERIES_CODE_RULE_9, 3},
      {G::SERIES_V1_CODE_RULE_9, 4},
      {G::SERIES_V1_CODE_RULE_1020_3, 2},
      {G::SERIES_V1_CODE_RULE_2020_4, 2},
      {G::MODELS_V1_OPTION_TEXT, 13},
      {G::MODELS_ADJUST_N3, 3},
      {G::MODELS_ADJUST_N6, 2},
      {G::MODELS_32BIT_USER_CONFIG, 8},
      {G::MODELS_PART_FLAGS, 2},
      {G::SERIES_V1_32BIT, 10},
      {G::FRAGMENTS_V1_CRC32, 8},
      {G::MODELS_V1_MASKED_SUM_B, 4},
      {G::MODELS_V1_PART_SUMS, 14},
      {G::MODELS_V1_IRC_HIGH, 2},
      {G::SERIES_V1_ERASE, 8},
      {G::MODELS_V1_ERASE_KIND1, 5},
      {G::MODELS_V1_ERASE_KIND0, 11},
      {G::MODELS_V1_OPTIONS_C, 2},
      {G::SERIES_WIDE_SUM_A, 5},
      {G::SERIES_CHIP_NO_TRIM, 7},
      {G::SERIES_V1_CHIP_NO_PROTECT, 10},
      {G::SERIES_V1_CHIP_NO_SUM, 12},
      {G::MODELS_OPTION_BODY, 15},
      {G::MODELS_TRIM_HIGH, 6},
      {G::SERIES_V1_WDT_LOW_NIBBLE, 2},
      {G::MODELS_DIALOG_LIBRARY, 6},
      {G::MODELS_V1_DIALOG_LIBRARY, 7},
      {G::MODELS_V1_OPTION_KEYS, 15},
      {G::MODELS_HEADER_SKIP, 4},
      {G::MODELS_V1_HEADER_SKIP, 17},
      {G::SERIES_WORD_LIST, 4},
      {G::SERIES_V1_WORD_LIST, 5},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ChipGroupNames(row.group).size(), row.size) << static_cast<int>(row.group);

  size_t placementNames = 0;
  for (auto g = static_cast<int>(G::SERIES_CODE_PLACEMENT_1);
       g <= static_cast<int>(G::SERIES_CODE_PLACEMENT_33); ++g) {
    placementNames += ChipGroupNames(static_cast<G>(g)).size();
  }
  EXPECT_EQ(placementNames, 42u);
  size_t userConfigNames = 0;
  for (auto g = static_cast<int>(G::MODELS_USER_CONFIG_1); g <= static_cast<int>(G::MODELS_USER_CONFIG_11);
       ++g) {
    userConfigNames += ChipGroupNames(static_cast<G>(g)).size();
  }
  EXPECT_EQ(userConfigNames, 57u);
}

bool Contains(G group, std::string_view name) {
  const auto names = ChipGroupNames(group);
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ChipGroupsTest, RelatedListsKeepTheirRelations) {
  for (const std::string_view name : ChipGroupNames(G::MODELS_OPTION_AREA)) {
    EXPECT_TRUE(Contains(G::MODELS_V1_HEADER_SKIP, name)) << name;
    EXPECT_EQ(Contains(G::MODELS_V1_OPTION_KEYS, name), !Contains(G::MODELS_V1_THREE_WORD_OPTION, name) &&
                                                            !Contains(G::MODELS_V1_FOUR_WORD_OPTION, name))
        << name;
  }
  struct Subset {
    G part;
    G whole;
  };
  for (const Subset& row :
       {Subset{G::MODELS_HEADER_SKIP, G::MODELS_OPTION_AREA},
        Subset{G::MODELS_V1_ERASE_FULL, G::MODELS_V1_ERASE_KIND0},
        Subset{G::MODELS_DIALOG_LIBRARY, G::MODELS_V1_DIALOG_LIBRARY},
        Subset{G::SERIES_WORD_LIST, G::SERIES_V1_WORD_LIST},
        Subset{G::SERIES_V1_OPTION_WIDE, G::SERIES_V1_32BIT},
        Subset{G::SERIES_SIZE_PLACEMENT, G::SERIES_32BIT}, Subset{G::SERIES_32BIT, G::SERIES_UPGRADE_SKIP},
        Subset{G::MODELS_HEADER_ICD, G::MODELS_UPGRADE_ICD},
        Subset{G::MODELS_32BIT_USER_CONFIG, G::MODELS_V1_32BIT_USER_CONFIG},
        Subset{G::SERIES_CODE_RULE_9, G::SERIES_V1_CODE_RULE_9}}) {
    for (const std::string_view name : ChipGroupNames(row.part)) {
      EXPECT_TRUE(Contains(row.whole, name)) << name;
    }
  }
  std::set<std::string_view> crc(ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_A).begin(),
                                 ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_A).end());
  crc.insert(ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_B).begin(),
             ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_B).end());
  EXPECT_EQ(crc, std::set<std::string_view>(ChipGroupNames(G::SERIES_V1_32BIT).begin(),
                                            ChipGroupNames(G::SERIES_V1_32BIT).end()));
}

TEST(ChipGroupsTest, BodiesMatchByNameOrSeriesAsTheGroupSaysWholeAndCaseSensitive) {
  BODY_INFO derived;
  derived.BodyName = "VLX32M128S";
  derived.BaseBodyName = "VLX32M128";
  derived.BodySeries = "VLX32MS";
  derived.BaseBodySeries = "VLX32M";
  EXPECT_TRUE(InChipGroup(G::MODELS_32BIT_PARTS_A, derived));
  EXPECT_TRUE(InChipGroup(G::SERIES_32BIT, derived));
  EXPECT_FALSE(InChipGroup(G::MODELS_32BIT_PARTS_A, "VLX32M12", "vlx32m128"));
  EXPECT_FALSE(InChipGroup(G::SERIES_32BIT, "VLX32M128"));
  EXPECT_FALSE(InChipGroup(G::MODELS_HEADER_NAME, "", ""));

  EXPECT_TRUE(InChipGroup(G::FRAGMENTS_V1_CRC32, "AB-VLX32M-C"));
  EXPECT_FALSE(InChipGroup(G::FRAGMENTS_V1_CRC32, "VLX8A04"));
  EXPECT_TRUE(InChipGroup(G::PREFIXES_HEADER_NAME, "HNJ1949"));
  EXPECT_FALSE(InChipGroup(G::PREFIXES_HEADER_NAME, "XV"));
  EXPECT_FALSE(InChipGroup(G::PREFIXES_HEADER_NAME, ""));
}

TEST(ChipGroupsTest, FirstMatchingGroupInTableOrderDecides) {
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_PLACEMENT_1, G::SERIES_CODE_PLACEMENT_33, "none", "VLX8R09D"),
            G::SERIES_CODE_PLACEMENT_9);
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_RULE_1, G::SERIES_CODE_RULE_26, "VLX8R09D"), std::nullopt);
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_WORD_A, G::SERIES_CODE_WORD_P, "VLX8B", "VLX8A"),
            G::SERIES_CODE_WORD_A);
  EXPECT_EQ(FirstChipGroup(G::MODELS_CHECKSUM_K, G::MODELS_CHECKSUM_R, "VLX8C21"), G::MODELS_CHECKSUM_R);
}

}  // namespace
}  // namespace velmora
