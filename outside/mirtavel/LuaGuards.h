// How a stop request reaches a script wherever it runs. The instruction-count hook ends Lua
// code; it never fires inside a C function of the library, nor in a finalizer (Lua turns hooks
// off there). So the library functions whose work their arguments do not bound look at the
// request as they go, and finalizers run where the hook reaches them.
#pragma once

struct lua_State;

namespace velmora::mirtavel {

class IScriptHost;

IScriptHost& HostOf(lua_State* state);
// The hook that ends the script at the next check once a stop is requested.
void InstallStopHook(lua_State* state);
// Ends the script with the stop error. No script can catch it: from then on every instruction
// of the thread that saw the stop, and of the main thread, raises it again.
[[noreturn]] void FailStopped(lua_State* state);
// FailStopped once a stop is requested; cheap enough for every turn of a library loop.
void CheckStop(lua_State* state);

// Replace the string library's rep, find, match, gmatch and gsub.
void GuardStringLibrary(lua_State* state);
// Replace the table library's concat, insert, remove, move and sort.
void GuardTableLibrary(lua_State* state);
// Replaces setmetatable, so that a table's finalizer runs in a coroutine of its own, where the
// hook reaches it, and not at all once a stop is requested.
void GuardFinalizers(lua_State* state);

}  // namespace velmora::mirtavel
