// The version 1 executor on a simulated version 1 writer: its making, its command table, the
// device information it reads once, "query.devinfo", its identity and the buffers and address
// range the memory viewer reads.
#include "mcu8v1/MCU8Executor_V1.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Mcu8V1TestKit.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v1/Mcu8V1Messages.h"
#include "platform/errors.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v1test {

namespace {

using mcu8v1::CMCU8Executor_V1;
using writersim::IdentifyAnswer;
using writersim::SIM_FAULT;
using writersim::SimFault;

TEST_F(Mcu8V1DeviceTest, ExecutorIsMadeOnlyForAWriterThatAnswersTheHandshake) {
  CFakeQueue queue(&manager_, 3);
  std::unique_ptr<CProtocolExecutor> made(CreateQuickExecutor(&queue, device_));
  ASSERT_NE(made, nullptr);
  // The factory returns the base type; the cast proves that the handshake led to the version 1
  // executor and not to another one.
  auto* executor = dynamic_cast<CMCU8Executor_V1*>(made.get());
  ASSERT_NE(executor, nullptr);
  EXPECT_EQ(executor->Protocol().GetChipCount(), 1);
  // Making the executor must stay cheap: the device information is left for the first command to
  // read.
  EXPECT_EQ(Requests().size(), 1u) << "the handshake and nothing else";

  for (const IdentifyAnswer answer : {IdentifyAnswer::kWrongTypeCode, IdentifyAnswer::kSilent}) {
    // A wrong type code and no answer at all are treated alike: no executor is made.
    Sim().SetIdentifyAnswer(answer);
    EXPECT_EQ(CreateQuickExecutor(&queue, device_), nullptr);
  }
  // The error is cleared first so that the code read below must come from the null arguments and
  // not from the failed handshakes above.
  SetLastError(0);
  EXPECT_EQ(CMCU8Executor_V1::Create(nullptr, device_), nullptr);
  EXPECT_EQ(CMCU8Executor_V1::Create(&queue, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(Mcu8V1ExecutorTest, CommandTableHasTheWritersCommandsAndTheBasesOnly) {
  for (const char* name :
       {"program.load", "query.devinfo", "firm.update", "dev.attr", "GenerateVLNFile", "writer.download",
        "chip.write", "chip.checkempty", "chip.verify", "write.watch", "buffer.read", "EditUserConfig",
        "EditCodeOption", "EditRollCode", "NextDifference", "SaveBufferToFile", "UploadLog"}) {
    EXPECT_EQ(executor_->IsSupported(name), 1) << name;
  }
  // The version 0 executor's free exchange, and names in another case.
  for (const char* name : {"dev.sendcmd", "Chip.Write", "Query.DevInfo", ""}) {
    EXPECT_EQ(executor_->IsSupported(name), 0) << name;
    Json::Value result;
    EXPECT_EQ(Run(Command(name), result), WRITER_E_UNSUPPORTED) << name;
  }
  Json::Value result;
  SetLastError(0);
  // A request without a command name is a bad argument, answered with 0 and E_INVALIDARG. That
  // differs from an unknown name, even an empty one, which gives WRITER_E_UNSUPPORTED.
  EXPECT_EQ(executor_->Execute(0, Json::Value(Json::objectValue), result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

// A successful firmware update puts the executor into a state that it does not leave by itself.
// From then on both the check, Execute with 1, and the run, Execute with 0, are refused, and the
// check also fills in the text for the operator.
TEST_F(Mcu8V1ExecutorTest, RemovedWriterAndFlashedFirmwareRefuseEveryCommand) {
  Json::Value update = Command("firm.update");
  update["firmver"] = "010300";
  ASSERT_EQ(Run(update), 1);
  const size_t requests = Requests().size();
  for (const char* name : {"query.devinfo", "firm.update", "dev.attr", "GenerateVLNFile", "NextDifference"}) {
    Json::Value request = Command(name);
    // The version is given to each command so that "firm.update" cannot be refused for a missing
    // argument instead of the state under test.
    request["firmver"] = "010300";
    Json::Value checked;
    EXPECT_EQ(executor_->Execute(1, request, checked), WRITER_E_FIRMWARE_UPDATED) << name;
    EXPECT_EQ(checked["errorMsg"].asString(), "固件程序已升级，烧录器需要重新上电.") << name;
    Json::Value result;
    EXPECT_EQ(executor_->Execute(0, request, result), WRITER_E_FIRMWARE_UPDATED) << name;
  }
  // The refusals are decided on the host; the writer sees no further request.
  EXPECT_EQ(Requests().size(), requests);
  // Both conditions hold now, and the removed writer wins over the flashed firmware.
  executor_->SetCancel();
  Json::Value result;
  EXPECT_EQ(Run(Command("query.devinfo"), result), WRITER_E_NOT_OPEN);
}

TEST_F(Mcu8V1ExecutorTest, DeviceInformationIsReadOnceBeforeTheFirstCommand) {
  ASSERT_EQ(Run(Command("query.devinfo")), 1);
  ASSERT_EQ(Run(Command("query.devinfo")), 1);
  size_t reads = 0;
  // The command byte is at index 1 of a request; at() throws on a shorter one, so a malformed
  // request fails the test instead of being read past its end.
  for (const Bytes& request : Requests()) reads += request.at(1) == 0x29 ? 1 : 0;
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"读取设备信息...", "开始读取烧录器信息...", "读取烧录器信息完成!",
                                      "烧录器ID: 564C57313030303030303031, 固件程序版本: 1.2.3, "
                                      "时序程序版本: 1.2.3."}));
  EXPECT_TRUE(Errors().empty());
  uint32_t size = 0;
  // The buffer keeps the block as the writer sent it, not the parsed fields.
  EXPECT_EQ(*executor_->GetBuffer(BUFFER_WRITER_INFO, size), Sim().ReadableBlock(0x01));
}

// Without the information the command still returns 1, because the operator needs a working
// executor to update the firmware. The fields then show their empty values: no ID and version
// 0.0.0.
TEST_F(Mcu8V1ExecutorTest, SilentWriterIsStillServedWithoutItsInformation) {
  SIM_FAULT silent;
  silent.kind = SimFault::kNoReply;
  silent.command = 0x29;
  Sim().InjectFault(silent);
  Json::Value result;
  ASSERT_EQ(Run(Command("query.devinfo"), result), 1);
  EXPECT_EQ(result["烧录器ID"].asString(), "");
  EXPECT_EQ(result["固件版本"].asString(), "0.0.0");
  EXPECT_EQ(Errors(), std::vector<std::string>{"读取烧录器信息发生错误!"});
  const std::vector<std::string> messages = Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "读取设备信息失败，请升级固件!"), messages.end());
  // Only a successful read is remembered, so the second command sends 0x29 again and the count
  // becomes 2.
  ASSERT_EQ(Run(Command("query.devinfo")), 1);
  size_t reads = 0;
  for (const Bytes& request : Requests()) reads += request.at(1) == 0x29 ? 1 : 0;
  EXPECT_EQ(reads, 2u) << "a failed read is tried again";
}

TEST_F(Mcu8V1ExecutorTest, InformationThatDoesNotParseIsToldAndServed) {
  writersim::SIM_V1_SETTINGS settings = Sim().Settings();
  settings.chipNames.clear();  // no chip record: the message ends before its first one
  Sim().Configure(settings);
  // Here the read itself succeeds and only the parsing fails, so the message is a different one
  // from the silent writer's, and the command is served all the same.
  ASSERT_EQ(Run(Command("query.devinfo")), 1);
  const std::vector<std::string> messages = Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "无法分析设备信息，请更新烧录器!"), messages.end());
}

TEST_F(Mcu8V1ExecutorTest, DeviceInfoReplyAndIdentityShowTheWritersVersions) {
  writersim::SIM_V1_SETTINGS settings = Sim().Settings();
  // The versions are packed one byte to a part and shown in hex: 0x00012345 becomes "1.23.45" and
  // 0x00020100 becomes "2.1.0".
  settings.versions = {1, 0x00012345, 0x00020100, 1};
  settings.writerId = {0xAB, 0x01, 0xCD};
  Sim().Configure(settings);
  executor_->SetToolNumber(1234);
  Json::Value check;
  EXPECT_EQ(executor_->Execute(1, Command("query.devinfo"), check), 1);
  EXPECT_TRUE(check.isNull()) << "a check writes nothing";
  Json::Value result;
  ASSERT_EQ(Run(Command("query.devinfo"), result), 1);
  Json::Value expected;
  expected["_number"] = 3u;
  expected["_catalog"] = "MCU8";
  // The tool number 1234 is 0x04D2. Its upper three hex digits give "0.4.D" and the lowest, 2, is
  // dropped.
  expected["软件版本"] = "0.4.D";
  expected["固件版本"] = "1.23.45";
  expected["时序程序版本"] = "1.23.45";
  expected["Bootloader版本"] = "2.1.0";
  expected["烧录器ID"] = "AB01CD";
  expected["_name"] = "MCU8Bit 1.23.45";
  expected["_maxChipNum"] = 1;
  expected["_dataAlign"] = 2;
  expected["_canBreakRW"] = 1;
  // JsonCpp compares value types as well as values, so "_number" has to be unsigned, as 3u is, and
  // "_maxChipNum" signed.
  EXPECT_EQ(result, expected);
  EXPECT_EQ(result.getMemberNames(), expected.getMemberNames());

  EXECUTOR_INFO info;
  executor_->GetInfo(info);
  EXPECT_EQ(info.writerNumber, 3u);
  EXPECT_EQ(info.toolVersion, "1,234");
  // The identity shows the same numbers in another form than the reply: 0x12345 in decimal is
  // 74565, and the tool number gets a thousands separator instead of dots.
  EXPECT_EQ(info.firmwareVersion, "74565");
  EXPECT_EQ(info.protocolName, "mcu8.V0");
  EXPECT_EQ(info.writerId, "AB01CD");
  EXPECT_EQ(info.dataCatalog, "MCU8");
}

TEST_F(Mcu8V1ExecutorTest, ToolNumberComesFromTheDataAccess) {
  const uint16_t number = CWriterDataAccess::Instance().GetHostNumber();
  EXECUTOR_INFO info;
  executor_->GetInfo(info);
  std::string text = std::to_string(number);
  EXPECT_EQ(info.toolVersion, InsertThousandsSeparators(text));
  Json::Value result;
  ASSERT_EQ(Run(Command("query.devinfo"), result), 1);
  // Three single hex digits, two dots and the terminator take six characters, so eight are enough
  // for any 16-bit number.
  char shown[8];
  std::snprintf(shown, sizeof shown, "%X.%X.%X", number >> 12, (number >> 8) & 0xF, (number >> 4) & 0xF);
  EXPECT_EQ(result["软件版本"].asString(), shown);
}

// A package with the program and its option entries written to the simulated writer.
void DownloadPackage(CMCU8Executor_V1& executor, const Bytes& program) {
  // The image is four leading bytes, the program, then a byte and a 32-bit value. The parser has
  // to cut both ends off to give back the bare program that the tests compare.
  Bytes image(4, 0);
  image.insert(image.end(), program.begin(), program.end());
  image.push_back(2);
  Append32(image, 0x1234);
  const Bytes package = Tagged({{0x07, {0}},
                                {0x05, {1}},
                                {0x05, {2}},
                                {0x06, {1}},
                                {0x06, {2}},
                                {0x08, {0}},
                                {0x09, {2, 0, 0, 0x10, 0, 0x12, 0x34}},
                                {0x09, {1, 0xAB, 0xCD}},
                                {0x0B, {0}},
                                {0x0E, {0}},
                                {0x04, image},
                                {0x12, {0, 1, 3}},
                                {0x01, {2}}});
  CRecordingSocket sink;
  TRANSFER_CONTEXT transfer(nullptr, "", 0);
  int status = 0;
  // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on and
  // fails at its own checks.
  ASSERT_EQ(executor.Protocol().WriteData(&status, &sink, package.data(),
                                          static_cast<uint32_t>(package.size()), &transfer),
            1);
}

TEST_F(Mcu8V1ExecutorTest, WriterBufferShowsItsProgramDataParsedAgainWhileRefreshing) {
  const Bytes program = {9, 8, 7, 6, 5};
  DownloadPackage(*executor_, program);
  int status = 0;
  ASSERT_EQ(executor_->ReadBlock(0x03, BUFFER_WRITER, "", 100, &status), 1);
  uint32_t size = 0;
  EXPECT_TRUE(executor_->GetBuffer(BUFFER_WRITER, size)->empty()) << "not parsed before a refresh";
  // The size handed back is that of the raw block read from the writer, while the returned buffer
  // holds the parsed program. The two differ even after a refresh.
  EXPECT_EQ(size, Sim().WriterBuffer().size());
  executor_->SetWriterRefresh(true);
  EXPECT_EQ(*executor_->GetBuffer(BUFFER_WRITER, size), program);
  EXPECT_EQ(size, Sim().WriterBuffer().size());

  // Both start at 7, a value the range cannot give here, so an output left untouched would be
  // noticed.
  uint32_t first = 7;
  uint32_t last = 7;
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 1);
  EXPECT_EQ(first, 0u);
  // The last address is inclusive: five program bytes run from 0 to 4.
  EXPECT_EQ(last, 4u);
  uint8_t read[6] = {};
  EXPECT_EQ(executor_->ReadMemory(BUFFER_WRITER, 0, read, 6), 6);
  // A read past the end still reports the full count, and the byte beyond the fifth is filled with
  // 0xFF.
  EXPECT_EQ(Bytes(read, read + 6), (Bytes{9, 8, 7, 6, 5, 0xFF}));
}

TEST_F(Mcu8V1ExecutorTest, BuffersByTheirIds) {
  Sim().InsertChip(writersim::CSimChip(300));
  int status = 0;
  ASSERT_EQ(executor_->ReadBlock(0x04, BUFFER_FIRST_CHIP, "", 300, &status), 1);
  ASSERT_EQ(executor_->ReadBlock(0x05, BUFFER_LOG, "", 22, &status), 1);
  // Starts at 9 to show that a missing buffer also resets the size to 0.
  uint32_t size = 9;
  EXPECT_EQ(executor_->GetBuffer(BUFFER_PROGRAM, size), nullptr) << "no program loaded";
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(executor_->GetBuffer(BUFFER_FIRST_CHIP, size)->size(), 300u);
  EXPECT_EQ(executor_->GetBuffer(BUFFER_FIRST_CHIP + 1, size), nullptr) << "one channel";
  EXPECT_EQ(executor_->GetBuffer(BUFFER_LOG, size)->size(), 22u);
  EXPECT_NE(executor_->GetBuffer(BUFFER_WRITER_INFO, size), nullptr);
  EXPECT_EQ(executor_->GetBuffer(20, size), nullptr);
  EXPECT_EQ(executor_->GetBuffer(-1, size), nullptr);

  // The loaded program: "32bit_program" for a 32-bit chip type or series.
  mcu8v0::MCU8_DOWNLOAD_CTX& ctx = executor_->DownloadContext();
  ctx.programLoaded = 1;
  ctx.program.bodyName = "VLX8A04";
  for (const char* name : {"program", "32bit_program"}) {
    auto buffer = std::make_unique<PROGRAM_BUFFER>();
    buffer->name = name;
    // Each buffer is as long as its name, 7 or 13 bytes, so the size alone tells which of the two
    // was returned.
    buffer->data = Bytes(std::string(name).size(), 1);
    buffer->size = static_cast<uint32_t>(buffer->data.size());
    ctx.program.buffers.push_back(std::move(buffer));
  }
  EXPECT_EQ(executor_->GetBuffer(BUFFER_PROGRAM, size)->size(), 7u);
  // The series alone selects the 32-bit program here while the chip type is left as it was; below,
  // the series is put back and the chip type 32 does so on its own.
  ctx.bodyInfo.BodySeries = "VLX32M";
  EXPECT_EQ(executor_->GetBuffer(BUFFER_PROGRAM, size)->size(), 13u);
  ctx.bodyInfo.BodySeries = "VLX8A";
  ctx.bodyInfo.ChipType = 32;
  EXPECT_EQ(executor_->GetBuffer(BUFFER_PROGRAM, size)->size(), 13u);
  EXPECT_EQ(size, 13u);
  // With the 32-bit buffer gone the answer is null: there is no falling back to "program", which
  // is still in the list.
  ctx.program.buffers.pop_back();
  EXPECT_EQ(executor_->GetBuffer(BUFFER_PROGRAM, size), nullptr);
}

TEST_F(Mcu8V1ExecutorTest, AddressRangeOfTheProgramOrOfWhatWasRead) {
  uint32_t first = 7;
  uint32_t last = 7;
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 0) << "nothing loaded or read";

  Sim().InsertChip(writersim::CSimChip(300));
  int status = 0;
  ASSERT_EQ(executor_->ReadBlock(0x04, BUFFER_FIRST_CHIP, "", 300, &status), 1);
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 1);
  EXPECT_EQ(last, 299u);
  // The chip data is still there, so the 0 comes from the missing host alone.
  manager_.hasUser = false;
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 0) << "no host";
  manager_.hasUser = true;

  mcu8v0::MCU8_DOWNLOAD_CTX& ctx = executor_->DownloadContext();
  ctx.programLoaded = 1;
  ctx.program.bodyName = "VLX8A04";
  ctx.dataSize = 0x800;
  ctx.body.startAddress = 0x100;
  first = last = 7;
  // Either output may be null. Without the first one the call still returns 1 but leaves the last
  // address at 7; without the last one, the first receives the start address, 0x100.
  EXPECT_EQ(executor_->GetAddressRange(nullptr, &last), 1);
  EXPECT_EQ(last, 7u);
  EXPECT_EQ(executor_->GetAddressRange(&first, nullptr), 1);
  EXPECT_EQ(first, 0x100u);
  // With both outputs the range counts from 0 and not from the start address: 0x800 bytes give 0
  // to 0x7FF.
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 0x7FFu);
  // An empty program must give 0 as its last address; size minus one would wrap round to
  // 0xFFFFFFFF.
  ctx.dataSize = 0;
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 1);
  EXPECT_EQ(last, 0u);
}

TEST_F(Mcu8V1ExecutorTest, ViewerReadsTheWriterBufferWhileAReadParsesItAgain) {
  Bytes program(600);
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i);
  DownloadPackage(*executor_, program);
  // With refreshing on, the parsed copy is rebuilt while the viewer thread reads it, which is the
  // overlap under test.
  executor_->SetWriterRefresh(true);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread viewer([&] {
    uint8_t bytes[64];
    while (!done.load()) {
      static_cast<void>(executor_->GetAddressRange(nullptr, nullptr));
      // The program's byte at offset 100 is 100, which cannot be mistaken for the 0xFF given where
      // there is no data. Any third value would mean the read caught a buffer half replaced.
      const uint32_t offset = 100;
      // What the bytes show is the check, whatever the read answers.
      static_cast<void>(executor_->ReadMemory(BUFFER_WRITER, offset, bytes, sizeof bytes));
      // Each read sees the program's bytes or, before the first parse, none.
      if (bytes[0] != 0xFF && bytes[0] != static_cast<uint8_t>(offset)) ++torn;
    }
  });
  int status = 0;
  // EXPECT is needed here: an ASSERT would return past the join, and destroying a running
  // std::thread ends the whole process.
  for (int round = 0; round < 5; ++round)
    EXPECT_EQ(executor_->ReadBlock(0x03, BUFFER_WRITER, "", 100, &status), 1);
  done = true;
  // The viewer uses these locals and the executor by reference, so it has to be finished before
  // the counter is judged and the test ends.
  viewer.join();
  EXPECT_EQ(torn.load(), 0);
  uint32_t size = 0;
  EXPECT_EQ(*executor_->GetBuffer(BUFFER_WRITER, size), program);
}

TEST_F(Mcu8V1ExecutorTest, DisplayCharacterOfABuffer) {
  Json::Value attr = Command("dev.attr");
  attr["method"] = "set";
  attr["channel"] = "chip1";
  // The value is passed as text in hex, and the channel names which buffer it applies to. It is
  // set before the chip is read and must still hold afterwards, when ReadMemory returns it for
  // both bytes.
  attr["data"] = "displaychar:0x41";
  ASSERT_EQ(Run(attr), 1);
  Sim().InsertChip(writersim::CSimChip(16));
  int status = 0;
  ASSERT_EQ(executor_->ReadBlock(0x04, BUFFER_FIRST_CHIP, "", 16, &status), 1);
  uint8_t read[2] = {};
  ASSERT_EQ(executor_->ReadMemory(BUFFER_FIRST_CHIP, 0, read, 2), 2);
  EXPECT_EQ(Bytes(read, read + 2), (Bytes{0x41, 0x41}));
}

TEST_F(Mcu8V1ExecutorTest, SerialNumberFileWithoutAProgramIsNothingToDo) {
  Json::Value request = Command("GenerateVLNFile");
  // The folder does not exist, so writing there would fail; the result 1 shows that without a
  // program the command ends before it touches the file.
  request["destfile"] = "/nonexistent/x.vln";
  EXPECT_EQ(Run(request), 1);
}

}  // namespace

}  // namespace velmora::mcu8v1test
