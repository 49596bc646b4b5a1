/*
 * Hands a failed check to the installed hook or, without one, prints it to standard error unless
 * NDEBUG is defined.
 */
#include "model/seassert.h"

#include <atomic>
#include <cstdio>

namespace velmora {

namespace {

std::atomic<SEAssertionHook> g_hook{nullptr};

}  // namespace

SEAssertionHook SetAssertionHook(SEAssertionHook hook) { return g_hook.exchange(hook); }

void ReportAssertion(const char* expression, const char* file, int line) {
  // One load serves test and call, so a concurrent swap cannot turn the pointer null in between.
  if (SEAssertionHook hook = g_hook.load()) {
    hook(expression, file, line);
    return;
  }
#ifndef NDEBUG
  std::fprintf(stderr, "%s(%d): assertion failed: %s\n", file, line, expression);
#endif
}

}  // namespace velmora
