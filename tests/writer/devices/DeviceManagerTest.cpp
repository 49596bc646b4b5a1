/*
 * Exercises the device manager against simulated writers: finding them, watching them come and go,
 * and opening them by path. A typical test sets up devices on station_, creates the manager
 * through NewManager or CreateDeviceManager, and compares what the enumeration callback,
 * recognizer_ and sink_ recorded. Tests that expect events pass a sink to Start before the change
 * or the Open. Errors are read back through GetLastError right after the failing call.
 */
#include "writer/DeviceMangagerImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "DeviceTestKit.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/errors.h"
#include "testkit/SimStation.h"
#include "testkit/WaitUntil.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using devicetest::CRecordingSink;
using devicetest::CWriterRecognizer;
using devicetest::DEVICE_EVENT;
using namespace std::chrono_literals;
using writersim::IdentifyAnswer;

HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x1000);

struct FOUND {
  uint32_t index;
  std::string path;
  bool operator==(const FOUND&) const = default;
};

// What the callback shares with the test. The answer goes back to the manager: 1 continues the
// walk, 0 ends it.
struct FoundList {
  std::vector<FOUND> found;
  int answer = 1;
};

// The user pointer must be a FoundList. The path is copied into a string, so the list doesn't
// depend on the manager's buffer after the call.
int RecordFound(uint32_t index, const char* path, void* user) {
  auto* list = static_cast<FoundList*>(user);
  list->found.push_back({index, path});
  return list->answer;
}

// TearDown releases the manager before the members are destroyed, so recognizer_, sink_ and
// station_ are still there while it shuts down. station_ is declared first and therefore goes
// last.
class DeviceManagerTest : public testing::Test {
 protected:
  testkit::CSimStation station_;
  void TearDown() override {
    if (manager_ != nullptr) manager_->Release();
  }
  // Call it once per test: a second call would overwrite manager_, the only pointer TearDown
  // releases.
  velmora::IDeviceMangager& NewManager(int kind = velmora::DEVICE_KIND_HID, uint32_t portCount = 60,
                                       uint32_t preferredPort = 0) {
    const velmora::DEVICE_CONFIG config{kind, 0, portCount, preferredPort, &recognizer_};
    EXPECT_EQ(velmora::CreateDeviceManager(&config, &manager_), 1);
    return *manager_;
  }
  std::vector<FOUND> Enumerate(int expected = 1) {
    FoundList list;
    EXPECT_EQ(manager_->Enumerate(RecordFound, &list), expected);
    return list.found;
  }

  CWriterRecognizer recognizer_;
  CRecordingSink sink_;
  velmora::IDeviceMangager* manager_ = nullptr;
};

TEST_F(DeviceManagerTest, CreationRefusesMissingArgumentsAndUnknownKinds) {
  // The pointer starts out non-null on purpose, so the check for nullptr shows that a refused
  // creation clears it. It must not be dereferenced.
  velmora::IDeviceMangager* manager = reinterpret_cast<velmora::IDeviceMangager*>(&sink_);
  for (const int kind : {0, 3, -1}) {
    const velmora::DEVICE_CONFIG config{kind, 0, 60, 0, &recognizer_};
    EXPECT_EQ(velmora::CreateDeviceManager(&config, &manager), 0) << kind;
    EXPECT_EQ(manager, nullptr);
  }
  EXPECT_EQ(velmora::CreateDeviceManager(nullptr, &manager), 0);
  const velmora::DEVICE_CONFIG config{1, 0, 60, 0, &recognizer_};
  EXPECT_EQ(velmora::CreateDeviceManager(&config, nullptr), 0);
}

TEST_F(DeviceManagerTest, HidWritersAreNumberedInOrderAndNoSerialPortIsProbed) {
  // This writer would answer if asked. With HID writers present, the empty request list below
  // shows that the serial scan didn't run.
  writersim::CSimWriter& serial = station_.Writer(station_.OpenSerial(1));
  station_.PlugHid("w2");
  station_.PlugHid("x1", 0x1234, 0x5678);
  station_.PlugHid("w1");
  NewManager();
  // The devices were plugged in as w2, x1, w1 but come out sorted by path and numbered from 1. The
  // unrecognized x1 is left out and uses up no number.
  EXPECT_EQ(Enumerate(), (std::vector<FOUND>{{1, testkit::CSimStation::HidPath("w1")},
                                             {2, testkit::CSimStation::HidPath("w2")}}));
  EXPECT_TRUE(serial.Requests().empty());
  EXPECT_EQ(recognizer_.Asked().at(0), "\\\\?\\HID#VID_0483&PID_5751#0483_5751_W1") << "upper-cased";

  FoundList first;
  // Ending the walk early still counts as success: Enumerate returns 1 with one writer found.
  first.answer = 0;
  EXPECT_EQ(manager_->Enumerate(RecordFound, &first), 1);
  EXPECT_EQ(first.found.size(), 1u) << "the callback ends the walk";
}

TEST_F(DeviceManagerTest, SerialFallbackReportsTheFirstAnsweringPortAndSwitchesToSerial) {
  std::vector<writersim::CSimWriter*> silentOnes;
  // Ports 1 to 4 do reply, but with the wrong type code, so the scan has to ask each one and move
  // on. Port 5 answers properly and ends the scan before port 6 is asked.
  for (uint32_t port = 1; port <= 4; ++port)
    silentOnes.push_back(&station_.Writer(station_.OpenSerial(port, IdentifyAnswer::kWrongTypeCode)));
  station_.OpenSerial(5);
  writersim::CSimWriter& beyond = station_.Writer(station_.OpenSerial(6));
  NewManager();

  EXPECT_EQ(Enumerate(), (std::vector<FOUND>{{5, "\\\\.\\COM5"}}));
  for (writersim::CSimWriter* writer : silentOnes)
    EXPECT_EQ(writer->Requests().size(), 1u) << "probed in turn";
  EXPECT_TRUE(beyond.Requests().empty());
  EXPECT_TRUE(Enumerate(0).empty()) << "a serial manager walks no more";

  ASSERT_EQ(manager_->Start(kModule, &sink_), 1);
  velmora::IDeviceObj* device = nullptr;
  // The manager was created for HID, yet it opens a COM path here because the fallback above
  // changed its kind.
  ASSERT_EQ(manager_->Open("\\\\.\\COM5", 5, &device), 1);
  EXPECT_EQ(device->GetKind(), velmora::DEVICE_KIND_COM);
  device->Close();
  EXPECT_EQ(sink_.Events(), (std::vector<DEVICE_EVENT>{{5, "\\\\.\\COM5", velmora::DEVICE_OPENED},
                                                       {5, "\\\\.\\COM5", velmora::DEVICE_CLOSED}}));
}

// One row of the scan table. Each entry of unprobedPorts must also be in writerPorts, because the
// test looks it up in a map where a missing port would give a null pointer.
struct ScanCase {
  const char* name;
  uint32_t portCount;
  uint32_t preferredPort;
  std::vector<uint32_t> writerPorts;
  std::vector<FOUND> found;
  std::vector<uint32_t> unprobedPorts;
};

class SerialScanTest : public DeviceManagerTest, public testing::WithParamInterface<ScanCase> {};

TEST_P(SerialScanTest, ScansPortsBelowTheCountAfterThePreferredOne) {
  const ScanCase& c = GetParam();
  std::map<uint32_t, writersim::CSimWriter*> writers;
  for (const uint32_t port : c.writerPorts) writers[port] = &station_.Writer(station_.OpenSerial(port));
  // The kind is HID with no HID device plugged in, which is what makes Enumerate fall back to the
  // serial ports.
  NewManager(velmora::DEVICE_KIND_HID, c.portCount, c.preferredPort);
  EXPECT_EQ(Enumerate(), c.found);
  for (const uint32_t port : c.unprobedPorts) EXPECT_TRUE(writers[port]->Requests().empty()) << port;
}

// The count is an upper bound that is itself not scanned, so 255 misses a writer on port 255,
// while 0 stands for the full range and finds it. A preferred port goes first: with 2 preferred,
// port 1 isn't asked although it has a writer. With 7 preferred and empty, the scan still finds
// port 3.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialScanTest,
    testing::Values(
        ScanCase{"CountZeroReachesPort255", 0, 0, {255}, {{255, "\\\\.\\COM255"}}, {}},
        ScanCase{"CountIsExclusive", 255, 0, {255}, {}, {255}},
        ScanCase{"PreferredPortAloneWhenItAnswers", 60, 2, {1, 2}, {{2, "\\\\.\\COM2"}}, {1}},
        ScanCase{"PreferredPortWithoutWriterFallsBackToTheScan", 60, 7, {3}, {{3, "\\\\.\\COM3"}}, {}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST_F(DeviceManagerTest, ArrivalsAndRemovalsOfWritersReachTheSink) {
  NewManager();
  ASSERT_EQ(manager_->Start(kModule, &sink_), 1);
  EXPECT_EQ(manager_->Start(kModule, &sink_), 1) << "the same sink again";
  // The foreign device comes first, so if it were reported it would take the place of w1's arrival
  // in the list.
  station_.PlugHid("x1", 0x1234, 0x5678);
  station_.PlugHid("w1");
  ASSERT_TRUE(sink_.WaitForEvents(1));
  // Hid counts in plug order from 0, so 1 is w1 and 0 is the foreign x1.
  station_.Hid(1).Unplug();
  ASSERT_TRUE(sink_.WaitForEvents(2));
  station_.Hid(0).Unplug();
  // Absence can only be checked by waiting a while: a third event within 50 ms fails the test.
  EXPECT_FALSE(testkit::WaitUntil([this] { return sink_.Events().size() > 2; }, 50ms))
      << "other devices are not reported";
  EXPECT_EQ(sink_.Events(),
            (std::vector<DEVICE_EVENT>{{0, testkit::CSimStation::HidPath("w1"), velmora::DEVICE_ARRIVED},
                                       {0, testkit::CSimStation::HidPath("w1"), velmora::DEVICE_REMOVED}}));

  manager_->Stop();
  // Two events were recorded before Stop, so the same limit of two serves again.
  station_.PlugHid("w2");
  EXPECT_FALSE(testkit::WaitUntil([this] { return sink_.Events().size() > 2; }, 50ms))
      << "nothing after Stop";
}

// A sink that throws, as one whose allocation fails would.
class CThrowingSink : public CRecordingSink {
 public:
  void OnDeviceChange(uint32_t deviceId, const char* path, int event) override {
    // Recording comes before the throw, so the test can still see and wait for the event that the
    // sink "failed" to take.
    CRecordingSink::OnDeviceChange(deviceId, path, event);
    throw std::runtime_error("sink failed");
  }
};

// Anything thrown on the watching thread used to end the process.
TEST_F(DeviceManagerTest, ChangeTheSinkCannotTakeLeavesTheWatchingRunning) {
  CThrowingSink sink;
  NewManager();
  ASSERT_EQ(manager_->Start(kModule, &sink), 1);
  station_.PlugHid("w1");
  ASSERT_TRUE(sink.WaitForEvents(1));
  station_.PlugHid("w2");
  // A second event can only arrive if the watching thread survived the exception from the first.
  ASSERT_TRUE(sink.WaitForEvents(2));
  EXPECT_EQ(sink.Events()[1], (DEVICE_EVENT{0, testkit::CSimStation::HidPath("w2"), velmora::DEVICE_ARRIVED}));
  // The sink is a local and is destroyed before TearDown releases the manager, so watching has to
  // stop here.
  manager_->Stop();
}

// A serial writer's id is its port number only while no other writer holds that number.
TEST_F(DeviceManagerTest, SerialOpenTakesThePortFromThePathAndReportsUnderTheIdGiven) {
  station_.OpenSerial(3);
  const velmora::DEVICE_CONFIG config{velmora::DEVICE_KIND_COM, 0, 60, 0, &recognizer_};
  ASSERT_EQ(velmora::CreateDeviceManager(&config, &manager_), 1);
  ASSERT_EQ(manager_->Start(kModule, &sink_), 1);
  velmora::IDeviceObj* device = nullptr;
  // The port comes from the path, in either case, and the id from the caller: port 3 is opened
  // under id 17. The opened event repeats the caller's spelling, while the closed event carries
  // the device's own upper-case path.
  ASSERT_EQ(manager_->Open("\\\\.\\com3", 17, &device), 1);
  EXPECT_EQ(device->GetDeviceId(), 17u);
  EXPECT_STREQ(device->GetPath(), "\\\\.\\COM3");
  device->Close();
  EXPECT_EQ(sink_.Events(), (std::vector<DEVICE_EVENT>{{17, "\\\\.\\com3", velmora::DEVICE_OPENED},
                                                       {17, "\\\\.\\COM3", velmora::DEVICE_CLOSED}}));
  // No digits, a trailing letter and a number too large are all refused as invalid names, even
  // though port 3 itself exists.
  for (const char* path : {"\\\\.\\COM", "\\\\.\\COM3x", "\\\\.\\COM99999999999"}) {
    EXPECT_EQ(manager_->Open(path, 3, &device), 0) << path;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << path;
  }
}

TEST_F(DeviceManagerTest, StartForAnotherModuleRestartsWatchingForTheNewSink) {
  NewManager();
  CRecordingSink other;
  ASSERT_EQ(manager_->Start(kModule, &other), 1);
  // A different module handle makes Start take the new sink instead of keeping the old one, so the
  // arrival below must reach sink_ and not other.
  ASSERT_EQ(manager_->Start(reinterpret_cast<HINSTANCE>(0x2000), &sink_), 1);
  station_.PlugHid("w1");
  ASSERT_TRUE(sink_.WaitForEvents(1));
  EXPECT_EQ(sink_.Events(),
            (std::vector<DEVICE_EVENT>{{0, testkit::CSimStation::HidPath("w1"), velmora::DEVICE_ARRIVED}}));
  EXPECT_TRUE(other.Events().empty());
}

TEST_F(DeviceManagerTest, StartFailsWhenChangesCannotBeWatched) {
  // Making the folder writable for its group is enough for Start to refuse to watch it, with
  // access denied as the reason.
  std::filesystem::permissions(station_.SimFolder(), std::filesystem::perms::group_write,
                               std::filesystem::perm_options::add);
  NewManager();
  EXPECT_EQ(manager_->Start(kModule, &sink_), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(DeviceManagerTest, OpenOfAPathThatIsNoWriterTouchesNothing) {
  // A listening peer stands behind the foreign path, so any attempt to connect would show up in
  // Accept. Its time-out below proves that the path was refused before the device was touched.
  devicetest::CReportPeer other(station_.SimFolder(), devices::SimSocketName(0x1234, 0x5678, "x1"));
  NewManager();
  ASSERT_EQ(manager_->Start(kModule, &sink_), 1);
  // Again a non-null start value, to show that a failed Open clears the pointer.
  velmora::IDeviceObj* device = reinterpret_cast<velmora::IDeviceObj*>(&sink_);
  EXPECT_EQ(manager_->Open(testkit::CSimStation::HidPath("x1", 0x1234, 0x5678).c_str(), 1, &device), 0);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(other.Accept(50));
  EXPECT_EQ(manager_->Open("", 1, &device), 0);
  EXPECT_TRUE(sink_.Events().empty());
}

TEST_F(DeviceManagerTest, FailedOpensLeaveTheReasonAsTheLastError) {
  NewManager();
  velmora::IDeviceObj* device = nullptr;
  EXPECT_EQ(manager_->Open(testkit::CSimStation::HidPath("gone").c_str(), 1, &device), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The port can be opened, but the second byte of its identify answer is wrong. Open therefore
  // fails with invalid data, unlike the missing HID device above, which gives file not found.
  station_.OpenSerial(3, IdentifyAnswer::kWrongSecondByte);
  velmora::IDeviceMangager* serial = nullptr;
  const velmora::DEVICE_CONFIG config{velmora::DEVICE_KIND_COM, 0, 60, 0, &recognizer_};
  ASSERT_EQ(velmora::CreateDeviceManager(&config, &serial), 1);
  ASSERT_EQ(serial->Start(kModule, &sink_), 1);
  EXPECT_EQ(serial->Open("\\\\.\\COM3", 3, &device), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  // A writer that fails identification is reported closed without ever having been reported
  // opened, so a sink can't count on the two coming in pairs.
  EXPECT_EQ(sink_.Events(), (std::vector<DEVICE_EVENT>{{3, "\\\\.\\COM3", velmora::DEVICE_CLOSED}}));
  // This second manager isn't held in manager_, so TearDown wouldn't release it.
  serial->Release();
}

TEST_F(DeviceManagerTest, OpenedWriterOutlivesItsManager) {
  station_.PlugHid("w1");
  NewManager();
  ASSERT_EQ(manager_->Start(kModule, &sink_), 1);
  velmora::IDeviceObj* device = nullptr;
  const std::string path = testkit::CSimStation::HidPath("w1");
  ASSERT_EQ(manager_->Open(path.c_str(), 4, &device), 1);
  manager_->Release();
  // Cleared so that TearDown doesn't release the manager a second time.
  manager_ = nullptr;

  ASSERT_EQ(device->Write(velmora::kIdentifyRequest, 7, 1000), 7);
  uint8_t report[65];
  ASSERT_EQ(device->Read(report, 2000), 65);
  // Byte 0 is the report id, so the identify answer starts at byte 1 and has 64 bytes.
  EXPECT_EQ(velmora::IdentifiedWriterType(report + 1, 64), 0);
  device->Close();
  // The closed event still arrives after the manager has been released, so the sink must outlive
  // every device opened with it.
  EXPECT_EQ(sink_.Events(), (std::vector<DEVICE_EVENT>{
                                {4, path, velmora::DEVICE_OPENED},
                                {4, "\\\\?\\HID#VID_0483&PID_5751#0483_5751_W1", velmora::DEVICE_CLOSED}}));
}

}  // namespace

}  // namespace velmora
