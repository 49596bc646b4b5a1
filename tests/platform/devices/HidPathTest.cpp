/*
 * Checks both directions between a HID device path in the Windows form and its vendor id, product
 * id and node name. The table gives the parser well-formed paths and near misses, and a separate
 * test covers building a path. Parsing accepts either case, while building writes the ids in upper
 * case.
 */
#include <gtest/gtest.h>

#include "platform/devices/HidBackend.h"

namespace velmora {

namespace {

struct PathCase {
  const char* name;
  const char* path;
  bool parses;
  uint16_t vendor;
  uint16_t product;
  const char* node;
};

class HidPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(HidPathTest, ReadsTheWriterShapeOnly) {
  const PathCase& c = GetParam();
  const std::optional<devices::HID_PATH_PARTS> parts = devices::ParseHidDevicePath(c.path);
  ASSERT_EQ(parts.has_value(), c.parses);
  // A refused path has no parts, so reading them below would be undefined.
  if (!c.parses) return;
  EXPECT_EQ(parts->vendor, c.vendor);
  EXPECT_EQ(parts->product, c.product);
  EXPECT_EQ(parts->node, c.node);
}

// Ids need exactly four hexadecimal digits, so VID_483 fails. The node must not be empty or
// contain a slash or backslash, and it is returned in the case it was written in: HIDRAW12 stays
// as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, HidPathTest,
    testing::Values(
        PathCase{"Upper", "\\\\?\\HID#VID_0483&PID_5751#hidraw3", true, 0x0483, 0x5751, "hidraw3"},
        PathCase{"UpperCasedNode", "\\\\?\\HID#VID_0484&PID_5753#HIDRAW12", true, 0x0484, 0x5753, "HIDRAW12"},
        PathCase{"LowerPrefixAndHex", "\\\\?\\hid#vid_abcd&pid_00ef#x", true, 0xABCD, 0x00EF, "x"},
        PathCase{"ShortVendor", "\\\\?\\HID#VID_483&PID_5751#hidraw3", false, 0, 0, ""},
        PathCase{"NotHex", "\\\\?\\HID#VID_04G3&PID_5751#hidraw3", false, 0, 0, ""},
        PathCase{"NoNode", "\\\\?\\HID#VID_0483&PID_5751#", false, 0, 0, ""},
        PathCase{"NodeWithSlash", "\\\\?\\HID#VID_0483&PID_5751#../x", false, 0, 0, ""},
        PathCase{"NodeWithBackslash", "\\\\?\\HID#VID_0483&PID_5751#a\\b", false, 0, 0, ""},
        PathCase{"SerialPort", "\\\\.\\COM5", false, 0, 0, ""}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

TEST(HidPathTest, BuildsUpperCaseIdsAndKeepsTheNode) {
  // Short ids are padded to four digits, so 0xabc becomes 0ABC, which the parser's fixed width
  // requires.
  EXPECT_EQ(devices::HidDevicePath(0x0484, 0xabc, "hidraw0"), "\\\\?\\HID#VID_0484&PID_0ABC#hidraw0");
}

}  // namespace

}  // namespace velmora
