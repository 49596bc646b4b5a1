#include "writer/ComDeviceObjImpl.h"

#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

// The probe reads at most this much of an answer.
constexpr size_t kProbeReplyLimit = 256;

}  // namespace

CComDeviceObjImpl::CComDeviceObjImpl(IDeviceChangeNotify* sink, uint32_t probeTimeoutMs)
    : sink_(sink), probeTimeoutMs_(probeTimeoutMs) {}

int CComDeviceObjImpl::OpenAndProbe(uint32_t port) {
  channel_.Close();
  if (!channel_.Open(port)) return 0;
  const int sent = channel_.Write(kIdentifyRequest, sizeof kIdentifyRequest, probeTimeoutMs_);
  if (sent != static_cast<int>(sizeof kIdentifyRequest)) {
    if (sent == 0) channel_.RecordError(ERROR_TIMEOUT);
    return 0;
  }
  uint8_t reply[kProbeReplyLimit];
  const int received = channel_.Read(reply, sizeof reply, probeTimeoutMs_, kIdentifyReplyMinimum);
  if (received <= 0) {
    if (received == 0) channel_.RecordError(ERROR_TIMEOUT);
    return 0;
  }
  if (IdentifiedWriterType(reply, static_cast<size_t>(received)) < 0) {
    channel_.RecordError(ERROR_INVALID_DATA);
    return 0;
  }
  return 1;
}

const char* CComDeviceObjImpl::GetLastErrorText() {
  return FormatSystemError(channel_.LastError(), errorText_);
}

int CComDeviceObjImpl::Write(const uint8_t* bytes, int count, uint32_t timeoutMs) {
  if (bytes == nullptr || count <= 0) return 0;
  const int sent = channel_.Write(bytes, static_cast<size_t>(count), timeoutMs);
  if (sent < 0) return WRITER_E_IO_FAILED;
  return sent == 0 ? WRITER_E_IO_TIMEOUT : sent;
}

int CComDeviceObjImpl::Read(uint8_t* buffer, uint32_t timeoutMs) {
  if (buffer == nullptr) return 0;
  const int received = channel_.Read(buffer, DEVICE_FRAME_SIZE, timeoutMs, 0);
  if (received < 0) return WRITER_E_IO_FAILED;
  return received == 0 ? WRITER_E_IO_TIMEOUT : received;
}

int CComDeviceObjImpl::Reopen() {
  const uint32_t port = channel_.GetPort();
  channel_.Close();
  return channel_.Open(port) ? 1 : 0;
}

void CComDeviceObjImpl::Close() {
  if (sink_ != nullptr) sink_->OnDeviceChange(GetDeviceId(), channel_.GetName().c_str(), DEVICE_CLOSED);
  delete this;
}

}  // namespace velmora
