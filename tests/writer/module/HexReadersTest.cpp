// One crafted HEX file per rule of the one reading, read by every reader of HEX text there is:
// the writer library's (blocks, checked load, image, BIN, record check, line-keeping reader,
// the 32-bit region reader, the program loader), the simulated writers' decoder and the main
// program's own checks. Each must take the whole data objcopy reads, or refuse the file where
// the reading does, naming its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/HexRecord.h"
#include "platform/prompt.h"
#include "program/HexDecoder.h"
#include "program/HexFile.h"
#include "program/HexImage.h"
#include "program/HexTextReader.h"
#include "program/Program32Bit.h"
#include "program/ProgramFileLoader.h"
#include "testkit/HexText.h"
#include "testkit/Objcopy.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"
#include "writersim/SimProgramImage.h"

namespace velmora {

namespace {

using Bytes = std::vector<uint8_t>;
using DataMap = std::map<uint64_t, uint8_t>;

// A program of 32 bytes from 0, as a tool writes it.
std::vector<std::string> Program() {
  return {LinearBaseLine(0), DataLine(0, Counting(16, 0)), DataLine(0x10, Counting(16, 0x10))};
}

std::vector<std::string> With(std::vector<std::string> lines, std::initializer_list<std::string> more) {
  lines.insert(lines.end(), more);
  return lines;
}

const std::string kPlain = HexText(With(Program(), {kEndLine}));

// What objcopy makes of a row's file.
enum class Objcopy {
  kSame,         // reads the same data
  kWithoutLead,  // refuses the byte order mark and blank lines, and reads the rest the same
  kRefuses,
  // The reading refuses what objcopy reads: a cut file, a start record of two bytes.
  kReadsWhatIsRefused,
};

struct HEX_ROW {
  const char* name;
  std::string text;
  HexFault fault = HexFault::kNone;
  uint64_t line = 0;
  Objcopy objcopy = Objcopy::kSame;
  // What the program loader refuses the file with (empty: it loads).
  std::string loadRefusal = {};
  // Where the data starts, for the line-keeping reader.
  uint32_t start = 0;
};

const std::string kBom = "\xEF\xBB\xBF";

const HEX_ROW kRows[] = {
    {"LineFeeds", kPlain},
    {"CrLf", HexText(With(Program(), {kEndLine}), "\r\n")},
    {"ByteOrderMark", kBom + kPlain, HexFault::kNone, 0, Objcopy::kWithoutLead},
    {"BlankLinesFirst", "\r\n \t\r\n\n" + kPlain, HexFault::kNone, 0, Objcopy::kWithoutLead},
    {"ByteOrderMarkAndBlankLinesWithCrLf", kBom + "\r\n\r\n" + HexText(With(Program(), {kEndLine}), "\r\n"),
     HexFault::kNone, 0, Objcopy::kWithoutLead},
    // An AVR boot loader's version word inside its code.
    {"OverlappingRecords", HexText(With(Program(), {DataLine(0x0E, {0x12, 0x34}), kEndLine}))},
    {"Type06", HexText(With(Program(), {HexRecordLine(0x06, 0, {1}), kEndLine})), HexFault::kBadType, 4,
     Objcopy::kRefuses, "第4行: 不支持的记录类型06"},
    // "Universal" HEX files for two targets.
    {"Type0A", HexText({HexRecordLine(0x0A, 0, {1, 2}), DataLine(0, {1}), kEndLine}), HexFault::kBadType, 1,
     Objcopy::kRefuses, "第1行: 不支持的记录类型0A"},
    {"Type0E", HexText(With(Program(), {HexRecordLine(0x0E, 0, {}), kEndLine})), HexFault::kBadType, 4,
     Objcopy::kRefuses, "第4行: 不支持的记录类型0E"},
    {"SegmentRecordOfFourBytes", HexText(With(Program(), {HexRecordLine(0x02, 0, {0, 1, 0, 0}), kEndLine})),
     HexFault::kBadCount, 4, Objcopy::kRefuses, "第4行: 类型02的记录字节数应为2"},
    {"LinearRecordOfOneByte", HexText(With(Program(), {HexRecordLine(0x04, 0, {1}), kEndLine})),
     HexFault::kBadCount, 4, Objcopy::kRefuses, "第4行: 类型04的记录字节数应为2"},
    {"StartSegmentRecordOfTwoBytes", HexText(With(Program(), {HexRecordLine(0x03, 0, {0, 1}), kEndLine})),
     HexFault::kBadCount, 4, Objcopy::kRefuses, "第4行: 类型03的记录字节数应为4"},
    {"StartLinearRecordOfTwoBytes", HexText(With(Program(), {HexRecordLine(0x05, 0, {0, 1}), kEndLine})),
     HexFault::kBadCount, 4, Objcopy::kReadsWhatIsRefused, "第4行: 类型05的记录字节数应为4"},
    {"OverlongLine", HexText(With(Program(), {":" + std::string(kHexMaxLineLength, '0'), kEndLine})),
     HexFault::kTooLong, 4, Objcopy::kRefuses, "第4行: 超过4096个字符"},
    {"TextBehindARecord", HexText({DataLine(0, {1}) + " ; version", kEndLine}), HexFault::kBadLength, 1,
     Objcopy::kRefuses, "第1行: 长度与记录的字节数不符"},
    {"TwoRecordsOnALine", HexText({DataLine(0, {1}) + DataLine(1, {2}), kEndLine}), HexFault::kBadLength, 1,
     Objcopy::kReadsWhatIsRefused, "第1行"},
    {"LineThatIsNoRecord", HexText({DataLine(0, {1}), "; made by a tool", kEndLine}), HexFault::kNotRecord, 2,
     Objcopy::kRefuses, "第2行: 不是HEX记录"},
    {"BadChecksum", HexText({DataLine(0, {1}), ":0100010002FF", kEndLine}), HexFault::kBadChecksum, 2,
     Objcopy::kRefuses, "第2行: 校验和错误"},
    {"NoEndRecord", HexText(Program()), HexFault::kNoEnd, 4, Objcopy::kReadsWhatIsRefused,
     "第4行: 缺少结束记录"},
    {"CrLfLinearBase", HexText({LinearBaseLine(0x0800), DataLine(0x0100, {7, 8}), kEndLine}, "\r\n"),
     HexFault::kNone, 0, Objcopy::kSame, "", 0x08000100},
    {"SegmentBase", HexText({SegmentBaseLine(0x1000), DataLine(0x10, {7, 8}), kEndLine}), HexFault::kNone, 0,
     Objcopy::kSame, "", 0x10010},
    {"LinearAndSegmentBasesAddUp",
     HexText({LinearBaseLine(1), SegmentBaseLine(0x0100), DataLine(0x10, {7}), kEndLine}), HexFault::kNone, 0,
     Objcopy::kSame, "", 0x11010},
    {"EmptyLinearSegmentsFirst",
     HexText({LinearBaseLine(0), LinearBaseLine(0x0800), DataLine(0, {1, 2}), LinearBaseLine(0), kEndLine}),
     HexFault::kNone, 0, Objcopy::kSame, "", 0x08000000},
    // nRF option words (UICR): far beyond what a program's image holds.
    {"FarOptionWords",
     HexText(With(Program(), {LinearBaseLine(0x1000), DataLine(0x1000, {0, 0, 0xFF, 0xFF}), kEndLine})),
     HexFault::kNone, 0, Objcopy::kSame, "地址0x10001000处的数据超出了程序映像的范围"},
    {"Data10MiBOn", HexText(With(Program(), {LinearBaseLine(0x00A0), DataLine(0, {1}), kEndLine})),
     HexFault::kNone, 0, Objcopy::kSame, "地址0x00A00000处的数据"},
    {"DataInRam", HexText(With(Program(), {LinearBaseLine(0x2000), DataLine(0, {1}), kEndLine})),
     HexFault::kNone, 0, Objcopy::kSame, "地址0x20000000处的数据"},
    {"NoDataRecord", HexText({LinearBaseLine(0), kEndLine}), HexFault::kNone, 0, Objcopy::kRefuses,
     "文件中没有数据记录"},
    {"EmptyFile", "", HexFault::kNone, 0, Objcopy::kRefuses, "文件中没有HEX记录"},
    {"TextRenamed", "Release notes\r\n", HexFault::kNotRecord, 1, Objcopy::kRefuses, "文件中没有HEX记录"},
};

DataMap DataOf(const std::vector<HexBlock>& blocks) {
  DataMap data;
  for (const HexBlock& block : blocks) {
    for (size_t i = 0; i < block.bytes.size(); ++i) data[uint64_t{block.address} + i] = block.bytes[i];
  }
  return data;
}

// The data laid out from address from up to its end, gaps 0xFF.
Bytes Image(const DataMap& data, uint64_t from) {
  Bytes image(data.empty() ? 0 : static_cast<size_t>(data.rbegin()->first + 1 - from), 0xFF);
  for (const auto& [address, byte] : data) image[address - from] = byte;
  return image;
}

std::span<const uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool Refused(const HEX_ROW& row) {
  return row.fault != HexFault::kNone && row.fault != HexFault::kBadChecksum;
}

class HexReadersTest : public testkit::SampleFolderTest, public testing::WithParamInterface<HEX_ROW> {
 protected:
  HexReadersTest() { SetCurrentPrompt(&prompt_); }
  ~HexReadersTest() override { SetCurrentPrompt(nullptr); }

  std::string Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = home / name;
    testkit::WriteTextFile(path, text);
    return path.string();
  }

  // The data every reader must give: objcopy's, where it reads the file.
  DataMap Expected(const HEX_ROW& row) const {
    DataMap data;
    const std::string lead =
        row.objcopy == Objcopy::kWithoutLead ? row.text.substr(row.text.find(':')) : row.text;
    const bool read = testkit::ObjcopyHexData(Write("objcopy.hex", lead), data);
    EXPECT_EQ(read, row.objcopy != Objcopy::kRefuses) << "objcopy";
    return data;
  }

  CScriptedPrompt prompt_;
};

TEST_P(HexReadersTest, EveryReaderTakesObjcopysDataOrRefusesTheLine) {
  const HEX_ROW& row = GetParam();
  const std::span<const uint8_t> text = Span(row.text);
  const bool hexText = row.text.find_first_not_of(kBom + " \t\r\n") != std::string::npos &&
                       row.text[row.text.find_first_not_of(kBom + " \t\r\n")] == ':';
  EXPECT_EQ(IsHexText(text), hexText);

  HexFile checked;
  const HexLoadResult result = checked.LoadAndCheck(text);
  EXPECT_EQ(checked.fault().kind, row.fault);
  EXPECT_EQ(checked.fault().line, row.line);
  EXPECT_EQ(result, Refused(row)                          ? HexLoadResult::kUnreadable
                    : row.fault == HexFault::kBadChecksum ? HexLoadResult::kChecksumFailed
                                                          : HexLoadResult::kLoaded);
  HexFile plain;
  EXPECT_EQ(plain.Load(text), !Refused(row));
  EXPECT_EQ(ValidateHexFile(text), row.fault == HexFault::kNone);
  HexFile pieces;
  EXPECT_EQ(pieces.LoadAndCheck(Write("pieces.hex", row.text).c_str(), 7), result);
  EXPECT_EQ(DataOf(pieces.blocks()), DataOf(checked.blocks()));

  const DataMap expected = Expected(row);
  const DataMap data = DataOf(checked.blocks());
  if (row.fault == HexFault::kNone) {
    EXPECT_EQ(data, expected) << "the blocks hold objcopy's data";
  }

  // The line-keeping reader takes what the blocks are made of, and starts where the data do.
  HexTextReader reader;
  EXPECT_EQ(reader.Load(text, "row.hex"), !Refused(row) || !hexText)
      << "data that is no HEX text holds nothing";
  if (!data.empty() && !Refused(row)) {
    EXPECT_EQ(reader.SortByAddress(), row.start);
  }

  // The 32-bit regions are read from the same records.
  BOOT_MERGE_PARTS parts;
  EXPECT_EQ(ReadHexRegionsA(Write("regions.hex", row.text).c_str(), parts), Refused(row) ? 0 : 1);

  // The images: from the first address (the loader's and the BIN), from 0 (the writers').
  const bool whole = row.fault == HexFault::kNone && !data.empty();
  const bool within = whole && data.rbegin()->first < kMaxProgramImageSize;
  Bytes image;
  EXPECT_EQ(HexTextImage(text, image), within);
  if (within) {
    EXPECT_EQ(image, Image(expected, 0));
  }
  Bytes simulated;
  EXPECT_EQ(writersim::DecodeHexText(text, simulated),
            hexText && (row.fault == HexFault::kNone) &&
                (data.empty() || data.rbegin()->first < writersim::kMaxDecodedImage));
  if (within) {
    EXPECT_EQ(simulated, image);
  }
  Bytes bin;
  EXPECT_EQ(ConvertHexToBin(text, kNoPlacement, bin), row.fault == HexFault::kNone);
  checked.ToImage(image);
  if (within) {
    EXPECT_EQ(bin, Image(expected, expected.begin()->first));
    EXPECT_EQ(image, bin);
    EXPECT_TRUE(checked.LeftOutOfImage().empty());
  }

  // The main program's own checks of the operator's file.
  EXPECT_EQ(IsIntelHexText(text), hexText && row.text.size() - row.text.find(':') >= 10);
  uint32_t lowest = 0;
  uint64_t highest = 0;
  const int scanned = ScanHexAddressRange(text, lowest, highest);
  if (Refused(row) || row.fault == HexFault::kBadChecksum) {
    EXPECT_NE(scanned, kHexOk);
  }
  if (whole && row.objcopy != Objcopy::kReadsWhatIsRefused) {
    ASSERT_EQ(scanned, kHexOk);
    EXPECT_EQ(lowest, std::min<uint64_t>(data.begin()->first, 0x0FFFFFFF));
    EXPECT_EQ(highest, data.rbegin()->first + 1);
  }

  // The program loader, for an 8-bit chip the operator named.
  prompt_.AnswerDialog(kSelectPackageDialog, IDOK, R"({"package":"SOP16"})");
  CProgramFileLoader loader;
  BODY_XML body;
  PROGRAM_INFO program;
  const bool loaded = loader.Load(Write("program.hex", row.text).c_str(), body, program, "VLX8B16");
  EXPECT_EQ(loaded, row.loadRefusal.empty()) << loader.errorText;
  if (!row.loadRefusal.empty()) {
    EXPECT_NE(loader.errorText.find(row.loadRefusal), std::string::npos) << loader.errorText;
    EXPECT_EQ(loader.errorText.rfind("不支持的Hex文件!", 0), 0u) << loader.errorText;
  }
  const bool overlapping = std::string(row.name) == "OverlappingRecords";
  EXPECT_EQ(checked.overlap(), overlapping ? std::optional<uint32_t>(0x0E) : std::nullopt);
  EXPECT_EQ(loader.warningText.find("0x0000000E") != std::string::npos, overlapping) << loader.warningText;
}

INSTANTIATE_TEST_SUITE_P(Rules, HexReadersTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<HEX_ROW>& info) { return info.param.name; });

}  // namespace

}  // namespace velmora
