// The engine behind the VLS_* entries. Calls from the thread that initialised it (the host's
// UI thread) are queued to one worker that runs them in one Lua state of its own, so what the
// operator defines stays defined, and tells the host SetState(2) when it starts while idle and
// SetState(3) when a script ends with nothing queued. Calls from any other thread (hooks on
// writer threads, a script nested in a running one) run at once in a Lua state of their own
// and answer the script's result. No engine lock is held while the host is called.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "LuaScript.h"
#include "OutputQueue.h"
#include "velmora/vls.h"

namespace velmora::mirtavel {

class CEngine final : public IScriptHost {
 public:
  static CEngine& Instance();

  // 0 for a null site or while already running.
  int Init(IVLSSite* site);
  int DoString(const char* text);
  int DoFile(const char* path);
  int ReadOut(char* buffer, int size);
  // Stops running scripts at their next check or sleep, drops the queue, waits until every
  // call has left; every entry answers 0 from then until the next Init.
  void Uninit();

  void Print(std::string_view text) override;
  IVLSSite* Site() override;
  bool StopRequested() override;
  bool Sleep(int milliseconds) override;

 private:
  struct JOB {
    bool isFile;
    std::string text;
  };

  CEngine() = default;
  bool Enter();
  void Leave();
  int Submit(JOB job);
  static int RunJob(CLuaScript& script, const JOB& job);
  void WorkerLoop();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  IVLSSite* m_site = nullptr;
  std::thread::id m_initThread;
  std::thread m_worker;
  std::deque<JOB> m_jobs;
  bool m_running = false;
  bool m_stop = false;
  int m_calls = 0;
  COutputQueue m_output{64 * 1024};
};

}  // namespace velmora::mirtavel
