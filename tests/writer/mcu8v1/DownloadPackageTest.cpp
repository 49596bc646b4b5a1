// The version 1 download package as bytes, each package read back by the simulated writer's
// own parser (its length, CRC and item order checked).
#include "mcu8v1/DownloadPackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Mcu8V1TestKit.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

using mcu8v0::MCU8_DOWNLOAD_CTX;
using writersim::SIM_PACKAGE_ITEM;

// A loaded server program for an 8-bit body of no chip group, with an empty program buffer.
void Prepare(MCU8_DOWNLOAD_CTX& ctx) {
  ctx.programLoaded = 1;
  ctx.body.bodyName = "VLX8TEST";
  ctx.program.bodyName = "VLX8TEST";
  ctx.bodyInfo.BodyName = "VLX8TEST";
  ctx.bodyInfo.BodySeries = "VLXTEST";
  ctx.bodyInfo.MemoryType = 3;
  ctx.bodyInfo.MemoryWidth = 14;
  ctx.bodyInfo.IrcTrimChipAddrOfBytes = 0x1FF0;
  ctx.bodyInfo.WdtTrimChipAddrOfBytes = 0x1FF2;
  // The values differ so that each can be recognised in the package: 0x0500 and 0x0900 come out in
  // the two 0x05 items, 0x30 and 0x40 in the 0x06 items, and the three 16-bit numbers after the
  // body name in item 0x07.
  ctx.proOption = {0x0900, 0x0500, 1, 2, 0x30, 0x40, 3, 0x1234, 0x5678, 0x9ABC, 0};
  // Program data of an 8-bit body is cut to this many bytes, and shorter data yields no program
  // item.
  ctx.dataSize = 64;
  ctx.program.programData = Json::Value(Json::objectValue);
  auto buffer = std::make_unique<PROGRAM_BUFFER>();
  buffer->name = "program";
  ctx.program.buffers.push_back(std::move(buffer));
  ctx.packageFlags = {3, 12, 1};
  ctx.hexData.snnumber = 0x01020304;
  ctx.hexData.checksum = 0xABCD;
}

// Dereferences the lookup directly, so the context must hold the "program" buffer that Prepare
// adds.
PROGRAM_BUFFER& ProgramOf(MCU8_DOWNLOAD_CTX& ctx) { return *ctx.program.FindBuffer("program"); }

// Steps of 7 wrap at 256 and repeat only after 256 bytes, so shifted or cut data shows up: seed 1
// gives 1, 8, 15, and seed 9 gives 9, 16, 23.
Bytes Numbered(size_t size, uint8_t seed = 1) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

class DownloadPackageTest : public testing::Test {
 protected:
  void SetUp() override { Prepare(ctx_); }

  // The package, checked by the simulator's parser and by its own length and CRC: its items.
  std::vector<SIM_PACKAGE_ITEM> Build(const mcu8v0::ROLL_CODE_TEXT& rollCodeText = {}) {
    // The package stays in package_ after the call, for tests that look at its raw bytes.
    package_ = {};
    EXPECT_EQ(mcu8v1::BuildDownloadPackage(ctx_, rollCodeText, package_), 1);
    std::vector<SIM_PACKAGE_ITEM> items;
    std::string reason;
    EXPECT_TRUE(writersim::ParseDownloadPackage(package_, items, reason)) << reason;
    // One byte and a four-byte length come first, and the length counts all that follows, the CRC
    // included: a package of 100 bytes stores 95.
    EXPECT_EQ(Read32(package_, 1), package_.size() - 5);
    // The CRC in the last four bytes covers neither itself nor the five bytes at the front, so 91
    // bytes of a 100-byte package.
    EXPECT_EQ(Read32(package_, package_.size() - 4),
              ZlibCrc(Bytes(package_.begin() + 5, package_.end() - 4)));
    return items;
  }
  static Bytes Tags(const std::vector<SIM_PACKAGE_ITEM>& items) {
    Bytes tags;
    for (const SIM_PACKAGE_ITEM& item : items) tags.push_back(item.tag);
    return tags;
  }
  // A tag may occur more than once, so this collects every match in package order; an empty result
  // means the item is absent.
  static std::vector<Bytes> DataOf(const std::vector<SIM_PACKAGE_ITEM>& items, uint8_t tag) {
    std::vector<Bytes> found;
    for (const SIM_PACKAGE_ITEM& item : items) {
      if (item.tag == tag) found.push_back(item.data);
    }
    return found;
  }

  // Fixed because the 0x01 item carries the date: the year 2026 goes out as 26, followed by month
  // and day.
  CLocalClock clock_{{2026, 3, 2, 3, 14, 5, 0, 0}};
  MCU8_DOWNLOAD_CTX ctx_;
  Bytes package_;
};

TEST_F(DownloadPackageTest, ProgramWithoutOptionsHasTheItemsEveryPackageHas) {
  const std::vector<SIM_PACKAGE_ITEM> items = Build();
  // There is no 0x04 item, since the program buffer is empty.
  EXPECT_EQ(Tags(items), (Bytes{0x07, 0x05, 0x05, 0x06, 0x06, 0x08, 0x0B, 0x0E, 0x12, 0x01}));
  EXPECT_EQ(package_[0], 3);
  // In the same order as the tags above. Numbers are big-endian, and the name and the values after
  // it are each preceded by their size: 8 for the characters of VLX8TEST, 6 for three 16-bit
  // numbers.
  const std::vector<Bytes> expected = {
      {8, 'V', 'L', 'X', '8', 'T', 'E', 'S', 'T', 6, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0},
      {1, 0, 0, 0x05, 0x00, 0, 0, 0, 2},
      {2, 0, 0, 0x09, 0x00, 0, 0, 0, 1},
      {1, 0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0x1F, 0xF0},
      {2, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x1F, 0xF2},
      {3, 14, 0, 0, 0, 0, 0, 0, 0, 64},
      {0, 0, 0, 0, 0, 0, 0, 64},
      {12},
      {0, 1, 3},
      {2, 0x01, 0x02, 0x03, 0x04, 26, 3, 3, 0, 0, 0, 0},
  };
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].data, expected[i]) << i;
}

TEST_F(DownloadPackageTest, CheckModeAddsItsByteOnlyWhenSet) {
  EXPECT_EQ(DataOf(Build(), 0x0B).at(0).size(), 8u);
  ctx_.proOption.CheckMode = 3;
  const Bytes mode = DataOf(Build(), 0x0B).at(0);
  EXPECT_EQ(mode.size(), 9u);
  EXPECT_EQ(mode.back(), 3);
}

TEST_F(DownloadPackageTest, ProgramDataFollowsItsBodysRule) {
  const Bytes program = Numbered(100);
  const uint32_t crc = ZlibCrc(program);
  // Three rules are covered. By default the first dataSize bytes go out with trailer 2 and the
  // header's checksum. With codeDesc 1 or series VLX32M all 100 bytes go out with trailer 1 and
  // the aprom checksum, unless that is all ones or 0xCDCDCDCD, when the CRC of the data replaces
  // it. With codeDesc 2 or series VL17H498 the CRC is used even though an aprom checksum is set.
  struct ROW {
    const char* name;
    int codeDesc;
    const char* series;
    uint32_t aprom;
    size_t bytes;
    uint8_t trailer;
    uint32_t checksum;
  } rows[] = {
      {"EightBitFirstDataSizeBytes", 0, "VLXTEST", 0, 64, 2, 0xABCD},
      {"ArmAprom", 1, "VLXTEST", 0x12345678, 100, 1, 0x12345678},
      {"ArmApromUnsetAllOnes", 1, "VLXTEST", 0xFFFFFFFF, 100, 1, crc},
      {"ArmApromUnsetCd", 1, "VLXTEST", 0xCDCDCDCD, 100, 1, crc},
      {"SeriesOfTheAprom", 0, "VLX32M", 0x12345678, 100, 1, 0x12345678},
      {"ArmCrc", 2, "VLXTEST", 0x12345678, 100, 1, crc},
      {"SeriesOfTheCrc", 0, "VL17H498", 0x12345678, 100, 1, crc},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    ctx_.bodyInfo.ShowARM32CodeDesc = row.codeDesc;
    ctx_.bodyInfo.BodySeries = row.series;
    ctx_.hexData.aprom_checksum = row.aprom;
    ProgramOf(ctx_).data = program;
    const std::vector<Bytes> data = DataOf(Build(), 0x04);
    ASSERT_EQ(data.size(), 1u);
    // Four zero bytes, the data, the trailer and a four-byte checksum: 73 bytes for the 64-byte
    // row, 109 for the others.
    Bytes expected(4, 0);
    expected.insert(expected.end(), program.begin(), program.begin() + static_cast<long>(row.bytes));
    expected.push_back(row.trailer);
    Append32(expected, row.checksum);
    EXPECT_EQ(data[0], expected);
  }
}

// A writer takes an 8-bit body's program data as the image itself: HEX text went cut short.
TEST_F(DownloadPackageTest, HexTextOfAnEightBitBodyGoesAsItsImageAndToA32BitBodyAsItIs) {
  const std::string text = ":0400000001020304F2\r\n:00000001FF\r\n";
  ProgramOf(ctx_).data.assign(text.begin(), text.end());
  // Deliberately unrelated to the HEX text, so the result shows which of the two was sent.
  ctx_.programImage = Numbered(40);
  Bytes expected(4, 0);
  expected.insert(expected.end(), ctx_.programImage.begin(), ctx_.programImage.end());
  // The size includes the four leading bytes, so the 40-byte image is followed by 24 bytes of 0xFF
  // up to the data size of 64.
  expected.resize(4 + 64, 0xFF);
  expected.push_back(2);
  Append32(expected, 0xABCD);
  EXPECT_EQ(DataOf(Build(), 0x04), std::vector<Bytes>{expected});

  ctx_.bodyInfo.ShowARM32CodeDesc = 2;
  const std::vector<Bytes> whole = DataOf(Build(), 0x04);
  ASSERT_EQ(whole.size(), 1u);
  // Without the four bytes in front and the trailer and checksum behind, the whole text remains,
  // neither cut nor padded.
  EXPECT_EQ(Bytes(whole[0].begin() + 4, whole[0].end() - 5), ProgramOf(ctx_).data);
}

// HEX text whose image was not made (its first ':' behind a byte order mark) went to an 8-bit
// chip as the text itself cut to the data size.
TEST_F(DownloadPackageTest, HexTextWithoutItsImageIsNeverSentAsTheImage) {
  // The first ':' lies at offset 106 (3 + 2 + 100 + 1), beyond the 64 bytes an 8-bit body would be
  // sent, so looking at those bytes alone would not reveal HEX text.
  const std::string text =
      "\xEF\xBB\xBF\r\n" + std::string(100, ' ') + "\n:0400000001020304F2\r\n:00000001FF\r\n";
  ProgramOf(ctx_).data.assign(text.begin(), text.end());
  // The marker byte shows that a refused build leaves the caller's buffer as it was.
  Bytes out = {0x55};
  EXPECT_EQ(mcu8v1::BuildDownloadPackage(ctx_, {}, out), mcu8v1::kPackageWithoutImage);
  EXPECT_EQ(out, Bytes{0x55});
}

TEST_F(DownloadPackageTest, BootFollowsTheProgramWithItsOwnCrc) {
  // Exactly the data size, the shortest program that is still sent.
  ProgramOf(ctx_).data = Numbered(64);
  ProgramOf(ctx_).bootBytes = Numbered(1000, 9);
  std::vector<SIM_PACKAGE_ITEM> items = Build();
  const Bytes tags = Tags(items);
  const auto program = std::find(tags.begin(), tags.end(), 0x04);
  ASSERT_NE(program, tags.end());
  ASSERT_EQ(*(program + 1), 0x04);
  const Bytes& boot = items[static_cast<size_t>(program - tags.begin()) + 1].data;
  // 1000 boot bytes plus four in front, the trailer and a four-byte CRC; the boot is not cut to
  // the data size.
  ASSERT_EQ(boot.size(), 1009u);
  Bytes expected(4, 0);
  const Bytes bootBytes = Numbered(1000, 9);
  expected.insert(expected.end(), bootBytes.begin(), bootBytes.end());
  expected.push_back(1);
  Append32(expected, ZlibCrc(bootBytes));
  EXPECT_EQ(boot, expected);

  // Without program data the boot comes alone; with data shorter than the chip's, neither.
  ProgramOf(ctx_).data.clear();
  EXPECT_EQ(DataOf(Build(), 0x04), std::vector<Bytes>{expected});
  // 50 bytes are fewer than the data size of 64, and this drops the boot as well, unlike an empty
  // program.
  ProgramOf(ctx_).data = Numbered(50);
  EXPECT_TRUE(DataOf(Build(), 0x04).empty());
}

TEST_F(DownloadPackageTest, RollingCodeWritesItsBytesOfTheBeginBigEndian) {
  // Appears as 0x01F4 in the 0x0F item of every row, even the one without a rolling code.
  ctx_.writeLimit = 500;
  // The expected item holds the step, the address in four bytes (256 is 0, 0, 1, 0), the width in
  // bits and then the begin value in as many bytes as configured.
  struct ROW {
    const char* name;
    int bytes;
    Bytes rollCode;  // empty: no item
  } rows[] = {
      {"TwoBytes", 2, {1, 0, 0, 0x01, 0x00, 16, 0x12, 0x34}},
      {"FourBytes", 4, {1, 0, 0, 0x01, 0x00, 32, 0, 0, 0x12, 0x34}},
      // Wider than the 32-bit begin: its high bytes are zero, nothing is read beyond it.
      {"NineBytes", 9, {1, 0, 0, 0x01, 0x00, 72, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}},
      {"None", 0, {}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    Json::Value rollCode(Json::objectValue);
    rollCode["addr"] = 256;
    rollCode["bytes"] = row.bytes;
    rollCode["begin"] = 0x1234;
    rollCode["step"] = 1;
    ctx_.program.programData["RollCode"] = rollCode;
    const std::vector<SIM_PACKAGE_ITEM> items = Build();
    const std::vector<Bytes> code = DataOf(items, 0x0A);
    EXPECT_EQ(code, row.rollCode.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{row.rollCode});
    EXPECT_EQ(DataOf(items, 0x0F), std::vector<Bytes>{(Bytes{0, 0, 0x01, 0xF4})});
  }
  // The golden item of two bytes.
  ctx_.program.programData["RollCode"]["bytes"] = 2;
  Build();
  // The same item as it lies in the package: its tag, a four-byte length of 8 and the eight data
  // bytes.
  const Bytes head = {0x0A, 0, 0, 0, 8, 1, 0, 0, 1, 0, 0x10, 0x12, 0x34};
  EXPECT_NE(std::search(package_.begin(), package_.end(), head.begin(), head.end()), package_.end());

  // A local program's settings are the host's rolling-code view.
  ctx_.isLocalProgram = 1;
  // Stands in for the host's view: address 0x20, 4 bytes (32 bits in the item), the begin value,
  // step 2, and a limit of 7 in column 1. Other cells read as empty.
  const auto view = [](const char* key, int column) -> std::string {
    const std::string id = key;
    if (id == "id:1" && column == 0) return "0x20";
    if (id == "id:2" && column == 0) return "4";
    if (id == "id:3" && column == 0) return "0x01020304";
    if (id == "id:4" && column == 0) return "2";
    if (id == "id:5" && column == 1) return "7";
    return "";
  };
  const std::vector<SIM_PACKAGE_ITEM> local = Build(view);
  EXPECT_EQ(DataOf(local, 0x0A), std::vector<Bytes>{(Bytes{2, 0, 0, 0, 0x20, 32, 1, 2, 3, 4})});
  // The view's 7 replaces the write limit of 500 that is still set in the context.
  EXPECT_EQ(DataOf(local, 0x0F), std::vector<Bytes>{(Bytes{0, 0, 0, 7})});
}

// The rolling-code record holds 16 bits: a server's larger grant goes out as the largest count it
// holds, never as its low bits (65536 would read as 0, which the writer takes for no limit).
TEST_F(DownloadPackageTest, GrantPastSixteenBitsIsSentAsTheLargestCountTheRecordHolds) {
  ctx_.program.programData["RollCode"]["bytes"] = 2;
  // 65535 is the last count sent unchanged. Low bits alone would turn 70000 into 4464. A grant of
  // 0 stays 0.
  for (const auto& [granted, sent] : {std::pair{65535, Bytes{0, 0, 0xFF, 0xFF}},
                                      {65536, Bytes{0, 0, 0xFF, 0xFF}},
                                      {70000, Bytes{0, 0, 0xFF, 0xFF}},
                                      {1, Bytes{0, 0, 0, 1}},
                                      {0, Bytes{0, 0, 0, 0}}}) {
    SCOPED_TRACE(granted);
    ctx_.writeLimit = granted;
    EXPECT_EQ(DataOf(Build(), 0x0F), std::vector<Bytes>{sent});
  }
}

TEST_F(DownloadPackageTest, CodeOptionsAndUserConfigurationAreListEntries) {
  Json::Value options(Json::arrayValue);
  // The second value needs more than 16 bits, which separates the two formats checked below.
  for (const auto& [address, value] : {std::pair{0x0800, 0x12FF}, std::pair{0x0801, 0x13456}}) {
    Json::Value option;
    option["addr"] = address;
    option["value"] = value;
    options.append(option);
  }
  ctx_.program.programData["CodeOption"]["Option"] = options;
  Json::Value config(Json::arrayValue);
  for (const auto& [address, value] : {std::pair{1, 0x1234}, std::pair{2, 0xABCD}}) {
    Json::Value entry;
    entry["addr"] = address;
    entry["value"] = value;
    config.append(entry);
  }
  ctx_.program.programData["UserCfg"] = config;
  // The first option's address is doubled, 0x0800 to 0x1000, and each value keeps its low 16 bits,
  // so 0x13456 becomes 0x3456. The configuration's addresses 1 and 2 do not appear in its item.
  EXPECT_EQ(DataOf(Build(), 0x09),
            (std::vector<Bytes>{{2, 0, 0, 0x10, 0x00, 0x12, 0xFF, 0x34, 0x56}, {1, 0x12, 0x34, 0xAB, 0xCD}}));
  ctx_.bodyInfo.ShowARM32OpetionDesc = 1;
  // With this flag the address stays 0x0800 and each value takes four bytes, so the 1 of 0x13456
  // survives.
  EXPECT_EQ(DataOf(Build(), 0x09).at(0), (Bytes{2, 0, 0, 0x08, 0x00, 0, 0, 0x12, 0xFF, 0, 1, 0x34, 0x56}));

  // Entries as the writer buffer lists them.
  mcu8v1::BUFFER_HEADER header;
  std::vector<mcu8v1::BUFFER_ENTRY> list;
  // Reads the package of the last Build, made with the flag on, which is why the first entry holds
  // the undoubled address 0x0800.
  EXPECT_EQ(mcu8v1::ParseBufferList(package_, list), 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].value, 0x0800u);
  EXPECT_EQ(list[1].data, (Bytes{0x12, 0x34, 0xAB, 0xCD}));
}

TEST_F(DownloadPackageTest, StartAddressOnlyForABodyChosenWithIt) {
  // An address alone adds no item; the body's source must also say that it was chosen with one.
  ctx_.body.startAddress = 0x08000000;
  EXPECT_TRUE(DataOf(Build(), 0x13).empty());
  ctx_.body.source = BODY_XML::kChosenWithStart;
  const std::vector<SIM_PACKAGE_ITEM> items = Build();
  // The item goes behind all the others, after the 0x01 item that otherwise ends the package.
  EXPECT_EQ(items.back().tag, 0x13);
  EXPECT_EQ(items.back().data, (Bytes{2, 0x08, 0, 0, 0}));
}

TEST_F(DownloadPackageTest, ImportedConfigurationBeyondTheBlockBuildsNoPackage) {
  ctx_.bodyInfo.BodySeries = "VLX8Q4";
  ctx_.downloadOption = 1;
  // No stream bytes are supplied here; the length is what makes the build fail.
  ctx_.userCfgStreamLength = 100;
  // As with the missing image, a failed build must not touch the output.
  Bytes out = {0x55};
  EXPECT_EQ(mcu8v1::BuildDownloadPackage(ctx_, {}, out), 0);
  EXPECT_EQ(out, Bytes{0x55});
}

}  // namespace

}  // namespace velmora::mcu8v1test
