/*
 * Feeds Intel HEX texts and plain files to the checks that a program file must pass, and compares
 * their answers and the message boxes they raise with what is expected. HexAt builds the records,
 * a test writes them to its folder, and a scripted prompt takes the place of the current one while
 * the test runs. One table gives address ranges as numbers, the other gives sizes as words inside
 * a model name. The file size limit and the hexadecimal reader are tested directly at the end.
 */
#include "console/ProgramLocalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::WriteTextFile;

// Data of count bytes at the absolute address, its records' checksums right, then the end.
std::string HexAt(uint32_t address, size_t count) {
  std::string text;
  char line[64];
  const auto record = [&](uint8_t size, uint16_t offset, uint8_t type, const std::vector<uint8_t>& data) {
    unsigned sum = size + (offset >> 8) + (offset & 0xFF) + type;
    std::snprintf(line, sizeof line, ":%02X%04X%02X", size, offset, type);
    text += line;
    for (const uint8_t byte : data) {
      std::snprintf(line, sizeof line, "%02X", byte);
      text += line;
      sum += byte;
    }
    // The checksum is the two's complement of the byte sum: the end record sums to 1 and gets FF.
    // The outer mask matters when the low byte of the sum is 0, as 0x100 would print three digits.
    std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  };
  for (size_t done = 0; done < count;) {
    const uint32_t at = address + static_cast<uint32_t>(done);
    // A data record holds only the low 16 address bits, so a type 4 record with the upper 16 is
    // due at the start and at each 64K boundary. 192K from 0x08000000 gets three: 0800, 0801 and
    // 0802.
    if (done == 0 || (at & 0xFFFF) == 0)
      record(2, 0, 4, {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)});
    // The last bound ends a record at the 64K boundary, because its offset cannot carry into the
    // upper half. From 0x0800FFF8 the first record would take 8 bytes, and the next would follow a
    // new type 4 record.
    const size_t size = std::min<size_t>({16, count - done, 0x10000 - (at & 0xFFFF)});
    record(static_cast<uint8_t>(size), static_cast<uint16_t>(at), 0, std::vector<uint8_t>(size, 0x5A));
    done += size;
  }
  record(0, 0, 1, {});
  return text;
}

class ChecksTest : public testing::Test {
 protected:
  // The prompt is a member of the fixture, so TearDown must put the previous one back before the
  // fixture is destroyed.
  void SetUp() override { previous_ = SetCurrentPrompt(&prompt_); }
  void TearDown() override { SetCurrentPrompt(previous_); }

  std::string File(const std::string& name, const std::string& text) {
    WriteTextFile(folder_ / name, text);
    return (folder_ / name).string();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) texts.push_back(question.text);
    return texts;
  }

  const fs::path folder_ = testkit::MakeTestFolder();
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

struct RangeCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  uint32_t range[6];  // maxSize, minAddr, maxAddr, optMaxSize, optMinAddr, optMaxAddr
  bool passes;
};

class CheckAddressRangesTest : public ChecksTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(CheckAddressRangesTest, HoldsSegmentsToTheirRanges) {
  const RangeCase& c = GetParam();
  const std::string path = File("file.hex", c.text);
  const uint32_t* r = c.range;
  EXPECT_EQ(CheckAddressRanges(path, r[0], r[1], r[2], r[3], r[4], r[5]), c.passes);
}

const std::string kApp = HexAt(0x08000000, 0x100);
const std::string kOption = HexAt(0x1FFFF800, 0x10);

// The upper bounds are inclusive: 0x100 bytes from 0x08000000 end at 0x080000FF, and a bound of
// 0x080000FE refuses them. Joined texts keep the end record of the first half, so the option
// segment counts only if reading goes on past it. In the malformed case the first checksum is
// right (0x01 + 0x41 = 0x42, giving BE), while the type 4 record has one hexadecimal digit too
// many.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckAddressRangesTest,
    testing::Values(
        RangeCase{"InsideTheMainRange", kApp, {0x100, 0x08000000, 0x080000FF, 0, 0, 0}, true},
        RangeCase{"MainTotalAboveTheSize", kApp, {0xFF, 0x08000000, 0x080FFFFF, 0, 0, 0}, false},
        RangeCase{"EndPastTheMainRange", kApp, {0x1000, 0x08000000, 0x080000FE, 0, 0, 0}, false},
        RangeCase{"OptionSegmentCounted",
                  kApp + kOption,
                  {0x100, 0x08000000, 0x080000FF, 0x10, 0x1FFFF800, 0x1FFFF80F},
                  true},
        RangeCase{"OptionTotalAboveItsSize",
                  kApp + kOption,
                  {0x100, 0x08000000, 0x080000FF, 0xF, 0x1FFFF800, 0x1FFFF80F},
                  false},
        RangeCase{"OptionAloneWithoutItsSizeCountsNothing",
                  kOption,
                  {0x100, 0x08000000, 0x080000FF, 0, 0x1FFFF800, 0x1FFFF80F},
                  false},
        RangeCase{"SegmentInNeitherRange", kOption, {0x100, 0x08000000, 0x080000FF, 0, 0, 0}, false},
        RangeCase{"OneByteSegmentsAreSkipped",
                  HexAt(0x08000000, 1),
                  {0x100, 0x08000000, 0x080000FF, 0, 0, 0},
                  false},
        RangeCase{"NoMainRangePassesAtOnce", kOption, {0x100, 0, 0, 0, 0, 0}, true},
        RangeCase{"NotHexPasses", "binary data, not records", {0x100, 0x08000000, 0x080000FF, 0, 0, 0}, true},
        RangeCase{"MalformedLinearRecordFails",
                  ":0100000041BE\r\n:0200000408000F2\r\n",
                  {0x100, 0, 0xFF, 0, 0, 0},
                  false}),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

struct ModelCase {
  const char* name;
  bool byWords;
  const char* model;
  std::string text;
  bool passes;
  const char* message;  // after the path; null: no message
};

class ModelSizeTest : public ChecksTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(ModelSizeTest, HoldsTheFileToTheSizesOfTheName) {
  const ModelCase& c = GetParam();
  const std::string path = File("file.hex", c.text);
  EXPECT_EQ(c.byWords ? CheckSizeByModelWords(path, c.model) : CheckSizeByModelName(path, c.model), c.passes);
  if (c.message == nullptr) {
    EXPECT_TRUE(Boxes().empty());
  } else {
    // Comparing whole lists also demands that the box was shown exactly once.
    EXPECT_EQ(Boxes(), std::vector<std::string>{path + c.message});
  }
}

const std::string kBeyondTheLimit = " 加载失败, 超出文件限制，请核对文件";

// The sizes count in units of 1024 bytes and are inclusive, so one byte more than 192K is refused.
// The bad checksum row ends in BF where the bytes sum to 0x42 and need BE. The last row has 64K of
// flash data and still passes, because its name holds no size word to compare with.
INSTANTIATE_TEST_SUITE_P(
    Files, ModelSizeTest,
    testing::Values(
        ModelCase{"FlashWithinTheFirstSize", false, "DWQ4721T 192K 64K", HexAt(0x08000000, 192 * 1024), true,
                  nullptr},
        ModelCase{"FlashBeyondTheFirstSize", false, "DWQ4721T 192K 64K", HexAt(0x08000000, 192 * 1024 + 1),
                  false, kBeyondTheLimit.c_str()},
        ModelCase{"SpanWithinTheSecondSize", false, "DWQ4721T 224K 32K",
                  HexAt(0x00000000, 32 * 1024) + HexAt(0x1FFFF800, 16), true, nullptr},
        ModelCase{"SpanBeyondTheSecondSize", false, "DWQ4721T 240K 16K",
                  HexAt(0x00000000, 16 * 1024 + 2) + HexAt(0x1FFFF800, 16), false, "加载失败，请核对文件"},
        ModelCase{"BadChecksumFailsTheScan", false, "DWQ4721T 192K 64K",
                  ":020000040800F2\r\n:0100000041BF\r\n", false, "加载失败，请核对文件"},
        ModelCase{"WordsFlashWithinTheFirstSize", true, "DWQ2721T 48K 16K", HexAt(0x08000000, 48 * 1024),
                  true, nullptr},
        ModelCase{"WordsFlashBeyondTheFirstSize", true, "DWQ2721T 48k 16k", HexAt(0x08000000, 48 * 1024 + 1),
                  false, kBeyondTheLimit.c_str()},
        ModelCase{"WordsSpanBeyondTheSecondSize", true, "DWQ2721T 48K 16K",
                  HexAt(0x00000000, 16 * 1024 + 2) + HexAt(0x1FFFF800, 16), false, "加载失败，请核对文件"},
        ModelCase{"AMissingWordPassesItsRule", true, "DWQ2721T", HexAt(0x08000000, 0x10000), true, nullptr}),
    [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// The limit is inclusive. A missing file and a folder both fail, whatever the limit.
TEST_F(ChecksTest, FileSizeAtMostPassesTheLimitAndFailsWhatCannotBeOpened) {
  const std::string path = File("nvds.bin", std::string(0x1000, 'n'));
  EXPECT_TRUE(FileSizeAtMost(path, 0x1000));
  EXPECT_FALSE(FileSizeAtMost(path, 0xFFF));
  EXPECT_FALSE(FileSizeAtMost((folder_ / "none.bin").string(), 0x1000));
  EXPECT_FALSE(FileSizeAtMost(folder_.string(), 0x1000));
}

// A character that is no digit still takes a place: "1G" becomes 0x10. Nine digits overflow 32
// bits and lose the first, so "123456789" leaves 0x23456789.
TEST(HexTextToUIntTest, ReadsDigitsAndCountsOthersAsZero) {
  const struct {
    const char* text;
    uint32_t value;
  } rows[] = {{"", 0}, {"7C000", 0x7C000}, {"ff", 0xFF}, {"1G", 0x10}, {"123456789", 0x23456789}};
  for (const auto& row : rows) EXPECT_EQ(HexTextToUInt(row.text), row.value) << row.text;
}

}  // namespace
}  // namespace velmora
