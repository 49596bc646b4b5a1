/*
 * Gathers bytes from a transport into request frames and answers each good one with reply pieces,
 * altered by injected faults. Receive finds the frames, Answer picks a fault and settles the cases
 * without a normal reply, and Reply has the command executed and the result shaped. Frames nobody
 * asked for are queued instead, and an eventfd wakes the transport to fetch them. One mutex guards
 * the queues, faults and request log; Receive holds it through the whole exchange, so the steps it
 * calls must not take it again.
 */
#include "writersim/SimMcu8Device.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

#include "SimFaults.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace writersim {

namespace {

constexpr uint8_t kRequestSync = 0xA5;
// The sync byte, the code and a two-byte length, high byte first.
constexpr size_t kHeaderSize = 4;
// A header and a check byte with no payload between them.
constexpr size_t kSmallestFrame = 5;
constexpr uint8_t kDone = 0x80;
constexpr uint8_t kDoneWithStatus = 0x81;

}  // namespace

CSimMcu8Device::CSimMcu8Device(const uint8_t (&typeCode)[2])
    : typeCode_{typeCode[0], typeCode[1]}, wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CSimMcu8Device::~CSimMcu8Device() {
  if (wake_ >= 0) close(wake_);
}

std::vector<uint8_t> CSimMcu8Device::ReplyFrame(uint8_t code, const std::vector<uint8_t>& payload) {
  // The length counts the whole frame: a 2-byte payload gives 7, sent as 00 07.
  const size_t length = payload.size() + kSmallestFrame;
  std::vector<uint8_t> frame = {velmora::kReplySync, code, static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(velmora::FrameCheckByte(frame.data(), frame.size()));
  return frame;
}

void CSimMcu8Device::SetIdentifyAnswer(IdentifyAnswer answer) {
  std::lock_guard lock(mutex_);
  identify_ = answer;
}

void CSimMcu8Device::InjectFault(const SIM_FAULT& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void CSimMcu8Device::SendUnsolicited(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  PostUnsolicited(bytes);
}

void CSimMcu8Device::PostUnsolicited(std::vector<uint8_t> frame) { Post(REPLY_PIECE{std::move(frame)}); }

void CSimMcu8Device::PostReplug(uint32_t pauseMs) { Post(ReplugPiece(pauseMs)); }

// Takes no lock itself: the caller holds mutex_, as SendUnsolicited does.
void CSimMcu8Device::Post(REPLY_PIECE piece) {
  unsolicited_.push_back(std::move(piece));
  const uint64_t one = 1;
  // Fails only when the counter is full, and the transport wakes then anyway.
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

std::vector<REPLY_PIECE> CSimMcu8Device::TakeUnsolicited() {
  std::lock_guard lock(mutex_);
  uint64_t count = 0;
  // Fails only when nothing was posted since the last time.
  [[maybe_unused]] const ssize_t taken = read(wake_, &count, sizeof count);
  // The counter is drained and the queue emptied under one lock, so a frame queued afterwards
  // raises the descriptor again.
  return std::exchange(unsolicited_, {});
}

std::vector<std::vector<uint8_t>> CSimMcu8Device::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// A frame may come in several calls and a call may bring several frames; what is left incomplete
// stays in pending_ for the next call.
std::vector<REPLY_PIECE> CSimMcu8Device::Receive(const uint8_t* bytes, size_t count) {
  std::lock_guard lock(mutex_);
  pending_.insert(pending_.end(), bytes, bytes + count);
  std::vector<REPLY_PIECE> replies;
  for (;;) {
    size_t start = 0;
    while (start < pending_.size() && pending_[start] != kRequestSync) ++start;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(start));
    if (pending_.size() < kHeaderSize) break;
    const size_t length = static_cast<size_t>(pending_[2]) << 8 | pending_[3];
    if (length < kSmallestFrame) {
      // Only the sync byte is dropped, so the search goes on right behind it. A length below 5
      // cannot be a frame, and a length of 0 would make length - 1 wrap.
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < length) break;
    const std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
    // The frame is already removed, so one with a wrong check byte is neither logged nor answered.
    if (velmora::FrameCheckByte(frame.data(), length - 1) != frame.back()) continue;
    requests_.push_back(frame);
    for (REPLY_PIECE& piece : Answer(frame)) replies.push_back(std::move(piece));
  }
  return replies;
}

// Takes the first matching fault with no skips left; command 0 matches any request. The other
// matching faults still count down: with skips of 0 and 1, the first request takes the first fault
// and the second request takes the second.
std::optional<SIM_FAULT> CSimMcu8Device::TakeFault(uint8_t command) {
  std::optional<SIM_FAULT> hit;
  for (auto it = faults_.begin(); it != faults_.end();) {
    if (it->command != 0 && it->command != command) {
      ++it;
    } else if (it->skip > 0) {
      --it->skip;
      ++it;
    } else if (hit) {
      ++it;
    } else {
      hit = *it;
      it = faults_.erase(it);
    }
  }
  return hit;
}

std::vector<REPLY_PIECE> CSimMcu8Device::Answer(const std::vector<uint8_t>& frame) {
  const std::optional<SIM_FAULT> fault = TakeFault(frame[1]);
  if (fault && fault->kind == SimFault::kDisconnect) {
    REPLY_PIECE gone;
    gone.disconnect = true;
    return {gone};
  }
  // The request was logged in Receive but is not carried out, so the device's state stays as it
  // was.
  if (fault && fault->kind == SimFault::kNoReply) return {};
  OnRequest(frame[1]);
  std::vector<REPLY_PIECE> pieces = Reply(frame, fault);
  std::vector<std::vector<uint8_t>> unasked = UnaskedBeforeAnswer();
  // Going backwards while inserting at the front keeps the order: for A and B, B goes in first and
  // then A before it.
  for (auto it = unasked.rbegin(); it != unasked.rend(); ++it)
    pieces.insert(pieces.begin(), REPLY_PIECE{*it});
  return pieces;
}

std::vector<REPLY_PIECE> CSimMcu8Device::Reply(const std::vector<uint8_t>& frame,
                                               const std::optional<SIM_FAULT>& fault) {
  const bool identify = frame[1] == velmora::kIdentifyCommand;
  // The configured identify answer applies just when no fault was taken; with one, the correct
  // frame is built and then shaped.
  if (identify && !fault) return IdentifyReply();
  if (fault && fault->kind == SimFault::kRefuse) return ShapeAnswer({RefusalFrame(frame, fault->value)}, {});
  std::optional<int> status;
  // A late reply with a nonzero value also carries that value as its status.
  const bool lateStatus = fault && fault->kind == SimFault::kLate && fault->value != 0;
  if (fault && (fault->kind == SimFault::kStatus || lateStatus)) status = fault->value;
  std::vector<std::vector<uint8_t>> frames;
  if (identify) {
    frames.push_back(ReplyFrame(kDone, {typeCode_[0], typeCode_[1]}));
  } else {
    frames = Execute(frame, status);
  }
  // The stray frame takes the first place, and ShapeAnswer passes it on unchanged for this kind.
  if (fault && fault->kind == SimFault::kStrayFrame) frames.insert(frames.begin(), StrayFrame());
  return ShapeAnswer(frames, fault);
}

std::vector<REPLY_PIECE> CSimMcu8Device::IdentifyReply() const {
  switch (identify_) {
    case IdentifyAnswer::kCorrect:
      return {{ReplyFrame(kDone, {typeCode_[0], typeCode_[1]})}};
    case IdentifyAnswer::kWrongSecondByte:
      return {{ReplyFrame(kDoneWithStatus, {typeCode_[0], typeCode_[1]})}};
    case IdentifyAnswer::kWrongTypeCode:
      return {{ReplyFrame(kDone, {0x00, 0x00})}};
    case IdentifyAnswer::kSplit: {
      // Five bytes first: one short of what a host needs to see the type code.
      const std::vector<uint8_t> whole = ReplyFrame(kDone, {typeCode_[0], typeCode_[1]});
      std::vector<REPLY_PIECE> pieces = {{{whole.begin(), whole.begin() + 2}, 0},
                                         {{whole.begin() + 2, whole.begin() + 5}, kSplitPauseMs},
                                         {{whole.begin() + 5, whole.end()}, kSplitPauseMs}};
      // All three belong to one frame. The report transport therefore joins them in one report
      // without the pauses, while the serial one sends each after its pause.
      pieces[1].continues = pieces[2].continues = true;
      return pieces;
    }
    case IdentifyAnswer::kSilent:
      break;
  }
  return {};
}

}  // namespace writersim

}  // namespace velmora
