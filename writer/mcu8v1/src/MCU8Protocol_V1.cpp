/*
 * Moves data blocks to and from a writer as request and reply frames over the version 0 frame
 * layer, which it extends. WriteData announces a block's kind and length and, once the writer
 * accepts them, sends it in fixed-size numbered chunks. ReadData first asks how much there is and
 * then requests packets until that amount has arrived. The first byte of the caller's buffer names
 * the kind in both directions. The transfer methods return 1 when done or when the sink ends the
 * transfer early; a refusal gives 0, with the writer's reason in the status.
 */
#include "mcu8v1/MCU8Protocol_V1.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/WriterErrors.h"
#include "mcu8/ReplyReader.h"
#include "mcu8/WriterStatus.h"
#include "platform/byteorder.h"
#include "platform/errors.h"
#include "writer/WriterGenerations.h"
#include "writer/WriterIdentify.h"

namespace velmora::mcu8v1 {

using mcu8v0::BuildRequest;
using mcu8v0::CheckReplyXor;
using mcu8v0::ReplyBuffer;
using mcu8v0::REQUEST_FRAME;

namespace {

// The payload of the transfer requests and of the announcement: the kind and a number.
std::array<uint8_t, 5> KindAndNumber(uint8_t kind, uint32_t number) {
  // The other four bytes are filled with the number, high byte first: kind 3 and number 300 give
  // 03 00 00 01 2C.
  std::array<uint8_t, 5> payload{kind};
  WriteBigEndian(payload.data() + 1, number, 4);
  return payload;
}

// The status of a transfer reply needs its kind and four status bytes.
constexpr uint16_t kStatusPayload = 5;

}  // namespace

// Reads reply[5] to reply[8], so the caller must have checked that the frame reaches that far. A
// non-zero last byte is the status by itself; the whole word counts only when that byte is 0.
// Bytes 00 00 01 05 give 5, while 00 00 01 00 give 256, each before normalizing.
int ReplyStatus(const uint8_t* reply) {
  const uint32_t status = reply[8] != 0 ? reply[8] : BigEndian32(reply + 5);
  return mcu8v0::NormalizeWriterStatusV1(status);
}

CMCU8Protocol_V1::CMCU8Protocol_V1(IWriterManager* owner, IDeviceObj* device)
    : CMCU8Protocol_V0(owner, device) {}

int CMCU8Protocol_V1::IsDevicePath(const char* path) { return IsMcu8V1DevicePath(path); }

void CMCU8Protocol_V1::SetTimeouts(const MCU8V1_TIMEOUTS& timeouts) {
  // The full set stays here because the start, chunk and pause times are used by this class's own
  // transfers.
  timeouts_ = timeouts;
  // The frame layer underneath writes and settles as this writer's time-outs say.
  mcu8v0::MCU8_TIMEOUTS frames;
  frames.writeMs = timeouts.writeMs;
  frames.replyMs = timeouts.replyMs;
  CMCU8Protocol_V0::SetTimeouts(frames);
}

REQUEST_FRAME CMCU8Protocol_V1::ResyncRequest() const {
  return BuildRequest(kIdentifyCommand, {kIdentifyRequest + 4, 2});
}

// An answer counts once it identifies writer type 0 and its last byte matches the check byte
// computed over the bytes before it.
bool CMCU8Protocol_V1::IsResyncAnswer(const ReplyBuffer& reply) const {
  return IdentifiedWriterType(reply.frame, reply.length) == 0 &&
         FrameCheckByte(reply.frame, reply.length - 1u) == reply.frame[reply.length - 1u];
}

bool CMCU8Protocol_V1::IsStatusFrame(uint8_t code) const {
  return code == MCU8V1_REPLY_WRITE_START || code == MCU8V1_REPLY_WRITE_CHUNK;
}

bool CMCU8Protocol_V1::FrameStatus(const ReplyBuffer& reply, int& status) const {
  // ReplyStatus reads at fixed offsets, so a shorter frame yields no status and leaves the
  // argument untouched.
  if (reply.length < kTransferFrameSize) return false;
  status = ReplyStatus(reply.frame);
  return true;
}

// One request and its reply. A result of 1 means the reply arrived and its check byte holds; its
// command and payload are still the caller's to judge. A failed write is returned as it came,
// while a failed read or a bad check byte goes through Fail.
int CMCU8Protocol_V1::Exchange(const REQUEST_FRAME& request, ReplyBuffer& reply, uint32_t replyMs,
                               std::initializer_list<uint8_t> codes) {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  const int written = WriteRequest(request);
  if (written <= 0) return written;
  const int read = ReadReply(reply, replyMs, codes);
  if (read <= 0) return Fail(read);
  return CheckReplyXor(reply, reply.length, 0) != 0 ? 1 : Fail(WRITER_E_BAD_DATA);
}

int CMCU8Protocol_V1::Handshake() {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  ResetError();
  ReplyBuffer reply;
  const int exchanged =
      Exchange(BuildRequest(kIdentifyCommand, {kIdentifyRequest + 4, 2}), reply, timeouts_.replyMs);
  if (exchanged != 1) return exchanged;
  const uint8_t* frame = reply.frame;
  // The payload starts at frame[4], so two payload bytes must be present before the type code is
  // compared. A valid reply with another type code gives 0.
  const bool writer = reply.payloadLength >= 2 && frame[0] == kReplySync && frame[1] == kReplyDone &&
                      frame[4] == kWriterTypeCodes[0][0] && frame[5] == kWriterTypeCodes[0][1];
  return writer ? 1 : 0;
}

int CMCU8Protocol_V1::WriteData(int* status, IWDataSocket* sink, const uint8_t* data, uint32_t length,
                                TRANSFER_CONTEXT* context) {
  if (GetDevice() == nullptr || sink == nullptr || status == nullptr || data == nullptr || length == 0)
    return InvalidArgument(0);
  ResetError();
  // Nothing goes out to a writer that is gone or a library that stops.
  if (const int stopped = Pause(0); stopped != 0) return stopped;
  // The kind byte is also part of the data: the chunks start at data[0], and length counts it.
  const int started = StartDataTransfer(status, data[0], length);
  if (started != 1) return started;
  return SendDataChunks(status, sink, data, length, context);
}

int CMCU8Protocol_V1::StartDataTransfer(int* status, uint8_t kind, uint32_t length) {
  if (GetDevice() == nullptr || status == nullptr) return InvalidArgument(0);
  ReplyBuffer reply;
  const int exchanged =
      Exchange(BuildRequest(MCU8V1_WRITE_START, KindAndNumber(kind, length)), reply, timeouts_.startReplyMs);
  if (exchanged != 1) return exchanged;
  // A writer that does not name the kind has not taken this block; a status frame of the
  // chunks in place of the answer refuses it with its status.
  if (reply.payloadLength < 1 || reply.frame[4] != kind || !IsStatusFrame(reply.command)) return 0;
  if (reply.payloadLength < kStatusPayload) return Fail(WRITER_E_BAD_DATA);
  *status = ReplyStatus(reply.frame);
  // Both conditions matter: a chunk status frame carrying status 0 still gives 0, so WriteData
  // sends no chunks after it.
  return *status == 0 && reply.command == MCU8V1_REPLY_WRITE_START ? 1 : 0;
}

int CMCU8Protocol_V1::SendDataChunks(int* status, IWDataSocket* sink, const uint8_t* data, uint32_t length,
                                     TRANSFER_CONTEXT* context) {
  if (GetDevice() == nullptr || sink == nullptr || status == nullptr || data == nullptr || length == 0)
    return InvalidArgument(0);
  const uint8_t kind = data[0];
  ReplyBuffer reply;
  std::array<uint8_t, 5 + kChunkData> payload{};
  uint32_t sent = 0;
  for (uint32_t chunk = 0; sent < length; ++chunk) {
    // The last piece may be shorter: a block of kChunkData + 1 bytes goes out as a full chunk 0
    // and a chunk 1 with one byte of data.
    const uint32_t piece = std::min<uint32_t>(kChunkData, length - sent);
    const std::array<uint8_t, 5> head = KindAndNumber(kind, chunk);
    std::copy(head.begin(), head.end(), payload.begin());
    std::memcpy(payload.data() + head.size(), data + sent, piece);
    // The buffer is reused for each chunk, so without this a short last piece would be followed by
    // bytes of the chunk before it. The frame keeps its full size.
    std::fill(payload.begin() + static_cast<long>(head.size() + piece), payload.end(), 0xFF);
    const REQUEST_FRAME request = BuildRequest(MCU8V1_WRITE_CHUNK, payload);
    const int exchanged = Exchange(request, reply, timeouts_.chunkReplyMs);
    if (exchanged != 1) return exchanged;
    // A valid reply that is not a status frame counts as acceptance, and the loop goes on.
    if (IsStatusFrame(reply.command)) {
      if (reply.payloadLength < kStatusPayload) return Fail(WRITER_E_BAD_DATA);
      *status = ReplyStatus(reply.frame);
      if (*status != 0) return 0;
    }
    // The sink sees the chunk as it was sent, padding included, so its byte total can exceed
    // length.
    const int going =
        sink->OnDataSent(request.data() + mcu8v0::kFrameHeader + head.size(), kChunkData, context);
    // Counted before the sink's answer is judged, so that sent equals length after the last chunk
    // and a negative answer there still ends in 1.
    sent += piece;
    // The writer acts on a block once its last chunk is in: a chip command is carried out with
    // its one chunk, whatever stops after it. Saying it was cancelled would be false.
    if (going < 0 && sent < length) return Interrupted(false);
    if (going == 0) return 1;
    if (sent < length) {
      const int paused = Pause(timeouts_.pauseMs);
      if (paused != 0) return paused;
    }
  }
  return 1;
}

int CMCU8Protocol_V1::ReadData(int* status, IWDataSocket* sink, const uint8_t* request, size_t requestLength,
                               TRANSFER_CONTEXT* context, uint32_t timeoutMs) {
  // Cleared ahead of the argument checks, so a later 0 result with status 0 means that the writer
  // gave no reason.
  if (status != nullptr) *status = 0;
  if (GetDevice() == nullptr || sink == nullptr || status == nullptr || request == nullptr ||
      requestLength == 0)
    return InvalidArgument(0);
  ResetError();
  uint32_t length = 0;
  // The caller's time-out covers this query alone; the packets that follow wait for
  // timeouts_.replyMs.
  const int announced = QueryDataLength(status, request[0], &length, timeoutMs);
  if (announced != 1) return announced;
  return ReceiveData(status, sink, request, length, context);
}

int CMCU8Protocol_V1::QueryDataLength(int* status, uint8_t kind, uint32_t* length, uint32_t timeoutMs) {
  if (GetDevice() == nullptr || status == nullptr || length == nullptr) return InvalidArgument(0);
  *length = 0;
  ReplyBuffer reply;
  const int exchanged = Exchange(BuildRequest(MCU8V1_READ_LENGTH, KindAndNumber(kind, 0)), reply, timeoutMs);
  if (exchanged != 1) return exchanged;
  // A status frame fills the status but still ends in 0 below, since it carries no length.
  if (IsStatusFrame(reply.command) && reply.payloadLength >= kStatusPayload)
    *status = ReplyStatus(reply.frame);
  if (reply.command != MCU8V1_REPLY_READ_LENGTH || reply.payloadLength < kStatusPayload) return 0;
  *length = BigEndian32(reply.frame + 5);
  // An announced length of 0 means there is nothing to fetch, and ReadData then requests no
  // packet.
  return *length != 0 ? 1 : 0;
}

int CMCU8Protocol_V1::ReceiveData(int* status, IWDataSocket* sink, const uint8_t* request, uint32_t length,
                                  TRANSFER_CONTEXT* context) {
  if (GetDevice() == nullptr || status == nullptr || sink == nullptr || request == nullptr)
    return InvalidArgument(0);
  // Built once and sent again for each packet: its number stays 0, so the request does not say
  // which part is wanted.
  const REQUEST_FRAME packetRequest = BuildRequest(MCU8V1_READ_PACKET, KindAndNumber(request[0], 0));
  ReplyBuffer reply;
  uint32_t received = 0;
  for (;;) {
    const int written = WriteRequest(packetRequest);
    if (written <= 0) return written;
    const int read = ReadReply(reply, timeouts_.replyMs, {MCU8V1_REPLY_READ_PACKET});
    // A writer that falls silent has stopped sending.
    if (read == WRITER_E_IO_TIMEOUT) {
      NoteUnanswered();
      return 0;
    }
    if (read <= 0) return Fail(read);
    if (CheckReplyXor(reply, reply.length, 0) == 0 || reply.payloadLength < kStatusPayload) {
      return Fail(WRITER_E_BAD_DATA);
    }
    // A status frame in place of the packet: the writer refused to go on.
    if (reply.command != MCU8V1_REPLY_READ_PACKET) {
      *status = ReplyStatus(reply.frame);
      return *status != 0 ? 0 : Fail(WRITER_E_BAD_DATA);
    }
    // What follows the five leading payload bytes is data: a payload of 37 bytes carries 32. The
    // size check above keeps this from wrapping below 0.
    const uint32_t count = reply.payloadLength - kStatusPayload;
    // An empty packet moves nothing: the writer has stopped sending (asking again would never
    // end, and the sink takes no bytes as emptying its buffer).
    if (count == 0) return 0;
    const int going = sink->OnDataReceived(reply.frame + kPacketDataOffset, count, context);
    if (going < 0) return Interrupted(true);
    if (going == 0) return 1;
    received += count;
    // The last packet reaches the sink whole, even when it runs past the announced length.
    if (received >= length) return 1;
    const int paused = Pause(timeouts_.pauseMs);
    if (paused != 0) return paused;
  }
}

}  // namespace velmora::mcu8v1
