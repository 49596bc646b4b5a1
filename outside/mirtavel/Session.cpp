/*
 * Runs scripts on a worker that drains a job queue, or directly on the calling thread when that is
 * not the starting one. One mutex guards the queue and the counts of running scripts and site
 * calls. The worker, sleeping scripts and a stop all wait on the same condition variable, so
 * notifications go to all waiters. A stop sets the flag, wakes them and waits for the counts to
 * fall.
 */
#include "Session.h"

#include <chrono>
#include <exception>
#include <utility>

namespace velmora::mirtavel {

namespace {

// How long a stop waits for scripts to end before it leaves them running. Every script ends
// within moments of a stop, whatever it runs; this only bounds a fault.
constexpr auto kScriptEndWait = std::chrono::seconds(3);

// An exception becomes -1 here, since one leaving the worker's thread function would terminate the
// process.
int RunJob(CLuaScript& script, const CSession::JOB& job) {
  try {
    return job.isFile ? script.RunFile(job.text) : script.Run(job.text, "=console");
  } catch (const std::exception&) {
    return -1;
  }
}

// Runs the function when the scope ends, however it ends.
template <class Function>
class CAtExit {
 public:
  explicit CAtExit(Function function) : m_function(std::move(function)) {}
  ~CAtExit() { m_function(); }
  CAtExit(const CAtExit&) = delete;
  CAtExit& operator=(const CAtExit&) = delete;

 private:
  Function m_function;
};

}  // namespace

std::shared_ptr<CSession> CSession::Start(IVLSSite* site) {
  auto session = std::make_shared<CSession>(site);
  // The worker keeps its session: it may outlive the engine's hold on it after a stop.
  session->m_scripts = 1;
  session->m_worker = std::thread([session] { session->WorkerLoop(); });
  return session;
}

CSession::CSession(IVLSSite* site) : m_site(site), m_initThread(std::this_thread::get_id()) {}

int CSession::Run(JOB job) {
  if (std::this_thread::get_id() == m_initThread) {
    std::lock_guard lock(m_mutex);
    if (!m_stop) {
      m_jobs.push_back(std::move(job));
      m_changed.notify_all();
    }
    return 0;
  }
  if (!EnterScript()) return 0;
  // Declared before the script so that it is destroyed after it: the thread still counts as in a
  // script while its CLuaScript is destroyed.
  const CAtExit leave([this] { LeaveScript(); });
  CLuaScript script(*this);
  return RunJob(script, job);
}

int CSession::ReadOut(char* buffer, int size) {
  if (m_stop) return 0;
  // A null buffer with size 0 asks how many bytes are pending and takes none.
  if (buffer == nullptr) return size == 0 ? static_cast<int>(m_output.Pending()) : 0;
  if (size <= 0) return 0;
  return static_cast<int>(m_output.Read(buffer, static_cast<size_t>(size)));
}

void CSession::Stop() {
  std::unique_lock lock(m_mutex);
  m_stop = true;
  m_jobs.clear();
  m_changed.notify_all();
  lock.unlock();
  // Wakes scripts blocked on a full queue, which could not otherwise reach their next look at the
  // stop.
  m_output.Stop();
  lock.lock();
  if (!m_changed.wait_for(lock, kScriptEndWait, [this] { return m_scripts == 0 && m_siteCalls == 0; })) {
    m_changed.wait(lock, [this] { return m_siteCalls == 0; });
  }
  const bool workerEnded = m_workerEnded;
  lock.unlock();
  // Once the flag is set the worker has only its last few steps left, so the join is short.
  if (workerEnded) {
    m_worker.join();
  } else {
    m_worker.detach();
  }
}

void CSession::Print(std::string_view text) { static_cast<void>(m_output.Write(text)); }

bool CSession::CallSite(const std::function<void(IVLSSite& site)>& use) {
  {
    std::lock_guard lock(m_mutex);
    // Check and count share one lock, so a stop either refuses this call or sees it in m_siteCalls
    // and waits for it.
    if (m_stop) return false;
    ++m_siteCalls;
  }
  const CAtExit leave([this] {
    std::lock_guard lock(m_mutex);
    --m_siteCalls;
    m_changed.notify_all();
  });
  use(*m_site);
  return true;
}

bool CSession::StopRequested() { return m_stop; }

bool CSession::Sleep(int milliseconds) {
  std::unique_lock lock(m_mutex);
  // The wait yields the predicate's value, so a full sleep returns true and a stop returns false
  // at once.
  return !m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop.load(); });
}

bool CSession::EnterScript() {
  std::lock_guard lock(m_mutex);
  if (m_stop) return false;
  ++m_scripts;
  return true;
}

void CSession::LeaveScript() {
  std::lock_guard lock(m_mutex);
  --m_scripts;
  m_changed.notify_all();
}

void CSession::WorkerLoop() {
  {
    CLuaScript script(*this);
    std::unique_lock lock(m_mutex);
    bool idle = true;
    for (;;) {
      m_changed.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
      if (m_stop) break;
      const JOB job = std::move(m_jobs.front());
      m_jobs.pop_front();
      const bool startsRunning = idle;
      idle = false;
      lock.unlock();
      // Two jobs queued together give one RUNNING before the first and one FINISHED after the
      // second.
      if (startsRunning) static_cast<void>(CallSite([](IVLSSite& site) { site.SetState(VLS_STATE_RUNNING); }));
      static_cast<void>(RunJob(script, job));
      lock.lock();
      if (m_jobs.empty() && !m_stop) {
        idle = true;
        lock.unlock();
        static_cast<void>(CallSite([](IVLSSite& site) { site.SetState(VLS_STATE_FINISHED); }));
        lock.lock();
      }
    }
  }
  // The state has closed (after a stop without running finalizers); only now the worker ends.
  std::lock_guard lock(m_mutex);
  m_workerEnded = true;
  --m_scripts;
  m_changed.notify_all();
}

}  // namespace velmora::mirtavel
