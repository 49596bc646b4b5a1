// The version 0 checksum view: each buffer's rows for the sample bodies and the chip families,
// the overriding rows, and what the executor sends after a load and after reads.
#include "mcu8v0/ChecksumView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Mcu8V0TestKit.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/ViewHost.h"
#include "mcu8/UserConfig.h"
#include "program/BodyFiles.h"
#include "testkit/ListRows.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace mcu8v0test {

namespace {

using Bytes = std::vector<uint8_t>;
using mcu8v0::CHECKSUM_VIEW;
using mcu8v0::ChecksumViewDocument;
using mcu8v0::MCU8_DOWNLOAD_CTX;

// A parse failure is recorded without ending the test, so the caller goes on with whatever value
// holds; the failing text is printed with it.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

// Fills the executor's context by hand instead of running a load, so a test can alter one field of
// the body description or the file data and look at its effect on the rows alone.
class ChecksumViewTest : public testkit::SampleFolderTest {
 protected:
  // members is the inside of a JSON object without its braces, so "" gives a program with no code
  // options and no user configuration. The assertions leave only this helper when they fail, not
  // the test that called it.
  void Load(const char* body, const std::string& members, bool local = true) {
    ASSERT_TRUE(LoadBodyXml(body, context_.body));
    ASSERT_EQ(FillBodyInfo(context_.body, context_.bodyInfo), 1);
    context_.program.bodyName = body;
    context_.program.programData = Parse("{" + members + "}");
    context_.isLocalProgram = local ? 1 : 0;
    context_.programLoaded = 1;
  }
  CHECKSUM_VIEW View(int buffer, const Bytes& bytes) const {
    return ChecksumViewDocument(context_, buffer, bytes, frame_);
  }
  // A missing document is recorded as a failure and gives an empty list. Tests that expect no
  // document therefore call View directly.
  std::vector<std::string> Rows(int buffer, const Bytes& bytes) const {
    const CHECKSUM_VIEW view = View(buffer, bytes);
    EXPECT_TRUE(view.document.has_value());
    return view.document ? testkit::ShownListRows(*view.document) : std::vector<std::string>{};
  }
  // A buffer of size bytes of 0xFF with the big-endian numbers at their offsets.
  static Bytes Buffer(size_t size, const std::vector<std::pair<size_t, std::vector<uint8_t>>>& at) {
    Bytes bytes(size, 0xFF);
    // Offsets are not checked, so size must reach the end of the last value: four bytes at 0x4000
    // need at least 0x4004. Bytes not named stay 0xFF, which is why an option word left out of a
    // test shows as 0xFFFF.
    for (const auto& [offset, values] : at) std::copy(values.begin(), values.end(), bytes.begin() + offset);
    return bytes;
  }

  MCU8_DOWNLOAD_CTX context_;
  // The configuration reply handed to the view beside the buffer. With 0xFF everywhere, a test has
  // to place its own word here before a meaningful checksum can come out of it.
  Bytes frame_ = Bytes(mcu8v0::kUserConfigReplySize, 0xFF);
};

TEST_F(ChecksumViewTest, ProgramFileOfTheSampleBody) {
  // The option value 16382 is 0x3FFE, the text expected for CodeOption0.
  Load("VLX8A04", R"("CodeOption":{"OldValue":0,"Option":[{"addr":8328,"value":16382}]})");
  context_.hexData.checksum = 0x1234;
  // For buffer 0 the values come from the context, not from the bytes, so a single byte is enough.
  // It must still be there, because an empty buffer gives no document.
  const CHECKSUM_VIEW view = View(0, {1});
  ASSERT_TRUE(view.document);
  // Each key starts with a three-digit ordinal. JSON objects are written sorted by key, so the
  // ordinal is what keeps the rows in display order.
  EXPECT_EQ(JsonToCompactText(*view.document),
            "{\"column\":0,\"items\":{\"001 CheckSum\":\"0x1234\",\"002 CodeOption0\":\"0x3FFE\",\"003 "
            "Protect\":\"YES\",\"004 IRC Frequency\":\"--\",\"005 WDT Frequency\":\"--\"}}\n");
  EXPECT_FALSE(view.hideBuffers) << "a local program shows its data";
  context_.isLocalProgram = 0;
  EXPECT_TRUE(View(0, {1}).hideBuffers);
  EXPECT_FALSE(View(0, {}).document) << "an empty buffer sends nothing";
}

TEST_F(ChecksumViewTest, ThreePartFileAndItsOverriddenProtection) {
  Load("VLX8A04",
       R"("CodeOption":{"OldValue":0,"Option":[{"addr":8328,"value":1},{"addr":8329,"value":2}]})");
  // Three checksums of eight digits take the place of the single four-digit one, which moves the
  // first option row from ordinal 002 to 004.
  context_.bodyInfo.Show3PartChecksum = 1;
  context_.bodyInfo.ShowProtectStatus = 0;
  context_.hexData.aprom_checksum = 0xA;
  context_.hexData.boot_checksum = 0xB;
  context_.hexData.codeoption = 0xC;
  EXPECT_EQ(Rows(0, {1}),
            (std::vector<std::string>{"CheckSum=0x0000000A", "BootCheckSum=0x0000000B",
                                      "CodeOption=0x0000000C", "CodeOption0=0x0001", "CodeOption1=0x0002",
                                      "Protect=--", "IRC Frequency=--", "WDT Frequency=--"}));
  EXPECT_TRUE(View(0, {1}).document->get("items", {}).isMember("004 CodeOption0"));
}

TEST_F(ChecksumViewTest, FileChecksumFormsAndTheConfigChecksumModel) {
  // Without a CodeOption member there are no option rows, so Protect directly follows the checksum
  // at index 1.
  Load("VLX8A04", R"("UserCfg":[{"addr":1,"value":2}])");
  context_.hexData.checksum = 0x123;
  context_.hexData.aprom_checksum = 0xABCDE;
  // The series picks both the source and the width. This one shows checksum with six digits, 0x123
  // as 0x000123, while VLK10PY24 below shows aprom_checksum with eight, 0xABCDE as 0x000ABCDE.
  context_.bodyInfo.BodySeries = "VLO99YY";
  EXPECT_EQ(Rows(0, {1})[0], "CheckSum=0x000123");
  context_.bodyInfo.BodySeries = "VLK10PY24";
  EXPECT_EQ(Rows(0, {1})[0], "CheckSum=0x000ABCDE");
  EXPECT_EQ(Rows(0, {1})[1], "Protect=--") << "the wide-sum series hides the file's protection";
  // The extra last row depends on the body's name, not its series. The expected number comes from
  // UserConfigChecksum itself, so this checks the row's place and format rather than the
  // arithmetic.
  context_.bodyInfo.BodyName = "VLZ16F92F";
  EXPECT_EQ(Rows(0, {1}).back(),
            "ConfigCheckSum=" + FormatText("0x%04X", mcu8v0::UserConfigChecksum(context_)));
}

TEST_F(ChecksumViewTest, WritersInformationBlockFollowsTheImage) {
  Load("VLX8A04", "");
  // Big-endian words as they lie from offset 16 behind the image: the option word 0x3FFE at offset
  // 18 and the checksum 0x1234 at offset 20.
  const Bytes block = {0x00, 0x00, 0x3F, 0xFE, 0x12, 0x34};
  EXPECT_EQ(Rows(1, Buffer(5000, {{4096 + 16, block}})),
            (std::vector<std::string>{"CheckSum=0x1234", "CodeOption0=0x3FFE", "Protect=YES",
                                      "IRC Frequency=--", "WDT Frequency=--"}));
  // This series moves the block by 256 bytes, from 4096 to 4352. The 4366 bytes tried first would
  // hold an unshifted block, but the shifted checksum would start at 4372.
  context_.bodyInfo.BodySeries = "VLO9144";
  EXPECT_FALSE(View(1, Buffer(4096 + 270, {})).document) << "its block would pass the end";
  EXPECT_EQ(Rows(1, Buffer(5000, {{4352 + 16, block}}))[0], "CheckSum=0x1234");
  // The body's name adds two more bytes to the series' 256, giving 4096 + 256 + 2 = 4354.
  context_.bodyInfo.BodyName = "VLO17Q94";
  EXPECT_EQ(Rows(1, Buffer(5000, {{4354 + 16, block}}))[0], "CheckSum=0x1234") << "both shifts apply";
  // An address in the description replaces the computed place of the checksum, which is then read
  // from bytes 10 and 11.
  context_.bodyInfo.ChkHexAddrOfBytes = 10;
  EXPECT_EQ(Rows(1, Buffer(5000, {{10, {0xBE, 0xEF}}}))[0], "CheckSum=0xBEEF");
  // The checksum at 10 lies inside these 4115 bytes, yet that is not enough for a document: even
  // an unshifted option word at 4096 + 18 would lack its low byte.
  EXPECT_FALSE(View(1, Bytes(4096 + 19, 0)).document);
}

TEST_F(ChecksumViewTest, WriterWordsStandFromTheLastItemWhenTheSeriesHasNoRule) {
  Load("VLX8B16",
       R"("CodeOption":{"OldValue":0,"Option":[{"addr":8192,"value":0},{"addr":8193,"value":0}]})");
  // Both series fields must be unknown here, so that no series rule sets the order of the words.
  context_.bodyInfo.BodySeries = context_.bodyInfo.BaseBodySeries = "NOSERIES";
  // Word 1 at 16, word 0 at 18; the checksum at 20.
  const Bytes bytes = Buffer(2048 + 24, {{2048 + 16, {0x00, 0x11, 0x00, 0x3F, 0x00, 0x05}}});
  // The words are stored last first, so 0x003F at offset 18 is option 0 and 0x0011 at offset 16 is
  // option 1. Bits 6 and 13 of 0x003F are clear, which gives Protect=YES.
  EXPECT_EQ(Rows(1, bytes),
            (std::vector<std::string>{"CheckSum=0x0005", "CodeOption0=0x003F", "CodeOption1=0x0011",
                                      "Protect=YES", "IRC Frequency=--", "WDT Frequency=--"}));
}

TEST_F(ChecksumViewTest, WritersConfigWordIsReadWithinItsReplyOnly) {
  Load("VLX8A04", "");
  context_.bodyInfo.BodyName = "VLZ16F92F";
  // The word wanted is the one after the configured entries. With three entries it is word 3, at 4
  // + 2 * 3 = 10, high byte first.
  frame_[4 + 2 * 3] = 0xAB;
  frame_[5 + 2 * 3] = 0xCD;
  std::string entries;
  for (int i = 0; i < 3; ++i) entries += std::string(i == 0 ? "" : ",") + "{\"addr\":1,\"value\":2}";
  context_.program.programData = Parse("{\"UserCfg\":[" + entries + "]}");
  EXPECT_EQ(Rows(1, Bytes(5000, 0)).back(), "ConfigCheckSum=0xABCD");
  entries.clear();
  // Only the number of entries matters here. Words 0 to 31 fill bytes 4 to 67 of the reply, so 32
  // entries ask for a word at 68; the row stays, with dashes for its value.
  for (int i = 0; i < 32; ++i) entries += std::string(i == 0 ? "" : ",") + "{\"addr\":1,\"value\":2}";
  context_.program.programData = Parse("{\"UserCfg\":[" + entries + "]}");
  EXPECT_EQ(Rows(1, Bytes(5000, 0)).back(), "ConfigCheckSum=--") << "word 32 lies past the 64 payload bytes";
}

TEST_F(ChecksumViewTest, ChipReadOfTheSampleBody) {
  Load("VLX8B16", "");
  // The trim bytes lie at 0x3FF0 and 0x3FF1, the checksum at 0x3FF8 and the two option words from
  // 0x4000, so the buffer ends exactly with the second word. In 0xFF3F bit 6 is clear but bit 13
  // is set, hence Protect=NO.
  Bytes chip =
      Buffer(0x4004, {{0x3FF0, {0x5A, 0x0C}}, {0x3FF8, {0x12, 0x34}}, {0x4000, {0xFF, 0x3F, 0x00, 0x7F}}});
  EXPECT_EQ(Rows(2, chip),
            (std::vector<std::string>{"CheckSum=0x1234", "CodeOption0=0xFF3F", "CodeOption1=0x007F",
                                      "Protect=NO", "IRC Frequency=5A", "WDT Frequency=0C"}));
  // Turns the first word from 0xFF3F into 0x003F, which clears bit 13 as well.
  chip[0x4000] = 0x00;
  EXPECT_EQ(Rows(2, chip)[3], "Protect=YES") << "bit 6 and then bit 13 of the first word are clear";
  EXPECT_FALSE(View(2, Bytes(0x4003, 0)).document) << "the second word lies past the end";
  EXPECT_FALSE(View(2, Bytes(0x3FF9, 0)).document) << "the checksum's low byte lies past the end";
}

TEST_F(ChecksumViewTest, ChipRowsThatTheDescriptionSwitchesOff) {
  Load("VLX8B16", "");
  context_.bodyInfo.ShowChecksum = 0;
  context_.bodyInfo.ShowIRCFrequency = 0;
  const Bytes chip = Buffer(0x4004, {{0x3FF0, {0x5A, 0x0C}}});
  const std::vector<std::string> rows = Rows(2, chip);
  EXPECT_EQ(rows[0], "CheckSum=--");
  EXPECT_EQ(rows[4], "IRC Frequency=--");
  EXPECT_EQ(rows[5], "WDT Frequency=0C");
  // A switched-off value is not removed but followed by a second row of the same title under the
  // next ordinal. The list shows the later one, so the raw items have to be read to see both.
  const Json::Value items = View(2, chip).document->get("items", {});
  EXPECT_EQ(items["005 IRC Frequency"], "5A") << "the trim byte is still sent under the lower ordinal";
  EXPECT_EQ(items["006 IRC Frequency"], "--");
  context_.bodyInfo.BodySeries = "VLK10PY24";
  EXPECT_EQ(Rows(2, chip),
            (std::vector<std::string>{"CheckSum=--", "CodeOption0=0xFFFF", "CodeOption1=0xFFFF", "Protect=--",
                                      "IRC Frequency=--", "WDT Frequency=--"}));
}

TEST_F(ChecksumViewTest, ChipOfTheConfigChecksumModelReadsItsChecksumAt8214) {
  Load("VLX8B16", "");
  BODY_INFO& body = context_.bodyInfo;
  body.BodyName = "VLZ16F92F";
  // With no options and the other addresses moved down to 0x10 to 0x13, the checksum at 8214 and
  // 8215 alone decides how long the buffer must be. A buffer of 8215 bytes lacks its low byte.
  body.CodeOptionNum = 0;
  body.ChkHChipAddrOfBytes = 0x10;
  body.ChkLChipAddrOfBytes = 0x11;
  body.IrcTrimChipAddrOfBytes = 0x12;
  body.WdtTrimChipAddrOfBytes = 0x13;
  EXPECT_FALSE(View(2, Bytes(8215, 0)).document);
  EXPECT_EQ(Rows(2, Buffer(8216, {{8214, {0x0B, 0xCD}}})).back(), "ConfigCheckSum=0x0BCD");
}

// With seven options the Protect row is the ninth and its override the tenth.
TEST_F(ChecksumViewTest, OverrideAfterOrdinalNineStillWins) {
  Load("VLX8B16", "");
  context_.bodyInfo.CodeOptionNum = 7;
  context_.bodyInfo.ShowProtectStatus = 0;
  // Seven option words take 14 bytes from 0x4000, which fit below 0x4010. The first is 0x0000, so
  // the computed protection is YES before the override.
  const Bytes chip = Buffer(0x4010, {{0x4000, {0x00, 0x00}}});
  const std::vector<std::string> rows = Rows(2, chip);
  EXPECT_EQ(rows[8], "Protect=--");
  // One checksum and seven options come before Protect, giving 009, and the override becomes 010.
  // The override only wins if 010 is taken as later than 009.
  const Json::Value items = View(2, chip).document->get("items", {});
  EXPECT_EQ(items["009 Protect"], "YES");
  EXPECT_EQ(items["010 Protect"], "--");
}

TEST_F(ChecksumViewTest, OtherBuffersSendTheirColumnWithoutRows) {
  Load("VLX8A04", "");
  // A buffer other than the file, the writer and the chip still gets a document, not an absent
  // one, with its number as the column.
  const CHECKSUM_VIEW view = View(5, {1});
  ASSERT_TRUE(view.document);
  EXPECT_EQ(JsonToCompactText(*view.document), "{\"column\":5,\"items\":{}}\n");
}

TEST_F(Mcu8V0Test, LoadAndReadsFillTheChecksumColumns) {
  ASSERT_TRUE(OpenWriter());
  ASSERT_EQ(LoadSample("VLX8A04_demo.bin", "SOP8").code, 1);
  CViewHost views = host_.Views();
  EXPECT_EQ(views.ProgramCaption(), "芯片型号: VLX8A04");
  EXPECT_EQ(views.ListCell("CheckSum", 1),
            FormatText("0x%04X", Executor().DownloadContext().hexData.checksum));
  EXPECT_TRUE(views.IsShown("codeoption"));
  // Fills the writer's buffer, so that the read after it brings back the downloaded option word.
  ASSERT_EQ(Run("writer.download").code, 1);
  Json::Value read = Command("buffer.read");
  read["channel"] = "writer";
  ASSERT_EQ(Run(read).code, 1);
  // The writer's buffer shares the file's column; the option word is the one downloaded.
  const Json::Value writer = Parse(host_.ViewTexts("addrvalue").back());
  EXPECT_EQ(writer["column"], 1);
  EXPECT_EQ(writer["items"]["002 CodeOption0"], "0x3FFF");
  EXPECT_EQ(host_.Views().ListCell("CheckSum", 1), writer["items"]["001 CheckSum"].asString());
}

TEST_F(ServerProgramTest, ProtectedServerProgramHidesTheFileWriterAndChip) {
  testkit::PmProgram program;
  program.guid = "G-P04";
  program.designGuid = "D-P04";
  program.bodyName = "VLX8A04";
  program.config["package"] = "SOP8";
  program.config["HexData"]["bodyname"] = "VLX8A04";
  program.config["HexData"]["checksum"] = 0x4321;
  program.config["CodeOption"] = Parse(R"({"OldValue":0,"Option":[{"addr":8328,"value":16382}]})");
  program.buffers.push_back({"program", "p04.bin", 300, std::string(64, '\x11')});
  program.writesLeft = 10;
  server_.Catalogue().AddProgram(program);
  ASSERT_TRUE(OpenWriter());
  Login("operator");
  Json::Value load = ServerLoad(5);
  load["program_id"] = "G-P04";
  load["design_id"] = "D-P04";
  ASSERT_EQ(Run(load).code, 1);
  // Counts the buffer changes seen before the first column is sent. The value 3 means that the
  // file, the writer and the chip had been announced before any checksum went out.
  std::vector<intptr_t> changed;
  size_t addrValue = 0;
  for (const WCOM_EVENT_RECORD& event : host_.Events()) {
    if (event.kind == WCOM_EVENT_BUFFER_CHANGED) changed.push_back(event.number);
    if (event.kind == WCOM_EVENT_VIEW_DATA && event.text == "addrvalue" && addrValue == 0)
      addrValue = changed.size();
  }
  EXPECT_EQ(changed, (std::vector<intptr_t>{0, 1, 2}));
  EXPECT_EQ(addrValue, 3u) << "the buffers are hidden before the column is sent";
  // Starts with a value that is neither the program's 0x11 nor the expected 0x00, so a read that
  // stored nothing would be noticed.
  uint8_t shown = 0xAA;
  ASSERT_EQ(Executor().ReadMemory(BUFFER_PROGRAM, 0, &shown, 1), 1);
  EXPECT_EQ(shown, 0x00);
  EXPECT_EQ(host_.Views().ListCell("Protect", 1), "YES");
}

}  // namespace

}  // namespace mcu8v0test

}  // namespace velmora
