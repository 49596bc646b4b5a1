// JSON values and Lua values into each other. JSON null is nil; an array a sequence from 1; a
// Lua table is an array when its keys are exactly 1..n (n > 0), else an object whose keys are
// written as text.
#pragma once

#include <json/value.h>

struct lua_State;

namespace velmora::mirtavel {

void PushJson(lua_State* state, const Json::Value& value);
// Raises a Lua error for a value JSON cannot hold (a function, a cycle, a nesting too deep, or
// more than some 16 MiB of values), and the stop error once a stop is requested.
Json::Value ToJson(lua_State* state, int index);

}  // namespace velmora::mirtavel
