/*
 * Finds the script's host and turns its stop request into a Lua error, from an instruction hook or
 * a direct CheckStop call.
 */
#include <lua.hpp>

#include <cstdlib>

#include "LuaGuards.h"
#include "LuaScript.h"

namespace velmora::mirtavel {

namespace {

// Instructions between two looks at the stop request.
constexpr int kStopCheckInterval = 1000;
constexpr const char* kStopped = "script stopped";

void StopHook(lua_State* state, lua_Debug*) { CheckStop(state); }

}  // namespace

IScriptHost& HostOf(lua_State* state) { return **static_cast<IScriptHost**>(lua_getextraspace(state)); }

void InstallStopHook(lua_State* state) { lua_sethook(state, StopHook, LUA_MASKCOUNT, kStopCheckInterval); }

void FailStopped(lua_State* state) {
  // A pcall may catch the error, so the hook now fires at every instruction and raises it again.
  // The main thread needs it too: an error in a coroutine ends only that coroutine.
  lua_sethook(state, StopHook, LUA_MASKCOUNT, 1);
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(state, -1);
  lua_pop(state, 1);
  if (main != nullptr) lua_sethook(main, StopHook, LUA_MASKCOUNT, 1);
  luaL_error(state, kStopped);
  std::abort();
}

void CheckStop(lua_State* state) {
  if (HostOf(state).StopRequested()) FailStopped(state);
}

}  // namespace velmora::mirtavel
