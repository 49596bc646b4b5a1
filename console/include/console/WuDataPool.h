// One IWComUser call copied for the UI thread, and the pool that reuses the copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/RecursiveLock.h"

namespace velmora {

struct WUDATA {
  // A command's end (OnCommandResult).
  int bDone = 0;
  std::string caller;
  std::string cmd;
  std::string reply;
  // An event (OnEvent).
  int bEvent = 0;
  uint32_t nWriterId = 0;
  int nKind = 0;
  // The event's third argument unchanged: a number for kinds 1 and 8; for text kinds only
  // tested against null after the call.
  intptr_t rawArgument = 0;
  intptr_t value = 0;
  // Copies of the texts that live only during the call.
  std::string text;
  std::string valueText;
};

// Free records, shared by the threads that call the host. Records are made on demand and
// deleted only with the pool.
class CWuDataPool {
 public:
  CWuDataPool() = default;
  ~CWuDataPool();
  CWuDataPool(const CWuDataPool&) = delete;
  CWuDataPool& operator=(const CWuDataPool&) = delete;

  // The last freed record, or a new one; both flags cleared, texts as they were.
  WUDATA* Alloc();
  // Back into the pool with both flags cleared; null is ignored.
  void Free(WUDATA* record);
  size_t FreeCount();

 private:
  CRecursiveLock m_lock;
  std::vector<WUDATA*> m_free;
};

}  // namespace velmora
