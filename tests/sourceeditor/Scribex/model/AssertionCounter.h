// Counts the component's failed parameter checks instead of printing them, for as long as
// it lives.
#pragma once

#include "model/seassert.h"

namespace velmora {

class AssertionCounter {
 public:
  AssertionCounter() : previous_(SetAssertionHook(&Record)) { count_ = 0; }
  ~AssertionCounter() { SetAssertionHook(previous_); }
  AssertionCounter(const AssertionCounter&) = delete;
  AssertionCounter& operator=(const AssertionCounter&) = delete;

  int Count() const { return count_; }

 private:
  static void Record(const char*, const char*, int) { ++count_; }

  static inline int count_ = 0;
  SEAssertionHook previous_;
};

}  // namespace velmora
