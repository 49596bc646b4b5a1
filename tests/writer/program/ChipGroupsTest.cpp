/*
 * Tests the lists of chip names and the lookups that search them. Some tests read the lists
 * through ChipGroupNames and check how they relate and whether their entries are well formed;
 * others pass names to InChipGroup and FirstChipGroup and compare the answers. The loops over G
 * run from 0 up to Count, so a group added before Count is covered without a change here, whereas
 * the relations between groups are written out by hand.
 */
#include "program/ChipGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <string>

namespace velmora {
namespace {

using G = ChipGroup;

// Looks for the whole name in the list itself, without InChipGroup, so the tests have a second way
// to tell whether a name is listed.
bool Contains(G group, std::string_view name) {
  const auto names = ChipGroupNames(group);
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ChipGroupsTest, RelatedListsKeepTheirRelations) {
  for (const std::string_view name : ChipGroupNames(G::MODELS_OPTION_AREA)) {
    EXPECT_TRUE(Contains(G::MODELS_V1_HEADER_SKIP, name)) << name;
    // A name of the option area has option keys exactly when it is in neither the three-word nor
    // the four-word list. Adding a name to one of those lists therefore means taking it out of the
    // keys list.
    EXPECT_EQ(Contains(G::MODELS_V1_OPTION_KEYS, name), !Contains(G::MODELS_V1_THREE_WORD_OPTION, name) &&
                                                            !Contains(G::MODELS_V1_FOUR_WORD_OPTION, name))
        << name;
  }
  struct Subset {
    G part;
    G whole;
  };
  // Each row is checked in one direction only: the whole may hold more names than the part, and
  // equal lists pass too.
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
  // The begin and end iterators come from separate calls, so ChipGroupNames has to refer to the
  // same stored list each time.
  std::set<std::string_view> crc(ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_A).begin(),
                                 ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_A).end());
  crc.insert(ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_B).begin(),
             ChipGroupNames(G::SERIES_V1_PACKAGE_CRC_B).end());
  // The two CRC groups together must give exactly the 32-bit series. Sets drop duplicates, so a
  // name listed in both CRC groups would not show up here.
  EXPECT_EQ(crc, std::set<std::string_view>(ChipGroupNames(G::SERIES_V1_32BIT).begin(),
                                            ChipGroupNames(G::SERIES_V1_32BIT).end()));
}

struct BODY_ROW {
  const char* name;
  const char* bodyName;
  const char* baseBodyName;
  const char* bodySeries;
  const char* baseBodySeries;
  bool model;   // in MODELS_32BIT_PARTS_A, whose names include "VLX32M128"
  bool series;  // in SERIES_32BIT, whose names include "VLX32M"
};

TEST(ChipGroupsTest, ModelGroupsAskTheBodyNamesAndSeriesGroupsTheSeries) {
  // The rows put a matching name in one field at a time, then a model name in the series fields
  // and the reverse, which must not match. The last row uses near misses: VLX32M12 is one digit
  // short of VLX32M128 and VLX32M1280 one digit longer.
  const BODY_ROW rows[] = {
      {"BodyName", "VLX32M128", "", "", "", true, false},
      {"BaseBodyName", "VLX32M128S", "VLX32M128", "", "", true, false},
      {"BodySeries", "", "", "VLX32M", "", false, true},
      {"BaseBodySeries", "", "", "VLX32MS", "VLX32M", false, true},
      {"ModelNameAsSeries", "", "", "VLX32M128", "VLX32M128", false, false},
      {"SeriesNameAsModel", "VLX32M", "VLX32M", "", "", false, false},
      {"Neither", "VLX32M12", "VLX32M1280", "VLX32MS", "VLX32", false, false},
  };
  for (const BODY_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    BODY_INFO body;
    body.BodyName = row.bodyName;
    body.BaseBodyName = row.baseBodyName;
    body.BodySeries = row.bodySeries;
    body.BaseBodySeries = row.baseBodySeries;
    EXPECT_EQ(InChipGroup(G::MODELS_32BIT_PARTS_A, body), row.model);
    EXPECT_EQ(InChipGroup(G::SERIES_32BIT, body), row.series);
  }
}

// A listed name belongs as it is written; anything longer, shorter or in another case is
// another chip.
TEST(ChipGroupsTest, ModelAndSeriesNamesCompareWholeAndCaseSensitive) {
  for (int g = 0; g < static_cast<int>(G::Count); ++g) {
    const G group = static_cast<G>(g);
    const ChipNameKind kind = ChipGroupKind(group);
    // Fragment and prefix groups are left out because they match longer names on purpose, which
    // the checks below forbid.
    if (kind != ChipNameKind::Model && kind != ChipNameKind::Series) continue;
    for (const std::string_view member : ChipGroupNames(group)) {
      SCOPED_TRACE(member);
      const std::string name(member);
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      EXPECT_TRUE(InChipGroup(group, name));
      EXPECT_TRUE(InChipGroup(group, "", name)) << "the other name counts as much";
      for (const std::string& other : {name + "X", name.substr(0, name.size() - 1), " " + name, lower}) {
        // A changed name can be a listed one in its own right: VLX32M128S without its last letter
        // is VLX32M128. Only variants that the group does not list have to be refused.
        if (!Contains(group, other)) {
          EXPECT_FALSE(InChipGroup(group, other, other)) << other;
        }
      }
    }
    // A chip whose names are both empty belongs to no model or series group.
    EXPECT_FALSE(InChipGroup(group, "", ""));
  }
}

TEST(ChipGroupsTest, FragmentsMatchInsideANameAndPrefixesAtItsStart) {
  EXPECT_TRUE(InChipGroup(G::FRAGMENTS_V1_CRC32, "AB-VLX32M-C"));
  EXPECT_TRUE(InChipGroup(G::FRAGMENTS_V1_CRC32, "x", "VLX32M"));
  EXPECT_FALSE(InChipGroup(G::FRAGMENTS_V1_CRC32, "VLX8A04"));
  EXPECT_FALSE(InChipGroup(G::FRAGMENTS_V1_CRC32, "vlx32m"));
  EXPECT_TRUE(InChipGroup(G::PREFIXES_HEADER_NAME, "HNJ1949"));
  EXPECT_FALSE(InChipGroup(G::PREFIXES_HEADER_NAME, "XV"));
  EXPECT_FALSE(InChipGroup(G::PREFIXES_HEADER_NAME, "hNJ1949"));
  EXPECT_FALSE(InChipGroup(G::PREFIXES_HEADER_NAME, ""));
}

// Two names written without a comma between them become one name that no chip has.
TEST(ChipGroupsTest, EveryListedNameIsOneChipName) {
  constexpr std::string_view kNameStarts[] = {"VL", "HN", "DW", "TK"};
  for (int g = 0; g < static_cast<int>(G::Count); ++g) {
    const G group = static_cast<G>(g);
    const ChipNameKind kind = ChipGroupKind(group);
    if (kind != ChipNameKind::Model && kind != ChipNameKind::Series) continue;
    for (const std::string_view name : ChipGroupNames(group)) {
      const bool startsAsAName =
          std::any_of(std::begin(kNameStarts), std::end(kNameStarts),
                      [name](std::string_view start) { return name.starts_with(start); });
      EXPECT_TRUE(startsAsAName) << name;
      for (const std::string_view start : kNameStarts) {
        // The search starts at index 1 to pass over the name's own start. In VLX8AVLX8B it would
        // find the second VL at index 5.
        EXPECT_EQ(name.find(start, 1), std::string_view::npos) << name << " holds two names";
      }
    }
  }
}

TEST(ChipGroupsTest, FirstMatchingGroupInTableOrderDecides) {
  // The first name matches nothing, so the answer comes from the second one.
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_PLACEMENT_1, G::SERIES_CODE_PLACEMENT_33, "none", "VLX8R09D"),
            G::SERIES_CODE_PLACEMENT_9);
  // Only the groups of the range are asked.
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_PLACEMENT_10, G::SERIES_CODE_PLACEMENT_33, "VLX8R09D"),
            std::nullopt);
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_PLACEMENT_9, G::SERIES_CODE_PLACEMENT_9, "VLX8R09D"),
            G::SERIES_CODE_PLACEMENT_9);
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_RULE_1, G::SERIES_CODE_RULE_26, "VLX8R09D"), std::nullopt);
  // The table's order decides, not the order of the two names.
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_WORD_A, G::SERIES_CODE_WORD_P, "VLX8B", "VLX8A"),
            G::SERIES_CODE_WORD_A);
  EXPECT_EQ(FirstChipGroup(G::SERIES_CODE_WORD_A, G::SERIES_CODE_WORD_P, "VLX8B"), G::SERIES_CODE_WORD_C);
  // The last group of the range is asked too.
  EXPECT_EQ(FirstChipGroup(G::MODELS_CHECKSUM_K, G::MODELS_CHECKSUM_R, "VLX8C21"), G::MODELS_CHECKSUM_R);
}

}  // namespace
}  // namespace velmora
