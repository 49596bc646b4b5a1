/*
 * Checks the scripted device that stands in for a real link: what is queued comes out of Read
 * piece by piece, answers are held back until a Write, and a shared log records the calls. Each
 * ReadOnce makes a single read with room for a full frame, so the results show where pieces are
 * cut.
 */
#include "testkit/FakeDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadOnce(CFakeDevice& device, int* result = nullptr) {
  uint8_t buffer[DEVICE_FRAME_SIZE] = {};
  const int count = device.Read(buffer, 10);
  if (result != nullptr) *result = count;
  return count > 0 ? Bytes(buffer, buffer + count) : Bytes();
}

// An exchange flushes the input before it writes its request: the answer must survive that.
TEST(FakeDeviceTest, AnswersArriveWithTheirWriteAndOutliveTheFlushBeforeIt) {
  CFakeDevice device(DEVICE_KIND_COM);
  device.QueueInput({9, 9});
  device.QueueAnswer({{1, 2}, {3}});
  // The flush drops {9, 9} but not the answer, which is still waiting for its write. The first
  // read therefore finds nothing, and the two after the write get one piece each.
  device.FlushInput();
  EXPECT_EQ(ReadOnce(device), Bytes());
  const uint8_t request[] = {0xA5, 0x0D};
  EXPECT_EQ(device.Write(request, 2, 10), 2);
  EXPECT_EQ(ReadOnce(device), (Bytes{1, 2}));
  EXPECT_EQ(ReadOnce(device), (Bytes{3}));
  int result = 0;
  ReadOnce(device, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(device.Log()->Writes(), std::vector<Bytes>{(Bytes{0xA5, 0x0D})});
  EXPECT_EQ(device.Log()->Flushes(), 1);
  EXPECT_EQ(device.Log()->Reads(), 4);
}

TEST(FakeDeviceTest, LongPiecesComeAFrameAtATimeAndCodesAsTheirRead) {
  CFakeDevice device;
  // 70 bytes are more than a frame holds: the first read fills one and the second gets the last 5.
  device.QueueInput(Bytes(70, 7));
  device.QueueReadResult(-2);
  EXPECT_EQ(ReadOnce(device).size(), static_cast<size_t>(DEVICE_FRAME_SIZE));
  EXPECT_EQ(ReadOnce(device), Bytes(5, 7));
  int result = 0;
  ReadOnce(device, &result);
  EXPECT_EQ(result, -2);
  device.SetWriteResult(-2);
  EXPECT_EQ(device.Write(nullptr, 0, 10), -2);
}

TEST(FakeDeviceTest, ReportsCarryTheBytesBehindTheReportNumber) {
  Bytes bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  const std::vector<Bytes> reports = CFakeDevice::Reports(bytes);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].size(), 65u);
  EXPECT_EQ(reports[0][0], 0);
  EXPECT_EQ(reports[0][1], 1);
  EXPECT_EQ(reports[1][1], 65);
  // Each report has 64 data bytes behind its number. 100 = 64 + 36, so the last byte is at index
  // 36 and zeros follow.
  EXPECT_EQ(reports[1][36], 100);
  EXPECT_EQ(reports[1][37], 0);
}

TEST(FakeDeviceTest, CloseIsRecordedAfterTheDeviceIsGone) {
  auto* device = new CFakeDevice();
  const std::shared_ptr<CFakeDeviceLog> log = device->Log();
  device->Close();
  EXPECT_TRUE(log->Closed());
}

}  // namespace

}  // namespace velmora
