/*
 * A script engine for tests, driven from two sides: the exported VLS functions, called as a real
 * engine's would be, and a control interface through which the test sets results, output and
 * delays. Both reach the same single object, whose mutex guards everything but the thread. The
 * site given to a successful Init is the way back to the host, called directly or from a thread.
 * Calls to the site are made without holding the mutex, so the host may call the engine in return.
 */
#include "testkit/ProbeEngine.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

class CProbeEngine final : public IProbeEngine {
 public:
  void SetInitResult(int result) override {
    Locked([&] { m_initResult = result; });
  }
  void SetRunResult(int result) override {
    Locked([&] { m_runResult = result; });
  }
  void SetFinishOnRun(bool finish) override {
    Locked([&] { m_finishOnRun = finish; });
  }
  std::vector<std::string> Calls() override {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  IVLSSite* Site() override {
    std::lock_guard lock(m_mutex);
    return m_site;
  }
  void AddOutput(const std::string& text) override {
    Locked([&] { m_output += text; });
  }
  void SetReadLimit(int bytes) override {
    Locked([&] { m_readLimit = bytes; });
  }
  void SetPendingLie(int extraBytes) override {
    Locked([&] { m_pendingLie = extraBytes; });
  }

  void CallFromThread(const std::string& command, const std::string& arguments, bool hasArguments) override {
    // The former thread must be joined first: assigning to a std::thread that is still joinable
    // ends the program.
    JoinThread();
    // Clears the former result, so done stays false until the new call has ended.
    Locked([&] { m_callResult = PROBE_CALL_RESULT(); });
    // The strings are captured by copy because the request points into them while CallUI runs.
    m_thread = std::thread([this, command, arguments, hasArguments] {
      IVLSSite* site = Site();
      VLSREQUEST request{0, command.c_str(), hasArguments ? arguments.c_str() : nullptr, nullptr, 7};
      PROBE_CALL_RESULT result;
      result.result = site != nullptr ? site->CallUI(&request) : 0;
      if (request.reply != nullptr) {
        // The text is copied before the site takes its memory back.
        result.reply = request.reply;
        result.hadReply = true;
        site->FreeMemory(request.reply);
      }
      result.done = true;
      Locked([&] { m_callResult = result; });
    });
  }
  void SetStateFromThread(int state) override {
    JoinThread();
    m_thread = std::thread([this, state] {
      if (IVLSSite* site = Site()) site->SetState(state);
    });
  }
  PROBE_CALL_RESULT CallResult() override {
    std::lock_guard lock(m_mutex);
    return m_callResult;
  }
  // m_thread has no lock, so starting and joining must not happen on two threads at once.
  void JoinThread() override {
    if (m_thread.joinable()) m_thread.join();
  }
  void SetUninitBlocked(bool blocked) override {
    Locked([&] { m_uninitBlocked = blocked; });
    // Wakes an Uninit that is waiting, which then checks the flag again.
    m_unblocked.notify_all();
  }

  int Init(IVLSSite* site) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("VLS_Init");
    // An Init scripted to fail with 0 is recorded but leaves the site as it was.
    if (m_initResult != 0) m_site = site;
    return m_initResult;
  }
  int Run(const char* entry, const char* text) {
    IVLSSite* site = nullptr;
    int result = 0;
    {
      std::lock_guard lock(m_mutex);
      m_calls.push_back(std::string(entry) + " " + (text != nullptr ? text : "<null>"));
      // The site is copied under the lock and told of the finish after it, yet before Run returns,
      // whatever the run result is.
      if (m_finishOnRun) site = m_site;
      result = m_runResult;
    }
    if (site != nullptr) site->SetState(VLS_STATE_FINISHED);
    return result;
  }
  int ReadOut(char* buffer, int size) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("VLS_ReadOut " + std::to_string(size));
    // A null buffer asks for the size. With 10 bytes waiting and a pending lie of 5 the answer is
    // 15, though only 10 can be read; with no output it is 0.
    if (buffer == nullptr) return static_cast<int>(m_output.size()) + (m_output.empty() ? 0 : m_pendingLie);
    int count = std::min(size, static_cast<int>(m_output.size()));
    // A limit shortens each read: 10 bytes with a limit of 4 come out as 4, 4 and 2. A negative
    // limit means none.
    if (m_readLimit >= 0) count = std::min(count, m_readLimit);
    if (count <= 0) return 0;
    std::memcpy(buffer, m_output.data(), static_cast<size_t>(count));
    // What was read is removed, and no closing NUL is written to the buffer.
    m_output.erase(0, static_cast<size_t>(count));
    return count;
  }
  void Uninit() {
    // Must come before the lock, since the thread needs the mutex to fetch the site and store its
    // result. Joining also ends its use of the site before that is cleared.
    JoinThread();
    std::unique_lock lock(m_mutex);
    // While blocked, another thread has to call SetUninitBlocked(false); the wait releases the
    // mutex so that it can. The call is recorded only afterwards.
    m_unblocked.wait(lock, [this] { return !m_uninitBlocked; });
    m_calls.push_back("VLS_Uninit");
    m_site = nullptr;
  }

 private:
  template <class F>
  void Locked(F&& change) {
    std::lock_guard lock(m_mutex);
    change();
  }

  std::mutex m_mutex;
  std::condition_variable m_unblocked;
  bool m_uninitBlocked = false;
  IVLSSite* m_site = nullptr;
  std::vector<std::string> m_calls;
  std::string m_output;
  int m_initResult = 1;
  int m_runResult = 0;
  bool m_finishOnRun = false;
  int m_readLimit = -1;
  int m_pendingLie = 0;
  PROBE_CALL_RESULT m_callResult;
  std::thread m_thread;
};

// One engine lives as long as the loaded library. Uninit clears only the site, so recorded calls,
// unread output and scripted results carry over to the next Init.
CProbeEngine& Probe() {
  static CProbeEngine probe;
  return probe;
}

}  // namespace

}  // namespace velmora

extern "C" {

// Returns the shared engine itself, so the caller must not delete it. Default visibility keeps the
// function exported even when the build hides symbols.
__attribute__((visibility("default"))) velmora::IProbeEngine* ProbeEngineControl() {
  return &velmora::Probe();
}
__attribute__((visibility("default"))) int VLS_Init(velmora::IVLSSite* site) {
  return velmora::Probe().Init(site);
}
__attribute__((visibility("default"))) int VLS_DoString(const char* text) {
  return velmora::Probe().Run("VLS_DoString", text);
}
__attribute__((visibility("default"))) int VLS_DoFile(const char* path) {
  return velmora::Probe().Run("VLS_DoFile", path);
}
__attribute__((visibility("default"))) int VLS_ReadOut(char* buffer, int size) {
  return velmora::Probe().ReadOut(buffer, size);
}
__attribute__((visibility("default"))) void VLS_Uninit() { velmora::Probe().Uninit(); }
}
