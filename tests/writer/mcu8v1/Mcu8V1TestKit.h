// What the version 1 tests share: short time-outs and a creator that uses them, the local
// clock held still, message bytes made by hand, a recording transfer sink, a simulated version
// 1 writer opened as a device, and the executor made on it.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mcu8v1/MCU8Executor_V1.h"
#include "mcu8v1/MCU8Protocol_V1.h"
#include "platform/wintypes.h"
#include "testkit/FakeQueue.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "writer/DataSocket.h"
#include "writer/ExecutorFactory.h"

namespace velmora::mcu8v1test {

using Bytes = std::vector<uint8_t>;

// Short enough for missing answers, and no pause between chunks or packets.
mcu8v1::MCU8V1_TIMEOUTS QuickTimeouts();
CProtocolExecutor* CreateQuickExecutor(CCmdQueue* writer, IDeviceObj* device);
// The table that serves version 1 writers with the quick executor.
EXECUTOR_CREATORS QuickCreators();

// Holds the local clock at a time for its life.
class CLocalClock {
 public:
  explicit CLocalClock(const SYSTEMTIME& time);
  ~CLocalClock();
  CLocalClock(const CLocalClock&) = delete;
  CLocalClock& operator=(const CLocalClock&) = delete;
};

Json::Value Command(const char* name);
void Append32(Bytes& bytes, uint32_t value);
uint32_t Read32(const Bytes& bytes, size_t at);
uint32_t ZlibCrc(const Bytes& bytes);

// A tagged message: 3, its length, the item bytes and their CRC.
Bytes WithCrc(const Bytes& items);
struct ITEM {
  uint8_t tag;
  Bytes data;
};
Bytes Tagged(const std::vector<ITEM>& items);

// A device-information message: header length 8 + the identifier's size, tagged values 1 to 4
// of 0x11, 0x22, 0x33, 0x44, then the records (each its length, the name's length and the
// name, padded with zeros up to its length) and a four-byte trailer.
struct RECORD {
  uint32_t length;
  std::string name;
};
Bytes DeviceInfoMessage(const Bytes& id, const std::vector<RECORD>& records);

// Records what a transfer reports and answers as told, call by call (then 1).
class CRecordingSocket final : public IWDataSocket {
 public:
  [[nodiscard]] int OnDataReceived(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT* context) override;
  [[nodiscard]] int OnDataSent(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT* context) override;

  std::vector<int> answers;
  // Called with the call's index before it answers.
  std::function<void(size_t call)> onCall;
  Bytes received;
  Bytes sent;
  std::vector<uint32_t> counts;

 private:
  int Answer();
};

// A simulated version 1 writer on the virtual HID back-end, opened as the host's device object.
class Mcu8V1DeviceTest : public testing::Test {
 protected:
  void SetUp() override;

  writersim::CSimWriterV1& Sim() { return station_.WriterV1(index_); }
  // The requests since the device was opened.
  std::vector<Bytes> Requests() { return station_.RequestsSinceOpen(index_); }

  testkit::CSimStation station_{testkit::ProgramContent::kSampleData};
  size_t index_ = 0;
  IDeviceObj* device_ = nullptr;
  CFakeWriterManager manager_;
};

// The executor made on the device as the library's table makes it, with a queue of writer id 3.
class Mcu8V1ExecutorTest : public Mcu8V1DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The time-outs the executor is made with.
  virtual mcu8v1::MCU8V1_TIMEOUTS Timeouts() const { return QuickTimeouts(); }

  // Runs the command as a queue does: its check first, then (when it passed) the command.
  [[nodiscard]] int Run(const Json::Value& command, Json::Value& result);
  [[nodiscard]] int Run(const Json::Value& command);
  std::vector<std::string> Errors() const { return manager_.user.EventTexts(WCOM_EVENT_ERROR); }
  std::vector<std::string> Messages() const { return manager_.user.EventTexts(WCOM_EVENT_MESSAGE); }

  CFakeQueue queue_{&manager_, 3};
  mcu8v1::CMCU8Executor_V1* executor_ = nullptr;
};

// The block kinds of the requests that start a transfer (0x27 writes, 0x29 reads), in order.
std::vector<std::pair<uint8_t, uint8_t>> Transfers(const std::vector<Bytes>& requests);
// The names of the files in that folder of the program folder.
std::vector<std::string> FilesIn(const char* folder);
bool Contains(const std::vector<std::string>& texts, const std::string& text);

// The executor with the sample VLX8A04 program loaded (package "SOP8" chosen in the scripted
// prompt, which answers the executor's questions), the host's records cleared.
class Mcu8V1LoadedTest : public Mcu8V1ExecutorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  mcu8v0::MCU8_DOWNLOAD_CTX& Context() { return executor_->DownloadContext(); }
  BODY_INFO& Body() { return Context().bodyInfo; }
  // Marks where the requests stand, and what came since.
  size_t Mark() { return Requests().size(); }
  std::vector<Bytes> RequestsSince(size_t mark);
  bool Has(const std::vector<std::string>& texts, const std::string& text) { return Contains(texts, text); }

  CScriptedPrompt prompt_;

 private:
  IPrompt* previous_ = nullptr;
};

}  // namespace velmora::mcu8v1test
