// What "停止" stops: the command each writer runs when it is pressed, until that command ends,
// and nothing that starts later. The writer library's threads report here as they call the
// host; the button presses on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace velmora {

class CStopRequests {
 public:
  // A report of the command the writer runs (the manager's commands report as writer 0). True
  // when that command is to stop.
  bool OnReport(uint32_t writerId);
  // The writer's command ended, or the writer came or went: its next command starts unstopped.
  void Forget(uint32_t writerId);
  // Every command that has reported and not yet ended is to stop.
  void Press();

 private:
  std::mutex m_mutex;
  // The writers whose command has reported and not yet ended, and whether it is to stop.
  std::map<uint32_t, bool> m_running;
};

}  // namespace velmora
