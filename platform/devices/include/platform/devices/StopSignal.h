// The stop signal of a thread that waits on device descriptors: a descriptor that becomes
// readable once Set runs, so one poll covers the device and the stop.
#pragma once

namespace velmora {

namespace devices {

class CStopSignal {
 public:
  CStopSignal();
  ~CStopSignal();
  CStopSignal(const CStopSignal&) = delete;
  CStopSignal& operator=(const CStopSignal&) = delete;

  // False when no descriptor could be made (errno tells why).
  bool IsValid() const { return fd_ >= 0; }
  void Set();
  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

// Waits without a time limit: 1 when the descriptor is readable (or hung up), 0 when the stop
// signal is set, -1 when the wait failed (errno).
[[nodiscard]] int WaitForInputOrStop(int descriptor, const CStopSignal& stop);

}  // namespace devices

}  // namespace velmora
