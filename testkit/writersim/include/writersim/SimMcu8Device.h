// What the simulated MCU8 writers of both generations share: finding the request frames among
// the bytes a host sends (A5, command, 16-bit length, payload, XOR check byte), answering the
// identify handshake, injecting faults into the answers, and frames sent unasked. Each
// generation answers its own requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "writersim/SimDevice.h"

namespace velmora {

namespace writersim {

enum class IdentifyAnswer {
  kCorrect,
  kWrongSecondByte,  // 5A 81 ...: not a writer's answer
  kWrongTypeCode,    // 5A 80 with a type code no writer has
  kSplit,            // the correct answer in pieces, with pauses between them
  kSilent,           // no answer at all
};

// The pause between the pieces of a split answer.
constexpr uint32_t kSplitPauseMs = 40;

// What goes wrong with the answer to one request.
enum class SimFault {
  kNoReply,      // the request is ignored
  kBadCheck,     // the check byte is wrong
  kSyncByte,     // the first byte is `value` (0xAA is the writers' other valid one)
  kLengthField,  // the header's length field says `value`
  kExtraByte,    // one byte more before the check byte, header and check to match
  kWrongCode,    // the reply code is `value`, the check to match
  kCut,          // only the first `value` bytes come, in a short HID report
  kSplit,        // pieces of `value` bytes with `pauseMs` before each further one
  kStrayFrame,   // a frame sent unasked comes before the answer
  kStatus,       // the chip operation, the read or the block fails with status `value`
  kDisconnect,   // the writer goes away instead of answering
  kWrongKind,    // byte 4 of the reply (a version 1 transfer's kind) is `value`, the check to match
  kLate,         // the answer comes `pauseMs` late, with status `value` as kStatus when not 0
  kRefuse,       // the writer's status frame with status `value` comes in place of the answer
};

struct SIM_FAULT {
  SimFault kind = SimFault::kNoReply;
  int value = 0;
  uint8_t command = 0;               // the command it hits; 0 for any
  uint32_t skip = 0;                 // requests it hits that pass unharmed first
  uint32_t pauseMs = kSplitPauseMs;  // kSplit: the pause before each further piece; kLate: the delay
};

class CSimMcu8Device : public ISimDevice {
 public:
  ~CSimMcu8Device() override;
  CSimMcu8Device(const CSimMcu8Device&) = delete;
  CSimMcu8Device& operator=(const CSimMcu8Device&) = delete;

  void SetIdentifyAnswer(IdentifyAnswer answer);
  // Faults wait in the order given; each hits one request.
  void InjectFault(const SIM_FAULT& fault);
  // Sent at once, whatever the host is doing.
  void SendUnsolicited(const std::vector<uint8_t>& bytes);

  // Bytes outside frames (the padding of HID reports) are skipped; frames with a wrong check
  // byte get no answer.
  std::vector<REPLY_PIECE> Receive(const uint8_t* bytes, size_t count) final;
  int WakeDescriptor() const final { return wake_; }
  std::vector<REPLY_PIECE> TakeUnsolicited() final;
  // Every whole frame received so far, in order.
  std::vector<std::vector<uint8_t>> Requests() const;

  // A reply frame: 5A, the code, the length, the payload and the check byte.
  static std::vector<uint8_t> ReplyFrame(uint8_t code, const std::vector<uint8_t>& payload);

 protected:
  // typeCode: the identify answer's type code (two bytes).
  explicit CSimMcu8Device(const uint8_t (&typeCode)[2]);

  // With the lock held, for each request that no fault swallows, before it is answered.
  virtual void OnRequest(uint8_t /*command*/) {}
  // With the lock held: the frames that answer a request other than identify, the reply first.
  // status: a kStatus fault's value.
  virtual std::vector<std::vector<uint8_t>> Execute(const std::vector<uint8_t>& frame,
                                                    std::optional<int> status) = 0;
  // The frame a kStrayFrame fault sends before the answer.
  virtual std::vector<uint8_t> StrayFrame() const = 0;
  // The status frame with which the writer refuses the request (a kRefuse fault).
  virtual std::vector<uint8_t> RefusalFrame(const std::vector<uint8_t>& request, int status) const = 0;
  // With the lock held, once a request was answered: frames the writer sends unasked before
  // that answer.
  virtual std::vector<std::vector<uint8_t>> UnaskedBeforeAnswer() const { return {}; }
  // With the lock held.
  void PostUnsolicited(std::vector<uint8_t> frame);
  // With the lock held: the writer is unplugged and plugged in again once that many
  // milliseconds have passed after what it sends now.
  void PostReplug(uint32_t pauseMs);

  mutable std::mutex mutex_;

 private:
  std::vector<REPLY_PIECE> Answer(const std::vector<uint8_t>& frame);
  std::vector<REPLY_PIECE> Reply(const std::vector<uint8_t>& frame, const std::optional<SIM_FAULT>& fault);
  std::optional<SIM_FAULT> TakeFault(uint8_t command);
  std::vector<REPLY_PIECE> IdentifyReply() const;
  void Post(REPLY_PIECE piece);

  const uint8_t typeCode_[2];
  const int wake_;
  IdentifyAnswer identify_ = IdentifyAnswer::kCorrect;
  std::vector<SIM_FAULT> faults_;
  std::vector<uint8_t> pending_;
  std::vector<std::vector<uint8_t>> requests_;
  std::vector<REPLY_PIECE> unsolicited_;
};

}  // namespace writersim

}  // namespace velmora
