// Owns one reference to a reference-counted object and releases it when it goes.
#pragma once

namespace velmora {

template <class T>
class CRefPtr {
 public:
  CRefPtr() = default;
  // Takes over a reference that the caller owns.
  explicit CRefPtr(T* owned) : m_object(owned) {}
  CRefPtr(const CRefPtr&) = delete;
  CRefPtr& operator=(const CRefPtr&) = delete;
  CRefPtr(CRefPtr&& other) noexcept : m_object(other.Detach()) {}
  CRefPtr& operator=(CRefPtr&& other) noexcept {
    Reset(other.Detach());
    return *this;
  }
  ~CRefPtr() { Reset(); }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // The slot for an out parameter; the object held so far is released first.
  T** Put() {
    Reset();
    return &m_object;
  }
  // Hands the reference over to the caller.
  T* Detach() {
    T* object = m_object;
    m_object = nullptr;
    return object;
  }
  void Reset(T* owned = nullptr) {
    if (m_object != nullptr) m_object->Release();
    m_object = owned;
  }

 private:
  T* m_object = nullptr;
};

}  // namespace velmora
