// string.rep, find, match, gmatch and gsub as the string library has them, but stoppable: rep
// builds its result by doubling copies once its size is known to fit, patterns are matched by
// CPatternMatch, and a plain find runs in time linear in its texts.
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

#include "LuaGuards.h"
#include "LuaPattern.h"

namespace velmora::mirtavel {

namespace {

// A pattern with none of these is plain text for find. ')' and ']' are not in the list, so find
// looks for ']]' as it stands.
constexpr std::string_view kSpecials = "^$*+?.([%-";

// A position argument as an offset from the text's start (1 for positions before it).
size_t StartPosition(lua_Integer position, size_t length) {
  if (position > 0) return static_cast<size_t>(position);
  if (position == 0 || position < -static_cast<lua_Integer>(length)) return 1;
  // For a negative position the unsigned sum wraps back into range: length 5 and position -2 give
  // 4.
  return length + static_cast<size_t>(position) + 1;
}

int Rep(lua_State* state) {
  size_t length = 0;
  size_t separatorLength = 0;
  const char* text = luaL_checklstring(state, 1, &length);
  const lua_Integer count = luaL_checkinteger(state, 2);
  const char* separator = luaL_optlstring(state, 3, "", &separatorLength);
  const size_t unit = length + separatorLength;
  // Empty pieces make an empty text however many there are.
  if (count <= 0 || unit == 0) {
    lua_pushliteral(state, "");
    return 1;
  }
  const auto pieces = static_cast<size_t>(count);
  // The first test catches a sum that wrapped; the division keeps pieces * unit within INT_MAX
  // without overflowing itself.
  if (unit < length || unit > static_cast<size_t>(INT_MAX) / pieces) {
    return luaL_error(state, "resulting string too large");
  }
  // The last piece has no separator: 'ab' three times with ',' has unit 3 and total 8.
  const size_t total = pieces * unit - separatorLength;
  // The buffer comes from the state's allocator: a result beyond the memory limit fails here.
  luaL_Buffer buffer;
  char* out = luaL_buffinitsize(state, &buffer, total);
  std::memcpy(out, text, length);
  size_t done = length;
  if (pieces > 1) {
    std::memcpy(out + length, separator, separatorLength);
    done = unit;
  }
  // The result repeats with the unit's period, so a copy of a whole number of units extends it.
  while (done < total) {
    // 'done' stays a multiple of the unit until the last copy, which is cut to fit: 3, 6, 8 in
    // that example.
    const size_t copy = std::min(done, total - done);
    std::memcpy(out + done, out, copy);
    done += copy;
  }
  luaL_pushresultsize(&buffer, total);
  return 1;
}

int FindOrMatch(lua_State* state, bool find) {
  size_t length = 0;
  size_t patternLength = 0;
  const char* text = luaL_checklstring(state, 1, &length);
  const char* pattern = luaL_checklstring(state, 2, &patternLength);
  // From here on an offset from 0. One equal to the length is allowed, as an empty match is
  // possible at the end.
  const size_t start = StartPosition(luaL_optinteger(state, 3, 1), length) - 1;
  if (start > length) {
    luaL_pushfail(state);
    return 1;
  }
  if (find && (lua_toboolean(state, 4) != 0 ||
               std::string_view(pattern, patternLength).find_first_of(kSpecials) == std::string_view::npos)) {
    // Linear in both texts, where a naive search takes their product.
    const void* found = memmem(text + start, length - start, pattern, patternLength);
    if (found != nullptr) {
      const lua_Integer at = static_cast<const char*>(found) - text;
      lua_pushinteger(state, at + 1);
      lua_pushinteger(state, at + static_cast<lua_Integer>(patternLength));
      return 2;
    }
    luaL_pushfail(state);
    return 1;
  }
  const bool anchored = *pattern == '^';
  if (anchored) {
    ++pattern;
    --patternLength;
  }
  CPatternMatch match(state, text, length, pattern, patternLength);
  const char* from = text + start;
  do {
    // The subject's end is tried as well, so 'x*' can match empty there; an anchored pattern gets
    // one try only.
    if (const char* end = match.MatchAt(from); end != nullptr) {
      if (!find) return match.PushCaptures(from, end);
      // find answers the positions first and then only explicit captures: the null start keeps
      // PushCaptures from adding the whole match.
      lua_pushinteger(state, from - text + 1);
      lua_pushinteger(state, end - text);
      return match.PushCaptures(nullptr, nullptr) + 2;
    }
  } while (from++ < match.SubjectEnd() && !anchored);
  luaL_pushfail(state);
  return 1;
}

int Find(lua_State* state) { return FindOrMatch(state, true); }
int Match(lua_State* state) { return FindOrMatch(state, false); }

// Where a gmatch iteration goes on; its texts are the iterator's first two upvalues.
struct GMATCH {
  const char* next;
  const char* lastMatch;
};

int GmatchStep(lua_State* state) {
  size_t length = 0;
  size_t patternLength = 0;
  const char* text = lua_tolstring(state, lua_upvalueindex(1), &length);
  const char* pattern = lua_tolstring(state, lua_upvalueindex(2), &patternLength);
  auto* iteration = static_cast<GMATCH*>(lua_touserdata(state, lua_upvalueindex(3)));
  // Built anew for each step, because the iterator may be called from another coroutine, whose
  // state must take the pushes and errors.
  CPatternMatch match(state, text, length, pattern, patternLength);
  for (const char* from = iteration->next; from <= match.SubjectEnd(); ++from) {
    const char* end = match.MatchAt(from);
    // A match that ends where the last one did is refused. With '%a*' on 'ab cd' the first match
    // ends at 2, the empty one at 2 is passed over, and 'cd' comes next.
    if (end != nullptr && end != iteration->lastMatch) {
      iteration->next = iteration->lastMatch = end;
      return match.PushCaptures(from, end);
    }
  }
  return 0;
}

int Gmatch(lua_State* state) {
  size_t length = 0;
  const char* text = luaL_checklstring(state, 1, &length);
  // The result is dropped, but the check also turns a number into a string in its slot, which
  // GmatchStep reads later.
  luaL_checkstring(state, 2);
  size_t start = StartPosition(luaL_optinteger(state, 3, 1), length) - 1;
  if (start > length) start = length + 1;
  lua_settop(state, 2);
  auto* iteration = static_cast<GMATCH*>(lua_newuserdatauv(state, sizeof(GMATCH), 0));
  iteration->next = text + start;
  iteration->lastMatch = nullptr;
  // Takes the two texts and the userdata, in this order, as upvalues 1 to 3; this also keeps alive
  // the text that 'next' points into.
  lua_pushcclosure(state, GmatchStep, 3);
  return 1;
}

// A replacement text with its %0..%9 and %%.
void AddReplacementText(lua_State* state, CPatternMatch& match, luaL_Buffer& buffer, const char* start,
                        const char* end) {
  size_t length = 0;
  const char* replacement = lua_tolstring(state, 3, &length);
  const char* escape = nullptr;
  while ((escape = static_cast<const char*>(std::memchr(replacement, CPatternMatch::kEscape, length))) != nullptr) {
    luaL_addlstring(&buffer, replacement, static_cast<size_t>(escape - replacement));
    const char* letter = escape + 1;
    if (*letter == CPatternMatch::kEscape) {
      luaL_addchar(&buffer, CPatternMatch::kEscape);
    } else if (*letter == '0') {
      luaL_addlstring(&buffer, start, static_cast<size_t>(end - start));
    } else if (std::isdigit(static_cast<unsigned char>(*letter)) != 0) {
      const char* capture = nullptr;
      // '%1' without any capture means the whole match. A position capture leaves its number on
      // the stack, where luaL_addvalue takes it.
      const ptrdiff_t captureLength = match.Capture(*letter - '1', start, end, &capture);
      if (captureLength == CPatternMatch::kPosition) {
        luaL_addvalue(&buffer);
      } else {
        luaL_addlstring(&buffer, capture, static_cast<size_t>(captureLength));
      }
    } else {
      luaL_error(state, "invalid use of '%c' in replacement string", CPatternMatch::kEscape);
    }
    // Drops the text up to and including the letter after '%'. A '%' at the very end does not get
    // here: the NUL after it leads to the error.
    length -= static_cast<size_t>(letter + 1 - replacement);
    replacement = letter + 1;
  }
  luaL_addlstring(&buffer, replacement, length);
}

// Adds the replacement of one match; false when the match itself stays.
bool AddReplacement(lua_State* state, CPatternMatch& match, luaL_Buffer& buffer, const char* start,
                    const char* end, int kind) {
  if (kind == LUA_TFUNCTION) {
    lua_pushvalue(state, 3);
    const int count = match.PushCaptures(start, end);
    lua_call(state, count, 1);
  } else if (kind == LUA_TTABLE) {
    match.PushCapture(0, start, end);
    lua_gettable(state, 3);
  } else {
    AddReplacementText(state, match, buffer, start, end);
    return true;
  }
  if (lua_toboolean(state, -1) == 0) {
    // The buffer may keep its storage on the stack, so the value has to go before luaL_addlstring
    // works on it.
    lua_pop(state, 1);
    luaL_addlstring(&buffer, start, static_cast<size_t>(end - start));
    return false;
  }
  if (lua_isstring(state, -1) == 0) {
    luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
  }
  luaL_addvalue(&buffer);
  return true;
}

int Gsub(lua_State* state) {
  size_t length = 0;
  size_t patternLength = 0;
  const char* text = luaL_checklstring(state, 1, &length);
  const char* pattern = luaL_checklstring(state, 2, &patternLength);
  const int kind = lua_type(state, 3);
  // One match at each offset and one at the end is the most there can be: 'abc' with an empty
  // pattern gives 4.
  const lua_Integer most = luaL_optinteger(state, 4, static_cast<lua_Integer>(length) + 1);
  luaL_argexpected(state, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                   3, "string/function/table");
  const bool anchored = *pattern == '^';
  if (anchored) {
    ++pattern;
    --patternLength;
  }
  luaL_Buffer buffer;
  luaL_buffinit(state, &buffer);
  CPatternMatch match(state, text, length, pattern, patternLength);
  const char* from = text;
  const char* lastMatch = nullptr;
  lua_Integer count = 0;
  bool changed = false;
  while (count < most) {
    const char* end = match.MatchAt(from);
    if (end != nullptr && end != lastMatch) {
      ++count;
      // The call stands first in the '||', or it would be skipped after the first change.
      changed = AddReplacement(state, match, buffer, from, end, kind) || changed;
      from = lastMatch = end;
    } else if (from < match.SubjectEnd()) {
      // No new match here, so the byte is copied and the search moves on. Once '%w*' has taken all
      // of 'abc', the empty match at the end is refused and the count stays 1.
      luaL_addchar(&buffer, *from++);
    } else {
      break;
    }
    if (anchored) break;
  }
  if (changed) {
    luaL_addlstring(&buffer, from, static_cast<size_t>(match.SubjectEnd() - from));
    luaL_pushresult(&buffer);
  } else {
    // No match was replaced, so the subject itself is the result and the buffer is dropped.
    lua_pushvalue(state, 1);
  }
  lua_pushinteger(state, count);
  return 2;
}

}  // namespace

void GuardStringLibrary(lua_State* state) {
  static const luaL_Reg functions[] = {
      {"rep", Rep},       {"find", Find}, {"match", Match}, {"gmatch", Gmatch},
      {"gsub", Gsub},     {nullptr, nullptr},
  };
  lua_getglobal(state, LUA_STRLIBNAME);
  // Overwrites fields of the table the library made, so s:rep() reaches these functions as well;
  // the library must have been opened before.
  luaL_setfuncs(state, functions, 0);
  lua_pop(state, 1);
}

}  // namespace velmora::mirtavel
