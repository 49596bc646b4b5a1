/*
 * A bounded byte queue under one mutex: writers append in pieces and sleep while it is full, and a
 * read or a stop wakes them.
 */
#include "OutputQueue.h"

#include <algorithm>
#include <cstring>

namespace velmora::mirtavel {

bool COutputQueue::Write(std::string_view text) {
  std::unique_lock lock(m_mutex);
  while (!text.empty()) {
    m_room.wait(lock, [&] { return m_stopped || m_bytes.size() < m_capacity; });
    if (m_stopped) return false;
    // With a capacity of 10, 8 bytes pending and a text of 5, this pass appends 2 and the next
    // waits for a read. The wait releases the mutex, so texts of two writers can interleave.
    const size_t piece = std::min(text.size(), m_capacity - m_bytes.size());
    m_bytes.append(text.substr(0, piece));
    text.remove_prefix(piece);
  }
  return true;
}

size_t COutputQueue::Pending() const {
  std::lock_guard lock(m_mutex);
  return m_bytes.size();
}

size_t COutputQueue::Read(char* buffer, size_t size) {
  std::lock_guard lock(m_mutex);
  const size_t count = std::min(size, m_bytes.size());
  std::memcpy(buffer, m_bytes.data(), count);
  m_bytes.erase(0, count);
  if (count > 0) m_room.notify_all();
  return count;
}

void COutputQueue::Stop() {
  std::lock_guard lock(m_mutex);
  m_stopped = true;
  m_room.notify_all();
}

void COutputQueue::Reset() {
  std::lock_guard lock(m_mutex);
  m_stopped = false;
  m_bytes.clear();
}

}  // namespace velmora::mirtavel
