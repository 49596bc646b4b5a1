#include "writersim/SimWriter.h"

#include "writer/WriterIdentify.h"

namespace writersim {

namespace {

constexpr uint8_t kRequestSync = 0xA5;
constexpr size_t kHeaderSize = 4;
constexpr size_t kSmallestFrame = 5;

std::vector<uint8_t> Frame(uint8_t code, std::initializer_list<uint8_t> payload) {
  std::vector<uint8_t> frame;
  frame.reserve(payload.size() + 5);
  frame.assign({velmora::kReplySync, code, 0, static_cast<uint8_t>(payload.size() + 5)});
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(velmora::FrameCheckByte(frame.data(), frame.size()));
  return frame;
}

}  // namespace

CSimWriter::CSimWriter(int writerType) : writerType_(writerType) {}

void CSimWriter::SetIdentifyAnswer(IdentifyAnswer answer) {
  std::lock_guard lock(mutex_);
  identify_ = answer;
}

std::vector<std::vector<uint8_t>> CSimWriter::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<REPLY_PIECE> CSimWriter::Receive(const uint8_t* bytes, size_t count) {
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
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < length) break;
    const std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
    if (velmora::FrameCheckByte(frame.data(), length - 1) != frame.back()) continue;
    requests_.push_back(frame);
    for (REPLY_PIECE& piece : Answer(frame)) replies.push_back(std::move(piece));
  }
  return replies;
}

std::vector<REPLY_PIECE> CSimWriter::Answer(const std::vector<uint8_t>& frame) const {
  if (frame[1] == velmora::kIdentifyCommand) return IdentifyReply();
  return {};
}

std::vector<REPLY_PIECE> CSimWriter::IdentifyReply() const {
  const uint8_t* code = velmora::kWriterTypeCodes[writerType_ >= 0 && writerType_ < 3 ? writerType_ : 0];
  switch (identify_) {
    case IdentifyAnswer::kCorrect:
      return {{Frame(velmora::kReplyDone, {code[0], code[1]}), 0}};
    case IdentifyAnswer::kWrongSecondByte:
      return {{Frame(velmora::kReplyDone + 1, {code[0], code[1]}), 0}};
    case IdentifyAnswer::kWrongTypeCode:
      return {{Frame(velmora::kReplyDone, {0x00, 0x00}), 0}};
    case IdentifyAnswer::kSplit: {
      // Five bytes first: one short of what a host needs to see the type code.
      const std::vector<uint8_t> whole = Frame(velmora::kReplyDone, {code[0], code[1]});
      return {{{whole.begin(), whole.begin() + 2}, 0},
              {{whole.begin() + 2, whole.begin() + 5}, kSplitPauseMs},
              {{whole.begin() + 5, whole.end()}, kSplitPauseMs}};
    }
    case IdentifyAnswer::kSilent:
      break;
  }
  return {};
}

}  // namespace writersim
