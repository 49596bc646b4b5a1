/*
 * Converts values between Lua and JSON, recursing through tables, arrays and objects. PushJson
 * leaves exactly one value on the Lua stack for each call. ToJson leaves the stack as it found it
 * and hands one byte budget down through ToJsonAt, which also limits depth and looks for a stop
 * request at each value. Failures are raised as Lua errors.
 */
#include "LuaJson.h"

#include <lua.hpp>

#include <string>

#include "LuaGuards.h"

namespace velmora::mirtavel {

namespace {

// The outermost table has depth 0, so 64 levels of tables pass and the next one fails. This also
// ends a table that contains itself.
constexpr int kMaxDepth = 64;
// About the most memory one conversion builds: a table that holds one subtable many times over
// would otherwise be written out without end.
constexpr size_t kMaxTextBytes = 16u << 20;
// What a value adds to the estimate besides its text.
constexpr size_t kValueBytes = 32;

// Counts a value of that text length against the conversion's budget.
void Spend(lua_State* state, size_t* budget, size_t length) {
  // Checked before subtracting, since the unsigned budget would otherwise wrap round. A string of
  // 5 bytes costs 69 in all: 32 as a value, then 5 + 32 for its text.
  if (length + kValueBytes > *budget) luaL_error(state, "table too large for JSON");
  *budget -= length + kValueBytes;
}

// The length n when the table's keys are exactly the integers 1..n, else 0.
lua_Integer SequenceLength(lua_State* state, int index) {
  const lua_Integer length = static_cast<lua_Integer>(lua_rawlen(state, index));
  if (length == 0) return 0;
  lua_Integer keys = 0;
  lua_pushnil(state);
  while (lua_next(state, index) != 0) {
    lua_pop(state, 1);
    if (!lua_isinteger(state, -1)) {
      // Leaving lua_next early means removing its key by hand to keep the stack balanced.
      lua_pop(state, 1);
      return 0;
    }
    ++keys;
  }
  return keys == length ? length : 0;
}

Json::Value ToJsonAt(lua_State* state, int index, int depth, size_t* budget) {
  // Callers pass -1 or -2, which would point elsewhere once something is pushed.
  index = lua_absindex(state, index);
  // The instruction hook does not fire inside a C function, so a long conversion has to look for
  // itself.
  CheckStop(state);
  Spend(state, budget, 0);
  switch (lua_type(state, index)) {
    case LUA_TNIL:
      return Json::Value();
    case LUA_TBOOLEAN:
      return Json::Value(lua_toboolean(state, index) != 0);
    case LUA_TNUMBER:
      if (lua_isinteger(state, index))
        return Json::Value(static_cast<Json::Int64>(lua_tointeger(state, index)));
      return Json::Value(lua_tonumber(state, index));
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(state, index, &length);
      Spend(state, budget, length);
      return Json::Value(text, text + length);
    }
    case LUA_TTABLE:
      break;
    default:
      luaL_error(state, "a %s cannot be written as JSON", luaL_typename(state, index));
  }
  if (depth >= kMaxDepth) luaL_error(state, "table nested too deep for JSON");
  // The object loop holds three slots at once: key, value and the key's copy.
  luaL_checkstack(state, 4, "table nested too deep for JSON");
  if (const lua_Integer length = SequenceLength(state, index); length > 0) {
    Json::Value array(Json::arrayValue);
    for (lua_Integer i = 1; i <= length; ++i) {
      lua_rawgeti(state, index, i);
      array.append(ToJsonAt(state, -1, depth + 1, budget));
      lua_pop(state, 1);
    }
    return array;
  }
  // An empty table also gets here, so an empty JSON array that passes through Lua comes back as an
  // empty object.
  Json::Value object(Json::objectValue);
  lua_pushnil(state);
  while (lua_next(state, index) != 0) {
    // The key is copied before it is turned to text: lua_tolstring on the key itself would
    // confuse lua_next.
    lua_pushvalue(state, -2);
    size_t length = 0;
    // Number keys become text, so the keys 1 and "1" share one member and the one visited later
    // wins. Keys of types other than string and number raise an error.
    const char* key = lua_tolstring(state, -1, &length);
    if (key == nullptr)
      luaL_error(state, "a table key of type %s cannot be written as JSON", luaL_typename(state, -2));
    Spend(state, budget, length);
    object[std::string(key, length)] = ToJsonAt(state, -2, depth + 1, budget);
    // Removes the copy and the value; the original key stays for lua_next.
    lua_pop(state, 2);
  }
  return object;
}

}  // namespace

void PushJson(lua_State* state, const Json::Value& value) {
  luaL_checkstack(state, 3, "JSON nested too deep");
  switch (value.type()) {
    case Json::nullValue:
      lua_pushnil(state);
      return;
    case Json::booleanValue:
      lua_pushboolean(state, value.asBool() ? 1 : 0);
      return;
    case Json::intValue:
      lua_pushinteger(state, static_cast<lua_Integer>(value.asInt64()));
      return;
    case Json::uintValue:
      // Values above the signed 64-bit range wrap: 18446744073709551615 becomes -1.
      lua_pushinteger(state, static_cast<lua_Integer>(value.asUInt64()));
      return;
    case Json::realValue:
      lua_pushnumber(state, value.asDouble());
      return;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      lua_pushlstring(state, begin != nullptr ? begin : "", static_cast<size_t>(end - begin));
      return;
    }
    case Json::arrayValue: {
      lua_createtable(state, static_cast<int>(value.size()), 0);
      // Lua counts from 1. A null item still uses up its index, so [1,null,3] puts 3 at index 3
      // and leaves a hole at 2.
      lua_Integer i = 1;
      for (const Json::Value& item : value) {
        PushJson(state, item);
        lua_rawseti(state, -2, i++);
      }
      return;
    }
    case Json::objectValue:
      lua_createtable(state, 0, static_cast<int>(value.size()));
      // A member whose value is null leaves no key in the table, as storing nil in Lua means
      // absence.
      for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string key = it.name();
        lua_pushlstring(state, key.data(), key.size());
        PushJson(state, *it);
        lua_rawset(state, -3);
      }
      return;
  }
  lua_pushnil(state);
}

// Every conversion starts with a full budget.
Json::Value ToJson(lua_State* state, int index) {
  size_t budget = kMaxTextBytes;
  return ToJsonAt(state, index, 0, &budget);
}

}  // namespace velmora::mirtavel
