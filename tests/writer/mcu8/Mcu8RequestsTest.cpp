/*
 * Compares mcu8 request frames with their expected bytes and checks how a chip name turns into the
 * three identity bytes that some of those frames carry. A table case pairs a builder with its
 * expected frame, which is either written out in full or put together by Framed. A list in the
 * program folder can override the identity taken from a name, so the table tests run without that
 * list and a single test writes one.
 */
#include "mcu8/Mcu8Requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "FrameBytes.h"
#include "program/ChipGroups.h"
#include "testkit/ProgramFolderTest.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;
using velmora::BODY_INFO;
using velmora::ChipGroup;
using velmora::ChipGroupNames;
using velmora::PRO_OPTION;
using velmora::PROGRAM_CODE_OPTIONS;
using Bytes = std::vector<uint8_t>;
using mcu8test::Sent;

// The frame for the payload, with its header and check byte.
Bytes Framed(uint8_t command, const Bytes& payload) {
  // The length is the payload plus five, high byte first: 256 payload bytes give 0x01, 0x05.
  Bytes frame = {0xA5, command, static_cast<uint8_t>((payload.size() + 5) >> 8),
                 static_cast<uint8_t>(payload.size() + 5)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  // The check byte covers the header and payload, so it has to be added last. Cases such as
  // HostParameter spell theirs out, which keeps the table from resting on FrameCheckByte alone.
  frame.push_back(velmora::FrameCheckByte(frame.data(), frame.size()));
  return frame;
}

// The left side is taken by value and extended, so the caller's bytes stay as they were. The
// padding operands need parentheses: Bytes(60, 0xFF) is sixty bytes, while braces would make a
// list of two.
Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

BODY_INFO Body(const std::string& name, uint32_t proFileSize, int32_t memoryType) {
  BODY_INFO body;
  body.BodyName = name;
  body.ProFileSize = proFileSize;
  body.MemoryType = memoryType;
  return body;
}

PROGRAM_CODE_OPTIONS CodeOptions(int32_t count) {
  PROGRAM_CODE_OPTIONS options;
  options.options.count = count;
  // Slot 0 holds 0xAB0101 and slot 1 0xAB0202; only the low 16 bits are expected in the frame, so
  // a stray 0xAB would show. Slots past the count are filled too, which proves that the frame pads
  // with 0xFF instead of sending them.
  for (uint32_t i = 0; i < 256; ++i) options.options.values[i] = 0xAB0000 + 0x0101 * (i + 1);
  return options;
}

class ChipIdTest : public testkit::ProgramFolderTest {
 protected:
  ChipIdTest() { std::filesystem::create_directory(home / "MCU8"); }
  // The temporary stream closes at the end of the statement, so the list is on disk before a
  // lookup reads it.
  void WriteList(const std::string& text) { std::ofstream(home / "MCU8/chipIdInfo.ini") << text; }
};

struct RequestCase {
  const char* name;
  // Kept as a function so that the frame is built inside the test, once the fixture has set up the
  // program folder that the identity lookup depends on.
  std::function<REQUEST_FRAME()> build;
  Bytes expected;
};

// With an empty program folder, so no chip-identity list changes the names' bytes.
class Mcu8RequestTest : public ChipIdTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(Mcu8RequestTest, RequestGoesOutByteForByte) {
  EXPECT_EQ(Sent(GetParam().build()), GetParam().expected);
}

// Some values are wider than their place in the frame: 0xAAC1, 0xBBC2 and 0x0103 go out as C1, C2
// and 03. The words 0x0102 and 0x0304 are sent last, not in field order.
const PRO_OPTION kOptions = {0x1234, 0x0500, 0x0102, 0x0304, 0xAAC1, 0xBBC2,
                             0x0103, 0x1111, 0x2222, 0x3333, 0};

BODY_INFO WriteConfigBody() {
  BODY_INFO body;
  // The three sizes are sent as size minus one in four bytes: 0x1000 becomes 00 00 0F FF, 0x2000
  // becomes 00 00 1F FF and 0x800 becomes 00 00 07 FF.
  body.ProFileSize = 0x1000;
  body.ReadRomSpace = 0x2000;
  body.ProRomSpace = 0x800;
  return body;
}

ROLL_CODE RollCode() {
  ROLL_CODE settings;
  // The address, byte count and step are too wide on purpose. The frame keeps the low 16 bits of
  // the address, 0x2345, and the low byte of the other two, 04 and 03.
  settings.address = 0x12345;
  settings.writeCount = 1000;
  settings.begin = 0xA1B2C3D4;
  settings.bytes = 0x104;
  settings.step = 0x203;
  return settings;
}

const std::string kWideCheckModel(ChipGroupNames(ChipGroup::MODELS_INFO_WIDE_CHECK)[0]);

// The chip info payload is the name length, the joined length and thirty bytes of text. "VLX8Z123"
// and "SOP8" give 8 and, with the dash, 13. Names of 40 and 230 characters join to 271, sent as
// its low byte 15, and the text is cut to thirty; two empty strings get no dash. The extended code
// options are a count byte and room for six words: a count of 10 still goes out as 10 but with six
// words, and -1 goes out as 0xFF followed by padding alone.
INSTANTIATE_TEST_SUITE_P(
    Table, Mcu8RequestTest,
    testing::Values(
        RequestCase{"HostParameter", [] { return HostParameterRequest(0x0312); },
                    {0xA5, 0x01, 0x00, 0x07, 0x03, 0x12, 0xB2}},
        RequestCase{"DeviceState", [] { return DeviceStateRequest(0x0415); }, Framed(0x05, {0x04, 0x15})},
        RequestCase{"DeviceInfo", [] { return ZeroWordRequest(MCU8_DEVICE_INFO); },
                    {0xA5, 0x06, 0x00, 0x07, 0x00, 0x00, 0xA4}},
        RequestCase{"ProgramSummary", [] { return ZeroWordRequest(MCU8_PROGRAM_SUMMARY); },
                    {0xA5, 0x07, 0x00, 0x07, 0x00, 0x00, 0xA5}},
        RequestCase{"UserConfigFilledWithFF",
                    [] {
                      // Four bytes are padded with 0xFF to the fixed 64.
                      const uint8_t words[] = {0x12, 0x34, 0x56, 0x78};
                      return UserConfigRequest(words, 4);
                    },
                    Framed(0x08, Bytes{0x12, 0x34, 0x56, 0x78} + Bytes(60, 0xFF))},
        RequestCase{"UserConfigNeverBeyond64",
                    [] {
                      // More input than the frame has room for: the 16 bytes past 64 are dropped.
                      const Bytes words(80, 0x01);
                      return UserConfigRequest(words.data(), 80);
                    },
                    Framed(0x08, Bytes(64, 0x01))},
        RequestCase{"WriteConfig", [] { return WriteConfigRequest(kOptions, WriteConfigBody()); },
                    Framed(0x09, {0x12, 0x34, 0x05, 0x00, 0xC1, 0xC2, 0x00, 0x00, 0x0F, 0xFF, 0x00,
                                  0x00, 0x1F, 0xFF, 0x00, 0x00, 0x07, 0xFF, 0x03, 0x11, 0x11, 0x22,
                                  0x22, 0x33, 0x33, 0x01, 0x02, 0x03, 0x04})},
        RequestCase{"FinishDownload", [] { return FinishDownloadRequest(MakeDownloadRecord(true, 0xCAFEF00D)); },
                    Framed(0x0A, {0x00, 0x01, 0xCA, 0xFE, 0xF0, 0x0D, 0x00, 0x00, 0x00, 0x00})},
        RequestCase{"ModelInfoFlash", [] { return ModelInfoRequest(Body("VLX8Z1234", 0x100, velmora::kMemoryFlash)); },
                    Framed(0x10, {0x12, 0x34, 0xFF, 0x02, 0x40, 0x11, 0x02, 0x14})},
        RequestCase{"ModelInfoOtpWideCheck",
                    [] { return ModelInfoRequest(Body(kWideCheckModel, 0x100, velmora::kMemoryOtp)); },
                    Framed(0x10, {0x00, 0x28, 0xFF, 0x02, 0x40, 0x10, 0x02, 0x16})},
        RequestCase{"ModelInfoCheckAddressGiven",
                    [] {
                      // A given check address replaces the default at the end of the payload,
                      // which is 0x0214 in the flash case and 0x0216 for the wide-check model. MTP
                      // shares the byte 0x10 before it with OTP, where flash has 0x11.
                      BODY_INFO body = Body("VLX8Z1234", 0x100, velmora::kMemoryMtp);
                      body.ChkHexAddrOfBytes = 0xBEEF;
                      return ModelInfoRequest(body);
                    },
                    Framed(0x10, {0x12, 0x34, 0xFF, 0x02, 0x40, 0x10, 0xBE, 0xEF})},
        RequestCase{"RollCode", [] { return RollCodeRequest(RollCode()); },
                    Framed(0x18, {0x23, 0x45, 0x03, 0xE8, 0xA1, 0xB2, 0xC3, 0xD4, 0x04, 0x03})},
        RequestCase{"VerifyTiming", [] { return VerifyTimingRequest("VLX8Z1234B", 0x0312); },
                    Framed(0x1D, {0x12, 0x34, 0x0B, 0x03, 0x12, 0xFF})},
        RequestCase{"ChipInfoWithPackage", [] { return ChipInfoRequest("VLX8Z123", "SOP8"); },
                    Framed(0x20, Bytes{8, 13} + Bytes{'V', 'L', 'X', '8', 'Z', '1', '2', '3', '-', 'S', 'O', 'P', '8'} +
                                     Bytes(17, 0xFF))},
        RequestCase{"ChipInfoLongText",
                    [] { return ChipInfoRequest(std::string(40, 'N'), std::string(230, 'P')); },
                    Framed(0x20, Bytes{40, 271 & 0xFF} + Bytes(30, 'N'))},
        RequestCase{"ChipInfoEmpty", [] { return ChipInfoRequest("", ""); }, Framed(0x20, Bytes{0, 0} + Bytes(30, 0xFF))},
        RequestCase{"CodeOption", [] { return CodeOptionRequest(0x01020304); },
                    Framed(0x9F, {0x01, 0x02, 0x03, 0x04})},
        RequestCase{"CodeOptionExTwo", [] { return CodeOptionExRequest(CodeOptions(2)); },
                    Framed(0xE0, Bytes{2, 0x01, 0x01, 0x02, 0x02} + Bytes(8, 0xFF))},
        RequestCase{"CodeOptionExTen", [] { return CodeOptionExRequest(CodeOptions(10)); },
                    Framed(0xE0, {10, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x06, 0x06})},
        RequestCase{"CodeOptionExNone", [] { return CodeOptionExRequest(CodeOptions(0)); },
                    Framed(0xE0, Bytes{0} + Bytes(12, 0xFF))},
        RequestCase{"CodeOptionExNegative", [] { return CodeOptionExRequest(CodeOptions(-1)); },
                    Framed(0xE0, Bytes{0xFF} + Bytes(12, 0xFF))},
        RequestCase{"ChunkPadded",
                    [] {
                      // A short chunk is filled up with 212 bytes of 0xFF, so the payload is 256
                      // bytes long.
                      const Bytes data(44, 0x5C);
                      return ChunkRequest(MCU8_PROGRAM_CHUNK, data.data(), data.size());
                    },
                    Framed(0x16, Bytes(44, 0x5C) + Bytes(212, 0xFF))}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

struct ChipIdCase {
  const char* name;
  const char* chipName;
  CHIP_ID_BYTES expected;
};

class ChipIdNameTest : public ChipIdTest, public testing::WithParamInterface<ChipIdCase> {};

TEST_P(ChipIdNameTest, NameGivesItsIdentityBytes) {
  const CHIP_ID_BYTES id = GetChipIdName(GetParam().chipName);
  EXPECT_EQ(id.first, GetParam().expected.first);
  EXPECT_EQ(id.second, GetParam().expected.second);
  EXPECT_EQ(id.third, GetParam().expected.third);
}

// The case below stores only a pointer to the text, so the string has to outlive the tests.
const std::string kFixedIdModel(ChipGroupNames(ChipGroup::MODELS_FIXED_CHIP_ID)[0]);

// A closing letter gives the third byte: B is 0x0B, K lies beyond hex and gives 0x00, and a name
// without one gives 0xFF. The two pairs before it are read as hex from the end, so "12B" leaves
// nothing for the first byte, which is then 0. In "VLX81g2g" the pairs "1g" and "2g" stop at the g
// and give 1 and 2. Null behaves like an empty name.
INSTANTIATE_TEST_SUITE_P(Table, ChipIdNameTest,
                         testing::Values(ChipIdCase{"FourDigits", "VLX8Z1234", {0x12, 0x34, 0xFF}},
                                         ChipIdCase{"DigitsAndLetter", "VLX8Z1234B", {0x12, 0x34, 0x0B}},
                                         ChipIdCase{"LetterBeyondHex", "VLX8Z12ABK", {0x12, 0xAB, 0x00}},
                                         ChipIdCase{"PairStopsAtNonDigit", "VLX81g2g", {0x01, 0x02, 0xFF}},
                                         ChipIdCase{"ShortName", "12B", {0x00, 0x12, 0x0B}},
                                         ChipIdCase{"Empty", "", {0x00, 0x00, 0xFF}},
                                         ChipIdCase{"Null", nullptr, {0x00, 0x00, 0xFF}},
                                         ChipIdCase{"FixedBody", kFixedIdModel.c_str(), {0x31, 0x19, 0x0B}}),
                         [](const testing::TestParamInfo<ChipIdCase>& info) { return info.param.name; });

TEST_F(ChipIdTest, ListEntryOverridesTheName) {
  // 1193046 is 0x123456, split into three bytes from the top. The name alone would give 12 34 FF,
  // so it is the third byte that shows the list was used.
  WriteList("[ChipName]\nVLX8Z1234=1193046\nVLX8Z5678=0\n");
  const CHIP_ID_BYTES listed = GetChipIdName("VLX8Z1234");
  EXPECT_EQ(listed.first, 0x12);
  EXPECT_EQ(listed.second, 0x34);
  EXPECT_EQ(listed.third, 0x56);
  EXPECT_EQ(GetChipIdName("VLX8Z5678").third, 0xFF) << "0 overrides nothing";
}

}  // namespace

}  // namespace velmora
