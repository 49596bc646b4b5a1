// The component's parameter checks: a failed check reports its source file and line and the
// caller then goes on as it documents (usually by skipping the operation). Hosts learn
// nothing from it.
#pragma once

namespace velmora {

using SEAssertionHook = void (*)(const char* expression, const char* file, int line);

// Routes reports to the hook (tests count them); null restores the default report, which
// writes to standard error in debug builds. Returns the previous hook.
SEAssertionHook SetAssertionHook(SEAssertionHook hook);

void ReportAssertion(const char* expression, const char* file, int line);

// Evaluates to the condition, so callers write `if (!SE_ASSERT(ok)) return;`.
#define SE_ASSERT(condition) ((condition) ? true : (ReportAssertion(#condition, __FILE__, __LINE__), false))

}  // namespace velmora
