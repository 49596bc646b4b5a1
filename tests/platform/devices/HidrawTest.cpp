// The hidraw back-end against a folder tree laid out as sysfs; the devices themselves need
// hardware.
#include "platform/devices/Hidraw.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::WriteTextFile;

// One uevent text with the ids expected from it. For texts that must be refused the ids are not
// compared.
struct UeventCase {
  const char* name;
  const char* uevent;
  bool parses;
  uint16_t vendor;
  uint16_t product;
};

class HidUeventTest : public testing::TestWithParam<UeventCase> {};

TEST_P(HidUeventTest, ReadsVendorAndProduct) {
  const UeventCase& c = GetParam();
  uint16_t vendor = 0;
  uint16_t product = 0;
  // An assertion and not an expectation, because the ids mean nothing when the outcome is already
  // wrong.
  ASSERT_EQ(devices::ParseHidUevent(c.uevent, &vendor, &product), c.parses);
  if (!c.parses) return;
  EXPECT_EQ(vendor, c.vendor);
  EXPECT_EQ(product, c.product);
}

// HID_ID holds bus, vendor and product as hexadecimal fields, with vendor and product eight digits
// wide, and may stand on any line. An id must still fit 16 bits: 00010483 is refused, since
// cutting it down would give 0483, the id of a different vendor.
INSTANTIATE_TEST_SUITE_P(
    Table, HidUeventTest,
    testing::Values(UeventCase{"AmongOtherLines",
                               "DRIVER=hid-generic\nHID_ID=0003:00000483:00005751\nHID_NAME=W\n", true,
                               0x0483, 0x5751},
                    UeventCase{"LastLineWithoutBreak", "HID_ID=0003:00000484:0000575A", true, 0x0484, 0x575A},
                    UeventCase{"NoHidId", "DRIVER=hid-generic\nHID_NAME=W\n", false, 0, 0},
                    UeventCase{"MissingProduct", "HID_ID=0003:00000483\n", false, 0, 0},
                    UeventCase{"VendorBeyond16Bits", "HID_ID=0003:00010483:00005751\n", false, 0, 0},
                    UeventCase{"NotHex", "HID_ID=0003:0000048Z:00005751\n", false, 0, 0}),
    [](const testing::TestParamInfo<UeventCase>& info) { return info.param.name; });

// Builds the part of the sysfs layout that is read, node/device/uevent, and returns the node's
// folder, which is the form that DescribeHidrawNode and CHidrawNodes::Add take.
std::string FakeNode(const std::filesystem::path& root, const std::string& node, const std::string& hidId) {
  const std::filesystem::path folder = root / node;
  std::filesystem::create_directories(folder / "device");
  WriteTextFile(folder / "device" / "uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\n");
  return folder.string();
}

TEST(HidrawTest, NodeIsDescribedByItsParentDevice) {
  const std::filesystem::path root = MakeTestFolder();
  const std::optional<devices::HIDRAW_NODE> node =
      devices::DescribeHidrawNode(FakeNode(root, "hidraw3", "0003:00000483:00005751"));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->node, "hidraw3");
  // The ids come from the uevent of the parent device and the node name from the last part of the
  // folder's path.
  EXPECT_EQ(node->path, "\\\\?\\HID#VID_0483&PID_5751#hidraw3");

  // The node folder exists but has no device folder in it, so there are no ids to read.
  std::filesystem::create_directories(root / "hidraw4");
  EXPECT_FALSE(devices::DescribeHidrawNode((root / "hidraw4").string()).has_value()) << "no HID parent";
  // The uevent is valid here, so the refusal comes from the name, which is not that of a hidraw
  // node.
  EXPECT_FALSE(devices::DescribeHidrawNode(FakeNode(root, "event3", "0003:00000483:00005751")).has_value());
}

TEST(HidrawTest, RemovalGivesThePathOfTheArrivalAfterTheNodeIsGone) {
  const std::filesystem::path root = MakeTestFolder();
  devices::CHidrawNodes nodes;
  EXPECT_EQ(nodes.Add(FakeNode(root, "hidraw0", "0003:00000484:00005753")),
            "\\\\?\\HID#VID_0484&PID_5753#hidraw0");
  // The node has a uevent, but its HID_ID cannot be parsed. It must not be remembered either, as
  // the removal at the end of this test confirms.
  EXPECT_FALSE(nodes.Add(FakeNode(root, "hidraw1", "garbage")).has_value());
  // When a device is unplugged its sysfs entries are gone. Deleting the tree forces Remove to
  // answer from what Add stored.
  std::filesystem::remove_all(root);

  // The path equals the one given on arrival, so a listener can match the two events by comparing
  // text.
  EXPECT_EQ(nodes.Remove("hidraw0"), "\\\\?\\HID#VID_0484&PID_5753#hidraw0");
  EXPECT_FALSE(nodes.Remove("hidraw0").has_value()) << "removed once";
  EXPECT_FALSE(nodes.Remove("hidraw1").has_value()) << "never a HID device";
}

TEST(HidrawTest, OpenRefusesPathsThatLeadOutsideTheHidrawNodes) {
  const devices::CHidrawBackend backend;
  // The first three have the right shape and ids but a node that is not hidraw with a number.
  // "null" matters because /dev/null exists and would open if the name were simply appended to the
  // device folder. The last is a serial port path.
  for (const char* path : {"\\\\?\\HID#VID_0483&PID_5751#..", "\\\\?\\HID#VID_0483&PID_5751#null",
                           "\\\\?\\HID#VID_0483&PID_5751#hidraw", "\\\\.\\COM1"}) {
    DWORD error = 0;
    EXPECT_EQ(backend.Open(path, &error), nullptr) << path;
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND) << path;
  }
  // A fresh variable, so that the code checked below cannot be left over from the loop.
  DWORD error = 0;
  // This name is well formed in spite of its upper case, so it passes the check on names and fails
  // only because there is no such device. The different error code tells the two cases apart.
  EXPECT_EQ(backend.Open("\\\\?\\HID#VID_0483&PID_5751#HIDRAW999", &error), nullptr);
  EXPECT_EQ(error, ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace

}  // namespace velmora
