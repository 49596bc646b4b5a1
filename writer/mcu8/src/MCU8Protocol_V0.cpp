/*
 * Talks to a chip writer in request and reply frames: queries, settings, downloads, chip
 * operations and monitor reports. Ask is the usual path: Exchange resets the error, writes and
 * waits for a reply, then Ask tests for a refusal and checks the frame. ReadLoop and ChunkTransfer
 * call WriteRequest and ReadReply themselves, because they repeat them for each packet. A reply
 * that failed to come sets lateReplyPossible_, and the next WriteRequest then resynchronises
 * before it sends. The calls guarded by PassGate depend on the version that ReadDeviceState
 * stores. Success is 1 throughout the exchange methods.
 */
#include "mcu8/MCU8Protocol_V0.h"

#include <algorithm>
#include <cstring>

#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/Mcu8Requests.h"
#include "mcu8/ReplyReader.h"
#include "mcu8/WriterStatus.h"
#include "platform/byteorder.h"
#include "platform/errors.h"
#include "writer/WriterGenerations.h"
#include "writer/WriterIdentify.h"

namespace velmora::mcu8v0 {

CMCU8Protocol_V0::CMCU8Protocol_V0(IWriterManager* owner, IDeviceObj* device)
    : CWriterProtocol(owner, device) {
  // ReadUserConfig fills the bytes a short reply does not cover with the same 0xFF, so the two
  // fills must stay equal.
  std::memset(userConfigFrame_, 0xFF, sizeof userConfigFrame_);
}

int CMCU8Protocol_V0::IsDevicePath(const char* path) { return IsMcu8V0DevicePath(path); }

const char* CMCU8Protocol_V0::GetFirmwareVersionText() {
  // High byte, then low byte, both in hexadecimal: 0x0215 gives "02.15". The text is kept in a
  // member so that the returned pointer outlives this call; the next call replaces it.
  firmwareVersionText_ = FormatText("%02X.%02X", firmwareVersion_ >> 8, firmwareVersion_ & 0xFF);
  return firmwareVersionText_.c_str();
}

const char* CMCU8Protocol_V0::GetWriterModelName() { return WriterModelName(model_); }

void CMCU8Protocol_V0::ResetError() {
  // Bytes carried over from an earlier read must not be taken for part of the next answer.
  // WaitMonitorReport calls the base reset instead, because it wants to keep them.
  carried_.clear();
  CWriterProtocol::ResetError();
}

int CMCU8Protocol_V0::Fail(int code) {
  // After a timeout or a failed transfer the writer may still answer the old request. Bad data
  // leaves the flag alone, since in that case a reply did arrive.
  if (code == WRITER_E_IO_TIMEOUT || code == WRITER_E_IO_FAILED) NoteUnanswered();
  SetErrorCode(code);
  return code;
}

void CMCU8Protocol_V0::NoteUnanswered() { lateReplyPossible_ = true; }

int CMCU8Protocol_V0::WriteRequest(const REQUEST_FRAME& request) {
  // A late reply could pass for the answer to the new request, so the line is brought back in step
  // first. If that fails, the new request is not sent at all.
  if (lateReplyPossible_) {
    const int resynchronised = Resynchronise();
    if (resynchronised != 1) return resynchronised;
  }
  const int written = GetDevice()->Write(request.data(), request.size, timeouts_.writeMs);
  return written <= 0 ? Fail(written) : written;
}

int CMCU8Protocol_V0::Resynchronise() {
  // Cleared before the attempt, so that Fail can set it again: a resynchronisation that times out
  // is then tried anew by the next request.
  lateReplyPossible_ = false;
  const REQUEST_FRAME request = ResyncRequest();
  const int written = GetDevice()->Write(request.data(), request.size, timeouts_.writeMs);
  if (written <= 0) return Fail(written);
  // The late reply may take as long again as the wait it missed.
  const uint32_t waitMs = std::max(timeouts_.replyMs, lastWaitMs_);
  // The wait above had to be computed before ReadFrame, which overwrites lastWaitMs_. If a chip
  // write waited 20000 ms and replyMs were 3000, this wait lasts up to 20000 ms.
  ReplyBuffer reply;
  const int read =
      ReadFrame(reply, waitMs, [this](const ReplyBuffer& frame) { return IsResyncAnswer(frame); });
  return read <= 0 ? Fail(read) : 1;
}

REQUEST_FRAME CMCU8Protocol_V0::ResyncRequest() const { return DeviceStateRequest(0); }

// Tells the answer to ResyncRequest from a late reply to something else by its exact length, its
// check byte and the version it carries. The check byte is compared here directly because
// CheckReplyXor would shorten the reply's lengths.
bool CMCU8Protocol_V0::IsResyncAnswer(const ReplyBuffer& reply) const {
  constexpr uint16_t kDeviceStateReply = kFrameOverhead + 2;
  if (reply.length != kDeviceStateReply || reply.command == MCU8_REPLY_MONITOR_REPORT ||
      FrameCheckByte(reply.frame, kDeviceStateReply - 1) != reply.frame[kDeviceStateReply - 1])
    return false;
  const uint16_t version = static_cast<uint16_t>(reply.frame[4] << 8 | reply.frame[5]);
  // Until ReadDeviceState has stored a version there is nothing to compare with, so a frame of the
  // right shape is enough.
  return firmwareVersion_ == 0 || version == firmwareVersion_;
}

bool CMCU8Protocol_V0::IsStatusFrame(uint8_t code) const {
  return code == MCU8_REPLY_STATUS || code == MCU8_REPLY_READ_STATUS;
}

bool CMCU8Protocol_V0::FrameStatus(const ReplyBuffer& reply, int& status) const {
  // A frame of header and check byte alone has no status byte; frame[4] would then be the check
  // byte.
  if (reply.length <= kFrameOverhead) return false;
  status = NormalizeWriterStatus(reply.frame[4]);
  return true;
}

// Returns 0 when the reply is no refusal and an error code when it is one or is damaged. On 0 the
// frame has not been through CheckReplyXor, so the caller can still check it at full length.
int CMCU8Protocol_V0::Refusal(ReplyBuffer& reply, uint8_t code) {
  if (reply.command == code || !IsStatusFrame(reply.command)) return 0;
  int status = 0;
  if (!FrameStatus(reply, status)) return Fail(WRITER_E_BAD_DATA);
  // A status that says all went well answers a request that takes any answer.
  if (status == 0) return code == 0 ? 0 : Fail(WRITER_E_BAD_DATA);
  // The status text is reported only once the frame proves intact; a damaged frame is bad data,
  // not a refusal.
  if (CheckReplyXor(reply, reply.length, 0) == 0) return Fail(WRITER_E_BAD_DATA);
  SetError(WRITER_E_BAD_PARAM, "%s", WriterStatusText(status));
  return WRITER_E_BAD_PARAM;
}

int CMCU8Protocol_V0::ReadFrame(ReplyBuffer& reply, uint32_t timeoutMs, const ANSWER_TEST& answers) {
  // Remembered for Resynchronise, which must allow a late reply at least this long.
  lastWaitMs_ = timeoutMs;
  return ReadAnswerFrom(
      GetDevice(), [this] { return Stopped(); }, reply, timeoutMs, answers, &carried_);
}

int CMCU8Protocol_V0::PassGate() {
  // A version equal to the gate passes. The version comes from ReadDeviceState, so that has to
  // succeed before a gated call.
  if (firmwareVersion_ >= kGatedFirmwareVersion) return 1;
  SetError(WRITER_E_FIRMWARE_TOO_OLD, "%s", kFirmwareTooOldText);
  return WRITER_E_FIRMWARE_TOO_OLD;
}

bool CMCU8Protocol_V0::Stopped() {
  // WaitStop(0) asks without waiting. A protocol without an owner can be stopped only through
  // IsCancelled.
  return IsCancelled() != 0 || (GetOwner() != nullptr && GetOwner()->WaitStop(0) != 0);
}

// Chooses the error for a transfer that was stopped. With keep the cancel is also recorded as the
// current error; without it the code is only returned. The IsCancelled case goes through Fail and
// is recorded either way.
int CMCU8Protocol_V0::Interrupted(bool keep) {
  // A removed writer failed whoever else asked to stop: it is no cancel of the operator's.
  if (IsCancelled() != 0) return Fail(WRITER_E_IO_FAILED);
  if (keep) SetErrorCode(WRITER_E_CANCELLED);
  return WRITER_E_CANCELLED;
}

int CMCU8Protocol_V0::Pause(uint32_t pauseMs) {
  // The wait doubles as the stop test, so a stop request cuts the pause short. With a pause of 0
  // it still tests for a stop; without an owner there is no wait.
  const bool stopping = IsCancelled() != 0 || (GetOwner() != nullptr && GetOwner()->WaitStop(pauseMs) != 0);
  return stopping ? Interrupted(true) : 0;
}

int CMCU8Protocol_V0::ReadReply(ReplyBuffer& reply, uint32_t timeoutMs,
                                std::initializer_list<uint8_t> codes) {
  // The captured list still points at the caller's array, so this test must not be kept beyond the
  // call.
  const auto answers = [this, codes](const ReplyBuffer& frame) {
    const uint8_t code = frame.command;
    // Only the wait for a report takes one; any other wait notes the writer's monitor mode.
    if (code == MCU8_REPLY_MONITOR_REPORT) {
      monitorReportsSeen_ = true;
      return false;
    }
    // An empty list takes any frame but a monitor report. Status frames pass even when not listed,
    // so that a refusal reaches the caller at once instead of ending in a timeout.
    return codes.size() == 0 || IsStatusFrame(code) ||
           std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  return ReadFrame(reply, timeoutMs, answers);
}

// One request and the wait for its reply. The frame is handed back unchecked: the caller must run
// CheckReplyXor, and Refusal where a status can stand for an error.
int CMCU8Protocol_V0::Exchange(const REQUEST_FRAME& request, ReplyBuffer& reply, uint32_t replyMs,
                               std::initializer_list<uint8_t> codes) {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  ResetError();
  const int written = WriteRequest(request);
  if (written <= 0) return written;
  const int read = ReadReply(reply, replyMs, codes);
  return read <= 0 ? Fail(read) : 1;
}

// Here n is the exact length the whole reply frame must have, and 0 accepts the length it came
// with. A code of 0 accepts any reply code. After success reply.length no longer counts the check
// byte.
int CMCU8Protocol_V0::Ask(const REQUEST_FRAME& request, uint32_t n, uint8_t code, ReplyBuffer& reply) {
  const int exchanged = code != 0 ? Exchange(request, reply, timeouts_.replyMs, {code})
                                  : Exchange(request, reply, timeouts_.replyMs);
  if (exchanged != 1) return exchanged;
  // The refusal test comes before the length and code checks, which a status frame could fail and
  // so hide the writer's own reason.
  if (const int refused = Refusal(reply, code); refused != 0) return refused;
  return CheckReplyXor(reply, n != 0 ? n : reply.length, code) != 0 ? 1 : Fail(WRITER_E_BAD_DATA);
}

int CMCU8Protocol_V0::Ask(const REQUEST_FRAME& request, uint32_t n, uint8_t code) {
  ReplyBuffer reply;
  return Ask(request, n, code, reply);
}

// Raw access for callers that judge the reply themselves: a status frame is returned like any
// other reply, because Refusal is not called.
int CMCU8Protocol_V0::SendCommand(uint8_t command, const uint8_t* payload, int length, ReplyBuffer& reply,
                                  uint32_t timeoutMs) {
  // Only the low byte of length counts, so 0x105 sends 5 bytes. A null payload is accepted when
  // that byte is 0.
  const size_t count = static_cast<size_t>(length) & 0xFF;
  if (payload == nullptr && count != 0) return InvalidArgument(0);
  const int exchanged = Exchange(BuildRequest(command, {payload, count}), reply, timeoutMs);
  if (exchanged != 1) return exchanged;
  return CheckReplyXor(reply, reply.length, 0) != 0 ? 1 : Fail(WRITER_E_BAD_DATA);
}

int CMCU8Protocol_V0::SendHostParameter(uint16_t number) {
  const int result = Ask(HostParameterRequest(number), 0, 0);
  // Kept only once the writer has accepted it; VerifyTiming sends the same number later.
  if (result == 1) hostNumber_ = number;
  return result;
}

// Only the two payload bytes are taken from kIdentifyRequest, behind its four header bytes;
// BuildRequest makes the header and check byte anew.
int CMCU8Protocol_V0::Identify(ReplyBuffer& reply) {
  // Any correct answer is one: its code tells the writer's kind, never a refusal.
  const int exchanged =
      Exchange(BuildRequest(MCU8_IDENTIFY, {kIdentifyRequest + 4, 2}), reply, timeouts_.replyMs);
  if (exchanged != 1) return exchanged;
  return CheckReplyXor(reply, reply.length, 0) != 0 ? 1 : Fail(WRITER_E_BAD_DATA);
}

int CMCU8Protocol_V0::IdentifyWriter() {
  ReplyBuffer reply;
  const int result = Identify(reply);
  // An intact answer with fewer than two payload bytes still returns 1 and leaves model_ as it
  // was.
  if (result != 1 || reply.payloadLength < 2) return result;
  // CheckReplyXor has taken the check byte off reply.length, so 1 is added to pass the size of the
  // whole frame.
  const int type = IdentifiedWriterType(reply.frame, reply.length + 1u);
  if (type >= 0) model_ = type;
  return 1;
}

int CMCU8Protocol_V0::ReadDeviceState(uint16_t version) {
  ReplyBuffer reply;
  const int result = Ask(DeviceStateRequest(version), 0, 0, reply);
  if (result != 1) return result;
  // A reply without the version bytes names no firmware.
  if (reply.payloadLength < 2) return Fail(WRITER_E_BAD_DATA);
  // Big-endian: payload bytes 02 15 become 0x0215. From here on PassGate and IsResyncAnswer
  // compare with this value.
  firmwareVersion_ = static_cast<uint16_t>(reply.payload[0] << 8 | reply.payload[1]);
  SetChipCount(1);
  return 1;
}

int CMCU8Protocol_V0::ReadDeviceInfo() {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  // Cleared after the gate but before the request, so a failed exchange leaves zeros rather than
  // the details of an earlier read.
  std::memset(writerIdBytes_, 0, sizeof writerIdBytes_);
  firmwareProgramVersion_ = 0;
  timingProgramVersion_ = 0;
  ReplyBuffer reply;
  const int result = Ask(ZeroWordRequest(MCU8_DEVICE_INFO), 0, MCU8_REPLY_DEVICE_INFO, reply);
  if (result != 1) return result;
  // The last field ends at frame byte 24, which is payload byte 20 after the four header bytes;
  // hence at least 21 payload bytes.
  if (reply.payloadLength < 21) return Fail(WRITER_E_BAD_DATA);
  std::memcpy(writerIdBytes_, reply.frame + 5, sizeof writerIdBytes_);
  firmwareProgramVersion_ = BigEndian32(reply.frame + 17);
  timingProgramVersion_ = BigEndian32(reply.frame + 21);
  return 1;
}

int CMCU8Protocol_V0::ReadProgramSummary(PROGRAM_SUMMARY* summary) {
  if (GetDevice() == nullptr || summary == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  // Only a call that passes the gate touches the summary; if the exchange then fails, the caller
  // finds it zeroed.
  std::memset(summary, 0, sizeof *summary);
  ReplyBuffer reply;
  const int result =
      Ask(ZeroWordRequest(MCU8_PROGRAM_SUMMARY), kProgramSummaryReplySize, MCU8_REPLY_PROGRAM_SUMMARY, reply);
  // FillProgramSummary reads at fixed offsets without a length of its own, so it relies on Ask
  // having matched the exact reply size.
  if (result == 1) FillProgramSummary(reply.frame, *summary);
  return result;
}

int CMCU8Protocol_V0::SendUserConfig(const uint8_t* bytes, int count) {
  if (bytes == nullptr) return InvalidArgument(0);
  return Ask(UserConfigRequest(bytes, count), 0, 0);
}

int CMCU8Protocol_V0::SendWriteConfig(const PRO_OPTION& options, const BODY_INFO& body) {
  return Ask(WriteConfigRequest(options, body), 0, 0);
}

int CMCU8Protocol_V0::FinishDownload(const DOWNLOAD_RECORD& record) {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  return Ask(FinishDownloadRequest(record), kDownloadRecordReplySize, MCU8_REPLY_FINISH_DOWNLOAD);
}

int CMCU8Protocol_V0::QueryMonitorState(MONITOR_STATE* state) {
  if (GetDevice() == nullptr || state == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  ReplyBuffer reply;
  const int result =
      Ask(BuildRequest(MCU8_MONITOR_STATE), kDownloadRecordReplySize, MCU8_REPLY_MONITOR_STATE, reply);
  // Copied only after Ask has confirmed the fixed reply size. The first payload byte, at frame[4],
  // is skipped.
  if (result == 1) std::memcpy(state->bytes, reply.frame + 5, sizeof state->bytes);
  return result;
}

int CMCU8Protocol_V0::StartMonitor() {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  return Ask(BuildRequest(MCU8_START_MONITOR), kMonitorModeReplySize, MCU8_REPLY_MONITOR_STARTED);
}

int CMCU8Protocol_V0::StopMonitor() {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  return Ask(BuildRequest(MCU8_STOP_MONITOR), kMonitorModeReplySize, MCU8_REPLY_MONITOR_STOPPED);
}

int CMCU8Protocol_V0::ReadUserConfig() {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  ReplyBuffer reply;
  const int result = Ask(BuildRequest(MCU8_READ_USER_CONFIG), 0, MCU8_REPLY_USER_CONFIG, reply);
  if (result != 1) return result;
  // A shorter reply leaves the rest of the record as it was before the first read.
  const size_t taken = std::min<size_t>(reply.length + 1u, sizeof userConfigFrame_);
  // The old record is overwritten only now, so a failed read keeps the last good one. What is
  // stored is the whole frame, header and check byte included, cut to the record's size.
  std::memset(userConfigFrame_, 0xFF, sizeof userConfigFrame_);
  std::memcpy(userConfigFrame_, reply.frame, taken);
  return 1;
}

int CMCU8Protocol_V0::SendModelInfo(const BODY_INFO& body) {
  return Ask(ModelInfoRequest(body), kModelInfoReplySize, MCU8_REPLY_DONE);
}

// Two results are kept apart: the return value says whether the exchange worked, *status what the
// writer reported. A return of 1 with a nonzero *status is thus an operation the writer answered
// but did not pass.
int CMCU8Protocol_V0::ChipOperation(uint8_t command, uint32_t replyMs, int* status, uint32_t* value) {
  if (status != nullptr) *status = 0;
  if (GetDevice() == nullptr || status == nullptr) return InvalidArgument(0);
  ReplyBuffer reply;
  const int exchanged = Exchange(BuildRequest(command), reply, replyMs, {MCU8_REPLY_DONE, MCU8_REPLY_STATUS});
  if (exchanged != 1) return exchanged;
  // MCU8_REPLY_STATUS is the regular answer and is handled below, so this branch is for the other
  // status code, MCU8_REPLY_READ_STATUS.
  if (reply.command != MCU8_REPLY_STATUS && IsStatusFrame(reply.command)) {
    // Refused in place of its answer: the refusal's status is the operation's.
    const bool refused = FrameStatus(reply, *status) && *status != 0;
    return refused && CheckReplyXor(reply, reply.length, 0) != 0 ? 1 : Fail(WRITER_E_BAD_DATA);
  }
  if (CheckReplyXor(reply, kChipOperationReplySize, 0) == 0) return Fail(WRITER_E_BAD_DATA);
  // A plain done frame leaves *status at the 0 set on entry and does not touch *value.
  if (reply.command == MCU8_REPLY_DONE) return 1;
  if (reply.command != MCU8_REPLY_STATUS) return Fail(WRITER_E_BAD_DATA);
  *status = NormalizeWriterStatus(reply.frame[4]);
  if (value != nullptr) *value = BigEndian32(reply.frame + 5);
  return 1;
}

int CMCU8Protocol_V0::CheckEmpty(int* status) {
  return ChipOperation(MCU8_CHECK_EMPTY, timeouts_.replyMs, status, nullptr);
}

int CMCU8Protocol_V0::WriteChip(int* status, uint32_t* value) {
  // ChipOperation takes a null value, but a write must have somewhere to report it. The status is
  // still zeroed, as ChipOperation does for its own argument errors.
  if (value == nullptr) {
    if (status != nullptr) *status = 0;
    return InvalidArgument(0);
  }
  return ChipOperation(MCU8_WRITE_CHIP, timeouts_.writeChipMs, status, value);
}

int CMCU8Protocol_V0::VerifyChip(int* status) {
  return ChipOperation(MCU8_VERIFY_CHIP, timeouts_.replyMs, status, nullptr);
}

// Fetches data by sending the same request again for each packet until an end frame, a refusal, a
// short packet, silence after data, or the sink ends the read. As in ChipOperation, a return of 1
// can come with a nonzero *status.
int CMCU8Protocol_V0::ReadLoop(uint8_t command, uint8_t dataCode, uint8_t endCode, uint32_t expectedBytes,
                               IWDataSocket* sink, int* status, TRANSFER_CONTEXT* context) {
  if (status != nullptr) *status = 0;
  IDeviceObj* device = GetDevice();
  if (device == nullptr || sink == nullptr || status == nullptr) return InvalidArgument(0);
  const bool chipRead = command == MCU8_READ_CHIP;
  ResetError();
  // An earlier read may have been left halfway; without this the first request could continue that
  // one instead of starting over.
  EndUnfinishedRead();
  ReplyBuffer reply;
  const REQUEST_FRAME request = BuildRequest(command);
  uint32_t received = 0;
  // Data that stop short of the size the read must bring were lost, however their end looked.
  const auto dataEnd = [&] {
    readLeftOpen_ = false;
    return received < expectedBytes ? Fail(WRITER_E_BAD_DATA) : 1;
  };
  // Counts the packets delivered so far, which decides below whether silence is an end or a
  // failure.
  for (int packets = 0;; ++packets) {
    const int written = WriteRequest(request);
    if (written <= 0) return written;
    const int read = ReadReply(reply, timeouts_.replyMs, {dataCode, endCode, MCU8_REPLY_READ_STATUS});
    // Silence (or, for a chip, something that is no frame) after the data ends the read; before
    // any data it is the failure it is.
    const bool ending = read == WRITER_E_IO_TIMEOUT || (chipRead && read == WRITER_E_BAD_DATA);
    if (ending && packets > 0) {
      // The last request got no usable answer even though the read may succeed, so the flag is set
      // by hand; dataEnd does not set it.
      NoteUnanswered();
      return dataEnd();
    }
    if (read <= 0) return Fail(read);
    if (CheckReplyXor(reply, reply.length, 0) == 0) return Fail(WRITER_E_BAD_DATA);
    // A status frame must carry its status byte; one of another code than the end refuses.
    const bool hasStatus = reply.payloadLength > 0;
    const bool refused = reply.command != endCode && IsStatusFrame(reply.command);
    if (reply.command == endCode || refused) readLeftOpen_ = false;
    // The end frame of a buffer read carries no result to look at, so it is success as it stands.
    if (reply.command == endCode && !chipRead) return 1;
    if (reply.command == endCode || refused) {
      if (!hasStatus) return Fail(WRITER_E_BAD_DATA);
      *status = reply.command == endCode ? (reply.payload[0] != 0 ? 1 : 0)
                                         : NormalizeWriterStatus(reply.payload[0]);
      // An end that says all went well cannot come before the data it owes.
      return *status == 0 ? dataEnd() : 1;
    }
    if (reply.command != dataCode) return Fail(WRITER_E_BAD_DATA);
    // From its first packet until it shows its end, the writer is in the middle of the read.
    readLeftOpen_ = true;
    const int taken = sink->OnDataReceived(reply.payload, reply.payloadLength, context);
    // The sink's negative answer stops the read with readLeftOpen_ still set, so the next ReadLoop
    // closes it first.
    if (taken < 0) return Interrupted(true);
    received += reply.payloadLength;
    // The sink has all it wants: success without the size test, and the writer's read stays marked
    // as open.
    if (taken == 0) return 1;
    // A packet below the full chunk size is the last one. Data that fill their last chunk exactly
    // have no such packet and end by an end frame or by silence.
    if (reply.payloadLength < kChunkSize) return dataEnd();
    if (Stopped()) return Interrupted(true);
  }
}

void CMCU8Protocol_V0::EndUnfinishedRead() {
  if (!readLeftOpen_) return;
  // Cleared first, so that the attempt is made only once, whatever its outcome.
  readLeftOpen_ = false;
  // Any other request ends the writer's read; the identify request changes nothing else.
  ReplyBuffer reply;
  static_cast<void>(Identify(reply));
  // The caller's read must not start with an error left by this side request. If the identify
  // timed out, the next WriteRequest resynchronises.
  ResetError();
}

int CMCU8Protocol_V0::ReadChip(IWDataSocket* sink, int* status, TRANSFER_CONTEXT* context,
                               uint32_t programBytes) {
  // programBytes is the least the read must bring: with 8192 expected, data that end after 8000
  // bytes give WRITER_E_BAD_DATA.
  return ReadLoop(MCU8_READ_CHIP, MCU8_REPLY_CHIP_DATA, MCU8_REPLY_STATUS, programBytes, sink, status,
                  context);
}

int CMCU8Protocol_V0::ReadWriterBuffer(IWDataSocket* sink, int* status, TRANSFER_CONTEXT* context) {
  // An expected size of 0 switches the size test off, so any total is accepted.
  return ReadLoop(MCU8_READ_WRITER_BUFFER, MCU8_REPLY_BUFFER_DATA, MCU8_REPLY_BUFFER_END, 0, sink, status,
                  context);
}

// Sends the data in chunk frames, each waiting for its reply before the next goes out. It neither
// resets the error nor checks the arguments; Download does both beforehand.
int CMCU8Protocol_V0::ChunkTransfer(uint8_t command, const uint8_t* data, int count, IWDataSocket* sink,
                                    TRANSFER_CONTEXT* context) {
  ReplyBuffer reply;
  for (size_t sent = 0; sent < static_cast<size_t>(count);) {
    // The last piece may be short, and ChunkRequest pads it: one and a half chunks of data go out
    // as two full-sized frames.
    const size_t piece = std::min(kChunkSize, static_cast<size_t>(count) - sent);
    const REQUEST_FRAME chunk = ChunkRequest(command, data + sent, piece);
    const int written = WriteRequest(chunk);
    if (written <= 0) return written;
    // Any reply frame acknowledges the chunk, but a refusal.
    const int read = ReadReply(reply, timeouts_.replyMs);
    if (read <= 0) return Fail(read);
    if (const int refused = Refusal(reply, 0); refused != 0) return refused;
    if (sink != nullptr) {
      // The sink sees the chunk as sent, with its 0xFF padding, so the sizes it adds up can exceed
      // count.
      const int going = sink->OnDataSent(chunk.data() + kFrameHeader, kChunkSize, context);
      if (going < 0) return Interrupted(false);
      // A 0 from the sink ends the chunks but counts as success, so Download goes on to the
      // closing command.
      if (going == 0) return 1;
    }
    sent += piece;
    // The closing frame is still to come after the last chunk.
    const int paused = Pause(sent < static_cast<size_t>(count) ? timeouts_.chunkPauseMs : 0);
    if (paused != 0) return paused;
  }
  return 1;
}

int CMCU8Protocol_V0::Download(uint8_t chunkCommand, uint8_t closingCommand, const uint8_t* data, int count,
                               IWDataSocket* sink, TRANSFER_CONTEXT* context) {
  if (GetDevice() == nullptr || data == nullptr || count <= 0) return InvalidArgument(0);
  // Reset once for the whole transfer; the closing Ask resets again through Exchange.
  ResetError();
  const int transferred = ChunkTransfer(chunkCommand, data, count, sink, context);
  // The closing command is withheld after a failed or interrupted transfer.
  if (transferred != 1) return transferred;
  return Ask(BuildRequest(closingCommand), 0, 0);
}

int CMCU8Protocol_V0::DownloadFirmware(const uint8_t* data, int count, IWDataSocket* sink,
                                       TRANSFER_CONTEXT* context) {
  return Download(MCU8_FIRMWARE_CHUNK, MCU8_FIRMWARE_DONE, data, count, sink, context);
}

int CMCU8Protocol_V0::DownloadProgram(const uint8_t* data, int count, IWDataSocket* sink,
                                      TRANSFER_CONTEXT* context) {
  return Download(MCU8_PROGRAM_CHUNK, MCU8_PROGRAM_DONE, data, count, sink, context);
}

int CMCU8Protocol_V0::DownloadTiming(const uint8_t* data, int count, IWDataSocket* sink,
                                     TRANSFER_CONTEXT* context) {
  return Download(MCU8_TIMING_CHUNK, MCU8_TIMING_DONE, data, count, sink, context);
}

int CMCU8Protocol_V0::SendRollCode(const ROLL_CODE& settings) {
  return Ask(RollCodeRequest(settings), kModelInfoReplySize, MCU8_REPLY_DONE);
}

int CMCU8Protocol_V0::VerifyTiming(const char* chipName) {
  if (chipName == nullptr) return InvalidArgument(0);
  // Uses the number last accepted by SendHostParameter, so that call belongs before this one.
  return Ask(VerifyTimingRequest(chipName, hostNumber_), 0, 0);
}

int CMCU8Protocol_V0::SendChipInfo(const char* chipName, const char* package) {
  if (chipName == nullptr) return InvalidArgument(0);
  return Ask(ChipInfoRequest(chipName, package != nullptr ? package : ""), 0, 0);
}

int CMCU8Protocol_V0::SendCodeOption(uint32_t word) { return Ask(CodeOptionRequest(word), 0, 0); }

int CMCU8Protocol_V0::SendCodeOptionEx(const PROGRAM_CODE_OPTIONS& options) {
  return Ask(CodeOptionExRequest(options), kCodeOptionExReplySize, MCU8_REPLY_CODE_OPTION_EX);
}

// Listens without sending a request. It calls ReadFrame directly because the filter in ReadReply
// drops monitor reports.
int CMCU8Protocol_V0::WaitMonitorReport(MONITOR_REPORT* report) {
  if (GetDevice() == nullptr || report == nullptr) return InvalidArgument(0);
  if (PassGate() != 1) return WRITER_E_FIRMWARE_TOO_OLD;
  // The reports come unasked, so what waits must not be flushed.
  CErrorSupport::ResetError();
  ReplyBuffer reply;
  const int read = ReadFrame(reply, timeouts_.monitorReportMs, [](const ReplyBuffer& frame) {
    return frame.command == MCU8_REPLY_MONITOR_REPORT;
  });
  if (read == WRITER_E_IO_TIMEOUT) {
    // No report waiting is no reply owed: nothing can come late.
    SetErrorCode(read);
    return read;
  }
  if (read <= 0) return Fail(read);
  // The exact size is required, since FillMonitorChips reads at fixed offsets.
  if (CheckReplyXor(reply, kMonitorReportSize, MCU8_REPLY_MONITOR_REPORT) == 0)
    return Fail(WRITER_E_BAD_DATA);
  // These fields are not in the frame: they are the values stored by IdentifyWriter,
  // ReadDeviceState and ReadDeviceInfo, and are as current as those calls.
  report->model = model_;
  report->firmwareVersion = firmwareVersion_;
  std::memcpy(report->writerId, writerIdBytes_, sizeof report->writerId);
  report->firmwareProgramVersion = firmwareProgramVersion_;
  report->timingProgramVersion = timingProgramVersion_;
  FillMonitorChips(reply.frame, *report);
  return 1;
}

}  // namespace velmora::mcu8v0
