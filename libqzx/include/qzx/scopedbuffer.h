// Frees a buffer that another variable owns when the holder leaves its scope.
#pragma once

namespace velmora {

template <class T>
class ScopedBuffer {
 public:
  ScopedBuffer(T** owner, bool isArray) : m_owner(owner), m_isArray(isArray) {}
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;
  ~ScopedBuffer() { Free(); }

  // Frees the owner's buffer once and leaves the owner's pointer null.
  void Free() {
    if (m_owner == nullptr || *m_owner == nullptr) return;
    if (m_isArray) {
      delete[] * m_owner;
    } else {
      delete *m_owner;
    }
    *m_owner = nullptr;
  }

 private:
  T** m_owner;
  bool m_isArray;
};

}  // namespace velmora
