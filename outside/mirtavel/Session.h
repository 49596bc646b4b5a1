// One run of the engine, from VLS_Init to VLS_Uninit. Scripts handed over on the thread that
// started it (the host's UI thread) are queued to one worker that runs them in one Lua state
// of its own, so what the operator defines stays defined; it tells the site SetState(2) when
// it starts while idle and SetState(3) when a script ends with nothing queued. Scripts handed
// over on any other thread (hooks on writer threads, a script nested in a running one) run at
// once on that thread in a Lua state of their own and answer the script's result. No lock is
// held while the site is called.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "LuaScript.h"
#include "OutputQueue.h"
#include "velmora/vls.h"

namespace velmora::mirtavel {

class CSession final : public IScriptHost, public std::enable_shared_from_this<CSession> {
 public:
  struct JOB {
    bool isFile;
    std::string text;
  };

  static std::shared_ptr<CSession> Start(IVLSSite* site);

  // 0 once stopped or when queued; else the script's result.
  int Run(JOB job);
  int ReadOut(char* buffer, int size);
  // Ends every script at its next look at the stop request, drops the queue and waits for the
  // threads in scripts, at most a few seconds, and for calls into the site, without a limit
  // (they are the host's to end). A worker still running then is left to end by itself, with
  // its state and this session alive, and can no longer reach the site.
  void Stop();

  void Print(std::string_view text) override;
  bool CallSite(const std::function<void(IVLSSite& site)>& use) override;
  bool StopRequested() override;
  bool Sleep(int milliseconds) override;

  explicit CSession(IVLSSite* site);

 private:
  // Counts the calling thread into the scripts while it runs one; false once stopped.
  bool EnterScript();
  void LeaveScript();
  void WorkerLoop();

  IVLSSite* const m_site;
  const std::thread::id m_initThread;
  std::atomic<bool> m_stop{false};
  COutputQueue m_output{64 * 1024};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread m_worker;
  std::deque<JOB> m_jobs;
  bool m_workerEnded = false;
  int m_scripts = 0;
  int m_siteCalls = 0;
};

}  // namespace velmora::mirtavel
