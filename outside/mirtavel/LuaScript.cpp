#include "LuaScript.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "LuaJson.h"
#include "common/JsonHelpers.h"

namespace velmora::mirtavel {

namespace {

// Instructions between two looks at the stop request.
constexpr int kStopCheckInterval = 1000;
constexpr const char* kStopped = "script stopped";
// What one Lua state may hold: a script that builds a huge string (string.rep) would otherwise
// spend seconds in one library call, where no stop request reaches it.
constexpr size_t kMemoryLimit = 256u << 20;

IScriptHost& HostOf(lua_State* state) { return **static_cast<IScriptHost**>(lua_getextraspace(state)); }

void* Allocate(void* memory, void* block, size_t oldSize, size_t newSize) {
  size_t& used = *static_cast<size_t*>(memory);
  // Without a block the old size names the kind of object, not a size.
  const size_t old = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    used -= old;
    return nullptr;
  }
  if (newSize > old && newSize - old > kMemoryLimit - used) return nullptr;
  void* resized = std::realloc(block, newSize);
  if (resized != nullptr) used = used - old + newSize;
  return resized;
}

int Panic(lua_State* state) {
  const char* message = lua_tostring(state, -1);
  std::fprintf(stderr, "Mirtavel: %s\n", message != nullptr ? message : "unprotected error");
  return 0;
}

void StopHook(lua_State* state, lua_Debug*);

// A stopped script must not go on by catching the stop (pcall, xpcall, coroutines): from now
// on every instruction of the thread that saw the stop, and of the main thread, fails again,
// so the error reaches the caller of the outermost catch too.
[[noreturn]] void FailStopped(lua_State* state) {
  lua_sethook(state, StopHook, LUA_MASKCOUNT, 1);
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(state, -1);
  lua_pop(state, 1);
  if (main != nullptr) lua_sethook(main, StopHook, LUA_MASKCOUNT, 1);
  luaL_error(state, kStopped);
  std::abort();
}

// Exceptions of jsoncpp or std become Lua errors before they reach Lua's own unwinding.
template <int (*Body)(lua_State*)>
int Guarded(lua_State* state) {
  const char* failure = nullptr;
  std::string message;
  try {
    return Body(state);
  } catch (const std::exception& error) {
    message = error.what();
    failure = message.c_str();
  }
  return luaL_error(state, "%s", failure);
}

void StopHook(lua_State* state, lua_Debug*) {
  if (HostOf(state).StopRequested()) FailStopped(state);
}

int Print(lua_State* state) {
  std::string line;
  const int count = lua_gettop(state);
  for (int i = 1; i <= count; ++i) {
    size_t length = 0;
    const char* text = luaL_tolstring(state, i, &length);
    if (i > 1) line += '\t';
    line.append(text, length);
    lua_pop(state, 1);
  }
  line += "\r\n";
  HostOf(state).Print(line);
  return 0;
}

// load() as the base library has it, but text chunks only.
int LoadText(lua_State* state) {
  lua_settop(state, 4);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_pushvalue(state, 1);
  lua_pushvalue(state, 2);
  lua_pushliteral(state, "t");
  lua_pushvalue(state, 4);
  lua_call(state, 4, LUA_MULTRET);
  return lua_gettop(state) - 4;
}

// xpcall's message handler runs before the error unwinds; for the stop error, which leaves
// the instruction hook, that is without the hook, where a handler that loops would never end.
// After a stop the script's handler is skipped.
int StoppableHandler(lua_State* state) {
  if (HostOf(state).StopRequested()) return 1;
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, 1);
  return 1;
}

// xpcall() as the base library has it, with the handler made stoppable.
int XpcallStoppable(lua_State* state) {
  luaL_checkany(state, 2);
  lua_pushvalue(state, 2);
  lua_pushcclosure(state, StoppableHandler, 1);
  lua_replace(state, 2);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
  return lua_gettop(state);
}

int DoNothing(lua_State*) { return 0; }

// A table argument as compact JSON text, a text as it is, nil as none.
std::string ArgumentText(lua_State* state, int index, bool* present) {
  *present = !lua_isnoneornil(state, index);
  if (!*present) return {};
  if (lua_type(state, index) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string(text, length);
  }
  luaL_checktype(state, index, LUA_TTABLE);
  std::string text = JsonToCompactText(ToJson(state, index));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A reply text as a table (or value); text that is not JSON as the text itself.
void PushReply(lua_State* state, const std::string* reply) {
  if (reply == nullptr) {
    lua_pushnil(state);
    return;
  }
  Json::Value value;
  if (ParseJsonText(*reply, value)) {
    PushJson(state, value);
  } else {
    lua_pushlstring(state, reply->data(), reply->size());
  }
}

int VlsCall(lua_State* state) {
  const char* name = luaL_checkstring(state, 1);
  bool hasArguments = false;
  const std::string arguments = ArgumentText(state, 2, &hasArguments);
  IVLSSite* site = HostOf(state).Site();
  if (site == nullptr) {
    lua_pushinteger(state, 0);
    return 1;
  }
  VLSREQUEST request{0, name, hasArguments ? arguments.c_str() : nullptr, nullptr, 0};
  const int result = site->CallUI(&request);
  std::string reply;
  const bool hasReply = request.reply != nullptr;
  if (hasReply) {
    reply = request.reply;
    site->FreeMemory(request.reply);
  }
  lua_pushinteger(state, result);
  PushReply(state, hasReply ? &reply : nullptr);
  return 2;
}

int VlsWriter(lua_State* state) {
  bool hasRequest = false;
  const std::string request = ArgumentText(state, 1, &hasRequest);
  if (!hasRequest) luaL_argerror(state, 1, "a request table or JSON text");
  const int async = lua_toboolean(state, 2);
  IVLSSite* site = HostOf(state).Site();
  IWriterCommander* commander = nullptr;
  uint32_t writerId = 0;
  if (site == nullptr || site->GetWriter(&commander, &writerId) == 0 || commander == nullptr) {
    lua_pushinteger(state, 0);
    return 1;
  }
  char* replyText = nullptr;
  const int result = commander->ExecCommand(request.c_str(), &replyText, async);
  std::string reply;
  const bool hasReply = replyText != nullptr;
  if (hasReply) {
    reply = replyText;
    commander->FreeString(replyText);
  }
  lua_pushinteger(state, result);
  PushReply(state, hasReply ? &reply : nullptr);
  return 2;
}

int VlsWriterId(lua_State* state) {
  IVLSSite* site = HostOf(state).Site();
  IWriterCommander* commander = nullptr;
  uint32_t writerId = 0;
  if (site == nullptr || site->GetWriter(&commander, &writerId) == 0) writerId = 0;
  lua_pushinteger(state, writerId);
  return 1;
}

int VlsSleep(lua_State* state) {
  const lua_Integer milliseconds = luaL_checkinteger(state, 1);
  if (!HostOf(state).Sleep(static_cast<int>(std::clamp<lua_Integer>(milliseconds, 0, INT_MAX)))) {
    FailStopped(state);
  }
  return 0;
}

void OpenLibraries(lua_State* state) {
  static const luaL_Reg libraries[] = {
      {LUA_GNAME, luaopen_base},       {LUA_STRLIBNAME, luaopen_string}, {LUA_TABLIBNAME, luaopen_table},
      {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8},  {LUA_COLIBNAME, luaopen_coroutine},
  };
  for (const luaL_Reg& library : libraries) {
    luaL_requiref(state, library.name, library.func, 1);
    lua_pop(state, 1);
  }
  lua_pushnil(state);
  lua_setglobal(state, "dofile");
  lua_pushnil(state);
  lua_setglobal(state, "loadfile");
  lua_getglobal(state, "load");
  lua_pushcclosure(state, LoadText, 1);
  lua_setglobal(state, "load");
  lua_getglobal(state, "xpcall");
  lua_pushcclosure(state, XpcallStoppable, 1);
  lua_setglobal(state, "xpcall");
  lua_pushcfunction(state, Guarded<Print>);
  lua_setglobal(state, "print");
  lua_pushcfunction(state, DoNothing);
  lua_setglobal(state, "wr_close");

  static const luaL_Reg vls[] = {
      {"call", Guarded<VlsCall>},
      {"writer", Guarded<VlsWriter>},
      {"writer_id", Guarded<VlsWriterId>},
      {"sleep", Guarded<VlsSleep>},
      {nullptr, nullptr},
  };
  luaL_newlib(state, vls);
  lua_setglobal(state, "vls");
}

int ResultOf(lua_State* state, int index) {
  switch (lua_type(state, index)) {
    case LUA_TBOOLEAN:
      return lua_toboolean(state, index) != 0 ? 1 : 0;
    case LUA_TNUMBER: {
      if (lua_isinteger(state, index)) {
        return static_cast<int>(std::clamp<lua_Integer>(lua_tointeger(state, index), INT_MIN, INT_MAX));
      }
      const lua_Number number = lua_tonumber(state, index);
      return number != number ? 0 : static_cast<int>(std::clamp<lua_Number>(number, INT_MIN, INT_MAX));
    }
    default:
      return 0;
  }
}

}  // namespace

CLuaScript::CLuaScript(IScriptHost& host) : m_state(lua_newstate(Allocate, &m_memoryUsed)), m_host(host) {
  if (m_state == nullptr) return;
  lua_atpanic(m_state, Panic);
  *static_cast<IScriptHost**>(lua_getextraspace(m_state)) = &m_host;
  OpenLibraries(m_state);
  lua_sethook(m_state, StopHook, LUA_MASKCOUNT, kStopCheckInterval);
}

CLuaScript::~CLuaScript() {
  if (m_state != nullptr) lua_close(m_state);
}

int CLuaScript::Run(std::string_view chunk, const std::string& name) {
  if (m_state == nullptr) return -1;
  lua_settop(m_state, 0);
  int status = luaL_loadbufferx(m_state, chunk.data(), chunk.size(), name.c_str(), "t");
  if (status == LUA_OK) status = lua_pcall(m_state, 0, 1, 0);
  int result = -1;
  if (status == LUA_OK) {
    result = ResultOf(m_state, -1);
  } else if (!m_host.StopRequested()) {
    const char* message = lua_tostring(m_state, -1);
    m_host.Print(std::string("脚本错误: ") + (message != nullptr ? message : "?") + "\r\n");
  }
  lua_settop(m_state, 0);
  return result;
}

int CLuaScript::RunFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    m_host.Print("无法读取脚本文件: " + path + "\r\n");
    return -1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return Run(text.str(), "@" + path);
}

}  // namespace velmora::mirtavel
