// An event object in place of the Windows one: manual reset (stays set until Reset) or auto
// reset (one successful Wait takes the signal).
#pragma once

#include <condition_variable>
#include <mutex>

namespace velmora {

class Event {
 public:
  enum class Mode { ManualReset, AutoReset };

  explicit Event(Mode mode, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();

  // True when the event was set within timeoutMs (negative = no limit; 0 only tests). On the
  // registered UI thread the wait keeps pumping the UI bridge.
  [[nodiscard]] bool Wait(int timeoutMs);

 private:
  [[nodiscard]] bool TakeSignalLocked();
  [[nodiscard]] bool TryTake();

  const Mode mode_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace velmora
