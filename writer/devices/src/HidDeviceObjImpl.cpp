/*
 * Presents a HID channel as a writer device, splitting outgoing data into report-sized frames and
 * turning channel results into writer error codes. Reopen replaces only the link beneath the
 * channel, while Close ends the object itself, so no call may follow it.
 */
#include "writer/HidDeviceObjImpl.h"

#include <algorithm>
#include <cstring>

#include "common/WriterErrors.h"

namespace velmora {

namespace {

constexpr int kPieceSize = DEVICE_FRAME_SIZE - 1;

}  // namespace

CHidDeviceObjImpl::CHidDeviceObjImpl(IDeviceChangeNotify* sink, std::unique_ptr<HID_CHANNEL> channel)
    : sink_(sink), channel_(std::move(channel)) {}

const char* CHidDeviceObjImpl::GetPath() { return channel_ ? channel_->GetPath().c_str() : ""; }

uint32_t CHidDeviceObjImpl::GetDeviceId() { return channel_ ? channel_->GetDeviceId() : 0; }

const char* CHidDeviceObjImpl::GetLastErrorText() {
  return FormatSystemError(channel_ ? channel_->LastError() : 0, errorText_);
}

int CHidDeviceObjImpl::Write(const uint8_t* bytes, int count, uint32_t timeoutMs) {
  if (bytes == nullptr || count <= 0 || !channel_) return 0;
  uint8_t report[DEVICE_FRAME_SIZE];
  // Each frame is a zero byte, then data, then zero padding. If the frame size were 65, 100 bytes
  // would go out as 64 and 36, the second padded with 28 zeros.
  for (int sent = 0; sent < count; sent += kPieceSize) {
    const int piece = std::min(kPieceSize, count - sent);
    report[0] = 0;
    std::memcpy(report + 1, bytes + sent, static_cast<size_t>(piece));
    std::memset(report + 1 + piece, 0, static_cast<size_t>(kPieceSize - piece));
    // A failure ends the transfer even though earlier frames may already have reached the device.
    if (channel_->Write(report, timeoutMs) != DEVICE_FRAME_SIZE) return WRITER_E_IO_FAILED;
  }
  return count;
}

int CHidDeviceObjImpl::Read(uint8_t* buffer, uint32_t timeoutMs) {
  if (buffer == nullptr || !channel_) return 0;
  const int received = channel_->Read(buffer, timeoutMs);
  if (received < 0) return WRITER_E_IO_FAILED;
  return received == 0 ? WRITER_E_IO_TIMEOUT : received;
}

int CHidDeviceObjImpl::Reopen() {
  if (!channel_) return 1;
  channel_->Close();
  return channel_->Open() ? 1 : 0;
}

void CHidDeviceObjImpl::FlushInput() {
  if (channel_) channel_->FlushInput();
}

void CHidDeviceObjImpl::Close() {
  if (channel_) {
    // The notice needs the id and path held by the channel, so it goes out before the channel is
    // destroyed.
    if (sink_ != nullptr)
      sink_->OnDeviceChange(channel_->GetDeviceId(), channel_->GetPath().c_str(), DEVICE_CLOSED);
    channel_.reset();
  }
  delete this;
}

}  // namespace velmora
