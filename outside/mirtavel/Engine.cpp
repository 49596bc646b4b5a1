#include "Engine.h"

#include <chrono>
#include <cstring>
#include <exception>

namespace velmora::mirtavel {

namespace {

// Leaves the engine's call count when the call ends, however it ends.
class CCallScope {
 public:
  explicit CCallScope(CEngine& engine, bool entered, void (CEngine::*leave)())
      : m_engine(engine), m_entered(entered), m_leave(leave) {}
  ~CCallScope() {
    if (m_entered) (m_engine.*m_leave)();
  }
  CCallScope(const CCallScope&) = delete;
  CCallScope& operator=(const CCallScope&) = delete;

 private:
  CEngine& m_engine;
  bool m_entered;
  void (CEngine::*m_leave)();
};

}  // namespace

CEngine& CEngine::Instance() {
  static CEngine engine;
  return engine;
}

int CEngine::Init(IVLSSite* site) {
  std::lock_guard lock(m_mutex);
  if (site == nullptr || m_running) return 0;
  m_site = site;
  m_initThread = std::this_thread::get_id();
  m_stop = false;
  m_running = true;
  m_output.Reset();
  m_worker = std::thread([this] { WorkerLoop(); });
  return 1;
}

int CEngine::DoString(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  return Submit(JOB{false, text});
}

int CEngine::DoFile(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  return Submit(JOB{true, path});
}

int CEngine::ReadOut(char* buffer, int size) {
  const CCallScope scope(*this, Enter(), &CEngine::Leave);
  std::unique_lock lock(m_mutex);
  if (!m_running || m_stop) return 0;
  lock.unlock();
  if (buffer == nullptr) return size == 0 ? static_cast<int>(m_output.Pending()) : 0;
  if (size <= 0) return 0;
  return static_cast<int>(m_output.Read(buffer, static_cast<size_t>(size)));
}

void CEngine::Uninit() {
  std::unique_lock lock(m_mutex);
  if (!m_running || m_stop) return;
  m_stop = true;
  m_jobs.clear();
  m_changed.notify_all();
  m_output.Stop();
  std::thread worker = std::move(m_worker);
  lock.unlock();
  if (worker.joinable()) worker.join();
  lock.lock();
  m_changed.wait(lock, [this] { return m_calls == 0; });
  m_site = nullptr;
  m_jobs.clear();
  m_running = false;
  m_stop = false;
  m_output.Reset();
}

void CEngine::Print(std::string_view text) { m_output.Write(text); }

IVLSSite* CEngine::Site() {
  std::lock_guard lock(m_mutex);
  return m_stop ? nullptr : m_site;
}

bool CEngine::StopRequested() {
  std::lock_guard lock(m_mutex);
  return m_stop;
}

bool CEngine::Sleep(int milliseconds) {
  std::unique_lock lock(m_mutex);
  return !m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop; });
}

bool CEngine::Enter() {
  std::lock_guard lock(m_mutex);
  if (!m_running || m_stop) return false;
  ++m_calls;
  return true;
}

void CEngine::Leave() {
  std::lock_guard lock(m_mutex);
  --m_calls;
  m_changed.notify_all();
}

int CEngine::Submit(JOB job) {
  const bool entered = Enter();
  const CCallScope scope(*this, entered, &CEngine::Leave);
  if (!entered) return 0;
  std::unique_lock lock(m_mutex);
  if (std::this_thread::get_id() == m_initThread) {
    if (m_stop) return 0;
    m_jobs.push_back(std::move(job));
    m_changed.notify_all();
    return 0;
  }
  lock.unlock();
  CLuaScript script(*this);
  return RunJob(script, job);
}

int CEngine::RunJob(CLuaScript& script, const JOB& job) {
  try {
    return job.isFile ? script.RunFile(job.text) : script.Run(job.text, "=console");
  } catch (const std::exception&) {
    return -1;
  }
}

void CEngine::WorkerLoop() {
  CLuaScript script(*this);
  std::unique_lock lock(m_mutex);
  bool idle = true;
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
    if (m_stop) return;
    const JOB job = std::move(m_jobs.front());
    m_jobs.pop_front();
    IVLSSite* site = m_site;
    const bool startsRunning = idle;
    idle = false;
    lock.unlock();
    if (startsRunning) site->SetState(VLS_STATE_RUNNING);
    static_cast<void>(RunJob(script, job));
    lock.lock();
    if (m_jobs.empty() && !m_stop) {
      idle = true;
      lock.unlock();
      site->SetState(VLS_STATE_FINISHED);
      lock.lock();
    }
  }
}

}  // namespace velmora::mirtavel
