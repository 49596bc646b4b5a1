// Every version 0 command on the test kit's fake device, against any replies: well-formed
// frames of any code and payload, cut or spoilt ones, raw bytes, silence, failing writes,
// sinks that refuse, a removal or the manager's stop in the middle. Each command answers one
// of its results and keeps the failure as its error code, every request written is a whole
// frame, and what the protocol keeps of the writer stays consistent.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/WriterErrors.h"
#include "mcu8/MCU8Protocol_V0.h"
#include "mcu8/Mcu8Frame.h"
#include "platform/errors.h"
#include "testkit/FakeDevice.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/ProgramFolder.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;

constexpr int kCommands = 28;
constexpr int kMostCommands = 8;

// A reply as the writer might send it, taken from the input.
std::vector<uint8_t> ReplyBytes(CFuzzInput& input) {
  const uint8_t mode = input.Byte();
  // Bit 3 reaches the whole packets (256 bytes) that keep a read going.
  const std::span<const uint8_t> piece = input.Take(input.Byte() + (mode & 8 ? 256u : 0u));
  std::vector<uint8_t> bytes(piece.begin(), piece.end());
  if ((mode & 3) == 0) return bytes;
  // A frame with its header and check byte around the piece as payload.
  const uint8_t code = input.Byte();
  const size_t length = bytes.size() + kFrameOverhead;
  std::vector<uint8_t> frame{static_cast<uint8_t>(mode & 4 ? mcu8v0::kReplySyncAlt : mcu8v0::kReplySync),
                             code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  frame.insert(frame.end(), bytes.begin(), bytes.end());
  frame.push_back(FrameCheckByte(frame.data(), frame.size()));
  if ((mode & 3) == 2) frame.back() ^= input.Byte() | 1;
  if ((mode & 3) == 3) frame.resize(frame.size() * input.Byte() / 256);
  return frame;
}

// The reply in the pieces it arrives in: whole HID reports, or serial pieces of any size.
std::vector<std::vector<uint8_t>> Pieces(CFuzzInput& input, const std::vector<uint8_t>& bytes, bool hid) {
  if (hid) return CFakeDevice::Reports(bytes);
  std::vector<std::vector<uint8_t>> pieces;
  for (size_t at = 0; at < bytes.size();) {
    const size_t size = std::min<size_t>(bytes.size() - at, 1 + input.Byte() % DEVICE_FRAME_SIZE);
    pieces.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    at += size;
  }
  return pieces;
}

class CSink final : public IWDataSocket {
 public:
  explicit CSink(int answer) : answer_(answer) {}
  int OnDataReceived(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) override {
    FUZZ_CHECK(bytes != nullptr || count == 0);
    received += count;
    return answer_;
  }
  int OnDataSent(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) override {
    FUZZ_CHECK(bytes != nullptr && count == kChunkSize);
    sent += count;
    return answer_;
  }
  uint64_t received = 0;
  uint64_t sent = 0;

 private:
  int answer_;
};

// A writer's status frame with a failing status refuses the request it follows: the bad
// parameter result, with the writer's status as its text.
bool IsResult(int result) {
  return result == 1 || result == 0 || result == WRITER_E_IO_TIMEOUT || result == WRITER_E_IO_FAILED ||
         result == WRITER_E_BAD_DATA || result == WRITER_E_CANCELLED || result == WRITER_E_FIRMWARE_TOO_OLD ||
         result == WRITER_E_BAD_PARAM;
}

int RunCommand(int command, CFuzzInput& input, CMCU8Protocol_V0& protocol) {
  // Up to four chunks of a transfer.
  const std::span<const uint8_t> data = input.Take(input.Byte() * 4u);
  const std::string text(data.begin(), data.end());
  CSink sink(static_cast<int>(input.Pick(3)) - 1);
  TRANSFER_CONTEXT transfer(nullptr, "", static_cast<uint32_t>(data.size()));
  int status = 0;
  uint32_t value = 0;
  ReplyBuffer reply;
  BODY_INFO body;
  body.BodyName = text;
  body.ChipType = static_cast<int32_t>(input.Word());
  switch (command) {
    case 0:
      return protocol.SendCommand(input.Byte(), data.data(), static_cast<int>(data.size()), reply, 10);
    case 1:
      return protocol.SendHostParameter(static_cast<uint16_t>(input.Word()));
    case 2:
      return protocol.IdentifyWriter();
    case 3:
      return protocol.ReadDeviceState(static_cast<uint16_t>(input.Word()));
    case 4:
      return protocol.ReadDeviceInfo();
    case 5: {
      PROGRAM_SUMMARY summary;
      const int result = protocol.ReadProgramSummary(&summary);
      if (result == 1) FUZZ_CHECK(std::memchr(summary.chipName, '\0', sizeof summary.chipName) != nullptr);
      return result;
    }
    case 6:
      return protocol.SendUserConfig(data.data(), static_cast<int>(data.size()));
    case 7:
      return protocol.SendWriteConfig(PRO_OPTION{}, body);
    case 8:
      return protocol.FinishDownload(MakeDownloadRecord(input.Flag(), input.Word()));
    case 9: {
      MONITOR_STATE state;
      return protocol.QueryMonitorState(&state);
    }
    case 10:
      return protocol.StartMonitor();
    case 11:
      return protocol.StopMonitor();
    case 12: {
      const int result = protocol.ReadUserConfig();
      if (result == 1)
        FUZZ_CHECK(protocol.UserConfigFrame()[0] == mcu8v0::kReplySync ||
                   protocol.UserConfigFrame()[0] == mcu8v0::kReplySyncAlt);
      return result;
    }
    case 13:
      return protocol.SendModelInfo(body);
    case 14:
      return protocol.CheckEmpty(&status);
    case 15:
      return protocol.WriteChip(&status, &value);
    case 16:
      return protocol.VerifyChip(&status);
    case 17:
      return protocol.ReadChip(&sink, &status, &transfer, input.Word() & 0xFFF);
    case 18:
      return protocol.ReadWriterBuffer(&sink, &status, &transfer);
    case 19:
      return protocol.DownloadFirmware(data.data(), static_cast<int>(data.size()), &sink, &transfer);
    case 20:
      return protocol.DownloadProgram(data.data(), static_cast<int>(data.size()),
                                      input.Flag() ? &sink : nullptr, &transfer);
    case 21:
      return protocol.DownloadTiming(data.data(), static_cast<int>(data.size()), &sink, &transfer);
    case 22: {
      ROLL_CODE settings;
      settings.address = input.Word();
      settings.bytes = static_cast<uint16_t>(input.Word());
      return protocol.SendRollCode(settings);
    }
    case 23:
      return protocol.VerifyTiming(text.c_str());
    case 24:
      return protocol.SendChipInfo(text.c_str(), input.Flag() ? "SOP8" : nullptr);
    case 25:
      return protocol.SendCodeOption(input.Word());
    case 26: {
      PROGRAM_CODE_OPTIONS options;
      options.options.count = static_cast<int32_t>(input.Word());
      return protocol.SendCodeOptionEx(options);
    }
    default: {
      MONITOR_REPORT report;
      return protocol.WaitMonitorReport(&report);
    }
  }
}

// Every request the protocol wrote is a whole frame: A5, its command, its length, its check.
void CheckRequests(const std::vector<std::vector<uint8_t>>& writes) {
  for (const std::vector<uint8_t>& frame : writes) {
    FUZZ_CHECK(frame.size() >= kFrameOverhead && frame.size() <= kMaxRequestFrame);
    FUZZ_CHECK(frame[0] == kRequestSync && (frame[2] << 8 | frame[3]) == static_cast<int>(frame.size()));
    FUZZ_CHECK(FrameCheckByte(frame.data(), frame.size() - 1) == frame.back());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Chip names find their identity bytes in the sample "MCU8/chipIdInfo.ini".
  static const testkit::CProgramFolder folder(testkit::ProgramContent::kSampleData);
  CFuzzInput input(data, size);
  const bool hid = input.Flag();
  auto* device = new CFakeDevice(hid ? DEVICE_KIND_HID : DEVICE_KIND_COM);
  const std::shared_ptr<CFakeDeviceLog> log = device->Log();
  CFakeWriterManager manager;
  manager.hasUser = false;
  CMCU8Protocol_V0 protocol(&manager, device);
  protocol.SetTimeouts({0, 0, 0, 0, 0});

  for (int commands = 0; commands < kMostCommands && !input.Empty(); ++commands) {
    const int command = static_cast<int>(input.Pick(kCommands));
    // The monitor's reports come unasked; everything else answers a request.
    const bool unasked = command == kCommands - 1;
    for (int answers = input.Pick(6); answers > 0; --answers) {
      std::vector<std::vector<uint8_t>> pieces = Pieces(input, ReplyBytes(input), hid);
      if (!unasked) {
        device->QueueAnswer(std::move(pieces));
        continue;
      }
      for (std::vector<uint8_t>& piece : pieces) device->QueueInput(std::move(piece));
    }
    const uint8_t event = input.Byte();
    if (event == 0xF0) device->SetWriteResult(-2);
    if (event == 0xF1) protocol.SetCancel();
    if (event == 0xF2) manager.stop.Set();
    const int result = RunCommand(command, input, protocol);
    FUZZ_CHECK(IsResult(result));
    // A sink that cancels a sending leaves the error code alone, as the frame layer's
    // contract has it; every other failure is kept.
    if (result < 0)
      FUZZ_CHECK(protocol.GetErrorCode() == result ||
                 (result == WRITER_E_CANCELLED && protocol.GetErrorCode() == 0));
    FUZZ_CHECK(protocol.GetErrorText() != nullptr && protocol.GetWriterModelName() != nullptr);
  }
  device->Close();
  CheckRequests(log->Writes());
  return 0;
}

}  // namespace velmora
