/*
 * Recycles WUDATA records through a locked free list, the last one returned going out first. Both
 * flags are cleared on the way in and out. The destructor deletes only returned records, not those
 * still in use.
 */
#include "console/WuDataPool.h"

namespace velmora {

CWuDataPool::~CWuDataPool() {
  for (WUDATA* record : m_free) delete record;
}

WUDATA* CWuDataPool::Alloc() {
  WUDATA* record = nullptr;
  {
    CRecursiveLockGuard guard(&m_lock);
    if (!m_free.empty()) {
      record = m_free.back();
      m_free.pop_back();
    }
  }
  if (record == nullptr) record = new WUDATA;
  record->bDone = 0;
  record->bEvent = 0;
  return record;
}

void CWuDataPool::Free(WUDATA* record) {
  if (record == nullptr) return;
  record->bDone = 0;
  record->bEvent = 0;
  CRecursiveLockGuard guard(&m_lock);
  m_free.push_back(record);
}

size_t CWuDataPool::FreeCount() {
  CRecursiveLockGuard guard(&m_lock);
  return m_free.size();
}

}  // namespace velmora
