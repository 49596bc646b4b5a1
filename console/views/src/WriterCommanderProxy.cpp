/*
 * Stands between callers and a commander that can be taken away while calls are running. Each
 * forwarded call enters under the mutex, which counts it, and leaves when its CProxyCall is
 * destroyed. Detach removes the commander, so new calls get a busy or empty answer, and then waits
 * for the counted ones to finish.
 */
#include "views/WriterCommanderProxy.h"

#include <cstring>

#include "common/WriterErrors.h"
#include "platform/uithread.h"

namespace velmora {

namespace {

// Pairs one Enter with one Leave. A null commander means Enter counted nothing, so the destructor
// skips Leave; a copy would leave twice, hence no copying.
class CProxyCall {
 public:
  CProxyCall(IWriterCommander* commander, void (*leave)(void*), void* owner)
      : m_commander(commander), m_leave(leave), m_owner(owner) {}
  ~CProxyCall() {
    if (m_commander != nullptr) m_leave(m_owner);
  }
  CProxyCall(const CProxyCall&) = delete;
  CProxyCall& operator=(const CProxyCall&) = delete;
  IWriterCommander* operator->() const { return m_commander; }
  explicit operator bool() const { return m_commander != nullptr; }

 private:
  IWriterCommander* m_commander;
  void (*m_leave)(void*);
  void* m_owner;
};

}  // namespace

CWriterCommanderProxy::~CWriterCommanderProxy() { static_cast<void>(Detach(-1)); }

void CWriterCommanderProxy::Attach(IWriterCommander* commander) {
  std::lock_guard lock(m_mutex);
  // Detaching is final: a later Attach has no effect.
  if (!m_detached) m_commander = commander;
}

bool CWriterCommanderProxy::Detach(int timeoutMs) {
  {
    std::lock_guard lock(m_mutex);
    m_detached = true;
    m_commander = nullptr;
  }
  // The lock is released before the wait, because running calls need it in Leave to bring the
  // count down. The result tells whether they finished in time.
  return WaitPumping(
      [this] {
        std::lock_guard lock(m_mutex);
        return m_calls == 0;
      },
      timeoutMs);
}

bool CWriterCommanderProxy::HasCommander() const {
  std::lock_guard lock(m_mutex);
  // Also true after Detach, when no commander is left.
  return m_commander != nullptr || m_detached;
}

void CWriterCommanderProxy::LeaveCall(void* proxy) { static_cast<CWriterCommanderProxy*>(proxy)->Leave(); }

IWriterCommander* CWriterCommanderProxy::Enter() {
  std::lock_guard lock(m_mutex);
  // Test and count share one lock, so Detach sees either a counted call or a caller that got null.
  if (m_commander == nullptr) return nullptr;
  ++m_calls;
  return m_commander;
}

void CWriterCommanderProxy::Leave() {
  std::lock_guard lock(m_mutex);
  --m_calls;
}

int CWriterCommanderProxy::Exec(const char* request, int async) {
  const CProxyCall call(Enter(), &LeaveCall, this);
  return call ? call->Exec(request, async) : WRITER_E_BUSY;
}

int CWriterCommanderProxy::ExecCommand(const char* request, char** reply, int async) {
  if (reply != nullptr) *reply = nullptr;
  const CProxyCall call(Enter(), &LeaveCall, this);
  if (!call) return WRITER_E_BUSY;
  char* libraryReply = nullptr;
  const int result = call->ExecCommand(request, reply != nullptr ? &libraryReply : nullptr, async);
  if (libraryReply != nullptr) {
    // The caller gets a copy made here and the library's text is freed while the call still
    // counts. FreeString therefore needs no commander and works after Detach.
    const size_t size = std::strlen(libraryReply) + 1;
    char* copy = new char[size];
    std::memcpy(copy, libraryReply, size);
    call->FreeString(libraryReply);
    *reply = copy;
  }
  return result;
}

void CWriterCommanderProxy::FreeString(char* reply) { delete[] reply; }

int CWriterCommanderProxy::IsIdle(uint32_t writerId) {
  const CProxyCall call(Enter(), &LeaveCall, this);
  return call ? call->IsIdle(writerId) : 0;
}

int CWriterCommanderProxy::IsNotBusy(uint32_t writerId) {
  const CProxyCall call(Enter(), &LeaveCall, this);
  return call ? call->IsNotBusy(writerId) : 0;
}

IMemoryAccess* CWriterCommanderProxy::GetMemoryAccess(uint32_t writerId) {
  const CProxyCall call(Enter(), &LeaveCall, this);
  return call ? call->GetMemoryAccess(writerId) : nullptr;
}

void CWriterCommanderProxy::Release() {}

}  // namespace velmora
