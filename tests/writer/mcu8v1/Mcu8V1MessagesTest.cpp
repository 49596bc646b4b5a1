// The version 1 messages as bytes: the command message, the tagged-message parsers, the
// device information, version records and the firmware list.
#include "mcu8v1/Mcu8V1Messages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>

#include "Mcu8V1TestKit.h"
#include "mcu8v1/FirmwareList.h"
#include "platform/errors.h"
#include "testkit/TestFolder.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

using mcu8v1::BUFFER_ENTRY;
using mcu8v1::BUFFER_HEADER;
using mcu8v1::MCU8_DEVICE_INFO;

TEST(Mcu8V1MessagesTest, CommandMessageCarriesTheTimeAndEachCodeUnderItsCrc) {
  CLocalClock clock({2026, 3, 2, 3, 14, 5, 30, 0});
  // The byte already there must survive: the builder appends to the message.
  Bytes message = {0xEE};
  mcu8v1::BuildCommandMessage(message, Bytes{0x0C});
  // The time item has 6 data bytes, among them 0x0E for hour 14 and 0x05 for minute 5; the seconds
  // are not sent. The code item follows, with the code 0x0C as its last byte.
  const Bytes items = {0x0C, 0,    0,    0,    6,    0x01, 0x1A, 0x03, 0x03,
                       0x0E, 0x05, 0x0E, 0x01, 0x01, 0x01, 0x01, 0x0C};
  // The length 0x15 is 21: 17 item bytes and 4 of the CRC, without the type byte and the length
  // itself. The CRC covers the items alone.
  Bytes expected = {0xEE, 0x06, 0x00, 0x00, 0x00, 0x15};
  expected.insert(expected.end(), items.begin(), items.end());
  Append32(expected, ZlibCrc(items));
  EXPECT_EQ(message, expected);

  Bytes two;
  mcu8v1::BuildCommandMessage(two, Bytes{0x01, 0x08});
  // 5 bytes of head, 11 of time item and 4 of CRC, then 6 for each of the two codes. The code
  // items therefore start at 16, and the length is 32 - 5 = 27.
  ASSERT_EQ(two.size(), 5u + 15 + 12);
  EXPECT_EQ(Read32(two, 1), 27u);
  EXPECT_EQ(Bytes(two.begin() + 16, two.begin() + 28),
            (Bytes{0x0E, 1, 1, 1, 1, 0x01, 0x0E, 1, 1, 1, 1, 0x08}));
}

TEST(Mcu8V1MessagesTest, TaggedItemsAreFoundUpToTheLengthAndUntilOneDoesNotFit) {
  const Bytes message = Tagged({{0x04, Bytes(3, 0xAA)}, {0x09, Bytes(2, 0xBB)}});
  // The map goes from offset to tag. The first item starts after the 5-byte head; its own 5-byte
  // head and 3 data bytes put the second at 13.
  EXPECT_EQ(mcu8v1::ParseTaggedItems(message), (std::map<uint32_t, uint8_t>{{5, 0x04}, {13, 0x09}}));
  // Four bytes are less than the message head.
  EXPECT_TRUE(mcu8v1::ParseTaggedItems(Bytes{3, 0, 0, 0}).empty());

  Bytes tooLong = message;
  tooLong[6 + 3] = static_cast<uint8_t>(tooLong.size());  // the first item's length reaches the size
  EXPECT_TRUE(mcu8v1::ParseTaggedItems(tooLong).empty());

  Bytes shortLength = message;
  shortLength[4] = 13;  // the length ends before the second item
  EXPECT_EQ(mcu8v1::ParseTaggedItems(shortLength), (std::map<uint32_t, uint8_t>{{5, 0x04}}));
}

TEST(Mcu8V1MessagesTest, TaggedMessageGivesTheFirstItemOfTheTagUpToTheNextOrTheCrc) {
  const Bytes message = Tagged({{0x07, {1}}, {0x04, {2, 3}}, {0x04, {4}}, {0x09, {5, 6, 7}}});
  // The result keeps the item's tag and length in front of its data. Of the two 0x04 items the
  // first is given, and it ends where the second starts.
  EXPECT_EQ(mcu8v1::ParseTaggedMessage(message, 0x04), (Bytes{0x04, 0, 0, 0, 2, 2, 3}));
  // The last item has no successor to end it, so the CRC behind it must be left out.
  EXPECT_EQ(mcu8v1::ParseTaggedMessage(message, 0x09), (Bytes{0x09, 0, 0, 0, 3, 5, 6, 7}));
  EXPECT_TRUE(mcu8v1::ParseTaggedMessage(message, 0x0B).empty());
  Bytes notTagged = message;
  notTagged[0] = 1;
  EXPECT_TRUE(mcu8v1::ParseTaggedMessage(notTagged, 0x04).empty());
  EXPECT_TRUE(mcu8v1::ParseTaggedMessage(Bytes{3, 0, 0, 0}, 0x04).empty());
}

TEST(Mcu8V1MessagesTest, BufferHeaderSplitsTheProgramItem) {
  // The item holds a 4-byte value, the data, one trailer byte and a 4-byte trailer value: 4 + 3 +
  // 1 + 4 = 12.
  Bytes image = {0, 0, 0, 7, 0x11, 0x22, 0x33, 0x02};
  Append32(image, 0xCAFEF00D);
  BUFFER_HEADER header;
  // The parser appends to data, so a caller that wants the program alone has to pass an empty
  // header.
  header.data = {0x99};
  ASSERT_EQ(mcu8v1::ParseBufferHeader(Tagged({{0x07, {1}}, {0x04, image}}), header), 1);
  EXPECT_EQ(header.kind, 0x04);
  EXPECT_EQ(header.itemLength, 12u);
  EXPECT_EQ(header.value, 7u);
  EXPECT_EQ(header.data, (Bytes{0x99, 0x11, 0x22, 0x33}));
  EXPECT_EQ(header.trailerByte, 0x02);
  EXPECT_EQ(header.trailerValue, 0xCAFEF00Du);

  BUFFER_HEADER tooShort;
  EXPECT_EQ(mcu8v1::ParseBufferHeader(Tagged({{0x04, Bytes(8, 0)}}), tooShort), 0);
  // Nine bytes are the least, 4 + 1 + 4 with no data between; eight are refused.
  EXPECT_EQ(mcu8v1::ParseBufferHeader(Tagged({{0x04, Bytes(9, 0)}}), tooShort), 1);
  EXPECT_TRUE(tooShort.data.empty());
}

TEST(Mcu8V1MessagesTest, BufferListReadsEveryEntryOfTheRunOfOptionItems) {
  // Kind 2 carries a 4-byte value before its data, here 0x1000.
  Bytes words = {2, 0, 0, 0x10, 0};
  words.insert(words.end(), {0x12, 0x34, 0x56, 0x78});
  // Kind 1 has no such value: its data starts right after the kind, and the entry's value stays 0.
  const Bytes config = {1, 0xAB, 0xCD};
  std::vector<BUFFER_ENTRY> list;
  ASSERT_EQ(mcu8v1::ParseBufferList(
                Tagged({{0x04, Bytes(14, 0)}, {0x09, words}, {0x09, config}, {0x01, {2}}}), list),
            1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].tag, 0x09);
  EXPECT_EQ(list[0].length, 9u);
  EXPECT_EQ(list[0].subKind, 2);
  EXPECT_EQ(list[0].value, 0x1000u);
  EXPECT_EQ(list[0].data, (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(list[1].subKind, 1);
  EXPECT_EQ(list[1].value, 0u);
  EXPECT_EQ(list[1].data, (Bytes{0xAB, 0xCD}));
}

TEST(Mcu8V1MessagesTest, BufferListRefusesWhatItsBytesCannotHold) {
  std::vector<BUFFER_ENTRY> list;
  EXPECT_EQ(mcu8v1::ParseBufferList(Tagged({{0x04, Bytes(14, 0)}}), list), 0) << "no list item";

  // An entry that says it is longer than the bytes up to the CRC.
  Bytes longer = Tagged({{0x09, {1, 2, 3, 4, 5, 6, 7, 8}}});
  // Offset 8 is the third of the four length bytes, so the entry now claims 20 * 256 + 8 = 5128
  // bytes.
  longer[8] = 20;
  EXPECT_EQ(mcu8v1::ParseBufferList(longer, list), 0);

  // Bytes after the last entry that the item map does not take: one is tolerated, two to four
  // are an entry head cut short.
  for (const size_t tail : {1, 2, 3, 4}) {
    Bytes items = {0x09, 0, 0, 0, 2, 1, 0xEE};
    items.insert(items.end(), tail, 0xFF);
    list.clear();
    EXPECT_EQ(mcu8v1::ParseBufferList(WithCrc(items), list), tail == 1 ? 1 : 0) << tail;
    // The good entry stays in the list even when the parser returns 0, so a caller must go by the
    // result and not by the list.
    EXPECT_EQ(list.size(), 1u) << tail;
  }
}

TEST(Mcu8V1MessagesTest, DeviceInfoOfTheSimulatorIsReadWhole) {
  writersim::CSimWriterV1 writer;
  writersim::SIM_V1_SETTINGS settings = writer.Settings();
  // Four different values, so that two fields taken for each other would show.
  settings.versions = {0x0A, 0x00012345, 0x00010000, 0x0B};
  writer.Configure(settings);
  MCU8_DEVICE_INFO info;
  ASSERT_EQ(mcu8v1::ParseDeviceInfoMessage(writer.ReadableBlock(0x01), info), 1);
  EXPECT_EQ(info.writerIdBytes, settings.writerId);
  EXPECT_EQ(info.tag1Version, 0x0Au);
  EXPECT_EQ(info.fwVersion, 0x00012345u);
  EXPECT_EQ(info.bootVersion, 0x00010000u);
  EXPECT_EQ(info.tag4Version, 0x0Bu);
  EXPECT_EQ(info.chipNames, settings.chipNames);
}

TEST(Mcu8V1MessagesTest, DeviceInfoRecordsEndWhereTheyAreTooShortOrOutside) {
  // H = 8: no identifier bytes.
  MCU8_DEVICE_INFO info;
  // The first number of a record is its length. For a two-letter name 7 is enough and 6 is too
  // short, as the rows below show; 9 leaves room to spare.
  ASSERT_EQ(mcu8v1::ParseDeviceInfoMessage(DeviceInfoMessage({}, {{9, "AB"}, {10, "CDE"}}), info), 1);
  EXPECT_TRUE(info.writerIdBytes.empty());
  EXPECT_EQ(info.chipNames, (std::vector<std::string>{"AB", "CDE"}));

  struct ROW {
    const char* name;
    std::vector<RECORD> records;
    std::vector<std::string> kept;
  } rows[] = {
      {"ZeroLength", {{7, "AB"}, {0, "CD"}, {7, "EF"}}, {"AB"}},
      {"ShorterThanHeadAndName", {{6, "XY"}, {7, "EF"}}, {}},
      {"NameBeyondTheBytes", {{9, "AB"}, {9, std::string(200, 'Z')}}, {"AB"}},
  };
  for (const ROW& row : rows) {
    MCU8_DEVICE_INFO cut;
    Bytes message = DeviceInfoMessage({1, 2}, row.records);
    // Picks the row with the long name, the one whose message is cut.
    if (row.records.back().name.size() == 200) {
      // Cut inside the long name, the total still within the bytes.
      message.resize(message.size() - 150);
      // The total is written again, high byte first, to match the cut message. Otherwise the wrong
      // total could cause the refusal instead of the name that runs past the end.
      const uint32_t total = static_cast<uint32_t>(message.size() - 5);
      for (size_t b = 0; b < 4; ++b) message[1 + b] = static_cast<uint8_t>(total >> (24 - 8 * b));
    }
    // A bad record ends the reading with 0, but the names before it are kept; "EF" after the bad
    // record is not reached.
    EXPECT_EQ(mcu8v1::ParseDeviceInfoMessage(message, cut), 0) << row.name;
    EXPECT_EQ(cut.chipNames, row.kept) << row.name;
  }

  Bytes wrongType = DeviceInfoMessage({}, {{9, "AB"}});
  wrongType[0] = 3;
  EXPECT_EQ(mcu8v1::ParseDeviceInfoMessage(wrongType, info), 0);
  Bytes smallHeader = DeviceInfoMessage({}, {{9, "AB"}});
  // H is now 7, one below the 8 of a header without identifier bytes.
  smallHeader[9] = 7;
  EXPECT_EQ(mcu8v1::ParseDeviceInfoMessage(smallHeader, info), 0);
}

TEST(Mcu8V1MessagesTest, VersionRecordGivesItsFourValues) {
  mcu8v1::STATUS_VALUES values{};
  Bytes record = writersim::VersionRecord({1, 0x010203, 0x010000, 4});
  // Bytes after the record do not disturb the parser, so the head of a whole firmware file can be
  // read the same way.
  record.insert(record.end(), 100, 0x5A);
  ASSERT_EQ(mcu8v1::ParseStatusMessage(record, values), 1);
  EXPECT_EQ(values, (mcu8v1::STATUS_VALUES{1, 0x010203, 0x010000, 4}));

  record[27] = 9;  // a tag without a value of its own is passed over
  // The tag changed above belonged to the second value, so the 77 set here beforehand must still
  // be there after a successful parse.
  mcu8v1::STATUS_VALUES kept = {0, 77, 0, 0};
  ASSERT_EQ(mcu8v1::ParseStatusMessage(record, kept), 1);
  EXPECT_EQ(kept[1], 77u);
  EXPECT_EQ(mcu8v1::ParseStatusMessage(Bytes(record.begin(), record.begin() + 51), values), 0);
  record[0] = 3;
  EXPECT_EQ(mcu8v1::ParseStatusMessage(record, values), 0);
}

TEST(Mcu8V1MessagesTest, FirmwareListKeepsEntriesWithAFileAndChipsInUpperCase) {
  const std::filesystem::path file = testkit::MakeTestFolder() / "firmware.xml";
  // A chip before the first file belongs to no entry and is dropped, as is c.bin, which has no
  // chips. The unknown element between the entries is ignored.
  std::ofstream(file) << "<firmware><chip><n>vlx0</n></chip>"
                         "<file>a.bin</file><chip><n>vlx8a04</n></chip><chip><n>Vlx8B16</n></chip>"
                         "<other>x</other><file>b.bin</file><chip><n>VLX32M128</n></chip>"
                         "<file>c.bin</file></firmware>";
  // Despite its name the function also fills the list: the old entry goes and the file's entries
  // take its place.
  std::vector<mcu8v1::FIRMWARE_ENTRY> list = {{"old", {"OLD"}}};
  mcu8v1::ClearFirmwareList(file.c_str(), list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].file, "a.bin");
  EXPECT_EQ(list[0].chips, (std::vector<std::string>{"VLX8A04", "VLX8B16"}));
  EXPECT_EQ(list[1].file, "b.bin");
  EXPECT_EQ(list[1].chips, (std::vector<std::string>{"VLX32M128"}));

  mcu8v1::ClearFirmwareList((file.parent_path() / "missing.xml").c_str(), list);
  EXPECT_TRUE(list.empty());
  list = {{"old", {"OLD"}}};
  // Cleared first, so that the code read below can come from this call and not from the missing
  // file before it.
  SetLastError(0);
  mcu8v1::ClearFirmwareList("", list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

}  // namespace

}  // namespace velmora::mcu8v1test
