// A growable array with a movable gap: a run of edits at one place moves no elements. Holds
// the text bytes, the styles and every per-line sequence of the text model.
#pragma once

#include <cstring>
#include <type_traits>

#include "model/seassert.h"

namespace velmora {

template <typename T>
class CGapVector {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved as raw memory");

 public:
  CGapVector() = default;
  explicit CGapVector(int growStep) : growStep_(growStep) { Reallocate(growStep); }
  ~CGapVector() { Free(); }
  CGapVector(const CGapVector&) = delete;
  CGapVector& operator=(const CGapVector&) = delete;

  void InsertValue(int position, T value) {
    if (!SE_ASSERT(position >= 0 && position <= length_)) return;
    EnsureRoom(1);
    MoveGapTo(position);
    body_[frontLength_] = value;
    ++length_;
    ++frontLength_;
    --gapLength_;
  }

  void InsertRepeated(int position, int count, T value) {
    if (!SE_ASSERT(position >= 0 && position <= length_) || count <= 0) return;
    EnsureRoom(count);
    MoveGapTo(position);
    for (int i = 0; i < count; ++i) body_[frontLength_ + i] = value;
    Grew(count);
  }

  void InsertArray(int position, const T* source, int sourceOffset, int count) {
    if (!SE_ASSERT(position >= 0 && position <= length_) || count <= 0) return;
    EnsureRoom(count);
    MoveGapTo(position);
    std::memmove(body_ + frontLength_, source + sourceOffset, sizeof(T) * count);
    Grew(count);
  }

  void DeleteAt(int position) {
    if (!SE_ASSERT(position >= 0 && position < length_)) return;
    DeleteRange(position, 1);
  }

  void DeleteRange(int position, int count) {
    if (!SE_ASSERT(position >= 0 && position + count <= length_)) return;
    if (position == 0 && count == length_) {
      Free();
      return;
    }
    if (count > 0) {
      MoveGapTo(position);
      length_ -= count;
      gapLength_ += count;
    }
  }

  void DeleteAll() { DeleteRange(0, length_); }

  T ValueAt(int position) const {
    if (position < 0 || position >= length_) return T{};
    return position < frontLength_ ? body_[position] : body_[position + gapLength_];
  }

  T& At(int position) {
    SE_ASSERT(position >= 0 && position < length_);
    return position < frontLength_ ? body_[position] : body_[position + gapLength_];
  }

  void SetValueAt(int position, T value) {
    if (!SE_ASSERT(position >= 0 && position < length_)) return;
    At(position) = value;
  }

  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  int GrowStep() const { return growStep_; }
  void SetGrowStep(int growStep) { growStep_ = growStep; }

  // Elements first..end-1; the part before the gap and the part after it are separate runs.
  void AddToRange(int first, int end, T delta) {
    if (first < 0) first = 0;
    if (end > length_) end = length_;
    for (int i = first; i < end && i < frontLength_; ++i) body_[i] += delta;
    for (int i = first < frontLength_ ? frontLength_ : first; i < end; ++i) body_[i + gapLength_] += delta;
  }

  // Valid until the next change; a zero element follows the last one.
  T* ContiguousPointer() {
    EnsureRoom(1);
    MoveGapTo(length_);
    body_[length_] = T{};
    return body_;
  }

  // The elements from position up to the gap (or the end) where they lie, without moving the
  // gap; count receives how many. Scans read the two halves in place this way. Valid until
  // the next change.
  const T* RunAt(int position, int& count) const {
    if (position < 0 || position >= length_) {
      count = 0;
      return nullptr;
    }
    if (position < frontLength_) {
      count = frontLength_ - position;
      return body_ + position;
    }
    count = length_ - position;
    return body_ + position + gapLength_;
  }

  void EnsureLength(int n) {
    if (n > length_) InsertRepeated(length_, n - length_, T{});
  }

  // Only grows: the array moves with the gap at its end.
  void Reallocate(int newCapacity) {
    if (newCapacity <= capacity_) return;
    MoveGapTo(length_);
    T* grown = new T[newCapacity];
    if (body_ != nullptr) std::memcpy(grown, body_, sizeof(T) * length_);
    delete[] body_;
    body_ = grown;
    gapLength_ += newCapacity - capacity_;
    capacity_ = newCapacity;
  }

  void Free() {
    delete[] body_;
    body_ = nullptr;
    capacity_ = length_ = frontLength_ = gapLength_ = 0;
    growStep_ = kInitialGrowStep;
  }

 private:
  static constexpr int kInitialGrowStep = 8;

  void MoveGapTo(int position) {
    if (position == frontLength_) return;
    if (position < frontLength_) {
      std::memmove(body_ + position + gapLength_, body_ + position, sizeof(T) * (frontLength_ - position));
    } else {
      std::memmove(body_ + frontLength_, body_ + frontLength_ + gapLength_,
                   sizeof(T) * (position - frontLength_));
    }
    frontLength_ = position;
  }

  void EnsureRoom(int n) {
    if (gapLength_ > n) return;
    if (growStep_ * 6 < capacity_) growStep_ *= 2;
    Reallocate(capacity_ + n + growStep_);
  }

  void Grew(int count) {
    length_ += count;
    frontLength_ += count;
    gapLength_ -= count;
  }

  T* body_ = nullptr;
  int capacity_ = 0;
  int length_ = 0;
  int frontLength_ = 0;
  int gapLength_ = 0;
  int growStep_ = kInitialGrowStep;
};

}  // namespace velmora
