/*
 * Builds the version 1 messages by hand and sets up the fixtures the tests run on. The byte
 * helpers stack: Append32 writes the big-endian numbers, Tagged lays out items and WithCrc closes
 * the message. The fixtures stack too: a simulated writer is plugged in and opened, an executor is
 * made on it, then a sample program is loaded. A fatal assertion only leaves the SetUp it stands
 * in, so each derived SetUp checks HasFatalFailure before it uses what its base prepared.
 */
#include "Mcu8V1TestKit.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "common/FileHelpers.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testkit/TimeScale.h"

#include "platform/ticks.h"

namespace velmora::mcu8v1test {

mcu8v1::MCU8V1_TIMEOUTS QuickTimeouts() {
  return {.writeMs = testkit::Scaled(1000),
          .replyMs = testkit::Scaled(400),
          .startReplyMs = testkit::Scaled(1500),
          .chunkReplyMs = testkit::Scaled(1500),
          .pauseMs = 0,
          .readMs = testkit::Scaled(400),
          .mtpReadMs = testkit::Scaled(500),
          .chipReadMs = testkit::Scaled(600)};
}

// The creator table's signature has no place for time-outs, so this wrapper supplies the short
// ones.
CProtocolExecutor* CreateQuickExecutor(CCmdQueue* writer, IDeviceObj* device) {
  return mcu8v1::CMCU8Executor_V1::Create(writer, device, QuickTimeouts());
}

EXECUTOR_CREATORS QuickCreators() {
  EXECUTOR_CREATORS creators;
  creators.mcu8v1 = &CreateQuickExecutor;
  return creators;
}

// The lambda keeps its own copy of the time, so the argument need not outlive the constructor. The
// destructor sets nullptr, not the source that was there before, so two clocks must not overlap.
CLocalClock::CLocalClock(const SYSTEMTIME& time) {
  SetLocalTimeSource([time] { return time; });
}

CLocalClock::~CLocalClock() { SetLocalTimeSource(nullptr); }

Json::Value Command(const char* name) {
  Json::Value command(Json::objectValue);
  command["cmd"] = name;
  return command;
}

// Highest byte first: 0x12345678 is appended as 12 34 56 78.
void Append32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Read32(const Bytes& bytes, size_t at) {
  return static_cast<uint32_t>(bytes.at(at) << 24 | bytes.at(at + 1) << 16 | bytes.at(at + 2) << 8 |
                               bytes.at(at + 3));
}

uint32_t ZlibCrc(const Bytes& bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The length counts the items and the four CRC bytes, not the leading 3 or itself, and the CRC
// covers the items alone. Three item bytes give length 7 and a message of 12 bytes.
Bytes WithCrc(const Bytes& items) {
  Bytes message = {3};
  Append32(message, static_cast<uint32_t>(items.size() + 4));
  message.insert(message.end(), items.begin(), items.end());
  Append32(message, ZlibCrc(items));
  return message;
}

// Each item becomes its tag, a four-byte size and its data. One item with two data bytes takes 7
// bytes, so the message length reads 11.
Bytes Tagged(const std::vector<ITEM>& items) {
  Bytes bytes;
  for (const ITEM& item : items) {
    bytes.push_back(item.tag);
    Append32(bytes, static_cast<uint32_t>(item.data.size()));
    bytes.insert(bytes.end(), item.data.begin(), item.data.end());
  }
  return WithCrc(bytes);
}

// Bytes 1 to 4 stay zero until the end, because the total is known only once the records and the
// trailer are in.
Bytes DeviceInfoMessage(const Bytes& id, const std::vector<RECORD>& records) {
  Bytes message = {1, 0, 0, 0, 0, 0};
  Append32(message, static_cast<uint32_t>(8 + id.size()));
  message.push_back(0);
  message.insert(message.end(), id.begin(), id.end());
  message.insert(message.end(), 12, 0);
  for (uint8_t tag = 1; tag <= 4; ++tag) {
    message.push_back(tag);
    Append32(message, 0x11u * tag);
    message.insert(message.end(), tag < 4 ? 5 : 1, 0);
  }
  for (const RECORD& record : records) {
    const size_t start = message.size();
    Append32(message, record.length);
    message.push_back(static_cast<uint8_t>(record.name.size()));
    message.insert(message.end(), record.name.begin(), record.name.end());
    // The length covers the whole record, its own four bytes included: name "AB" with length 10
    // fills 7 bytes and gets 3 zeros. A length smaller than the content is kept as given and
    // nothing is cut, so a test can send a record that contradicts itself.
    if (message.size() - start < record.length) message.resize(start + record.length, 0);
  }
  message.insert(message.end(), 4, 0xEE);
  const uint32_t total = static_cast<uint32_t>(message.size() - 5);
  for (size_t b = 0; b < 4; ++b) message[1 + b] = static_cast<uint8_t>(total >> (24 - 8 * b));
  return message;
}

int CRecordingSocket::OnDataReceived(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) {
  received.insert(received.end(), bytes, bytes + count);
  counts.push_back(count);
  return Answer();
}

int CRecordingSocket::OnDataSent(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) {
  sent.insert(sent.end(), bytes, bytes + count);
  counts.push_back(count);
  return Answer();
}

// Both directions push to counts before coming here, so the index runs over received and sent
// calls together. onCall runs before the answer is looked up and can still change it for this very
// call.
int CRecordingSocket::Answer() {
  const size_t call = counts.size() - 1;
  if (onCall) onCall(call);
  return call < answers.size() ? answers[call] : 1;
}

void Mcu8V1DeviceTest::SetUp() {
  index_ = station_.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
  device_ = station_.OpenDevice(index_, 3);
  ASSERT_NE(device_, nullptr);
}

void Mcu8V1ExecutorTest::SetUp() {
  Mcu8V1DeviceTest::SetUp();
  if (HasFatalFailure()) return;
  executor_ =
      static_cast<mcu8v1::CMCU8Executor_V1*>(mcu8v1::CMCU8Executor_V1::Create(&queue_, device_, Timeouts()));
  ASSERT_NE(executor_, nullptr);
  manager_.user.Clear();
}

void Mcu8V1ExecutorTest::TearDown() {
  // The station closes the device.
  delete executor_;
}

// The first argument selects the check (1) or the command itself (0). A check result below 1 is
// returned as it is and the command does not run.
int Mcu8V1ExecutorTest::Run(const Json::Value& command, Json::Value& result) {
  const int checked = executor_->Execute(1, command, result);
  if (checked < 1) return checked;
  return executor_->Execute(0, command, result);
}

int Mcu8V1ExecutorTest::Run(const Json::Value& command) {
  Json::Value result;
  return Run(command, result);
}

std::vector<std::pair<uint8_t, uint8_t>> Transfers(const std::vector<Bytes>& requests) {
  std::vector<std::pair<uint8_t, uint8_t>> transfers;
  for (const Bytes& request : requests) {
    // Byte 1 is the command and byte 4 the block kind, so a request needs at least five bytes to
    // count.
    if (request.size() > 4 && (request[1] == 0x27 || request[1] == 0x29))
      transfers.emplace_back(request[1], request[4]);
  }
  return transfers;
}

std::vector<std::string> FilesIn(const char* folder) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception. The order of the names is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(JoinPath(ProgramFolder(), folder), error))
    files.push_back(entry.path().filename().string());
  return files;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void Mcu8V1LoadedTest::SetUp() {
  Mcu8V1ExecutorTest::SetUp();
  if (HasFatalFailure()) return;
  previous_ = SetCurrentPrompt(&prompt_);
  executor_->CheckDevice();
  // The views' pause before they refresh ends at once; the stop would end every transfer of
  // more than one packet, so it ends with the load.
  manager_.stop.Set();
  prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
  Json::Value load = Command("program.load");
  load["program_id"] = JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin");
  load["write_num"] = 0;
  ASSERT_EQ(Run(load), 1) << testing::PrintToString(Errors());
  manager_.stop.Reset();
  manager_.user.Clear();
}

void Mcu8V1LoadedTest::TearDown() {
  // The scripted prompt is a member of this fixture, so it must stop being the current one before
  // the fixture is destroyed.
  SetCurrentPrompt(previous_);
  Mcu8V1ExecutorTest::TearDown();
}

std::vector<Bytes> Mcu8V1LoadedTest::RequestsSince(size_t mark) {
  const std::vector<Bytes> all = Requests();
  // A mark past the end is clamped and gives an empty list; mark 5 of 8 requests gives the last
  // three.
  return std::vector<Bytes>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
}

}  // namespace velmora::mcu8v1test
