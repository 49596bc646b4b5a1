// What the wireless writer's tests share: short time-outs, a creator that uses them, a
// simulated wireless writer opened as a device, the executor made on it directly, and the
// writer manager serving it in this process as the host meets it.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testhost/TestHost.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"
#include "wifi/WifiExecutor.h"
#include "wifi/WifiProtocol.h"
#include "writer/CmdQueue.h"
#include "writer/ExecutorFactory.h"

namespace velmora::wifitest {

using Bytes = std::vector<uint8_t>;

// Long enough for a loaded machine to answer, short enough for a test that waits them out.
inline const wifi::WIFI_TIMEOUTS kQuickTimeouts{.frameWaitMs = testkit::Scaled(1500),
                                                .readerReportMs = 20,
                                                .writeMs = testkit::Scaled(1000),
                                                .stopWaitMs = 2,
                                                .readerPauseMs = 5};
// For the cases that show a time-out.
inline const wifi::WIFI_TIMEOUTS kShortWaitTimeouts{.frameWaitMs = testkit::Scaled(500),
                                                    .readerReportMs = 20,
                                                    .writeMs = testkit::Scaled(1000),
                                                    .stopWaitMs = 2,
                                                    .readerPauseMs = 5};

CProtocolExecutor* CreateQuickWifiExecutor(CCmdQueue* writer, IDeviceObj* device);
// The table that serves wireless writers with the quick executor.
EXECUTOR_CREATORS QuickWifiCreators();

// Bytes that differ from one offset to the next.
Bytes Pattern(size_t size, uint8_t seed = 1);
Json::Value Command(const char* name);

// A queue that runs nothing itself: the executor's writer id and owner.
class CWifiQueue final : public CCmdQueue {
 public:
  using CCmdQueue::CCmdQueue;
  [[nodiscard]] int Execute(int, const Json::Value&, Json::Value&) override { return 1; }
  int IsSupported(const char*) override { return 1; }
};

// A simulated wireless writer opened as the host's device object.
class WifiDeviceTest : public testing::Test {
 protected:
  void SetUp() override;

  writersim::CSimWifiWriter& Sim() { return station_.WifiWriter(index_); }
  // A protocol on the device with the time-outs; the test's to keep.
  std::unique_ptr<wifi::CWifiProtocol> MakeProtocol(const wifi::WIFI_TIMEOUTS& timeouts = kQuickTimeouts);
  // The messages the writer received, from the index on.
  std::vector<Json::Value> MessagesFrom(size_t first);

  testkit::CSimStation station_;
  size_t index_ = 0;
  IDeviceObj* device_ = nullptr;
  CFakeWriterManager manager_;
};

// The executor made on the device as the library's table makes it, with a queue of writer id 3.
class WifiExecutorTest : public WifiDeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the command as a queue does: its check first, then (when it passed) the command.
  [[nodiscard]] int Run(const Json::Value& command, Json::Value& result);
  [[nodiscard]] int Run(const Json::Value& command);
  // A program file of that size in the test's folder; its path.
  std::string WriteProgram(const std::string& name, const Bytes& bytes);
  std::vector<std::string> Errors() const { return manager_.user.EventTexts(WCOM_EVENT_ERROR); }
  std::vector<std::string> Messages() const { return manager_.user.EventTexts(WCOM_EVENT_MESSAGE); }
  // The last "program" view document sent.
  Json::Value ProgramView() const;

  CWifiQueue queue_{&manager_, 3};
  wifi::CWifiExecutor* executor_ = nullptr;
  std::unique_ptr<CProtocolExecutor> owned_;
  std::filesystem::path folder_;
};

// The writer manager in this process serving one wireless writer, opened.
class WifiHostTest : public testing::Test {
 protected:
  WifiHostTest();
  void SetUp() override;
  void TearDown() override { host_.Release(); }

  // The request for the writer ("target" and "caller" added).
  testhost::HOST_REPLY Run(Json::Value request, bool async = false);
  writersim::CSimWifiWriter& Sim() { return station_.WifiWriter(index_); }
  std::string WriteProgram(const std::string& name, const Bytes& bytes);

  testkit::CSimStation station_;
  size_t index_ = 0;
  testhost::CTestHost host_;
  uint32_t id_ = 0;
  std::filesystem::path folder_;
};

}  // namespace velmora::wifitest
