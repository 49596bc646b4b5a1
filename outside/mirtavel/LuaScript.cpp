#include "LuaScript.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <vector>

#include "LuaGuards.h"
#include "LuaJson.h"
#include "common/JsonHelpers.h"

namespace velmora::mirtavel {

namespace {

// What one Lua state may hold, and all of the engine's states together: a script that builds
// a huge string (string.rep) fails at once instead of taking the machine's memory, and one
// state cannot take all that the others have.
constexpr size_t kStateMemoryLimit = 256u << 20;
constexpr size_t kEngineMemoryLimit = 512u << 20;
// Chunk text reaches Lua's parser in pieces of this size, with a look at the stop request
// between them: the parser runs where no hook reaches it.
constexpr size_t kChunkPiece = 64 * 1024;

std::atomic<size_t>& EngineMemory() {
  static std::atomic<size_t> used{0};
  return used;
}

bool ReserveEngineMemory(size_t more) {
  std::atomic<size_t>& used = EngineMemory();
  size_t now = used.load();
  do {
    if (more > kEngineMemoryLimit - now) return false;
  } while (!used.compare_exchange_weak(now, now + more));
  return true;
}

void* Allocate(void* memory, void* block, size_t oldSize, size_t newSize) {
  size_t& used = *static_cast<size_t*>(memory);
  // Without a block the old size names the kind of object, not a size.
  const size_t old = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    used -= old;
    EngineMemory() -= old;
    return nullptr;
  }
  const size_t more = newSize > old ? newSize - old : 0;
  if (more > kStateMemoryLimit - used || !ReserveEngineMemory(more)) return nullptr;
  void* resized = std::realloc(block, newSize);
  if (resized == nullptr) {
    EngineMemory() -= more;
    return nullptr;
  }
  used = used - old + newSize;
  if (newSize < old) EngineMemory() -= old - newSize;
  return resized;
}

int Panic(lua_State* state) {
  const char* message = lua_tostring(state, -1);
  std::fprintf(stderr, "Mirtavel: %s\n", message != nullptr ? message : "unprotected error");
  return 0;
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

// The line is built in the state, so its memory counts against the state's limit.
int Print(lua_State* state) {
  const int count = lua_gettop(state);
  luaL_Buffer line;
  luaL_buffinit(state, &line);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&line, '\t');
    luaL_tolstring(state, i, nullptr);
    luaL_addvalue(&line);
  }
  luaL_addstring(&line, "\r\n");
  luaL_pushresult(&line);
  size_t length = 0;
  const char* text = lua_tolstring(state, -1, &length);
  HostOf(state).Print(std::string_view(text, length));
  return 0;
}

// Reads the rest of a text for lua_load.
const char* ReadText(lua_State* state, void* data, size_t* size) {
  CheckStop(state);
  auto& rest = *static_cast<std::string_view*>(data);
  *size = std::min(kChunkPiece, rest.size());
  const char* piece = rest.data();
  rest.remove_prefix(*size);
  return *size > 0 ? piece : nullptr;
}

// Where load() keeps the reader function's last piece, as the base library does.
constexpr int kReaderPieceSlot = 5;

// Reads load()'s chunk from the reader function at index 1.
const char* ReadFromFunction(lua_State* state, void*, size_t* size) {
  CheckStop(state);
  luaL_checkstack(state, 2, "too many nested functions");
  lua_pushvalue(state, 1);
  lua_call(state, 0, 1);
  if (lua_isnil(state, -1)) {
    lua_pop(state, 1);
    *size = 0;
    return nullptr;
  }
  if (lua_isstring(state, -1) == 0) luaL_error(state, "reader function must return a string");
  lua_replace(state, kReaderPieceSlot);
  return lua_tolstring(state, kReaderPieceSlot, size);
}

// load() as the base library has it, but text chunks only, read through a stoppable reader.
int LoadText(lua_State* state) {
  size_t length = 0;
  const char* text = lua_tolstring(state, 1, &length);
  const int environment = lua_isnone(state, 4) ? 0 : 4;
  int status = LUA_OK;
  if (text != nullptr) {
    const char* name = luaL_optstring(state, 2, text);
    std::string_view rest(text, length);
    status = lua_load(state, ReadText, &rest, name, "t");
  } else {
    const char* name = luaL_optstring(state, 2, "=(load)");
    luaL_checktype(state, 1, LUA_TFUNCTION);
    lua_settop(state, kReaderPieceSlot);
    status = lua_load(state, ReadFromFunction, nullptr, name, "t");
  }
  if (status != LUA_OK) {
    luaL_pushfail(state);
    lua_insert(state, -2);
    return 2;
  }
  if (environment != 0) {
    lua_pushvalue(state, environment);
    if (lua_setupvalue(state, -2, 1) == nullptr) lua_pop(state, 1);
  }
  return 1;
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

// Calls the host's commander with the request; false when the engine stopped or the host
// has no commander.
bool CallWriter(lua_State* state, const std::string& request, int async, int* result, std::string* reply,
                bool* hasReply) {
  bool called = false;
  static_cast<void>(HostOf(state).CallSite([&](IVLSSite& site) {
    IWriterCommander* commander = nullptr;
    uint32_t writerId = 0;
    if (site.GetWriter(&commander, &writerId) == 0 || commander == nullptr) return;
    called = true;
    char* replyText = nullptr;
    *result = commander->ExecCommand(request.c_str(), &replyText, async);
    *hasReply = replyText != nullptr;
    if (*hasReply) {
      *reply = replyText;
      commander->FreeString(replyText);
    }
  }));
  return called;
}

int VlsCall(lua_State* state) {
  const char* name = luaL_checkstring(state, 1);
  bool hasArguments = false;
  const std::string arguments = ArgumentText(state, 2, &hasArguments);
  int result = 0;
  std::string reply;
  bool hasReply = false;
  const bool reached = HostOf(state).CallSite([&](IVLSSite& site) {
    VLSREQUEST request{0, name, hasArguments ? arguments.c_str() : nullptr, nullptr, 0};
    result = site.CallUI(&request);
    hasReply = request.reply != nullptr;
    if (hasReply) {
      reply = request.reply;
      site.FreeMemory(request.reply);
    }
  });
  lua_pushinteger(state, result);
  if (!reached) return 1;
  PushReply(state, hasReply ? &reply : nullptr);
  return 2;
}

int VlsWriter(lua_State* state) {
  bool hasRequest = false;
  const std::string request = ArgumentText(state, 1, &hasRequest);
  if (!hasRequest) luaL_argerror(state, 1, "a request table or JSON text");
  int result = 0;
  std::string reply;
  bool hasReply = false;
  const bool called = CallWriter(state, request, lua_toboolean(state, 2), &result, &reply, &hasReply);
  lua_pushinteger(state, result);
  if (!called) return 1;
  PushReply(state, hasReply ? &reply : nullptr);
  return 2;
}

int VlsWriterId(lua_State* state) {
  uint32_t writerId = 0;
  static_cast<void>(HostOf(state).CallSite([&](IVLSSite& site) {
    IWriterCommander* commander = nullptr;
    if (site.GetWriter(&commander, &writerId) == 0) writerId = 0;
  }));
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
  GuardStringLibrary(state);
  GuardTableLibrary(state);
  GuardFinalizers(state);
  lua_pushcfunction(state, LoadText);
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

struct FILE_READER {
  std::ifstream file;
  std::vector<char> buffer;
};

const char* ReadFile(lua_State* state, void* data, size_t* size) {
  CheckStop(state);
  auto& reader = *static_cast<FILE_READER*>(data);
  reader.file.read(reader.buffer.data(), static_cast<std::streamsize>(reader.buffer.size()));
  *size = static_cast<size_t>(reader.file.gcount());
  return *size > 0 ? reader.buffer.data() : nullptr;
}

}  // namespace

CLuaScript::CLuaScript(IScriptHost& host) : m_state(lua_newstate(Allocate, &m_memoryUsed)), m_host(host) {
  if (m_state == nullptr) return;
  lua_atpanic(m_state, Panic);
  *static_cast<IScriptHost**>(lua_getextraspace(m_state)) = &m_host;
  OpenLibraries(m_state);
  InstallStopHook(m_state);
}

CLuaScript::~CLuaScript() {
  if (m_state != nullptr) lua_close(m_state);
}

int CLuaScript::Run(std::string_view chunk, const std::string& name) {
  std::string_view rest = chunk;
  return Execute(ReadText, &rest, name);
}

int CLuaScript::RunFile(const std::string& path) {
  FILE_READER reader{std::ifstream(path, std::ios::binary), std::vector<char>(kChunkPiece)};
  if (!reader.file) {
    m_host.Print("无法读取脚本文件: " + path + "\r\n");
    return -1;
  }
  return Execute(ReadFile, &reader, "@" + path);
}

int CLuaScript::Execute(const char* (*reader)(lua_State*, void*, size_t*), void* data, const std::string& name) {
  if (m_state == nullptr) return -1;
  lua_settop(m_state, 0);
  int status = lua_load(m_state, reader, data, name.c_str(), "t");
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

}  // namespace velmora::mirtavel
