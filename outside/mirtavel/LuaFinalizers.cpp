// setmetatable as the base library has it, except that Lua's collector never sees a __gc: it
// runs finalizers with hooks off, where a looping one could not be stopped. A table whose new
// metatable has __gc gets a guard instead, a private table held only by the table's entry in a
// weak-keyed registry table. When the table becomes garbage so does its guard, and the guard's
// finalizer runs the table's __gc, as its metatable has it then, in a coroutine of its own,
// which inherits the stop hook. Like Lua's, a table is finalized once, with the __gc it has at
// that time, and only if its metatable had one when it was set.
#include <lua.hpp>

#include "LuaGuards.h"
#include "LuaScript.h"

namespace velmora::mirtavel {

namespace {

constexpr const char* kGuards = "mirtavel.finalizer.guards";
constexpr const char* kGuardMetatable = "mirtavel.finalizer.guard";

// The guard's __gc; its table is the guard's first element.
int RunFinalizer(lua_State* state) {
  if (HostOf(state).StopRequested()) return 0;
  lua_rawgeti(state, 1, 1);
  if (lua_getmetatable(state, -1) == 0) return 0;
  lua_pushliteral(state, "__gc");
  if (lua_rawget(state, -2) == LUA_TNIL) return 0;
  lua_State* runner = lua_newthread(state);
  lua_pushvalue(state, -2);
  lua_pushvalue(state, -5);
  lua_xmove(state, runner, 2);
  // An error or a yield ends the finalizer, as an error in Lua's own finalizers does.
  int results = 0;
  static_cast<void>(lua_resume(runner, state, 1, &results));
  return 0;
}

// Gives the first argument a guard unless it has one.
void Guard(lua_State* state) {
  lua_getfield(state, LUA_REGISTRYINDEX, kGuards);
  lua_pushvalue(state, 1);
  if (lua_rawget(state, -2) != LUA_TNIL) {
    lua_pop(state, 2);
    return;
  }
  lua_pop(state, 1);
  lua_pushvalue(state, 1);
  lua_createtable(state, 1, 0);
  lua_pushvalue(state, 1);
  lua_rawseti(state, -2, 1);
  luaL_setmetatable(state, kGuardMetatable);
  lua_rawset(state, -3);
  lua_pop(state, 1);
}

int SetMetatable(lua_State* state) {
  const int kind = lua_type(state, 2);
  luaL_checktype(state, 1, LUA_TTABLE);
  luaL_argexpected(state, kind == LUA_TNIL || kind == LUA_TTABLE, 2, "nil or table");
  if (luaL_getmetafield(state, 1, "__metatable") != LUA_TNIL) {
    return luaL_error(state, "cannot change a protected metatable");
  }
  lua_settop(state, 2);
  lua_pushliteral(state, "__gc");
  if (kind != LUA_TTABLE || lua_rawget(state, 2) == LUA_TNIL) {
    lua_settop(state, 2);
    lua_setmetatable(state, 1);
    return 1;
  }
  // Stack: table, metatable, its __gc. Hidden while the metatable is set, so Lua does not mark
  // the table for finalization.
  lua_pushliteral(state, "__gc");
  lua_pushnil(state);
  lua_rawset(state, 2);
  lua_pushvalue(state, 2);
  lua_setmetatable(state, 1);
  lua_pushliteral(state, "__gc");
  lua_pushvalue(state, 3);
  lua_rawset(state, 2);
  Guard(state);
  lua_settop(state, 1);
  return 1;
}

}  // namespace

void GuardFinalizers(lua_State* state) {
  lua_newtable(state);
  lua_createtable(state, 0, 1);
  lua_pushliteral(state, "k");
  lua_setfield(state, -2, "__mode");
  lua_setmetatable(state, -2);
  lua_setfield(state, LUA_REGISTRYINDEX, kGuards);
  luaL_newmetatable(state, kGuardMetatable);
  lua_pushcfunction(state, RunFinalizer);
  lua_setfield(state, -2, "__gc");
  lua_pop(state, 1);
  lua_pushcfunction(state, SetMetatable);
  lua_setglobal(state, "setmetatable");
}

}  // namespace velmora::mirtavel
