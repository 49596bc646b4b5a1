// The process's binding of the outside script engine "Mirtavel": loaded once from the library
// folder, started with the console's site, its entries looked up by name and kept until it is
// shut down. Any thread may run scripts; loading, output and shutdown are the console's, on
// the UI thread.
#pragma once

#include <functional>

#include "velmora/vls.h"

namespace velmora {

// 1 at once while an engine is loaded. Otherwise loads "Mirtavel" and starts it with the site:
// 1, or 0 (nothing kept) for a missing library, a missing VLS_Init or a failed start.
[[nodiscard]] int LoadScriptEngine(IVLSSite* site);
bool ScriptEngineLoaded();

// The engine's answer; 0 for a null or empty text, without an engine or without the entry.
// RunScriptReachable tells the console whether a text was handed to an engine at all.
int RunScriptString(const char* text);
int RunScriptFile(const char* path);
bool RunScriptReachable(bool file);

// Hands the output pending when it is called to the sink in pieces of at most 510 bytes, each
// NUL-terminated, and stops early when the engine gives less than it said (or nothing), so a
// script that prints without end cannot hold the caller.
void PullScriptOutput(const std::function<void(const char* piece)>& sink);

// Stops the engine (VLS_Uninit, pumping the UI bridge while it waits, so an engine thread
// blocked in a call to the UI thread can finish) and forgets it. Nothing is unloaded. The wait
// lasts at most timeoutMs (negative: no limit); false when the engine has not stopped by
// then: its threads may still run and reach whatever they reached, so nothing they use may be
// freed (the program can only end without freeing).
[[nodiscard]] bool ShutdownScriptEngine(int timeoutMs);

}  // namespace velmora
