// table.concat, insert, remove and move as the table library has them, with a look at the stop
// request on every element: their ranges come from the script (or from a __len metamethod),
// not from what the table holds. table.sort keeps the library's algorithm and looks at each
// comparison.
#include <lua.hpp>

#include <climits>

#include "LuaGuards.h"

namespace velmora::mirtavel {

namespace {

constexpr int kRead = 1;
constexpr int kWrite = 2;
constexpr int kLength = 4;

bool HasField(lua_State* state, const char* name, int* pushed) {
  lua_pushstring(state, name);
  ++*pushed;
  return lua_rawget(state, -*pushed) != LUA_TNIL;
}

// A table, or a value whose metatable gives what the operation needs.
void CheckTable(lua_State* state, int argument, int needs) {
  if (lua_type(state, argument) == LUA_TTABLE) return;
  int pushed = 1;
  if (lua_getmetatable(state, argument) != 0 && ((needs & kRead) == 0 || HasField(state, "__index", &pushed)) &&
      ((needs & kWrite) == 0 || HasField(state, "__newindex", &pushed)) &&
      ((needs & kLength) == 0 || HasField(state, "__len", &pushed))) {
    lua_pop(state, pushed);
    return;
  }
  luaL_checktype(state, argument, LUA_TTABLE);
}

lua_Integer LengthOf(lua_State* state, int argument, int needs) {
  CheckTable(state, argument, needs | kLength);
  return luaL_len(state, argument);
}

// Moves element 'from' to 'to' within the first argument.
void MoveElement(lua_State* state, lua_Integer from, lua_Integer to) {
  CheckStop(state);
  lua_geti(state, 1, from);
  lua_seti(state, 1, to);
}

int Concat(lua_State* state) {
  lua_Integer last = LengthOf(state, 1, kRead);
  size_t separatorLength = 0;
  const char* separator = luaL_optlstring(state, 2, "", &separatorLength);
  lua_Integer i = luaL_optinteger(state, 3, 1);
  last = luaL_optinteger(state, 4, last);
  luaL_Buffer buffer;
  luaL_buffinit(state, &buffer);
  for (; i <= last; ++i) {
    CheckStop(state);
    lua_geti(state, 1, i);
    if (lua_isstring(state, -1) == 0) {
      luaL_error(state, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(state, -1),
                 static_cast<LUAI_UACINT>(i));
    }
    luaL_addvalue(&buffer);
    if (i == last) break;
    luaL_addlstring(&buffer, separator, separatorLength);
  }
  luaL_pushresult(&buffer);
  return 1;
}

int Insert(lua_State* state) {
  const lua_Integer end = luaL_intop(+, LengthOf(state, 1, kRead | kWrite), 1);
  lua_Integer position = end;
  switch (lua_gettop(state)) {
    case 2:
      break;
    case 3:
      position = luaL_checkinteger(state, 2);
      luaL_argcheck(state, static_cast<lua_Unsigned>(position) - 1u < static_cast<lua_Unsigned>(end), 2,
                    "position out of bounds");
      for (lua_Integer i = end; i > position; --i) MoveElement(state, i - 1, i);
      break;
    default:
      return luaL_error(state, "wrong number of arguments to 'insert'");
  }
  lua_seti(state, 1, position);
  return 0;
}

int Remove(lua_State* state) {
  const lua_Integer size = LengthOf(state, 1, kRead | kWrite);
  lua_Integer position = luaL_optinteger(state, 2, size);
  if (position != size) {
    // The library names the first argument here.
    luaL_argcheck(state, static_cast<lua_Unsigned>(position) - 1u <= static_cast<lua_Unsigned>(size), 1,
                  "position out of bounds");
  }
  lua_geti(state, 1, position);
  for (; position < size; ++position) MoveElement(state, position + 1, position);
  lua_pushnil(state);
  lua_seti(state, 1, position);
  return 1;
}

int Move(lua_State* state) {
  const lua_Integer first = luaL_checkinteger(state, 2);
  const lua_Integer last = luaL_checkinteger(state, 3);
  const lua_Integer to = luaL_checkinteger(state, 4);
  const int target = lua_isnoneornil(state, 5) ? 1 : 5;
  CheckTable(state, 1, kRead);
  CheckTable(state, target, kWrite);
  if (last >= first) {
    luaL_argcheck(state, first > 0 || last < LUA_MAXINTEGER + first, 3, "too many elements to move");
    const lua_Integer count = last - first + 1;
    luaL_argcheck(state, to <= LUA_MAXINTEGER - count + 1, 4, "destination wrap around");
    // Backwards when the ranges overlap with the target after the source.
    const bool forwards = to > last || to <= first || (target != 1 && lua_compare(state, 1, target, LUA_OPEQ) == 0);
    for (lua_Integer k = 0; k < count; ++k) {
      const lua_Integer i = forwards ? k : count - 1 - k;
      CheckStop(state);
      lua_geti(state, 1, first + i);
      lua_seti(state, target, to + i);
    }
  }
  lua_pushvalue(state, target);
  return 1;
}

// The comparison table.sort makes, with the script's function (upvalue 1) or '<'.
int StoppableLess(lua_State* state) {
  CheckStop(state);
  if (lua_isnil(state, lua_upvalueindex(1))) {
    lua_pushboolean(state, lua_compare(state, 1, 2, LUA_OPLT));
    return 1;
  }
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, 2, 1);
  return 1;
}

// table.sort (upvalue 1) given a stoppable comparison. The arguments are checked here first, so
// that an error names 'sort'.
int Sort(lua_State* state) {
  const lua_Integer length = LengthOf(state, 1, kRead | kWrite);
  if (length <= 1) return 0;
  luaL_argcheck(state, length < INT_MAX, 1, "array too big");
  if (!lua_isnoneornil(state, 2)) luaL_checktype(state, 2, LUA_TFUNCTION);
  lua_settop(state, 2);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_pushvalue(state, 1);
  lua_pushvalue(state, 2);
  lua_pushcclosure(state, StoppableLess, 1);
  lua_call(state, 2, 0);
  return 0;
}

}  // namespace

void GuardTableLibrary(lua_State* state) {
  static const luaL_Reg functions[] = {
      {"concat", Concat}, {"insert", Insert}, {"remove", Remove}, {"move", Move}, {nullptr, nullptr},
  };
  lua_getglobal(state, LUA_TABLIBNAME);
  luaL_setfuncs(state, functions, 0);
  lua_getfield(state, -1, "sort");
  lua_pushcclosure(state, Sort, 1);
  lua_setfield(state, -2, "sort");
  lua_pop(state, 1);
}

}  // namespace velmora::mirtavel
