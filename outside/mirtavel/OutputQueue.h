// The engine's pending text output: any script thread appends, the host reads. Bounded, so a
// script that prints faster than the console reads waits for room instead of growing memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora::mirtavel {

class COutputQueue {
 public:
  explicit COutputQueue(size_t capacity) : m_capacity(capacity) {}

  // Appends the text whole, waiting for room as the reader takes bytes; false (the rest
  // dropped) once stopped.
  bool Write(std::string_view text);
  size_t Pending() const;
  // Moves min(size, pending) bytes into the buffer and returns that count.
  size_t Read(char* buffer, size_t size);
  // Wakes and refuses writers until Reset, which also drops what is pending.
  void Stop();
  void Reset();

 private:
  const size_t m_capacity;
  mutable std::mutex m_mutex;
  std::condition_variable m_room;
  std::string m_bytes;
  bool m_stopped = false;
};

}  // namespace velmora::mirtavel
