// The sample program folder holds what its readers expect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "program/ChipGroups.h"
#include "program/HexFile.h"
#include "program/SerialNumberFile.h"
#include "testkit/ProgramFolderTest.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using SampleProgramsTest = testkit::SampleFolderTest;

// The list names its bodies under the keys 1 to BodyNumber but does not give their series, so each
// series folder is searched for the name. A body added to the sample list also needs its two XML
// files and a new count here.
TEST_F(SampleProgramsTest, ChipIdListNamesBodiesThatHaveBothDescriptionFiles) {
  const std::string list = JoinPath(ProgramFolder(), "MCU8/chipIdInfo.ini");
  const UINT count = GetPrivateProfileInt("BodyList", "BodyNumber", 0, list.c_str());
  ASSERT_EQ(count, 4u);
  for (UINT i = 1; i <= count; ++i) {
    char name[40] = {};
    GetPrivateProfileString("BodyList", std::to_string(i).c_str(), "", name, sizeof name, list.c_str());
    bool found = false;
    for (const auto& series : fs::directory_iterator(home / "MCU8/body")) {
      const fs::path body = series.path() / name;
      if (!fs::is_directory(body)) continue;
      found = true;
      EXPECT_TRUE(fs::is_regular_file(body / (std::string(name) + ".xml"))) << name;
      EXPECT_TRUE(fs::is_regular_file(body / (std::string(name) + "Pro.xml"))) << name;
    }
    // Without this check a listed body that has no folder would pass unnoticed.
    EXPECT_TRUE(found) << name;
  }
  EXPECT_EQ(GetPrivateProfileInt("ChipName", "VLX32M128", 0, list.c_str()), 0x320128u);
}

// The boot file must load as one block of 512 bytes, from 0x100000 to 0x1001FF. The program must
// load as two blocks, the second at 0x300000.
TEST_F(SampleProgramsTest, HexSamplesPassTheChecksumsAndLandWhereTheirBodyExpects) {
  const std::string boot = JoinPath(ProgramFolder(), "MCU8/Bootloader.hex");
  EXPECT_TRUE(ValidateHexFile(boot.c_str()));
  HexFile bootHex;
  ASSERT_TRUE(bootHex.Load(boot.c_str()));
  // Stops the test when the count is wrong, because the lines below index the blocks.
  ASSERT_EQ(bootHex.blocks().size(), 1u);
  EXPECT_EQ(bootHex.blocks()[0].address, 0x100000u);
  EXPECT_EQ(bootHex.blocks()[0].bytes.size(), 512u);

  const std::string program = JoinPath(ProgramFolder(), "samples/VLX32M128_demo.hex");
  EXPECT_TRUE(ValidateHexFile(program.c_str()));
  EXPECT_TRUE(InChipGroup(ChipGroup::SERIES_BOOT_PLACEMENT, "VLX32M"));
  HexFile hex(0x100000);
  ASSERT_TRUE(hex.Load(program.c_str()));
  ASSERT_EQ(hex.blocks().size(), 2u);
  EXPECT_EQ(hex.blocks()[0].bytes.size(), 0x1000u);
  EXPECT_EQ(hex.blocks()[1].address, 0x300000u);
}

// The header column is the image length, and so the offset at which the header starts: 0x2000 is
// 8192 bytes.
TEST_F(SampleProgramsTest, BinSamplesCarryACurrentHeaderWithTheirBodyName) {
  struct Row {
    const char* file;
    const char* body;
    size_t header;
  };
  for (const Row& row :
       {Row{"VLX8A04_demo.bin", "VLX8A04", 0x2000}, Row{"VLX8B16_demo.bin", "VLX8B16", 0x4000}}) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(LoadFileBytes(JoinPath(ProgramFolder(), std::string("samples/") + row.file).c_str(), bytes), 1);
    // Must hold before the bytes are indexed below.
    ASSERT_EQ(bytes.size(), row.header + kHeaderWithSerialLength) << row.file;
    EXPECT_EQ(std::string(bytes.begin() + row.header, bytes.begin() + row.header + std::strlen(row.body)),
              row.body);
    // Filler right behind the name shows that it ends there and is not the start of a longer one.
    EXPECT_EQ(bytes[row.header + std::strlen(row.body)], 0xFF) << row.file;
    EXPECT_EQ(ReadHeaderSerialNumber(&bytes[row.header + kHeaderSerialOffset]), 1u) << row.file;
    // The last byte of the header is its version.
    EXPECT_EQ(bytes.back(), 1) << row.file;
  }
}

}  // namespace
}  // namespace velmora
