// The wireless frame layer on a scripted device: frames out and in, report by report, and the
// JSON replies they carry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WifiTestKit.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "testkit/FakeDevice.h"
#include "writersim/SimWifiWriter.h"

namespace velmora::wifitest {

namespace {

using wifi::CWifiProtocol;
using wifi::WIFI_FRAME;
using writersim::CSimWifiWriter;

// The writer's frames of a text, as the reports that carry them (each frame starting one).
std::vector<Bytes> WriterReports(uint8_t type, const std::string& text, bool endless = false) {
  std::vector<Bytes> reports;
  for (const Bytes& frame : CSimWifiWriter::WriterFrames(type, text, endless)) {
    // The loop keeps the temporary list of reports alive, so each one can be moved out instead of
    // copied.
    for (Bytes& report : CFakeDevice::Reports(frame)) reports.push_back(std::move(report));
  }
  return reports;
}

// The protocol alone, without an executor: tests queue what the device will read and look in its
// log for what was written.
class WifiFrameTest : public testing::Test {
 protected:
  WifiFrameTest() : device_(new CFakeDevice()), log_(device_->Log()) {}
  // Runs before the members are destroyed, so protocol_ still exists while its device is closed.
  ~WifiFrameTest() override { device_->Close(); }

  CWifiProtocol& Protocol() { return protocol_; }
  // These reports can be read at once, with no write needed to bring them.
  void QueueReports(const std::vector<Bytes>& reports) {
    for (const Bytes& report : reports) device_->QueueInput(report);
  }
  // The writer's answer to the next write.
  void QueueAnswer(const std::string& text) {
    device_->QueueAnswer(WriterReports(wifi::WIFI_FRAME_MESSAGE, text));
  }

  CFakeWriterManager manager_;
  // The order of the members counts: log_ is taken from device_, and protocol_ is built on both
  // manager_ and device_, so these come first.
  CFakeDevice* device_;
  std::shared_ptr<CFakeDeviceLog> log_;
  CWifiProtocol protocol_{&manager_, device_, kQuickTimeouts};
};

struct OUT_ROW {
  const char* name;
  size_t length;
  // The payload length expected in each frame, in sending order.
  std::vector<size_t> payloads;
};

TEST_F(WifiFrameTest, TextsGoOutInFramesOfAtMost255BytesTheLastWithoutMoreFlag) {
  const OUT_ROW rows[] = {
      {"OneFullFrame", 255, {255}},
      {"OneByteMore", 256, {255, 1}},
      {"ThreeFrames", 600, {255, 255, 90}},
  };
  for (const OUT_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // The log keeps growing from row to row, so each row looks only at the writes after this
    // count.
    const size_t before = log_->Writes().size();
    const Bytes text = Pattern(row.length);
    EXPECT_EQ(Protocol().SendText(text.data(), static_cast<int>(text.size()), wifi::WIFI_FRAME_DATA, false,
                                  nullptr, nullptr),
              static_cast<int>(row.length));
    const std::vector<Bytes> writes = log_->Writes();
    ASSERT_EQ(writes.size() - before, row.payloads.size());
    Bytes carried;
    for (size_t i = 0; i < row.payloads.size(); ++i) {
      const Bytes& frame = writes[before + i];
      const size_t n = row.payloads[i];
      // Five bytes surround the payload: 0x55, the length and the type before it, the more flag
      // and the check byte after it. The length has one byte, hence at most 255.
      ASSERT_EQ(frame.size(), n + 5);
      EXPECT_EQ(frame[0], 0x55);
      EXPECT_EQ(frame[1], n);
      EXPECT_EQ(frame[2], wifi::WIFI_FRAME_DATA);
      // For 600 bytes the flags are 1, 1, 0: a full frame of 255 does not by itself mean that
      // another follows.
      EXPECT_EQ(frame[3 + n], i + 1 < row.payloads.size() ? 1 : 0) << "more flag of frame " << i;
      uint8_t check = 0;
      // The check byte is the exclusive or of everything before it, which is n + 4 bytes with the
      // start byte and the flag included.
      for (size_t b = 0; b < n + 4; ++b) check ^= frame[b];
      EXPECT_EQ(frame[4 + n], check);
      carried.insert(carried.end(), frame.begin() + 3, frame.begin() + 3 + static_cast<long>(n));
    }
    EXPECT_EQ(carried, text);
  }
}

TEST_F(WifiFrameTest, MessagesLoseTheirSurroundingBlanksAndLineBreaks) {
  // Ten bytes with a blank in front and a line break behind: eight are left, and the result counts
  // what was sent, not what was passed in.
  const std::string text = " {\"ab\":1}\n";
  ASSERT_EQ(text.size(), 10u);
  EXPECT_EQ(Protocol().SendText(reinterpret_cast<const uint8_t*>(text.data()), 10, wifi::WIFI_FRAME_MESSAGE,
                                false, nullptr, nullptr),
            8);
  ASSERT_EQ(log_->Writes().size(), 1u);
  const Bytes frame = log_->Writes()[0];
  // Cuts off the three bytes before the payload and the two after it.
  EXPECT_EQ(std::string(frame.begin() + 3, frame.end() - 2), "{\"ab\":1}");

  // Nothing is left after trimming, which gives 0 and no empty frame.
  const std::string blank = " \t\r\n";
  EXPECT_EQ(Protocol().SendText(reinterpret_cast<const uint8_t*>(blank.data()), 4, wifi::WIFI_FRAME_MESSAGE,
                                false, nullptr, nullptr),
            0);
  EXPECT_EQ(log_->Writes().size(), 1u) << "nothing is sent";
}

TEST_F(WifiFrameTest, EncodingRefusesAPayloadBeyond255Bytes) {
  WIFI_FRAME frame;
  // One more than the length byte can hold: 256 would go out as 0, so the frame is refused instead
  // of being cut.
  frame.length = 256;
  uint8_t wire[wifi::kEncodedFrameSize];
  SetLastError(0);
  EXPECT_EQ(CWifiProtocol::EncodeFrame(frame, wire), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

struct IN_ROW {
  const char* name;
  size_t payload;
  // How many reports ReadFrame may take from the device for the payload; one too many would eat
  // into the next frame.
  int reports;
};

TEST_F(WifiFrameTest, AReceivedFrameSpansTheReportsItsLengthNeedsAndIgnoresTheirPadding) {
  // A report carries 64 bytes of a frame, and a frame has 5 besides its payload: 59 + 5 = 64 fits
  // one, 60 + 5 = 65 needs two, and 255 + 5 = 260 needs five.
  const IN_ROW rows[] = {
      {"FitsOneReport", 59, 1},
      {"NeedsTwo", 60, 2},
      {"LongestNeedsFive", 255, 5},
  };
  for (const IN_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string payload(row.payload, 'p');
    QueueReports(WriterReports(wifi::WIFI_FRAME_DATA, payload));
    QueueReports(WriterReports(wifi::WIFI_FRAME_MESSAGE, "next"));
    const int readsBefore = log_->Reads();
    WIFI_FRAME frame;
    ASSERT_EQ(Protocol().ReadFrame(frame, 10), 1);
    EXPECT_EQ(log_->Reads() - readsBefore, row.reports);
    EXPECT_EQ(frame.type, wifi::WIFI_FRAME_DATA);
    // Read as a C string, so it matches only if a zero follows the payload, even after the longest
    // one of 255 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.payload)), payload) << "with a zero byte after";
    // Counts the other way round from the more flag in the frames sent: 1 means that nothing
    // follows.
    EXPECT_EQ(frame.last, 1u);
    ASSERT_EQ(Protocol().ReadFrame(frame, 10), 1) << "the next frame starts at the next report";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.payload), 4), "next");
  }
}

TEST_F(WifiFrameTest, DirectReadsRefuseWhatIsNoSoundFrame) {
  std::vector<Bytes> badCheck = WriterReports(wifi::WIFI_FRAME_MESSAGE, "{}");
  // A report has one byte before the frame, hence the 1. Flipping a bit in the frame's byte 5
  // makes it disagree with its check byte.
  badCheck[0][1 + 5] ^= 0x01;
  std::vector<Bytes> badStart = WriterReports(wifi::WIFI_FRAME_MESSAGE, "{}");
  // Frames from the writer start with 0xAA, those sent to it with 0x55.
  badStart[0][1] = 0x5A;
  // A wrong frame is bad data, but a report that is too short counts as a failed read, even if its
  // bytes begin like a frame.
  const struct {
    const char* name;
    std::vector<Bytes> reports;
    int result;
  } rows[] = {
      {"WrongCheckByte", badCheck, WRITER_E_BAD_DATA},
      {"FirstByteNot0xAA", badStart, WRITER_E_BAD_DATA},
      {"ShortReport", {Bytes(10, 0xAA)}, WRITER_E_IO_FAILED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QueueReports(row.reports);
    WIFI_FRAME frame;
    EXPECT_EQ(Protocol().ReadFrame(frame, 10), row.result);
  }
  for (const int code : {WRITER_E_IO_TIMEOUT, WRITER_E_IO_FAILED}) {
    device_->QueueReadResult(code);
    WIFI_FRAME frame;
    EXPECT_EQ(Protocol().ReadFrame(frame, 10), code) << "the device's result as it is";
  }
  // A frame size the protocol cannot work with answers 0 and sets the last error, unlike the read
  // failures above, which return their own codes.
  device_->SetFrameSize(301);
  SetLastError(0);
  WIFI_FRAME frame;
  EXPECT_EQ(Protocol().ReadFrame(frame, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(WifiFrameTest, AReplyInSeveralFramesIsJoinedAndParsedOnce) {
  const std::string head = "{\"errcode\":0,\"fill\":\"";
  // The filler makes up what the head and the two closing characters leave of 300. The first 255
  // bytes alone are no valid JSON, so parsing has to wait for the last frame.
  const std::string text = head + std::string(300 - head.size() - 2, 'f') + "\"}";
  ASSERT_EQ(text.size(), 300u);
  ASSERT_EQ(CSimWifiWriter::WriterFrames(wifi::WIFI_FRAME_MESSAGE, text).size(), 2u) << "255 and 45 bytes";
  QueueReports(WriterReports(wifi::WIFI_FRAME_MESSAGE, text));
  Json::Value reply;
  ASSERT_EQ(Protocol().ReadJsonReply(reply), 1);
  EXPECT_EQ(reply["fill"].asString().size(), 300 - head.size() - 2);
}

TEST_F(WifiFrameTest, RepliesThatAreNoObjectOrCarryAnErrorCodeFail) {
  // An error code may be a number or hexadecimal text, "0x10" being 16. An empty message falls
  // back to the text with the code, and the "%s" must survive, so a message is never used as a
  // format.
  const struct {
    const char* name;
    std::string reply;
    int result;
    const char* text;
  } rows[] = {
      {"NotJson", "errcode=0", WRITER_E_BAD_DATA, "数据格式错误"},
      {"JsonButNoObject", "[0]", WRITER_E_BAD_DATA, "数据格式错误"},
      {"HexCodeWithoutMessage", "{\"errcode\":\"0x10\"}", WRITER_E_FAILED, "烧录器错误码:16"},
      {"CodeWithEmptyMessage", "{\"errcode\":7,\"errmsg\":\"\"}", WRITER_E_FAILED, "烧录器错误码:7"},
      {"MessageTakenLiterally", "{\"errcode\":-3,\"errmsg\":\"电压%s低\"}", WRITER_E_FAILED, "电压%s低"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QueueReports(WriterReports(wifi::WIFI_FRAME_MESSAGE, row.reply));
    Json::Value reply;
    EXPECT_EQ(Protocol().ReadJsonReply(reply), row.result);
    // GetErrorCode keeps the result of the call; the writer's own number, such as 7, appears only
    // in the text.
    EXPECT_EQ(Protocol().GetErrorCode(), row.result);
    EXPECT_STREQ(Protocol().GetErrorText(), row.text);
  }
}

TEST_F(WifiFrameTest, TheHandshakeKeepsWhatTheWriterSaysAndNamesItsModules) {
  const struct {
    int devtype;
    const char* model;
  } rows[] = {{1, "WIFI"}, {2, "BLE"}, {3, "Bluetooth"}, {4, "NB-IoT"}, {5, "Unkown"}, {0, "Unkown"}};
  // Types 1 to 4 have names, and others, 0 included, give "Unkown", spelled as the code has it.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    // Queued before the handshake, since the device hands it out in answer to the write. The
    // "romsize" comes as hexadecimal text and is kept as the number 0x800.
    QueueAnswer("{\"errcode\":0,\"devtype\":" + std::to_string(row.devtype) +
                ",\"fwver\":\"1.2\",\"romsize\":\"0x800\",\"writerid\":\"WL-7\"}");
    ASSERT_EQ(Protocol().ShakeHand(), 1);
    EXPECT_STREQ(Protocol().GetWriterModelName(), row.model);
    EXPECT_STREQ(Protocol().GetFirmwareVersionText(), "1.2");
    EXPECT_EQ(Protocol().RomSize(), 0x800u);
    EXPECT_EQ(Protocol().WriterIdText(), "WL-7");
    // The reply names no count of modules, and the protocol gives four for each device type.
    EXPECT_EQ(Protocol().GetChipCount(), 4);
  }
  const Bytes request = log_->Writes().back();
  EXPECT_EQ(std::string(request.begin() + 3, request.end() - 2), "{\"cmd\":\"shakehand\"}");
}

}  // namespace

}  // namespace velmora::wifitest
