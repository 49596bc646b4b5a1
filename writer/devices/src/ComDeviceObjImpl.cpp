/*
 * Wraps a serial channel as a device object and checks that a writer answers on the port.
 * OpenAndProbe opens the port, sends the identify request and lets ReadProbeAnswer gather bytes
 * until something other than a monitor report stands in front. Write and Read pass raw bytes and
 * turn the channel's results into the device error codes.
 */
#include "writer/ComDeviceObjImpl.h"

#include <chrono>

#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

// The probe reads at most this much at a time.
constexpr size_t kProbeReplyLimit = 256;

// Drops the whole monitor reports at the front of what came.
void DropMonitorReports(std::vector<uint8_t>& received) {
  while (received.size() >= 4 && received[0] == kReplySync && received[1] == kMonitorReportCode) {
    // The length is big-endian and counts the whole report: 5A 92 00 08 drops eight bytes, header
    // included.
    const size_t length = static_cast<size_t>(received[2] << 8 | received[3]);
    // A zero length would erase nothing and loop forever; a length beyond what came means the tail
    // is still to arrive.
    if (length == 0 || length > received.size()) return;
    received.erase(received.begin(), received.begin() + static_cast<long>(length));
  }
}

}  // namespace

CComDeviceObjImpl::CComDeviceObjImpl(IDeviceChangeNotify* sink, uint32_t probeTimeoutMs)
    : sink_(sink), probeTimeoutMs_(probeTimeoutMs) {
  // Nothing tells of a serial writer unplugged but its link: without this its writer would
  // stay listed as open, and a writer plugged into the port again would never be opened.
  if (sink_ != nullptr) {
    channel_.SetLostHandler(
        [this] { sink_->OnDeviceChange(GetDeviceId(), channel_.GetName().c_str(), DEVICE_REMOVED); });
  }
}

int CComDeviceObjImpl::OpenAndProbe(uint32_t port) {
  // Open keeps a port that is already open, so without this close a new number would be ignored.
  channel_.Close();
  if (!channel_.Open(port)) return 0;
  const int sent = channel_.Write(kIdentifyRequest, sizeof kIdentifyRequest, probeTimeoutMs_);
  if (sent != static_cast<int>(sizeof kIdentifyRequest)) {
    if (sent == 0) channel_.RecordError(ERROR_TIMEOUT);
    return 0;
  }
  const std::vector<uint8_t> reply = ReadProbeAnswer();
  if (reply.size() < kIdentifyReplyMinimum) return 0;
  if (IdentifiedWriterType(reply.data(), reply.size()) < 0) {
    channel_.RecordError(ERROR_INVALID_DATA);
    return 0;
  }
  return 1;
}

std::vector<uint8_t> CComDeviceObjImpl::ReadProbeAnswer() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(probeTimeoutMs_);
  std::vector<uint8_t> received;
  for (;;) {
    DropMonitorReports(received);
    // A report that could not be dropped still stands in front, so even six bytes are no answer
    // yet.
    const bool report = received.size() >= 2 && received[1] == kMonitorReportCode;
    if (received.size() >= kIdentifyReplyMinimum && !report) return received;
    // One deadline covers all the reads, so a run of reports cannot stretch the probe; rounding up
    // keeps a last fraction of a millisecond from counting as zero.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    uint8_t piece[kProbeReplyLimit];
    const int read =
        left.count() <= 0 ? 0 : channel_.Read(piece, sizeof piece, static_cast<uint32_t>(left.count()), 1);
    if (read <= 0) {
      if (read == 0) channel_.RecordError(ERROR_TIMEOUT);
      return {};
    }
    received.insert(received.end(), piece, piece + read);
  }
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
  // The sink is told first, because the id and name it gets die with the object.
  if (sink_ != nullptr) sink_->OnDeviceChange(GetDeviceId(), channel_.GetName().c_str(), DEVICE_CLOSED);
  delete this;
}

}  // namespace velmora
