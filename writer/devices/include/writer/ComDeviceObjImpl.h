// A writer on a serial port as a device object: raw bytes both ways. Its probe tells whether
// a writer answers on a port.
#pragma once

#include <cstdint>
#include <vector>

#include "writer/ComChannel.h"
#include "writer/Devices.h"

namespace velmora {

// How long the probe waits for its request to go out and for the answer.
constexpr uint32_t kProbeTimeoutMs = 3000;

class CComDeviceObjImpl final : public IDeviceObj {
 public:
  // The sink (may be null) hears of the close, and of the device going away under the open
  // port as of a removal.
  explicit CComDeviceObjImpl(IDeviceChangeNotify* sink, uint32_t probeTimeoutMs = kProbeTimeoutMs);

  // Opens the port afresh and sends the identify request: 1 when a writer answered. Monitor
  // reports before the answer (a writer an earlier session left watching) are passed over. On
  // failure the port may stay open until the next probe or Close, and the last error says
  // why (ERROR_TIMEOUT: no whole answer; ERROR_INVALID_DATA: an answer of no writer).
  [[nodiscard]] int OpenAndProbe(uint32_t port);
  // The id this device reports (GetDeviceId, the close): that of the writer it was opened
  // for, which is its port number unless that number was taken by another writer. 0: the port.
  void SetDeviceId(uint32_t deviceId) { deviceId_ = deviceId; }

  int GetKind() override { return DEVICE_KIND_COM; }
  int GetFlags() override { return 0; }
  const char* GetPath() override { return channel_.GetName().c_str(); }
  uint32_t GetDeviceId() override { return deviceId_ != 0 ? deviceId_ : channel_.GetPort(); }
  const char* GetLastErrorText() override;
  int GetFrameSize() override { return DEVICE_FRAME_SIZE; }
  [[nodiscard]] int Write(const uint8_t* bytes, int count, uint32_t timeoutMs) override;
  [[nodiscard]] int Read(uint8_t* buffer, uint32_t timeoutMs) override;
  [[nodiscard]] int Reopen() override;
  void FlushInput() override { channel_.FlushInput(); }
  void Close() override;

  DWORD LastError() const { return channel_.LastError(); }

 private:
  ~CComDeviceObjImpl() override = default;

  // What answers the identify request within the probe's time, monitor reports dropped from
  // its front: at least kIdentifyReplyMinimum bytes, else what came (the channel's error kept).
  std::vector<uint8_t> ReadProbeAnswer();

  COM_CHANNEL channel_;
  IDeviceChangeNotify* const sink_;
  const uint32_t probeTimeoutMs_;
  uint32_t deviceId_ = 0;
  char errorText_[128] = {};
};

}  // namespace velmora
