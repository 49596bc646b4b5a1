// The frame layer of a version 1 MCU8 writer: the version 0 frames and reply reader, the
// identify handshake, and blocks moved either way. A block to the writer is announced (0x27)
// and sent in numbered chunks of 246 bytes (0x28), each acknowledged; a block from the writer
// has its length asked (0x29) and then comes packet by packet (0x2A). Used on the writer's
// command thread only; the abort flag and the manager's stop event end a transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "mcu8/MCU8Protocol_V0.h"
#include "writer/DataSocket.h"

namespace velmora::mcu8v1 {

// Block transfers.
enum MCU8V1_COMMAND : uint8_t {
  MCU8V1_WRITE_START = 0x27,
  MCU8V1_WRITE_CHUNK = 0x28,
  MCU8V1_READ_LENGTH = 0x29,
  MCU8V1_READ_PACKET = 0x2A,
};

enum MCU8V1_REPLY : uint8_t {
  MCU8V1_REPLY_WRITE_START = 0x89,
  MCU8V1_REPLY_WRITE_CHUNK = 0x8A,
  MCU8V1_REPLY_READ_LENGTH = 0x90,
  MCU8V1_REPLY_READ_PACKET = 0x91,
};

// The data bytes of one chunk; the last one is filled up with 0xFF.
constexpr size_t kChunkData = 246;
// A chunk frame: header, kind, 32-bit chunk number, data, check byte.
constexpr size_t kChunkFrameSize = 256;
// The requests and answers of the transfers: header, kind, a 32-bit number, check byte.
constexpr size_t kTransferFrameSize = 10;
// Where a packet's data starts in its reply.
constexpr size_t kPacketDataOffset = 9;

// How long the exchanges wait; tests make them short.
struct MCU8V1_TIMEOUTS {
  uint32_t writeMs = 3000;
  // The handshake and every packet of a read.
  uint32_t replyMs = 3000;
  uint32_t startReplyMs = 8000;
  uint32_t chunkReplyMs = 30000;
  // Between two chunks, and between two packets, waited on the manager's stop event.
  uint32_t pauseMs = 10;
  // The first answer of a read: the writer buffer's and the log's, any read of an MTP chip,
  // and a chip's data.
  uint32_t readMs = 3000;
  uint32_t mtpReadMs = 8000;
  uint32_t chipReadMs = 50000;
};

class CMCU8Protocol_V1 : public mcu8v0::CMCU8Protocol_V0 {
 public:
  // Neither is owned.
  CMCU8Protocol_V1(IWriterManager* owner, IDeviceObj* device);
  ~CMCU8Protocol_V1() override = default;

  // 1 for a version 1 writer's path: "VID_0484&PID_5753" anywhere, exact case.
  static int IsDevicePath(const char* path);

  void SetTimeouts(const MCU8V1_TIMEOUTS& timeouts);
  const MCU8V1_TIMEOUTS& Timeouts() const { return timeouts_; }

  // The identify exchange: 1 when the writer answers 5A 80 with the type code 22 33; 0 for any
  // other correct answer (no error code); -34 for a wrong check byte; else the exchange's
  // failure. The model stays 0.
  [[nodiscard]] int Handshake();

  // Every transfer needs a device, a sink and a status out: else 0 with E_INVALIDARG. The
  // status is the writer's, normalised (NormalizeWriterStatusV1); a failure of the exchange is
  // kept as the error code: -1, -2, -34, or what the device's write said.

  // Sends the block, whose first byte is its kind: 1 once every chunk was acknowledged, or at
  // once when the sink answers 0 (it has no context to go on with); 0 when the writer refused
  // it (the status out nonzero, or the kind not echoed, the status out then left as it was);
  // -35 when the sink cancelled with a chunk before the last, or the manager's stop came before
  // the block or between chunks; -2 when the writer was removed then. Nothing after the last
  // chunk undoes it: the writer holds the whole block and has acted on it.
  [[nodiscard]] int WriteData(int* status, IWDataSocket* sink, const uint8_t* data, uint32_t length,
                              TRANSFER_CONTEXT* context);
  // The announcement: 1 when the writer takes the block.
  [[nodiscard]] int StartDataTransfer(int* status, uint8_t kind, uint32_t length);
  // The chunks, numbered from 0.
  [[nodiscard]] int SendDataChunks(int* status, IWDataSocket* sink, const uint8_t* data, uint32_t length,
                                   TRANSFER_CONTEXT* context);

  // Receives the block of the kind the request's first byte names (the status out set to 0,
  // or to the status of a refusal): 1 once its length arrived (or the sink stopped it); 0 when
  // the writer announced no block, stopped sending or refused; -34 for a packet that is no
  // packet; -35 when the sink cancelled or the manager's stop came before the last packet, -2
  // when the writer's removal did: a cut block is never handed on as whole.
  [[nodiscard]] int ReadData(int* status, IWDataSocket* sink, const uint8_t* request, size_t requestLength,
                             TRANSFER_CONTEXT* context, uint32_t timeoutMs);
  // 1 and the announced length when the writer has a block of the kind; 0 when it has none,
  // or refused with the status.
  [[nodiscard]] int QueryDataLength(int* status, uint8_t kind, uint32_t* length, uint32_t timeoutMs);
  [[nodiscard]] int ReceiveData(int* status, IWDataSocket* sink, const uint8_t* request, uint32_t length,
                                TRANSFER_CONTEXT* context);

 protected:
  // The identify request, answered with 5A 80 and the type code 22 33.
  mcu8v0::REQUEST_FRAME ResyncRequest() const override;
  bool IsResyncAnswer(const mcu8v0::ReplyBuffer& reply) const override;
  // The transfer replies, 0x89 and 0x8A, with the status in bytes 5 to 8.
  bool IsStatusFrame(uint8_t code) const override;
  bool FrameStatus(const mcu8v0::ReplyBuffer& reply, int& status) const override;

 private:
  // Writes the request and reads one reply whose check byte is right, of the code when one is
  // given: 1, or the failure kept.
  [[nodiscard]] int Exchange(const mcu8v0::REQUEST_FRAME& request, mcu8v0::ReplyBuffer& reply,
                             uint32_t replyMs, std::initializer_list<uint8_t> codes = {});
  MCU8V1_TIMEOUTS timeouts_;
};

// The writer's status in a transfer reply: byte 8 when it is nonzero, else bytes 5 to 8 as a
// number, normalised.
int ReplyStatus(const uint8_t* reply);

}  // namespace velmora::mcu8v1
