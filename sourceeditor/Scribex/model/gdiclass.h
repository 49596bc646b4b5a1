// Scratch storage of the drawing layer: up to 10,000 elements inline, larger requests on
// the heap.
#pragma once

#include <cstddef>
#include <new>

namespace velmora {

template <typename T>
class CStackBuffer {
 public:
  static constexpr int kInline = 10000;

  CStackBuffer() = default;
  ~CStackBuffer() { Release(); }
  CStackBuffer(const CStackBuffer&) = delete;
  CStackBuffer& operator=(const CStackBuffer&) = delete;

  // Storage for count elements, or null when the heap block cannot be had.
  T* Reserve(int count) {
    Release();
    if (count <= kInline) return pointer_;
    pointer_ = new (std::nothrow) T[static_cast<size_t>(count)];
    return pointer_;
  }
  T* Data() { return pointer_; }
  const T* Data() const { return pointer_; }
  void Release() {
    if (pointer_ != inline_) delete[] pointer_;
    pointer_ = inline_;
  }

 private:
  T inline_[kInline];
  T* pointer_ = inline_;
};

}  // namespace velmora
