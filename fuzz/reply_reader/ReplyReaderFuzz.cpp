// Reply assembly from any HID reports or serial pieces, with failed reads and a stop at any
// point between reads: a reply is placed exactly as its bytes came (a HID report's number
// dropped), is whole unless stopped, and never runs past the reply buffer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "common/WriterErrors.h"
#include "mcu8/ReplyReader.h"
#include "testkit/FakeDevice.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;

constexpr size_t kReportData = DEVICE_FRAME_SIZE - 1;

// Queues what the writer sends and answers the bytes the reply must be made of.
std::vector<uint8_t> QueueInput(CFuzzInput& input, CFakeDevice& device, bool hid) {
  std::vector<uint8_t> stream;
  while (!input.Empty()) {
    const uint8_t control = input.Byte();
    if (control >= 0xF8) {
      device.QueueReadResult(control & 1 ? -1 : -2);
      continue;
    }
    if (!hid) {
      const std::span<const uint8_t> piece = input.Piece();
      if (piece.empty()) continue;
      device.QueueInput({piece.begin(), piece.end()});
      stream.insert(stream.end(), piece.begin(), piece.end());
      continue;
    }
    // A report: its number, then its data; a control byte above 0xF0 cuts it short.
    std::vector<uint8_t> report{control};
    const std::span<const uint8_t> data = input.Take(control > 0xF0 ? control & 0x0F : kReportData);
    report.insert(report.end(), data.begin(), data.end());
    report.resize(std::max<size_t>(report.size(), control > 0xF0 ? 0 : DEVICE_FRAME_SIZE), 0);
    stream.insert(stream.end(), report.begin() + 1, report.end());
    device.QueueInput(std::move(report));
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  const bool hid = input.Flag();
  const int stopAfter = input.Byte();
  auto* device = new CFakeDevice(hid ? DEVICE_KIND_HID : DEVICE_KIND_COM);
  const std::vector<uint8_t> stream = QueueInput(input, *device, hid);

  int checks = 0;
  bool stopped = false;
  const STOP_CHECK stop = [&] {
    stopped = stopAfter != 0 && ++checks >= stopAfter;
    return stopped;
  };
  ReplyBuffer reply;
  const int result = ReadReplyFrom(device, stop, reply, 1000);
  device->Close();
  if (result <= 0) {
    FUZZ_CHECK(result == WRITER_E_IO_TIMEOUT || result == WRITER_E_IO_FAILED || result == WRITER_E_BAD_DATA);
    return 0;
  }
  FUZZ_CHECK(static_cast<size_t>(result) <= kReplyBufferSize);
  // The header came whole with the first read; a reply shorter than its header has only
  // its own length placed, which no reply check accepts.
  FUZZ_CHECK(stream.size() >= kFrameHeader && static_cast<size_t>(result) <= stream.size());
  FUZZ_CHECK(reply.sync == stream[0] && (reply.sync == kReplySync || reply.sync == kReplySyncAlt));
  FUZZ_CHECK(reply.length == (stream[2] << 8 | stream[3]) && reply.length > 0);
  FUZZ_CHECK(stopped || result >= reply.length);
  FUZZ_CHECK(std::memcmp(reply.frame, stream.data(), static_cast<size_t>(result)) == 0);
  return 0;
}

}  // namespace velmora
