/*
 * Identifies a writer over its raw device and puts a small executor on top of the shared one.
 * Creation builds the executor first and keeps it only when the identify exchange names a writer
 * type. After that, commands run in the base class, while the setters here change the state it
 * keeps, so a test can stage buffers and cancellation without a transfer.
 */
#include "testexec/TestExecutor.h"

#include <chrono>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// The writer type named by the first whole identify answer with a right check byte among the
// bytes, or -1.
int FindIdentifyAnswer(const std::vector<uint8_t>& bytes) {
  // Each sync byte is tried as a frame start, so a stray one does not hide a later answer. The
  // length is big-endian and counts the check byte: 00 0A means 10 bytes, with the check byte at
  // offset 9 covering the 9 before it. A frame still incomplete is passed over, and the caller
  // scans again once more bytes are in.
  for (size_t start = 0; start < bytes.size(); ++start) {
    if (bytes[start] != kReplySync) continue;
    const uint8_t* frame = bytes.data() + start;
    const size_t available = bytes.size() - start;
    const int type = IdentifiedWriterType(frame, available);
    if (type < 0) continue;
    const size_t length = static_cast<size_t>(frame[2]) << 8 | frame[3];
    if (length >= kIdentifyReplyMinimum + 1 && length <= available &&
        FrameCheckByte(frame, length - 1) == frame[length - 1]) {
      return type;
    }
  }
  return -1;
}

}  // namespace

int CTestProtocol::Identify(uint32_t timeoutMs) {
  ResetError();
  IDeviceObj* device = GetDevice();
  const int sent = device->Write(kIdentifyRequest, sizeof kIdentifyRequest, timeoutMs);
  if (sent != static_cast<int>(sizeof kIdentifyRequest)) {
    SetErrorCode(sent < 0 ? sent : WRITER_E_IO_FAILED);
    return GetErrorCode();
  }
  // HID reports start with their report number; serial bytes come as they arrive.
  const size_t skip = device->GetKind() == DEVICE_KIND_HID ? 1 : 0;
  // One deadline covers all the reads, but it starts after the write, which has a timeout of its
  // own.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> received;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    uint8_t frame[DEVICE_FRAME_SIZE + 1] = {};
    const int count = device->Read(frame, static_cast<uint32_t>(left));
    if (count == WRITER_E_IO_TIMEOUT) break;
    if (count < 0) {
      SetErrorCode(WRITER_E_IO_FAILED);
      return GetErrorCode();
    }
    // Bytes pile up across reads because an answer may arrive in parts. A HID report of 65 bytes
    // adds 64, and one with nothing after its number adds none.
    if (static_cast<size_t>(count) > skip) received.insert(received.end(), frame + skip, frame + count);
    const int type = FindIdentifyAnswer(received);
    if (type >= 0) return type;
  }
  // Silence counts as a timeout; bytes without a valid answer among them count as bad data.
  SetErrorCode(received.empty() ? WRITER_E_IO_TIMEOUT : WRITER_E_BAD_DATA);
  return GetErrorCode();
}

CProtocolExecutor* CTestExecutor::Create(CCmdQueue* writer, IDeviceObj* device) {
  if (writer == nullptr || device == nullptr) {
    SetLastError(static_cast<DWORD>(E_INVALIDARG));
    return nullptr;
  }
  return CreateIdentifiedExecutor<CTestExecutor>(writer, device);
}

// The base class is constructed before protocol_ and context_, so its constructor may keep their
// addresses but must not use the objects yet.
CTestExecutor::CTestExecutor(CCmdQueue* writer, IDeviceObj* device)
    : CProtocolExecutor(writer, device, &protocol_, &context_),
      protocol_(writer != nullptr ? writer->GetOwner() : nullptr, device) {
  protocol_.SetChipCount(kTestChipCount);
}

CTestExecutor::~CTestExecutor() = default;

void CTestExecutor::GetInfo(EXECUTOR_INFO& info) {
  CProtocolExecutor::GetInfo(info);
  info.writerId = "TEST" + std::to_string(info.deviceNumber);
  info.toolVersion = "1";
  info.firmwareVersion = protocol_.GetFirmwareVersionText();
  info.protocolName = "TEST";
  info.dataCatalog = "MCU8";
}

int CTestExecutor::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  // A check-only call leaves the name and receiving buffer of the last real command alone. A
  // command that is not an object gets an empty name.
  if (checkOnly == 0) {
    commandName_ = command.isObject() ? JsonToString(command["cmd"]) : std::string();
    receivingBuffer_ = -1;
  }
  return CProtocolExecutor::Execute(checkOnly, command, result);
}

void CTestExecutor::SetBuffer(int bufferId, const std::vector<uint8_t>& bytes) {
  // An id that matches no buffer here is ignored. A mask set by MaskBuffer stays in force over the
  // new bytes.
  auto lock = BufferLock();
  if (bufferId == BUFFER_WRITER) writerBuffer_ = bytes;
  if (bufferId >= BUFFER_FIRST_CHIP && bufferId < BUFFER_FIRST_CHIP + BUFFER_CHIP_COUNT) {
    chipBuffers_[static_cast<size_t>(bufferId - BUFFER_FIRST_CHIP)] = bytes;
  }
  if (bufferId == BUFFER_WRITER_INFO) writerInfoBuffer_ = bytes;
  if (bufferId == BUFFER_LOG) logBuffer_ = bytes;
}

void CTestExecutor::MaskBuffer(int bufferId, uint8_t fill) {
  auto lock = BufferLock();
  if (bufferId < 0 || bufferId >= static_cast<int>(displayStates_.size())) return;
  displayStates_[static_cast<size_t>(bufferId)] = {1, fill};
}

void CTestExecutor::SetCancelSwitches(int receive, int send) {
  receiveCancel_ = receive;
  sendCancel_ = send;
}

}  // namespace velmora
