// "program.load" of the version 0 executor: local samples through the program loader, server
// programs from the test server, the request's checks, the analysis and its checksums.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Mcu8V0TestKit.h"
#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "writer/WriterDataAccess.h"

namespace velmora {

namespace mcu8v0test {

namespace {

using testkit::SimTransport;

// The program checksum as the loader's groups compute it, written out afresh: CRC-64/ECMA-182
// most significant bit first over the counted bytes, then folded to 24 bits.
uint32_t Fold(uint32_t half) { return (((half >> 16) ^ (half & 0xFFFF)) >> 4) & 0xFFF; }

// "length" is in 16-bit words for a plain word image and in bytes otherwise. "exact" matters only
// together with "wordImage". This stays independent of the executor's code, so a change there has
// to be repeated here by hand.
uint32_t ExpectedChecksum(const std::vector<uint8_t>& data, uint32_t length, bool wordImage, bool exact) {
  // A word image leaves out its last byte: 64 words count 2 * 64 - 1 = 127 bytes, and an exact
  // image of 8192 counts 8191. Without a word image the count is the length itself.
  const size_t count = wordImage ? (exact ? length - 1 : 2 * size_t{length} - 1) : length;
  uint64_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    // Bytes beyond the data count as 0xFF. With 150 bytes of data and a length of 200, the last 50
    // are such filler.
    uint8_t byte = i < data.size() ? data[i] : 0xFF;
    // In a plain word image bytes 4096 to 8191 count as 0xFF whatever the data holds. With 4096
    // words the count is 8191, so this replaces everything from 4096 to the end; with 64 words it
    // is never reached.
    if (wordImage && !exact && i >= 4096 && i < 8192) byte = 0xFF;
    // For a length of 8192 the bytes from 8184 on get the bits of 0xAA set. The count ends at
    // 8191, so in the exact case this touches seven bytes, 8184 to 8190.
    if (wordImage && length == 8192 && i >= 8184 && i < 8192) byte |= 0xAA;
    crc ^= uint64_t{byte} << 56;
    for (int bit = 0; bit < 8; ++bit)
      crc = crc & (uint64_t{1} << 63) ? crc << 1 ^ 0x42F0E1EBA9EA3693 : crc << 1;
  }
  // Each half of the CRC gives 12 bits, the upper half on top. A half of 0x12345678 folds to
  // 0x1234 ^ 0x5678 = 0x444C, and without its low four bits to 0x444.
  return Fold(static_cast<uint32_t>(crc >> 32)) << 12 | Fold(static_cast<uint32_t>(crc));
}

// The added page number keeps the 256-byte pages apart: i * 37 alone repeats after 256 bytes, but
// byte 0 is 0 and byte 256 is 1. A checksum over a shifted or wrong range therefore does not pass
// by repetition.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  return bytes;
}

TEST_F(Mcu8V0Test, LocalSamplesLoadWithTheirChipAndData) {
  ASSERT_TRUE(OpenWriter());
  struct Row {
    const char* file;
    const char* package;
    const char* body;
    uint32_t dataSize;
  };
  for (const Row& row : {Row{"VLX8A04_demo.bin", "SOP8", "VLX8A04", 0x2000},
                         Row{"VLX8B16_demo.bin", "TSSOP20", "VLX8B16", 0x4000}}) {
    SCOPED_TRACE(row.file);
    // The second load runs over the first one's program. Clearing the events makes sure that the
    // messages and the view event below come from this load.
    host_.Clear();
    const HOST_REPLY reply = LoadSample(row.file, row.package);
    ASSERT_EQ(reply.code, 1) << reply.text;
    // A local program is identified by its path, a server program by its server id.
    EXPECT_EQ(reply.json["program_id"].asString(), SamplePath(row.file));
    EXPECT_EQ(reply.json["write_num"].asInt(), 0);
    const mcu8v0::MCU8_DOWNLOAD_CTX& context = Executor().DownloadContext();
    EXPECT_TRUE(context.IsValid());
    EXPECT_EQ(context.isLocalProgram, 1);
    EXPECT_EQ(context.bodyInfo.BodyName, row.body);
    EXPECT_EQ(context.hexData.package, row.package);
    EXPECT_EQ(context.hexData.bodyname, row.body);
    EXPECT_EQ(context.dataSize, row.dataSize);
    std::vector<uint8_t> file;
    ASSERT_EQ(LoadFileBytes(SamplePath(row.file).c_str(), file), 1);
    uint32_t size = 0;
    const std::vector<uint8_t>* shown = Executor().GetBuffer(BUFFER_PROGRAM, size);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, file);
    EXPECT_EQ(size, file.size());
    const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
    // Only the closing three messages are fixed; earlier ones may differ. The list must hold at
    // least three, or the start iterator would be invalid.
    const std::vector<std::string> steps(messages.end() - 3, messages.end());
    EXPECT_EQ(steps,
              (std::vector<std::string>{"正在读取程序数据...", "分析程序数据...", "分析程序数据成功！"}));
    // The load first tells the host to clear its program views.
    const std::vector<WCOM_EVENT_RECORD> events = host_.Events();
    // The clearing event is a view event with neither text nor value; events that show data are
    // passed over.
    const auto cleared = std::find_if(events.begin(), events.end(), [](const WCOM_EVENT_RECORD& event) {
      return event.kind == WCOM_EVENT_VIEW_DATA && !event.hasText && event.value == 0;
    });
    EXPECT_NE(cleared, events.end());
  }
}

TEST_F(Mcu8V0Test, ThirtyTwoBitChipShowsItsFlatImage) {
  ASSERT_TRUE(OpenWriter());
  const HOST_REPLY loaded = LoadSample("VLX32M128_demo.hex", "QFN32", "VLX32M128");
  ASSERT_EQ(loaded.code, 1) << loaded.text << testing::PrintToString(host_.EventTexts(WCOM_EVENT_ERROR));
  uint32_t size = 0;
  const std::vector<uint8_t>* shown = Executor().GetBuffer(BUFFER_PROGRAM, size);
  ASSERT_NE(shown, nullptr);
  // The addresses are compared, not the contents: the buffer shown is the context's own
  // "32bit_program" and not a copy.
  EXPECT_EQ(shown, &Executor().DownloadContext().program.FindBuffer("32bit_program")->data);
  // "shown" points into the program that is cleared here, so it is not read again after this call.
  Executor().ClearProgram();
  EXPECT_EQ(Executor().GetBuffer(BUFFER_PROGRAM, size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(Executor().DownloadContext().IsValid());
  EXPECT_EQ(Executor().DownloadContext().bodyInfo.BodyName, "VLX32M128") << "the records stay";
}

TEST_F(Mcu8V0Test, LoadThatFailsOrIsCancelledLeavesNoProgram) {
  ASSERT_TRUE(OpenWriter());
  // A good program is loaded first, so the failed load has something to remove: a failure must not
  // leave the previous program in place.
  ASSERT_EQ(LoadSample("VLX8A04_demo.bin", "SOP8").code, 1);
  Json::Value missing = Command("program.load");
  missing["program_id"] = SamplePath("missing.bin");
  missing["write_num"] = 0;
  const HOST_REPLY failed = Run(missing);
  EXPECT_EQ(failed.code, 0);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "读取程序数据失败! 打开文件失败!");
  EXPECT_EQ(failed.json["errorMsg"].asString(), "读取程序数据失败! 打开文件失败!");
  EXPECT_FALSE(Executor().DownloadContext().IsValid());

  host_.Clear();
  // Cancelling the package dialog ends the load with 0, the same code as a failure. Only the
  // absence of an error event tells the two apart, so the events are cleared just before.
  prompt_.AnswerDialog("SelectPackage", IDCANCEL);
  Json::Value cancelled = Command("program.load");
  cancelled["program_id"] = SamplePath("VLX8A04_demo.bin");
  cancelled["write_num"] = 0;
  EXPECT_EQ(Run(cancelled).code, 0);
  EXPECT_TRUE(host_.EventTexts(WCOM_EVENT_ERROR).empty()) << "the operator stopped it";
  EXPECT_FALSE(Executor().DownloadContext().IsValid());
}

TEST_F(Mcu8V0Test, ChipWithoutProOptionsCannotBeAnalysed) {
  ASSERT_TRUE(OpenWriter());
  // Replaces the chip's option file in the station's folder by valid XML without the expected
  // options. The stream is a temporary and closes at the end of the statement, so the file is
  // complete before the load reads it.
  std::ofstream(station_.Home() / "MCU8/body/VLX8A/VLX8A04/VLX8A04Pro.xml")
      << "<?xml version=\"1.0\"?>\n<BodyPro>\n\t<Other>1</Other>\n</BodyPro>\n";
  const HOST_REPLY reply = LoadSample("VLX8A04_demo.bin", "SOP8");
  // The analysis answers its own error code here, while a program that cannot be read answers 0.
  EXPECT_EQ(reply.code, WRITER_E_BAD_DATA);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "无法分析程序和芯片数据! 原因:无法识读的数据格式。");
  EXPECT_FALSE(Executor().DownloadContext().IsValid());
  // The chip's description is copied into the context before the analysis fails. A filled body is
  // therefore no sign of a loaded program; IsValid() is.
  EXPECT_EQ(Executor().DownloadContext().body.bodyName, "VLX8A04") << "the copies stay";
}

TEST_F(Mcu8V0Test, AnalysisRefusesAPendingTicketAndANegativeCount) {
  ASSERT_TRUE(OpenWriter());
  EXECUTOR_INFO writer;
  PROGRAM_INFO program;
  program.filePath = "x.bin";
  BODY_XML body;
  Json::Value result;
  SetLastError(0);
  EXPECT_EQ(Executor().AnalyseProgram(writer, -1, nullptr, program, body, result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // Puts a ticket in place as if a server load were still waiting to be finished. The call below
  // has a valid count, so the pending ticket is the only thing left to refuse.
  Executor().DownloadContext().pendingFinishToken = std::make_unique<WRITE_TICKET>();
  SetLastError(0);
  EXPECT_EQ(Executor().AnalyseProgram(writer, 1, std::make_unique<WRITE_TICKET>(), program, body, result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // Every load starts by clearing the program, which releases the pending ticket first.
  EXPECT_EQ(LoadSample("VLX8A04_demo.bin", "SOP8").code, 1);
  EXPECT_FALSE(Executor().DownloadContext().pendingFinishToken);
}

struct CHECKSUM_ROW {
  const char* name;
  const char* bodyName;      // "bodyname" of the program's data block
  const char* baseBodyName;  // of the chip description
  // Counted in words for a word image. For the byte computations the expected length is twice this
  // value: 100 gives 200, and 64 gives 128.
  uint32_t checksumRomSpace;
  // The checksum the program brings along. Zero means that it has none, and one is then computed
  // even for a chip without a group.
  uint32_t headerChecksum;
  size_t dataSize;
  // The expected computation: none (the header's value stays), or its arguments.
  bool computed;
  uint32_t length;
  bool wordImage;
  bool exact;
  // Only the low 16 bits of the computed value are kept.
  bool sixteenBits;
};

class ChecksumGroupTest : public Mcu8V0Test, public testing::WithParamInterface<CHECKSUM_ROW> {};

// The program is put together by hand and parsed directly, without loader or file, so each row
// controls the chip names, the header's checksum and the data size.
TEST_P(ChecksumGroupTest, GroupsRecomputeTheProgramChecksum) {
  const CHECKSUM_ROW& row = GetParam();
  ASSERT_TRUE(OpenWriter());
  PROGRAM_INFO program;
  program.programData = Json::objectValue;
  program.programData["package"] = "SOP8";
  program.programData["HexData"]["bodyname"] = row.bodyName;
  program.programData["HexData"]["checksum"] = row.headerChecksum;
  program.programData["HexData"]["binver"] = "0x0102";
  program.description["snnumber"] = 9;
  auto image = std::make_unique<PROGRAM_BUFFER>();
  image->name = "program";
  image->data = Pattern(row.dataSize);
  image->size = static_cast<uint32_t>(row.dataSize);
  // Copied before the image is moved into the program, since "image" is empty afterwards and the
  // expected value still needs the bytes.
  const std::vector<uint8_t> data = image->data;
  program.buffers.push_back(std::move(image));
  // The parser reads the chip's record from the context, so it has to be filled first. A group is
  // found by the program's body name or by this base name: "VLX8Z99" is treated as "VLX8C01" in
  // one row.
  Executor().DownloadContext().bodyInfo.BaseBodyName = row.baseBodyName;
  Executor().DownloadContext().bodyInfo.ChecksumRomSpace = row.checksumRomSpace;

  mcu8v0::HEX_DATA_INFO hex;
  ASSERT_EQ(Executor().ParseProgramContainer(program, hex), 1);
  uint32_t expected = row.headerChecksum;
  if (row.computed) {
    expected = ExpectedChecksum(data, row.length, row.wordImage, row.exact);
    if (row.sixteenBits) expected &= 0xFFFF;
  }
  EXPECT_EQ(hex.checksum, expected);
  // The flag is set only where the header had no checksum. A group that replaces an existing value
  // leaves it at 0.
  EXPECT_EQ(hex.checksumComputed, row.headerChecksum == 0 && !row.wordImage ? 1 : 0);
  EXPECT_EQ(hex.package, "SOP8");
  EXPECT_EQ(hex.binver, 0x0102);
  EXPECT_EQ(hex.snnumber, 9u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChecksumGroupTest,
    testing::Values(
        CHECKSUM_ROW{"GroupKWordImage", "VLX8C01", "", 64, 0x1234, 200, true, 64, true, false, false},
        CHECKSUM_ROW{"GroupKByBaseName", "VLX8Z99", "VLX8C01", 4096, 0x1234, 9000, true, 4096, true, false,
                     false},
        CHECKSUM_ROW{"GroupWExact", "VLX8C12", "", 8192, 0x1234, 8192, true, 8192, true, true, false},
        CHECKSUM_ROW{"GroupRBytes", "VLX8C21", "", 100, 0x1234, 150, true, 200, false, false, false},
        CHECKSUM_ROW{"NoGroupKeepsTheHeaders", "VLX8A04", "", 64, 0x1234, 200, false, 0, false, false, false},
        CHECKSUM_ROW{"NoChecksumGetsSixteenComputedBits", "VLX8A04", "", 64, 0, 300, true, 128, false, false,
                     true}),
    [](const testing::TestParamInfo<CHECKSUM_ROW>& info) { return info.param.name; });

TEST_F(Mcu8V0Test, ProgramWithoutItsDataBlockIsNoProgram) {
  ASSERT_TRUE(OpenWriter());
  PROGRAM_INFO program;
  program.programData["package"] = "SOP8";
  mcu8v0::HEX_DATA_INFO hex;
  // A package alone is not enough: without "HexData" the parser answers 0.
  EXPECT_EQ(Executor().ParseProgramContainer(program, hex), 0);
}

TEST_F(Mcu8V0Test, LoadAfterHookRunsOnTheLoadedProgram) {
  ASSERT_TRUE(OpenWriter());
  const std::filesystem::path copy = station_.Home() / "samples/hooked.bin";
  // The load uses a copy with its own name, so the path put into the script can only be this
  // file's and not that of the usual sample.
  std::filesystem::copy_file(SamplePath("VLX8A04_demo.bin"), copy);
  bool loadedAtHook = false;
  // Runs when the executor hands its script to the host, and notes whether the program was already
  // valid at that moment.
  host_.onScript = [&](const std::string&) {
    loadedAtHook = Executor().DownloadContext().IsValid();
    return 0;
  };
  // The hook comes with the program data, which the loader builds; it is added here as a
  // program document would carry it.
  ASSERT_EQ(LoadSample("hooked.bin", "SOP8").code, 1);
  Executor().DownloadContext().program.programData["script"]["LoadAfter"] = "print('$(ProgramFile)')";
  Json::Value result;
  // Both are copied out before ClearProgram() empties the context. The analysis then starts from a
  // cleared state, which lets "loadedAtHook" prove that the program is in place before the script
  // runs.
  PROGRAM_INFO program = Executor().DownloadContext().program;
  BODY_XML body = Executor().DownloadContext().body;
  Executor().ClearProgram();
  EXECUTOR_INFO writer;
  ASSERT_EQ(Executor().AnalyseProgram(writer, 4, nullptr, program, body, result), 1);
  EXPECT_TRUE(loadedAtHook);
  // $(ProgramFile) has been replaced by the full path of the loaded file.
  EXPECT_EQ(host_.Scripts().back(), "print('" + copy.string() + "')");
  EXPECT_EQ(result["program_id"].asString(), copy.string());
  EXPECT_EQ(result["write_num"].asInt(), 4);
}

TEST_F(ServerProgramTest, ChecksFollowTheRequestAndTheLogin) {
  ASSERT_TRUE(OpenWriter());
  struct Row {
    const char* name;
    // A login lasts for the rows that follow, so the rows without a user must stay ahead of the
    // first one that logs in.
    const char* user;  // null: nobody logged in
    const char* source;
    const char* programId;
    int writeNum;
    // The code of the check alone. Anything below 1 is a refusal and must come with an error text.
    int check;
  };
  // A count of 0 is accepted for local programs and for "operator", but "factory" needs a positive
  // limit. A negative count is refused for local and server programs alike.
  const Row rows[] = {
      {"LocalProgram", nullptr, "local", "a.bin", 0, 1},
      {"LocalWithoutPath", nullptr, "local", "", 0, 0},
      {"NegativeCount", nullptr, "local", "a.bin", -1, 0},
      {"ServerWithoutLogin", nullptr, "net", "G-A04", 5, WRITER_E_LOGIN_REQUIRED},
      {"ServerLoggedIn", "operator", "net", "G-A04", 0, 1},
      {"UpperCaseSource", "operator", "NET", "G-A04", 0, 1},
      {"CountedCustomerWithoutLimit", "factory", "net", "G-A04", 0, 0},
      {"CountedCustomerWithLimit", "factory", "Net", "G-A04", 3, 1},
      {"ServerNegativeCount", "factory", "net", "G-A04", -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.user != nullptr) Login(row.user);
    Json::Value load = Command("program.load");
    load["source"] = row.source;
    load["program_id"] = row.programId;
    load["write_num"] = row.writeNum;
    Json::Value result;
    EXPECT_EQ(Executor().Execute(1, load, result), row.check);
    if (row.check < 1) {
      EXPECT_FALSE(result["errorMsg"].asString().empty());
    }
  }
}

TEST_F(ServerProgramTest, ServerProgramLoadsWithItsTicket) {
  ASSERT_TRUE(OpenWriter());
  Login("operator");
  const HOST_REPLY reply = Run(ServerLoad(5, "NET"));
  ASSERT_EQ(reply.code, 1) << reply.text;
  EXPECT_EQ(reply.json["program_id"].asString(), "G-A04");
  EXPECT_EQ(reply.json["write_num"].asInt(), 5);
  const mcu8v0::MCU8_DOWNLOAD_CTX& context = Executor().DownloadContext();
  EXPECT_TRUE(context.IsValid());
  EXPECT_EQ(context.isLocalProgram, 0);
  // The ticket from the server stays with the context. While it is there, AnalyseProgram refuses
  // to take another one.
  ASSERT_TRUE(context.pendingFinishToken);
  EXPECT_EQ(context.program.designId, "D-A04");
  EXPECT_EQ(context.hexData.checksum, 0x4321u);
  const std::vector<Json::Value> requests = Calls("ts_request_write");
  // One load asks the server for exactly one write permission; a second request would show up
  // here.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["p_guid"].asString(), "G-A04");
  const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
  EXPECT_NE(std::find(messages.begin(), messages.end(), "获取程序数据成功!"), messages.end());
}

TEST_F(ServerProgramTest, RefusedServerProgramIsNoProgram) {
  ASSERT_TRUE(OpenWriter());
  Login("operator");
  Json::Value load = ServerLoad(5);
  // Both ids are replaced, so the server knows neither the program nor its design. The load then
  // fails with 0 and a general message, after the login has been accepted.
  load["program_id"] = "G-UNKNOWN";
  load["design_id"] = "D-UNKNOWN";
  EXPECT_EQ(Run(load).code, 0);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "获取程序数据失败!");
  EXPECT_FALSE(Executor().DownloadContext().IsValid());
}

}  // namespace

}  // namespace mcu8v0test

}  // namespace velmora
