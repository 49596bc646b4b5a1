// The device side of a simulated MCU8 writer: takes the bytes a host sends, finds the frames
// among them and answers each as the writer would. So far it answers the identify request, in
// the variants a host must cope with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace writersim {

enum class IdentifyAnswer {
  kCorrect,
  kWrongSecondByte,  // 5A 81 ...: not a writer's answer
  kWrongTypeCode,    // 5A 80 with a type code no writer has
  kSplit,            // the correct answer in pieces, with pauses between them
  kSilent,           // no answer at all
};

// Bytes to send once the pause before them has passed.
struct REPLY_PIECE {
  std::vector<uint8_t> bytes;
  uint32_t pauseMs = 0;
};

// The pause between the pieces of a split answer.
constexpr uint32_t kSplitPauseMs = 40;

class CSimWriter {
 public:
  // writerType 0, 1 or 2 picks the type code of the identify answer.
  explicit CSimWriter(int writerType = 0);

  void SetIdentifyAnswer(IdentifyAnswer answer);
  // Takes what the host sent and returns the answers to every frame it completes. Bytes
  // outside frames (the padding of HID reports) are skipped; frames with a wrong check byte
  // get no answer.
  std::vector<REPLY_PIECE> Receive(const uint8_t* bytes, size_t count);
  // Every whole frame received so far, in order.
  std::vector<std::vector<uint8_t>> Requests() const;

 private:
  std::vector<REPLY_PIECE> Answer(const std::vector<uint8_t>& frame) const;
  std::vector<REPLY_PIECE> IdentifyReply() const;

  mutable std::mutex mutex_;
  const int writerType_;
  IdentifyAnswer identify_ = IdentifyAnswer::kCorrect;
  std::vector<uint8_t> pending_;
  std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace writersim
