/*
 * Exercises the protocol executor through CTestExecutor, wired to a fake queue, a fake device and
 * a fake writer manager. A test puts bytes into numbered buffers (0 the program, 1 the writer, 2
 * upwards the chips), calls Execute or a helper, and then checks the result JSON, the error code
 * or what the host recorded. Progress, messages, errors and scripts travel through queue_ to
 * owner_, whose user records them and also decides the answer the executor gets back. Path
 * recognition, the executor factory and the memory proxy are tested here too, since they decide
 * which executor exists and who may still reach it.
 */
#include "writer/ProtocolExecutor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ExecutorTestKit.h"
#include "common/FileHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "testkit/FakeDevice.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/PmServer.h"
#include "testkit/ProgramFolderTest.h"
#include "writer/ExecutorFactory.h"
#include "writer/MemoryAccessProxy.h"
#include "writer/WriterGenerations.h"

namespace velmora {

namespace coretest {
namespace {

using velmora::CTestExecutor;

// Fixture with one executor per test, run inside a program folder that has a config folder. The
// executor is held by a raw pointer because it is ended with Release, not with delete.
class ExecutorTest : public testkit::ProgramFolderTest {
 protected:
  ExecutorTest() : ProgramFolderTest(testkit::ProgramContent::kConfigFolder) {}
  void SetUp() override {
    // The executor takes the device as a raw pointer, so the shared log is fetched first; it can
    // still be read after Release has closed the device.
    auto* device = new CFakeDevice();
    device->SetLastErrorText("device gone");
    log_ = device->Log();
    executor_ = new CTestExecutor(&queue_, device);
  }
  void TearDown() override {
    // A test that releases the executor itself sets the pointer to null, which keeps this from
    // releasing it a second time.
    if (executor_ != nullptr) executor_->Release();
  }

  // A loaded local program whose "program" buffer holds the bytes.
  void LoadProgram(std::vector<uint8_t> bytes, const std::string& bodyName = "VM8P0001") {
    velmora::BASE_DOWNLOAD_CTX& context = executor_->Context();
    context.programLoaded = 1;
    context.isLocalProgram = 1;
    context.program.bodyName = bodyName;
    context.program.filePath = "/programs/a.hex";
    // The context holds the data size apart from the buffer's own size, so a program can have a
    // known size while its buffer list is empty.
    context.dataSize = static_cast<uint32_t>(bytes.size());
    auto buffer = std::make_unique<velmora::PROGRAM_BUFFER>();
    buffer->name = "program";
    // The size has to be read before the next statement moves the bytes out of the vector.
    buffer->size = static_cast<uint32_t>(bytes.size());
    buffer->data = std::move(bytes);
    // Calling LoadProgram twice appends a second buffer named "program"; a test that loads
    // repeatedly has to clear the list in between.
    context.program.buffers.push_back(std::move(buffer));
  }

  // Executes a command and returns its JSON even when the command failed; pass code to see the
  // executor's answer as well.
  Json::Value Run(const Json::Value& command, int* code = nullptr) {
    Json::Value result;
    const int answer = executor_->Execute(0, command, result);
    if (code != nullptr) *code = answer;
    return result;
  }

  // Declared before queue_, which takes its address, and therefore destroyed after it.
  CFakeWriterManager owner_;
  CFakeQueue queue_{&owner_};
  std::shared_ptr<CFakeDeviceLog> log_;
  CTestExecutor* executor_ = nullptr;
};

// The HID marks are compared with exact case, so the lower-case copies of two paths match no
// generation, while a serial path matches version 0 even as "com3".
TEST(WriterGenerations, RecognisePathsByTheirMarks) {
  struct Row {
    const char* name;
    const char* path;
    int v0, v1, wifi;
  } rows[] = {
      {"Mcu8V0Hid", "\\\\?\\HID#VID_0483&PID_5751#0", 1, 0, 0},
      {"Mcu8V0LowerCaseHidIsNot", "\\\\?\\hid#vid_0483&pid_5751#0", 0, 0, 0},
      {"SerialAnyCase", "\\\\.\\com3", 1, 0, 0},
      {"Mcu8V1", "\\\\?\\HID#VID_0484&PID_5753#1", 0, 1, 0},
      {"Wifi", "\\\\?\\HID#VID_0484&PID_5752#1", 0, 0, 1},
      {"WifiLowerCaseIsNot", "\\\\?\\hid#vid_0484&pid_5752#1", 0, 0, 0},
      {"Other", "\\\\?\\HID#VID_1234&PID_0001#1", 0, 0, 0},
      {"Empty", "", 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(velmora::IsMcu8V0DevicePath(row.path), row.v0);
    EXPECT_EQ(velmora::IsMcu8V1DevicePath(row.path), row.v1);
    EXPECT_EQ(velmora::IsWifiDevicePath(row.path), row.wifi);
    // The flags are 0 or 1, so their bitwise OR is 1 as soon as one generation recognises the path
    // and 0 when none does.
    EXPECT_EQ(velmora::IsWriterDevicePath(row.path), row.v0 | row.v1 | row.wifi);
  }
  EXPECT_EQ(velmora::IsWriterDevicePath(nullptr), 0);
}

TEST_F(ExecutorTest, FactoryTakesTheFirstRecognisingGenerationWithACreator) {
  // Static, so that the creators can count without capturing anything.
  static int asked[3];
  velmora::EXECUTOR_CREATORS creators;
  creators.mcu8v0 = [](velmora::CCmdQueue*, velmora::IDeviceObj*) -> velmora::CProtocolExecutor* {
    ++asked[0];
    return nullptr;
  };
  creators.mcu8v1 = [](velmora::CCmdQueue*, velmora::IDeviceObj*) -> velmora::CProtocolExecutor* {
    ++asked[1];
    return nullptr;
  };
  auto device = std::make_unique<CFakeDevice>();
  velmora::CProtocolExecutor* created = nullptr;
  // The fake device is a version 0 HID writer: only that generation is asked, and it fails.
  EXPECT_EQ(velmora::CreateProtocolExecutor(creators, &queue_, device.get(), &created), 0);
  // The version 0 creator returned null, yet version 1 was not asked: a failed creator ends the
  // search instead of passing the device on.
  EXPECT_EQ(asked[0], 1);
  EXPECT_EQ(asked[1], 0);
  EXPECT_EQ(created, nullptr);
  // A recognised generation without a creator fails cleanly.
  EXPECT_EQ(velmora::CreateProtocolExecutor({}, &queue_, device.get(), &created), 0);
  // Cleared first, so that the invalid argument code below must come from the call with the null
  // queue.
  SetLastError(0);
  EXPECT_EQ(velmora::CreateProtocolExecutor(creators, nullptr, device.get(), &created), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

// The total goes into the high 16 bits and the done count into the low 16. For 50000 of 100000 the
// total becomes 65535 and done is scaled with it, 50000 * 65535 / 100000 = 32767, or 0x7FFF. For
// 70000 of 60000 the total fits as 0xEA60 and done is capped at 0xFFFF.
TEST_F(ExecutorTest, ProgressPacksTotalAndDoneIntoSixteenBitsEach) {
  struct Row {
    const char* name;
    int done, total;
    uint32_t value;
  } rows[] = {
      {"TotalAboveSixteenBitsScalesDone", 50000, 100000, 0xFFFF7FFFu},
      {"DoneAboveSixteenBitsIsCapped", 70000, 60000, 0xEA60FFFFu},
      {"SmallValuesAsTheyAre", 10, 20, 0x0014000Au},
      {"EndOfProgress", 0, 0, 0u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptied for each row, because the check below expects exactly one event.
    owner_.user.Clear();
    EXPECT_EQ(executor_->ReportProgress("step", row.done, row.total), 1);
    const auto events = owner_.user.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, velmora::WCOM_EVENT_PROGRESS);
    // The id 7 comes from the fake queue, as the fixture gives it no id of its own.
    EXPECT_EQ(events[0].deviceId, 7u);
    EXPECT_EQ(static_cast<uint32_t>(events[0].value), row.value);
  }
}

TEST_F(ExecutorTest, ReportsStopWhenTheHostRefusesTheWriterIsRemovedOrTheQueueStops) {
  EXPECT_EQ(executor_->ReportText(velmora::WCOM_EVENT_MESSAGE, "a"), 1);
  owner_.user.eventAnswer = 0;
  EXPECT_EQ(executor_->ReportText(velmora::WCOM_EVENT_MESSAGE, "b"), 0);
  owner_.user.eventAnswer = 1;
  executor_->SetCancel();
  EXPECT_EQ(executor_->ReportFormat(velmora::WCOM_EVENT_MESSAGE, "%d", 3), 0);
  // Texts "b" and "3" are here although their calls answered 0: the event is delivered first, and
  // the stop is told to the caller afterwards.
  EXPECT_EQ(owner_.user.EventTexts(velmora::WCOM_EVENT_MESSAGE), (std::vector<std::string>{"a", "b", "3"}));

  // A second queue carries the stop flag, so this executor answers 0 without a refusing host or
  // SetCancel.
  CFakeQueue stopping(&owner_);
  stopping.SetStopFlag();
  CTestExecutor other(&stopping, nullptr);
  EXPECT_EQ(other.ReportBufferChanged(0), 0);
  // With no host there is nobody to deliver to, which counts as an invalid argument rather than as
  // a wish to stop.
  owner_.hasUser = false;
  SetLastError(0);
  EXPECT_EQ(executor_->ReportText(velmora::WCOM_EVENT_MESSAGE, "c"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(ExecutorTest, CommandsAfterTheRemovalAnswerNotOpenAndUnknownOnesUnsupported) {
  int code = 0;
  // A command without "cmd" is treated like an unknown one.
  Run(Json::Value(Json::objectValue), &code);
  EXPECT_EQ(code, velmora::WRITER_E_UNSUPPORTED);
  Json::Value command;
  command["cmd"] = "query.devinfo";
  Run(command, &code);
  EXPECT_EQ(code, velmora::WRITER_E_UNSUPPORTED);
  EXPECT_EQ(executor_->IsSupported("NextDifference"), 1);
  // Command names are compared with exact case, unlike buffer names.
  EXPECT_EQ(executor_->IsSupported("nextdifference"), 0);
  // After the removal even a command that was supported a moment ago is refused, and with a
  // different code, so a caller can tell the two cases apart.
  executor_->SetCancel();
  command["cmd"] = "NextDifference";
  Run(command, &code);
  EXPECT_EQ(code, velmora::WRITER_E_NOT_OPEN);
}

TEST_F(ExecutorTest, BufferNamesMapToIdsWithinTheChipChannels) {
  // The channel count bounds the names: with 8 channels "chip8" is id 9 and "chip9" is refused.
  // Channel n has id n + 1, because ids 0 and 1 belong to the program and the writer.
  executor_->Protocol().SetChipCount(8);
  struct Row {
    const char* name;
    int id;
  } rows[] = {{"writer", 1}, {"WRITER", 1}, {"file", 0}, {"Program", 0}, {"chip1", 2},
              {"CHIP3", 4},  {"chip8", 9},  {"dev2", 3}, {"memory", -1}, {"", -1}};
  for (const Row& row : rows) EXPECT_EQ(executor_->BufferIdFromName(row.name), row.id) << row.name;
  // Names of no channel of this writer are refused, never taken as channel 1.
  for (const char* name :
       {"chip0", "chip9", "chip99", "dev", "chip-1", "chip1x", "dev 2", "chip0x2", "chip4294967298"}) {
    // The whole rest of the name must be a decimal number in range. "chip4294967298" is 2^32 + 2,
    // which would pass as channel 2 if it were cut to 32 bits.
    EXPECT_EQ(executor_->BufferIdFromName(name), -1) << name;
  }
  EXPECT_EQ(executor_->BufferIdFromName(nullptr), -1);
  EXPECT_EQ(velmora::BufferIdToName(0), "program");
  EXPECT_EQ(velmora::BufferIdToName(1), "writer");
  EXPECT_EQ(velmora::BufferIdToName(2), "chip1");
}

TEST_F(ExecutorTest, ReadMemoryFillsBeyondTheDataAndShowsMaskedBuffersAsTheirFill) {
  std::vector<uint8_t> data(32);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  executor_->SetBuffer(1, data);
  uint8_t read[16];
  // Offset 28 of 32 bytes leaves 4 bytes of data; the other 12 are filled with 0xFF and the answer
  // still counts the full 16.
  EXPECT_EQ(executor_->ReadMemory(1, 28, read, 16), 16);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 4), (std::vector<uint8_t>{28, 29, 30, 31}));
  EXPECT_EQ(std::vector<uint8_t>(read + 4, read + 16), std::vector<uint8_t>(12, 0xFF));
  // Masking hides the length too: the bytes beyond the data now show the mask value instead of
  // 0xFF.
  executor_->MaskBuffer(1, 0x2A);
  EXPECT_EQ(executor_->ReadMemory(1, 28, read, 16), 16);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 16), std::vector<uint8_t>(16, 0x2A));
  // A chip beyond the writer's channels has no buffer.
  executor_->SetBuffer(2 + velmora::kTestChipCount, data);
  // Chip ids run from 2 to kTestChipCount + 1, so this id is the first one outside and its bytes
  // were not kept.
  EXPECT_EQ(executor_->ReadMemory(2 + velmora::kTestChipCount, 0, read, 16), 16);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 16), std::vector<uint8_t>(16, 0xFF));
  // Writing answers 0 even for a buffer that has data at this offset.
  EXPECT_EQ(executor_->WriteMemory(1, 0, read, 16), 0);
}

// State 1 means data is there, 4 that the address lies outside or the buffer has none, and 0 that
// the address is within the known size but its data is not loaded.
TEST_F(ExecutorTest, AddressStatesTellDataFromUnloadedAndOutside) {
  executor_->SetBuffer(1, std::vector<uint8_t>(8, 1));
  EXPECT_EQ(executor_->GetAddressState(1, 7), 1);
  EXPECT_EQ(executor_->GetAddressState(1, 8), 4);
  EXPECT_EQ(executor_->GetAddressState(0, 0), 4);
  EXPECT_EQ(executor_->GetAddressState(25, 0), 4);
  // A program whose size is known but whose data is not loaded.
  LoadProgram({});
  // The buffer claims 100 bytes but holds none, so address 10 is unloaded while address 100, one
  // past the last, is outside.
  executor_->Context().program.buffers[0]->size = 100;
  EXPECT_EQ(executor_->GetAddressState(0, 10), 0);
  EXPECT_EQ(executor_->GetAddressState(0, 100), 4);
}

TEST_F(ExecutorTest, AddressRangeIsTheProgramsDisplaySizeElseTheLargestReadBuffer) {
  // Started at 9, a value no case below expects, so a range that was not written would show.
  uint32_t first = 9;
  uint32_t last = 9;
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 0);
  executor_->SetBuffer(1, std::vector<uint8_t>(10));
  executor_->SetBuffer(3, std::vector<uint8_t>(40));
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 1);
  EXPECT_EQ(first, 0u);
  // The last address is inclusive: the larger buffer has 40 bytes, giving 39.
  EXPECT_EQ(last, 39u);
  LoadProgram(std::vector<uint8_t>(16));
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 1);
  // The program's 16 bytes win over the 40 bytes in buffer 3, so a loaded program can make the
  // range smaller.
  EXPECT_EQ(last, 15u);
  owner_.hasUser = false;
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 0);
}

// The range used to follow the read buffers until the program's data buffer was there.
TEST_F(ExecutorTest, AddressRangeOfAValidProgramIsItsDisplaySizeBeforeItsDataArrives) {
  executor_->SetBuffer(1, std::vector<uint8_t>(40));
  LoadProgram(std::vector<uint8_t>(16));
  // The buffer list is emptied while the context's dataSize stays 16, so the answer must be 15 and
  // not the 39 of the read buffer.
  executor_->Context().program.buffers.clear();
  uint32_t first = 9;
  uint32_t last = 9;
  EXPECT_EQ(executor_->GetAddressRange(&first, &last), 1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 15u);
}

// A row for both NextDifference tables: start goes into the command, found and position are
// expected back. The reserved flag is read by the first table's loop alone.
struct DIFFERENCE_ROW {
  const char* name;
  uint32_t start;
  bool reserved;
  int found;
  uint32_t position;
};

TEST_F(ExecutorTest, NextDifferenceSearchesOnAndWrapsAndPassesOverReservedOptionWords) {
  // Family 1 reserves 0x1FE2..0x1FEC; the buffers differ at 0x10 and at 0x1FE4 only.
  const DIFFERENCE_ROW rows[] = {
      {"FromBeforeTheDifference", 5, false, 1, 0x10},
      {"WrapsFromBehindBothDifferences", 0x1FF0, false, 1, 0x10},
      {"FindsTheOptionWordFromBehindTheFirst", 0x11, false, 1, 0x1FE4},
      {"PassesOverTheReservedWord", 0x11, true, 1, 0x10},
      {"StartBeyondTheEndSearchesFromZero", 0x5000, false, 1, 0x10},
  };
  std::vector<uint8_t> writer(0x2000, 0x11);
  std::vector<uint8_t> chip = writer;
  chip[0x10] = 0;
  chip[0x1FE4] = 0;
  executor_->SetBuffer(1, writer);
  executor_->SetBuffer(2, chip);
  for (const DIFFERENCE_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // The program's body name decides whether the option words are reserved; with an empty name
    // the search treats them like other bytes.
    executor_->Context().program.bodyName = row.reserved ? "VM8P2162" : "";
    Json::Value command;
    command["cmd"] = "NextDifference";
    command["bufferid"] = "1,2";
    command["start"] = row.start;
    const Json::Value result = Run(command);
    EXPECT_EQ(result["found"].asInt(), row.found);
    EXPECT_EQ(result["found_pos"].asUInt(), row.position);
  }
}

// Buffers longer than the comparison's blocks: differences on both sides of a block's end,
// the earliest of several buffers, and the very last byte.
TEST_F(ExecutorTest, NextDifferenceFindsTheEarliestDifferenceAcrossCompareBlocks) {
  std::vector<uint8_t> writer(0x30000);
  // Neighbouring bytes differ in this pattern, so comparing the buffers one byte out of step would
  // show up as a difference.
  for (size_t i = 0; i < writer.size(); ++i) writer[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> chip1 = writer;
  std::vector<uint8_t> chip2 = writer;
  // Flipping one bit guarantees a difference whatever the pattern holds at that place.
  chip1[0x10000] ^= 1;
  chip2[0xFFFF] ^= 1;
  chip1[0x2FFFF] ^= 1;
  executor_->SetBuffer(1, writer);
  executor_->SetBuffer(2, chip1);
  executor_->SetBuffer(3, chip2);
  // From 0 the answer is 0xFFFF, found in buffer 3, although buffer 2 comes earlier in the list
  // and differs at 0x10000: the lowest address wins, not the first buffer. The last start is
  // 0x30000, exactly the buffers' length, so that search begins at 0 again.
  const DIFFERENCE_ROW rows[] = {
      {"LaterBufferDiffersFirst", 0, false, 1, 0xFFFF},
      {"NextBlocksFirstByte", 0x10000, false, 1, 0x10000},
      {"TheLastByte", 0x10001, false, 1, 0x2FFFF},
      {"WrapsToTheFirstBlock", 0x20000 + 0xFFFF + 1, false, 1, 0xFFFF},
  };
  for (const DIFFERENCE_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    Json::Value command;
    command["cmd"] = "NextDifference";
    command["bufferid"] = "1,2,3";
    command["start"] = row.start;
    const Json::Value result = Run(command);
    EXPECT_EQ(result["found"].asInt(), row.found);
    EXPECT_EQ(result["found_pos"].asUInt(), row.position);
  }
  executor_->SetBuffer(2, writer);
  executor_->SetBuffer(3, writer);
  Json::Value command;
  command["cmd"] = "NextDifference";
  command["bufferid"] = "1,2,3";
  // A start in the middle of equal buffers makes the search wrap, and it has to end after one
  // round with nothing found.
  command["start"] = 0x12345;
  EXPECT_EQ(Run(command)["found"].asInt(), 0);
}

TEST_F(ExecutorTest, NextDifferenceNeedsTwoBuffersWithData) {
  executor_->SetBuffer(1, std::vector<uint8_t>(8, 1));
  Json::Value command;
  command["cmd"] = "NextDifference";
  // Buffers 2 and 30 hold no data, which leaves one buffer and nothing to compare it with. That is
  // still a success, but with found 0 and no position.
  command["bufferid"] = "1,2,30";
  int code = 0;
  const Json::Value result = Run(command, &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(result["found"].asInt(), 0);
  EXPECT_FALSE(result.isMember("found_pos"));
  // An empty list names no buffer at all, and the command itself fails.
  command["bufferid"] = "";
  Json::Value refused;
  EXPECT_EQ(executor_->Execute(1, command, refused), 0);
}

TEST_F(ExecutorTest, SaveBufferToFileWritesEveryBufferWithOneStamp) {
  executor_->Protocol().SetChipCount(2);
  executor_->SetBuffer(1, {1, 2, 3});
  executor_->SetBuffer(2, {4});
  executor_->MaskBuffer(2, 0x2A);
  const std::filesystem::path folder = home / "dump";
  std::filesystem::create_directories(folder);
  Json::Value command;
  // No "bufferid" is given, so the command covers the writer and both chip channels.
  command["cmd"] = "SaveBufferToFile";
  // Two trailing slashes still have to lead into the folder itself.
  command["path"] = folder.string() + "//";
  int code = 0;
  Run(command, &code);
  EXPECT_EQ(code, 1);
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> stamps;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The last underscore splits a file name into the stamp and the buffer's name. Collecting the
    // stamps in a set shows that the files of one save share the same one.
    stamps.insert(name.substr(0, name.rfind('_')));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(velmora::LoadFileBytes(entry.path().c_str(), bytes), 1) << name;
    files[name.substr(name.rfind('_') + 1)] = bytes;
  }
  EXPECT_EQ(stamps.size(), 1u);
  // No program is loaded; chip 2 was never read and is written empty.
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files["writer.bin"], (std::vector<uint8_t>{1, 2, 3}));
  // The masked buffer is saved as its fill: the one byte 4 comes out as 0x2A.
  EXPECT_EQ(files["chip1.bin"], (std::vector<uint8_t>{0x2A}));
  EXPECT_TRUE(files["chip2.bin"].empty());
}

TEST_F(ExecutorTest, SaveBufferToFileThatCannotWriteAFileFailsWithItsName) {
  executor_->SetBuffer(1, {1, 2, 3});
  Json::Value command;
  command["cmd"] = "SaveBufferToFile";
  command["bufferid"] = "1";
  // The folder is not created beforehand, so opening the file must fail, and the error text has to
  // show the full path up to the stamp.
  command["path"] = (home / "missing").string();
  int code = 0;
  Run(command, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(executor_->GetErrorCode(), WRITER_E_CANNOT_WRITE);
  EXPECT_NE(std::string(executor_->GetErrorText()).find((home / "missing" / "memorydata_").string()),
            std::string::npos)
      << executor_->GetErrorText();
}

TEST_F(ExecutorTest, UploadLogSendsTheFileThroughTheDataAccessWhichReportsFailures) {
  testkit::CPmServer server;
  ASSERT_TRUE(server.Start());
  // The server address is read from this config file, so it must be written before the command
  // runs.
  std::ofstream(home / "config" / "config.txt") << "[Global]\nHomeURL=" << server.BaseUrl() << "\n";
  const std::filesystem::path log = home / "writer.log";
  std::ofstream(log) << "log";
  Json::Value command;
  command["cmd"] = "UploadLog";
  command["program_guid"] = "G1";
  command["local_file"] = log.string();
  int code = 0;

  Run(command, &code);

  EXPECT_EQ(code, 1);
  // The program id is padded with zero bytes to 32 characters, 2 for "G1" and 30 more, and the
  // file's content follows directly.
  EXPECT_EQ(server.Catalogue().Uploads(), std::vector<std::string>{"G1" + std::string(30, '\0') + "log"});
  command["local_file"] = log.string() + ".missing";
  Run(command, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(executor_->GetErrorCode(), velmora::WRITER_E_FAILED);
  // The list has one entry, so the successful upload before it reported no error.
  EXPECT_EQ(owner_.user.EventTexts(velmora::WCOM_EVENT_ERROR),
            std::vector<std::string>{"上传日志文件失败, File dont exist!"});
  EXPECT_EQ(owner_.user.Events().back().deviceId, 7u);
}

// Blanks and tabs may stand between the dollar sign and the parenthesis but not inside it. Names
// are matched without regard to case, and a token with no value stays in the text unchanged.
TEST_F(ExecutorTest, ExpandScriptReplacesKnownTokensOnly) {
  owner_.user.SetVariable("Station", "S1");
  struct Row {
    const char* name;
    const char* text;
    const char* expanded;
  } rows[] = {
      {"Builtin", "n=$(ChipNum);", "n=4;"},
      {"BlanksBeforeTheParenthesis", "n=$ \t(ChipNum)", "n=4"},
      {"BlanksInsideAreNoToken", "n=$( ChipNum )", "n=$( ChipNum )"},
      {"EveryOccurrence", "$(ChipNum)+$(ChipNum)", "4+4"},
      {"HostVariable", "at $(Station)", "at S1"},
      {"UnknownLeftAlone", "$(Nobody) $", "$(Nobody) $"},
      {"CaseOfTheName", "$(chipnum)", "4"},
  };
  for (const Row& row : rows) {
    std::string text = row.text;
    executor_->ExpandScript(text);
    EXPECT_EQ(text, row.expanded) << row.name;
  }
}

TEST_F(ExecutorTest, ExpandScriptEndsWhenAValueHoldsItsOwnToken) {
  // Each replacement adds one "a" and brings the token back, so expanding until no token is left
  // would not end.
  owner_.user.SetVariable("Grow", "a$(Grow)");
  std::string text = "$(Grow)";
  executor_->ExpandScript(text);
  EXPECT_LE(text.size(), 1u << 20);
  // The text is bounded at 1 MiB and still ends in the whole token of 7 characters, so the stop
  // falls between two replacements and cuts none in half.
  EXPECT_EQ(text.rfind("$(Grow)"), text.size() - 7);
}

// Adds a "WriteBefore" hook to a loaded program and the two config values that decide whether a
// program from the network may run it.
class ScriptHookTest : public ExecutorTest {
 protected:
  void SetHooks(bool local, const char* homeUrl, const char* allowHttp) {
    LoadProgram({1});
    // Must follow LoadProgram, which marks the program as local.
    executor_->Context().isLocalProgram = local ? 1 : 0;
    executor_->Context().program.programData["script"]["WriteBefore"] = "print($(ChipNum))";
    const std::string config = (home / "config/config.txt").string();
    ASSERT_TRUE(WritePrivateProfileString("Global", "HomeURL", homeUrl, config.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Global", "AllowHttpScripts", allowHttp, config.c_str()));
  }
};

TEST_F(ScriptHookTest, HooksRunExpandedAtTheHostAndAnswerItsResult) {
  // A local program runs its hook although the server address is plain http.
  SetHooks(true, "http://server.local/", nullptr);
  owner_.user.scriptAnswer = 1;
  EXPECT_EQ(executor_->RunScriptHook("WriteBefore"), 1);
  EXPECT_EQ(owner_.user.Scripts(), std::vector<std::string>{"print(4)"});
  EXPECT_EQ(executor_->IsHookRunning(), 0);
  // A hook the program does not define, or one with an empty name, answers 0, the same as a script
  // that answered 0.
  EXPECT_EQ(executor_->RunScriptHook("WriteAfter"), 0);
  EXPECT_EQ(executor_->RunScriptHook(""), 0);
}

TEST_F(ScriptHookTest, NetworkProgramHooksRunOnlyOverAVerifiedServer) {
  struct Row {
    const char* name;
    const char* homeUrl;
    const char* allowHttp;
    size_t scripts;
  } rows[] = {
      {"Https", "https://server.local/", nullptr, 1},
      {"PlainHttpSkipped", "http://server.local/", nullptr, 0},
      {"PlainHttpAllowedBySetting", "http://server.local/", "1", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    owner_.user.Clear();
    // SetHooks loads the program again for this row and would otherwise add one more buffer to the
    // list.
    executor_->Context().program.buffers.clear();
    SetHooks(false, row.homeUrl, row.allowHttp);
    // The answer is 0 whether the hook ran or was skipped, because scriptAnswer was not set; the
    // recorded scripts tell the two apart.
    EXPECT_EQ(executor_->RunScriptHook("WriteBefore"), 0);
    EXPECT_EQ(owner_.user.Scripts().size(), row.scripts);
    // A skipped hook reports one error and a hook that ran reports none, hence 1 - scripts.
    EXPECT_EQ(owner_.user.EventTexts(velmora::WCOM_EVENT_ERROR).size(), 1 - row.scripts);
  }
}

TEST_F(ExecutorTest, ErrorTextFallsBackToTheCodeThenTheDevice) {
  executor_->SetErrorCode(velmora::WRITER_E_BAD_DATA);
  EXPECT_STREQ(executor_->GetErrorText(), "数据格式错误");
  // With code 0 there is no text of its own, so the device's last error is shown.
  executor_->SetErrorCode(0);
  EXPECT_STREQ(executor_->GetErrorText(), "device gone");
  executor_->Protocol().ResetError();
  // Resetting the error also flushes the device, once per call.
  EXPECT_EQ(log_->Flushes(), 1);
}

TEST_F(ExecutorTest, ReceivedBytesFillTheReceivingBufferAndReportProgress) {
  velmora::TRANSFER_CONTEXT transfer(nullptr, "reading", 8);
  const uint8_t bytes[] = {1, 2, 3, 4};
  // Received bytes are appended here; without the choice of a buffer the executor could not know
  // which chip they belong to.
  executor_->SetReceivingBuffer(3);
  EXPECT_EQ(executor_->OnDataReceived(bytes, 4, &transfer), 1);
  EXPECT_EQ(executor_->OnDataReceived(bytes, 4, &transfer), 1);
  uint8_t read[8];
  EXPECT_EQ(executor_->ReadMemory(3, 0, read, 8), 8);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 8), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(transfer.done, 8u);
  // Total 8 in the high half and done 8 in the low half: two blocks of 4 have completed the
  // transfer.
  EXPECT_EQ(static_cast<uint32_t>(owner_.user.Events().back().value), 0x00080008u);
  // A refused report cancels only where the executor asks for it.
  owner_.user.eventAnswer = 0;
  // A call with length 0 empties the receiving buffer: address 0 held data before and is outside
  // afterwards. The host's refusal is ignored at this point.
  EXPECT_EQ(executor_->OnDataReceived(bytes, 0, &transfer), 1);
  EXPECT_EQ(executor_->GetAddressState(3, 0), 4);
  executor_->SetCancelSwitches(1, 1);
  EXPECT_EQ(executor_->OnDataReceived(bytes, 4, &transfer), -1);
  EXPECT_EQ(executor_->OnDataSent(bytes, 4, &transfer), -1);
  // Without a transfer context the answer is 0, not the -1 of a cancel, even though the host still
  // refuses.
  EXPECT_EQ(executor_->OnDataReceived(bytes, 4, nullptr), 0);
}

TEST_F(ExecutorTest, FirmwareFileThatCannotBeReadNamesItsPath) {
  velmora::PROGRAM_BUFFER file;
  EXPECT_EQ(executor_->LoadFirmwareFile("/nowhere/firm.bin", "firm", file), 0);
  EXPECT_STREQ(executor_->GetErrorText(), "打开固件程序'/nowhere/firm.bin'失败!");
  const std::filesystem::path path = home / "firm.bin";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before it is loaded.
  std::ofstream(path) << "abc";
  EXPECT_EQ(executor_->LoadFirmwareFile(path.c_str(), "firm", file), 1);
  EXPECT_EQ(file.size, 3u);
  EXPECT_EQ(file.name, "firm");
}

TEST_F(ExecutorTest, RollCodeTextIsTheHostsCellCutAtItsEnd) {
  owner_.user.SetViewItemText("rollcode", "start", 1, "0x100");
  EXPECT_EQ(executor_->GetRollCodeText("start", 1), "0x100");
  EXPECT_EQ(executor_->GetRollCodeText("start", 2), "");
}

TEST_F(ExecutorTest, ReleaseClosesTheDevice) {
  executor_->Release();
  // Keeps TearDown from touching the released executor; log_ is shared and remains readable.
  executor_ = nullptr;
  EXPECT_TRUE(log_->Closed());
}

TEST_F(ExecutorTest, MemoryProxyAnswersNoBufferOnceItsExecutorIsGone) {
  executor_->SetBuffer(1, {5, 6});
  velmora::CMemoryAccessProxy proxy;
  proxy.SetTarget(executor_);
  uint8_t read[4];
  EXPECT_EQ(proxy.GetAddressState(1, 1), 1);
  // Callers may hold the proxy longer than the executor lives. Without a target it behaves like an
  // empty buffer: state 4, reads filled with 0xFF at full count, and no address range.
  proxy.SetTarget(nullptr);
  EXPECT_EQ(proxy.GetAddressState(1, 1), 4);
  EXPECT_EQ(proxy.ReadMemory(1, 0, read, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 4), std::vector<uint8_t>(4, 0xFF));
  EXPECT_EQ(proxy.GetAddressRange(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace coretest

}  // namespace velmora
