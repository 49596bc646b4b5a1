/*
 * Brings a simulated wireless writer up for the tests at three depths: as an opened device, with
 * an executor made straight on it, and behind a host running in this process. The executor's
 * set-up first runs the device's and goes on only if that succeeded, while the host's set-up finds
 * and opens the writer by commands. Tests then send commands through the Run methods, and what the
 * executor shows is read back from the events that the fake manager recorded.
 */
#include "WifiTestKit.h"

#include <fstream>

#include "common/JsonHelpers.h"
#include "testhost/InProcessCommander.h"
#include "testkit/TestFolder.h"

namespace velmora::wifitest {

CProtocolExecutor* CreateQuickWifiExecutor(CCmdQueue* writer, IDeviceObj* device) {
  return wifi::CWifiExecutor::Create(writer, device, kQuickTimeouts);
}

EXECUTOR_CREATORS QuickWifiCreators() {
  EXECUTOR_CREATORS creators;
  creators.wifi = &CreateQuickWifiExecutor;
  return creators;
}

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  // 7 * 256 is a multiple of 256, so without i / 251 the bytes would repeat every 256; with it,
  // seed 1 gives 1 at offset 0 and 2 at offset 256.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

Json::Value Command(const char* name) {
  Json::Value command(Json::objectValue);
  command["cmd"] = name;
  return command;
}

namespace {

std::string WriteFile(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path path = folder / name;
  // Binary mode keeps line-end bytes as they are, and the temporary stream closes at the end of
  // this statement, so the file is complete when its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

}  // namespace

void WifiDeviceTest::SetUp() {
  index_ = station_.PlugHid("w0", testkit::kWifiVendor, testkit::kWifiProduct);
  device_ = station_.OpenDevice(index_, 3);
  ASSERT_NE(device_, nullptr);
}

std::unique_ptr<wifi::CWifiProtocol> WifiDeviceTest::MakeProtocol(const wifi::WIFI_TIMEOUTS& timeouts) {
  return std::make_unique<wifi::CWifiProtocol>(&manager_, device_, timeouts);
}

std::vector<Json::Value> WifiDeviceTest::MessagesFrom(size_t first) {
  std::vector<Json::Value> messages = Sim().Messages();
  // The index is capped at the size, so one past the end gives an empty list and not an invalid
  // iterator.
  messages.erase(messages.begin(), messages.begin() + static_cast<long>(std::min(first, messages.size())));
  return messages;
}

void WifiExecutorTest::SetUp() {
  folder_ = testkit::MakeTestFolder();
  WifiDeviceTest::SetUp();
  if (HasFatalFailure()) return;
  owned_.reset(CreateQuickWifiExecutor(&queue_, device_));
  executor_ = dynamic_cast<wifi::CWifiExecutor*>(owned_.get());
  ASSERT_NE(executor_, nullptr);
  // Events from making the executor are dropped, so a test sees only those of its own commands.
  manager_.user.Clear();
}

void WifiExecutorTest::TearDown() {
  // The station closes the device; the executor only stops its reader.
  owned_.reset();
}

int WifiExecutorTest::Run(const Json::Value& command, Json::Value& result) {
  const int checked = executor_->Execute(1, command, result);
  if (checked < 1) return checked;
  return executor_->Execute(0, command, result);
}

int WifiExecutorTest::Run(const Json::Value& command) {
  Json::Value result;
  return Run(command, result);
}

std::string WifiExecutorTest::WriteProgram(const std::string& name, const Bytes& bytes) {
  return WriteFile(folder_, name, bytes);
}

Json::Value WifiExecutorTest::ProgramView() const {
  Json::Value view;
  for (const WCOM_EVENT_RECORD& event : manager_.user.Events()) {
    if (event.kind == WCOM_EVENT_VIEW_DATA && event.text == "program") {
      view = Json::Value();
      EXPECT_TRUE(ParseJsonText(event.valueText, view));
    }
  }
  return view;
}

// Plugged in before SetUp starts the host, so the search there finds it. station_ is declared
// ahead of index_ and therefore exists when this initialiser runs.
WifiHostTest::WifiHostTest() : index_(station_.PlugHid("w0", testkit::kWifiVendor, testkit::kWifiProduct)) {}

void WifiHostTest::SetUp() {
  folder_ = testkit::MakeTestFolder();
  ASSERT_TRUE(host_.Start(testhost::InProcessCommander(QuickWifiCreators())));
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  const testhost::HOST_REPLY found = host_.Request(search);
  ASSERT_EQ(found.json["dev_num"].asInt(), 1);
  id_ = found.json["devs"][0]["id"].asUInt();
  Json::Value open = Command("dev.open");
  open["target"] = id_;
  ASSERT_EQ(host_.Request(open).json["dev_num"].asInt(), 1);
  host_.Clear();
}

testhost::HOST_REPLY WifiHostTest::Run(Json::Value request, bool async) {
  request["target"] = id_;
  request["caller"] = "WifiTest";
  return host_.Request(request, async);
}

std::string WifiHostTest::WriteProgram(const std::string& name, const Bytes& bytes) {
  return WriteFile(folder_, name, bytes);
}

}  // namespace velmora::wifitest
