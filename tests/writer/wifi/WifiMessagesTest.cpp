// The wireless writer's messages and its reader thread against the simulated writer on the
// virtual HID back-end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "WifiTestKit.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"
#include "writersim/SimWifiWriter.h"

namespace velmora::wifitest {

namespace {

using wifi::CWifiProtocol;
using writersim::SIM_WIFI_FAULT;
using writersim::SIM_WIFI_SETTINGS;
using writersim::WifiFault;

// Records what a transfer reports and answers as told, call by call (then 1).
class CRecordingSocket final : public IWDataSocket {
 public:
  // Sent and received calls share one counts list, and with it one sequence of answers.
  int OnDataReceived(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) override {
    received.insert(received.end(), bytes, bytes + count);
    return Answer(count);
  }
  int OnDataSent(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) override {
    sent.insert(sent.end(), bytes, bytes + count);
    return Answer(count);
  }

  std::vector<int> answers;
  Bytes received;
  Bytes sent;
  std::vector<uint32_t> counts;

 private:
  // The count is stored before the index is taken, so the first call reads answers[0]; with
  // answers {1, -1} the second call refuses and a third would get 1 again.
  int Answer(uint32_t count) {
    counts.push_back(count);
    const size_t call = counts.size() - 1;
    return call < answers.size() ? answers[call] : 1;
  }
};

SIM_WIFI_FAULT FaultOn(WifiFault kind, const char* request, int value = 0) {
  SIM_WIFI_FAULT fault;
  fault.kind = kind;
  fault.request = request;
  fault.value = value;
  return fault;
}

// The object check comes first because JsonCpp refuses a lookup by name on a number, string or
// array.
size_t CountOf(const std::vector<Json::Value>& messages, const char* command) {
  return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [command](const Json::Value& m) {
    return m.isObject() && m["cmd"].asString() == command;
  }));
}

class WifiMessagesTest : public WifiDeviceTest {
 protected:
  void SetUp() override {
    WifiDeviceTest::SetUp();
    // An ASSERT in the base SetUp leaves only that function, so without this check a missing
    // device would still be handed to the protocol.
    if (HasFatalFailure()) return;
    protocol_ = MakeProtocol();
    ASSERT_EQ(protocol_->ShakeHand(), 1);
  }

  // Changes add up: each call starts from the settings in force, so a field set by an earlier call
  // in the same test stays until it is overwritten.
  void Configure(const std::function<void(SIM_WIFI_SETTINGS&)>& change) {
    SIM_WIFI_SETTINGS settings = Sim().Settings();
    change(settings);
    Sim().Configure(settings);
  }

  // Declared in the derived class, so it is destroyed before the base's station and manager, on
  // which it works.
  std::unique_ptr<CWifiProtocol> protocol_;
};

TEST_F(WifiMessagesTest, BurnNamesTheModulesByTheirBitsAndReadsEveryResultSeparator) {
  const Bytes program = Pattern(100);
  CRecordingSocket sink;
  ASSERT_EQ(protocol_->DownloadToDevice(&sink, program.data(), 100, nullptr), 100);
  // Highest bit first: 8 is "1000" and 5 (4 + 1) is "0101", so bit 3 stands for the first module.
  // No bit at all is a valid burn too: "0000" still returns 1.
  const struct {
    uint32_t bits;
    const char* devlist;
  } rows[] = {{8, "1000"}, {0, "0000"}, {5, "0101"}, {15, "1111"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.devlist);
    uint32_t results[4] = {9, 9, 9, 9};
    ASSERT_EQ(protocol_->Burn(row.bits, results), 1);
    EXPECT_EQ(Sim().Messages().back()["devlist"].asString(), row.devlist);
  }
  // Three numbers for four modules, one of them hexadecimal, and two different separators: 0x02
  // has to come out as 2, and the starting 9s would betray an entry that Burn left untouched.
  Configure([](SIM_WIFI_SETTINGS& s) {
    s.results = {"1", "0x02", "3"};
    s.separators = ",;";
  });
  uint32_t results[4] = {9, 9, 9, 9};
  ASSERT_EQ(protocol_->Burn(15, results), 1);
  // The fourth module has no number in the list: no result, which is never a success (0).
  EXPECT_EQ((std::vector<uint32_t>(results, results + 4)),
            (std::vector<uint32_t>{1, 2, 3, wifi::kNoModuleResult}));
}

TEST_F(WifiMessagesTest, UploadsGoFrameByFrameWithAContinueBetween) {
  Configure([](SIM_WIFI_SETTINGS& s) { s.romsize = 600; });
  const size_t before = Sim().Messages().size();
  CRecordingSocket sink;
  // 600 bytes come as 255 + 255 + 90; the two gaps between three frames make the two "continue"
  // messages counted below. Index 0 is the first module, which the request calls "dev1" and the
  // simulator Module(1).
  EXPECT_EQ(protocol_->UploadFromDevice(0, &sink, nullptr), 600);
  EXPECT_EQ(sink.counts, (std::vector<uint32_t>{255, 255, 90}));
  EXPECT_EQ(sink.received, Sim().Module(1));
  const std::vector<Json::Value> sent = MessagesFrom(before);
  EXPECT_EQ(sent.front()["target"].asString(), "dev1");
  EXPECT_EQ(CountOf(sent, "continue"), 2u);

  Configure([](SIM_WIFI_SETTINGS& s) { s.romsize = 0; });
  const size_t empty = Sim().Messages().size();
  CRecordingSocket none;
  // With nothing to transfer the result is 1 instead of the byte count, the sink is never called,
  // and the upload request is the one message sent.
  EXPECT_EQ(protocol_->UploadFromDevice(3, &none, nullptr), 1) << "datalen 0";
  EXPECT_TRUE(none.counts.empty());
  EXPECT_EQ(MessagesFrom(empty).size(), 1u);
}

// Regression: a reply that did not say how much data follows was taken as an upload of nothing.
TEST_F(WifiMessagesTest, UploadReplyWithoutItsLengthIsBadData) {
  Configure([](SIM_WIFI_SETTINGS& s) { s.sendsDataLength = false; });
  CRecordingSocket sink;
  EXPECT_EQ(protocol_->UploadFromDevice(0, &sink, nullptr), WRITER_E_BAD_DATA);
  EXPECT_EQ(protocol_->GetErrorCode(), WRITER_E_BAD_DATA);
  EXPECT_TRUE(sink.counts.empty());
}

TEST_F(WifiMessagesTest, ARefusingSinkCancelsAndStopsTheWriterOnlyWhileDataIsExpected) {
  Configure([](SIM_WIFI_SETTINGS& s) { s.romsize = 600; });
  // After the second frame 510 of 600 bytes have come and 90 are outstanding, so one "break" is
  // due; after the third all 600 are in and the writer has nothing left to stop.
  const struct {
    const char* name;
    std::vector<int> answers;
    size_t breaks;
  } rows[] = {{"Second", {1, -1}, 1}, {"Last", {1, 1, -1}, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = Sim().Messages().size();
    CRecordingSocket sink;
    sink.answers = row.answers;
    EXPECT_EQ(protocol_->UploadFromWriter(&sink, nullptr), WRITER_E_CANCELLED);
    // The writer takes the break on its own thread, maybe after the upload has returned.
    EXPECT_TRUE(testkit::WaitUntil([&] { return CountOf(MessagesFrom(before), "break") >= row.breaks; }));
    // The wait ends at once when no break is expected, and at the first one otherwise; the exact
    // count then catches any surplus that has arrived by now.
    EXPECT_EQ(CountOf(MessagesFrom(before), "break"), row.breaks);
    EXPECT_EQ(protocol_->GetErrorCode(), WRITER_E_CANCELLED);
  }
}

TEST_F(WifiMessagesTest, AMessageAmidUploadDataGoesOnUnlessItCarriesAnError) {
  Configure([](SIM_WIFI_SETTINGS& s) {
    s.romsize = 600;
    s.uploadMessageAt = 1;
  });
  CRecordingSocket sink;
  EXPECT_EQ(protocol_->UploadFromDevice(1, &sink, nullptr), 600);
  // The 600 bytes and the message position carry over from the first Configure; only the text
  // changes. An errcode of 5 ends the upload with WRITER_E_FAILED and the errmsg as the error
  // text, while text that is no JSON gives WRITER_E_BAD_DATA.
  Configure([](SIM_WIFI_SETTINGS& s) { s.uploadMessage = "{\"errcode\":5,\"errmsg\":\"模块离线\"}"; });
  CRecordingSocket failed;
  EXPECT_EQ(protocol_->UploadFromDevice(1, &failed, nullptr), WRITER_E_FAILED);
  EXPECT_STREQ(protocol_->GetErrorText(), "模块离线");
  Configure([](SIM_WIFI_SETTINGS& s) { s.uploadMessage = "not json"; });
  CRecordingSocket garbled;
  EXPECT_EQ(protocol_->UploadFromDevice(1, &garbled, nullptr), WRITER_E_BAD_DATA);
}

TEST_F(WifiMessagesTest, DownloadsSendTheBlockFrameByFrameEachAnswered) {
  const Bytes program = Pattern(600);
  CRecordingSocket sink;
  EXPECT_EQ(protocol_->DownloadToDevice(&sink, program.data(), 600, nullptr), 600);
  EXPECT_EQ(Sim().Program(), program);
  EXPECT_EQ(sink.counts, (std::vector<uint32_t>{255, 255, 90}));
  // Data frames are counted by Frames() but not listed in Messages(), so the last message is still
  // the download request.
  const Json::Value request = Sim().Messages().back();
  EXPECT_EQ(request["filetype"].asString(), "device");
  EXPECT_EQ(request["filelen"].asInt(), 600);
  EXPECT_EQ(request["summary"].asString(), "");

  const Bytes firmware = Pattern(300, 9);
  CRecordingSocket cancelling;
  // Refusal at the first frame stops the transfer with 255 of 300 bytes sent, and the partial
  // image is not kept as firmware.
  cancelling.answers = {-1};
  const size_t frames = Sim().Frames().size();
  EXPECT_EQ(protocol_->DownloadToWriter(&cancelling, firmware.data(), 300, nullptr), WRITER_E_CANCELLED);
  EXPECT_EQ(Sim().Frames().size() - frames, 2u) << "the request and one data frame; nothing more";
  EXPECT_TRUE(Sim().Firmware().empty());
}

// Regression: a download cut short left the writer with the program before it, and a burn after
// it programmed the modules with the old program.
TEST_F(WifiMessagesTest, ADownloadCutShortLeavesNoProgramToBurn) {
  const Bytes first = Pattern(600, 3);
  CRecordingSocket sink;
  ASSERT_EQ(protocol_->DownloadToDevice(&sink, first.data(), 600, nullptr), 600);
  CRecordingSocket cancelling;
  cancelling.answers = {1, -1};
  // Same size as the first program but another seed, so neither could pass for the other. The
  // second answer, -1, stops it after 510 of 600 bytes.
  const Bytes second = Pattern(600, 4);
  EXPECT_EQ(protocol_->DownloadToDevice(&cancelling, second.data(), 600, nullptr), WRITER_E_CANCELLED);
  EXPECT_TRUE(Sim().Program().empty()) << "the store is overwritten from the first frame";
  uint32_t results[4] = {9, 9, 9, 9};
  EXPECT_EQ(protocol_->Burn(8, results), WRITER_E_FAILED);
  EXPECT_EQ(Sim().Module(1), Bytes(Sim().Settings().romsize, 0xFF)) << "no module was programmed";
}

TEST_F(WifiMessagesTest, GetAndSetCarryTheirItemsToTheTarget) {
  Json::Value result;
  // Channel 2 is "dev1", as channel 1 is "writer" below. The blank before 3.3 is dropped, and
  // "flag", which has no colon, is kept with an empty value.
  ASSERT_EQ(protocol_->SetItems(2, "volt: 3.3;name:x;flag"), 1);
  EXPECT_EQ(Sim().Items("dev1"),
            (std::map<std::string, std::string>{{"flag", ""}, {"name", "x"}, {"volt", "3.3"}}));
  ASSERT_EQ(protocol_->GetItems(1, " a;b", result), 1);
  const Json::Value asked = Sim().Messages().back();
  EXPECT_EQ(asked["target"].asString(), "writer");
  EXPECT_EQ(asked["items"][0].asString(), "a");
  EXPECT_EQ(asked["items"][1].asString(), "b");
  EXPECT_TRUE(result.isMember("a"));
  ASSERT_EQ(protocol_->GetItems(2, "volt", result), 1);
  EXPECT_EQ(result["volt"].asString(), "3.3");
  Configure([](SIM_WIFI_SETTINGS& s) { s.getResult = Json::Value(42); });
  ASSERT_EQ(protocol_->GetItems(2, "volt", result), 1);
  EXPECT_EQ(result, Json::Value(42)) << "any value, handed over as it came";

  const size_t before = Sim().Messages().size();
  for (const int channel : {0, 6}) {
    SetLastError(0);
    EXPECT_EQ(protocol_->GetItems(channel, "a", result), 0);
    EXPECT_EQ(protocol_->SetItems(channel, "a:1"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  }
  EXPECT_EQ(protocol_->GetItems(1, "", result), 0);
  EXPECT_EQ(Sim().Messages().size(), before) << "nothing was sent";
}

TEST_F(WifiMessagesTest, ALateReplyIsTakenByTheNextExchange) {
  wifi::WIFI_TIMEOUTS timeouts = kQuickTimeouts;
  timeouts.frameWaitMs = testkit::Scaled(1000);
  protocol_ = MakeProtocol(timeouts);
  ASSERT_EQ(protocol_->StartReader(), 1);
  // Later than the first exchange waits, and in time for the second.
  SIM_WIFI_FAULT late = FaultOn(WifiFault::kLate, "get");
  // The first exchange gives up at 1000 and the answer comes at 1500, halfway through the second
  // one's wait, which lasts until about 2000. The quick frame wait of 1500 would end just as the
  // answer arrives.
  late.pauseMs = testkit::Scaled(1500);
  Sim().InjectFault(late);
  Json::Value result;
  EXPECT_EQ(protocol_->GetItems(1, "first", result), WRITER_E_IO_TIMEOUT);
  // The late answer waits in the queue and answers the next request.
  EXPECT_EQ(protocol_->GetItems(1, "second", result), 1);
  EXPECT_TRUE(result.isMember("first"));
}

TEST_F(WifiMessagesTest, TheReaderSkipsBadFramesAndRepliesThatNeverEndRunOutOfTime) {
  protocol_ = MakeProtocol(kShortWaitTimeouts);
  ASSERT_EQ(protocol_->StartReader(), 1);
  const struct {
    const char* name;
    SIM_WIFI_FAULT fault;
  } rows[] = {
      {"WrongCheckByte", FaultOn(WifiFault::kBadCheck, "get")},
      {"FirstByteNot0xAA", FaultOn(WifiFault::kBadStart, "get", 0x5A)},
      {"NeverEnds", FaultOn(WifiFault::kEndless, "get")},
      {"Silence", FaultOn(WifiFault::kSilent, "get")},
  };
  Json::Value result;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fault has to be used up by the request for "a", or the request for "b" right after it
    // could not succeed.
    Sim().InjectFault(row.fault);
    EXPECT_EQ(protocol_->GetItems(1, "a", result), WRITER_E_IO_TIMEOUT);
    EXPECT_EQ(protocol_->GetItems(1, "b", result), 1) << "the reader goes on";
  }
}

TEST_F(WifiMessagesTest, ADirectReadRefusesABadFrame) {
  Sim().InjectFault(FaultOn(WifiFault::kBadCheck, "get"));
  Json::Value result;
  // No reader is started here, so the exchange reads the frame itself and reports the bad check
  // byte; behind the reader the same fault shows only as a time-out.
  EXPECT_EQ(protocol_->GetItems(1, "a", result), WRITER_E_BAD_DATA);
  SIM_WIFI_FAULT hexCode = FaultOn(WifiFault::kErrcode, "set", 16);
  hexCode.hexText = true;
  Sim().InjectFault(hexCode);
  EXPECT_EQ(protocol_->SetItems(1, "a:1"), WRITER_E_FAILED);
  EXPECT_STREQ(protocol_->GetErrorText(), "烧录器错误码:16");
}

TEST_F(WifiMessagesTest, OtherFramesGoToTheObdFileAndNeverReachAnExchange) {
  const std::filesystem::path file = station_.Home() / "_obddata" / "obd.bin";
  ASSERT_EQ(CWifiProtocol::GetObdDataPath(), file.string());
  ASSERT_EQ(protocol_->StartReader(), 1);
  // Without its folder the data is lost and nothing else changes.
  Sim().SendUnsolicited(3, {'l', 'o', 's', 't'});
  Json::Value result;
  // The writer may answer the first request before it sends what waits; not the second.
  EXPECT_EQ(protocol_->GetItems(1, "a", result), 1);
  // The "lost" frame has to be dealt with before the folder is created, or its bytes would stand
  // in the file ahead of "obd".
  EXPECT_EQ(protocol_->GetItems(1, "a", result), 1);
  EXPECT_FALSE(std::filesystem::exists(file));

  std::filesystem::create_directory(file.parent_path());
  Sim().SendUnsolicited(3, {'o', 'b', 'd'});
  Sim().SendUnsolicited(7, Bytes(300, 'x'));
  // Regression: every exchange began by dropping what the reader had not read yet.
  EXPECT_EQ(protocol_->GetItems(1, "a", result), 1);
  // Only the payloads land in the file: neither the 3 nor the 7 passed with them is written. 300
  // bytes also exceed the 255 that a data frame held in the transfers above.
  const std::string expected = "obd" + std::string(300, 'x');
  EXPECT_TRUE(testkit::WaitUntil([&] { return testkit::ReadTextFile(file) == expected; }))
      << "appended raw, in arrival order: " << testkit::ReadTextFile(file);
}

}  // namespace

}  // namespace velmora::wifitest
