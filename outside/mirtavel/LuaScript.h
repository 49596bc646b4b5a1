// One Lua state as the engine runs scripts in it: only the libraries that cannot reach the
// system (the base library without dofile, loadfile and binary chunks, string, table, math,
// utf8, coroutine), print into the engine's output, the "vls" table that reaches the host,
// and a global wr_close() that does nothing. A stop request ends a running script within
// moments whatever it runs (see LuaGuards.h), and the script cannot catch it. A state holds at
// most 256 MiB, and all states of the engine together at most 512 MiB; beyond that an
// allocation fails as Lua's "not enough memory".
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "velmora/vls.h"

struct lua_State;

namespace velmora::mirtavel {

// What a script reaches of its engine; any thread.
class IScriptHost {
 public:
  virtual void Print(std::string_view text) = 0;
  // Runs 'use' with the host's site and answers true; false, without running it, once the
  // engine stops.
  virtual bool CallSite(const std::function<void(IVLSSite& site)>& use) = 0;
  virtual bool StopRequested() = 0;
  // False when a stop request ended the sleep early.
  virtual bool Sleep(int milliseconds) = 0;

 protected:
  ~IScriptHost() = default;
};

class CLuaScript {
 public:
  explicit CLuaScript(IScriptHost& host);
  ~CLuaScript();
  CLuaScript(const CLuaScript&) = delete;
  CLuaScript& operator=(const CLuaScript&) = delete;

  // Runs the text as a chunk (never a binary one) and answers its first result: an integer
  // as it is (a real truncated), a boolean as 1 or 0, anything else or nothing as 0. An
  // error is printed and answers -1.
  int Run(std::string_view chunk, const std::string& name);
  // The file read as text and run as Run does; -1 when it cannot be opened.
  int RunFile(const std::string& path);

 private:
  // Loads the chunk through the reader (never a binary one), runs it and answers as Run does.
  int Execute(const char* (*reader)(lua_State*, void*, size_t*), void* data, const std::string& name);

  // Declared first: the state's allocator counts into it from the state's birth to its close.
  size_t m_memoryUsed = 0;
  lua_State* m_state;
  IScriptHost& m_host;
};

}  // namespace velmora::mirtavel
