// The script engine stand-in, loaded as the console loads it: the worker and its states, hooks
// on other threads, output, the vls table, the sandbox, and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/JsonHelpers.h"
#include "platform/library.h"
#include "testkit/FakeWriterCommander.h"
#include "testkit/TempFolder.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"
#include "velmora/vls.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;

struct ENGINE {
  VLS_InitProc init = nullptr;
  VLS_DoStringProc doString = nullptr;
  VLS_DoFileProc doFile = nullptr;
  VLS_ReadOutProc readOut = nullptr;
  VLS_UninitProc uninit = nullptr;
};

// Records what the engine asks, with the asking thread; CallUI answers through a handler.
class CTestSite final : public IVLSSite {
 public:
  struct STATE_CALL {
    int state;
    std::thread::id thread;
  };
  struct UI_CALL {
    std::string command;
    std::string arguments;
    bool hasArguments;
    std::thread::id thread;
  };

  std::function<int(VLSREQUEST*)> onCall;
  IWriterCommander* commander = nullptr;
  uint32_t writerId = 0;

  int SetState(int state) override {
    std::lock_guard lock(m_mutex);
    m_states.push_back({state, std::this_thread::get_id()});
    return 1;
  }
  int CallUI(VLSREQUEST* request) override {
    {
      std::lock_guard lock(m_mutex);
      m_calls.push_back({request->command, request->arguments != nullptr ? request->arguments : "",
                         request->arguments != nullptr, std::this_thread::get_id()});
    }
    return onCall ? onCall(request) : 1;
  }
  int GetWriter(IWriterCommander** out, uint32_t* id) override {
    *out = commander;
    *id = writerId;
    return 1;
  }
  void FreeMemory(char* text) override {
    std::lock_guard lock(m_mutex);
    m_freed.push_back(text);
    delete[] text;
  }

  std::vector<STATE_CALL> States() const {
    std::lock_guard lock(m_mutex);
    return m_states;
  }
  std::vector<int> StateValues() const {
    std::vector<int> values;
    for (const STATE_CALL& call : States()) values.push_back(call.state);
    return values;
  }
  std::vector<UI_CALL> Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  std::vector<char*> Freed() const {
    std::lock_guard lock(m_mutex);
    return m_freed;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<STATE_CALL> m_states;
  std::vector<UI_CALL> m_calls;
  std::vector<char*> m_freed;
};

char* NewReply(const char* text) {
  char* reply = new char[std::strlen(text) + 1];
  std::memcpy(reply, text, std::strlen(text) + 1);
  return reply;
}

class MirtavelTest : public testing::Test {
 protected:
  void SetUp() override {
    m_module = LoadLibraryByName("Mirtavel");
    ASSERT_NE(m_module, nullptr) << "libMirtavel.so in the library folder";
    m_engine.init = reinterpret_cast<VLS_InitProc>(GetProcAddress(m_module, "VLS_Init"));
    m_engine.doString = reinterpret_cast<VLS_DoStringProc>(GetProcAddress(m_module, "VLS_DoString"));
    m_engine.doFile = reinterpret_cast<VLS_DoFileProc>(GetProcAddress(m_module, "VLS_DoFile"));
    m_engine.readOut = reinterpret_cast<VLS_ReadOutProc>(GetProcAddress(m_module, "VLS_ReadOut"));
    m_engine.uninit = reinterpret_cast<VLS_UninitProc>(GetProcAddress(m_module, "VLS_Uninit"));
    ASSERT_TRUE(m_engine.init && m_engine.doString && m_engine.doFile && m_engine.readOut && m_engine.uninit);
    ASSERT_EQ(m_engine.init(&m_site), 1);
  }
  void TearDown() override {
    if (m_engine.uninit != nullptr) m_engine.uninit();
    if (m_module != nullptr) {
      EXPECT_TRUE(FreeLibrary(m_module));
    }
  }

  // What the engine has printed since the last call.
  std::string TakeOutput() {
    std::string text;
    const int pending = m_engine.readOut(nullptr, 0);
    if (pending > 0) {
      text.resize(static_cast<size_t>(pending));
      text.resize(static_cast<size_t>(m_engine.readOut(text.data(), pending)));
    }
    return text;
  }
  // Output until it contains the text (or the time-out).
  std::string OutputUntil(const std::string& expected) {
    std::string text;
    static_cast<void>(testkit::WaitUntil([&] {
      text += TakeOutput();
      return text.find(expected) != std::string::npos;
    }));
    return text;
  }
  // Runs on another thread, so at once, and answers the script's result.
  int RunElsewhere(const char* script) {
    int result = -100;
    std::thread([&] { result = m_engine.doString(script); }).join();
    return result;
  }
  bool WaitFinished(size_t count = 1) {
    return testkit::WaitUntil([&] {
      size_t finished = 0;
      for (int state : m_site.StateValues()) finished += state == VLS_STATE_FINISHED ? 1 : 0;
      return finished >= count;
    });
  }

  CTestSite m_site;
  HMODULE m_module = nullptr;
  ENGINE m_engine;
};

TEST_F(MirtavelTest, ConsoleScriptsRunQueuedOnOneWorkerThatKeepsTheirDefinitions) {
  EXPECT_EQ(m_engine.doString("vls.sleep(100) answer = 41"), 0);
  EXPECT_EQ(m_engine.doString("print(answer + 1)"), 0);
  EXPECT_EQ(m_engine.doString("wr_close();"), 0);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(OutputUntil("42\r\n"), "42\r\n");
  EXPECT_EQ(m_site.StateValues(), (std::vector<int>{2, 3})) << "a queued wr_close() keeps the state running";
  const std::vector<CTestSite::STATE_CALL> states = m_site.States();
  EXPECT_NE(states[0].thread, std::this_thread::get_id());
  EXPECT_EQ(states[0].thread, states[1].thread);

  EXPECT_EQ(m_engine.doString("print(answer)"), 0);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(OutputUntil("41\r\n"), "41\r\n");
  EXPECT_EQ(m_site.StateValues(), (std::vector<int>{2, 3, 2, 3}));
}

TEST_F(MirtavelTest, FileScriptsAreReadByTheEngineAndLoadedAsText) {
  const testkit::CTempFolder folder("vls");
  testkit::WriteTextFile(folder.Path() / "hello.vls", "print('from file')\nreturn 5\n");
  EXPECT_EQ(m_engine.doFile((folder.Path() / "hello.vls").c_str()), 0);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(OutputUntil("from file\r\n"), "from file\r\n");

  EXPECT_EQ(RunElsewhere(nullptr), 0);
  int result = 0;
  std::thread([&] { result = m_engine.doFile((folder.Path() / "hello.vls").c_str()); }).join();
  EXPECT_EQ(result, 5);
  std::thread([&] { result = m_engine.doFile((folder.Path() / "missing.vls").c_str()); }).join();
  EXPECT_EQ(result, -1);
  EXPECT_NE(OutputUntil("missing.vls").find("无法读取脚本文件"), std::string::npos);
}

TEST_F(MirtavelTest, CallsFromOtherThreadsRunAtOnceAndAnswerTheScriptsResult) {
  struct Row {
    const char* script;
    int result;
  } rows[] = {
      {"return 7", 7},    {"return true", 1}, {"return false", 0},          {"return nil", 0},
      {"x = 1", 0},       {"return 2.9", 2},  {"return 'text'", 0},         {"error('boom')", -1},
      {"return 1 +", -1}, {"return -5", -5},  {"return 1e300", 2147483647},
  };
  for (const Row& row : rows) EXPECT_EQ(RunElsewhere(row.script), row.result) << row.script;
  EXPECT_TRUE(m_site.States().empty()) << "hooks do not change the console's state";
  EXPECT_NE(OutputUntil("boom").find("脚本错误"), std::string::npos);
}

TEST_F(MirtavelTest, AHookNestedInARunningScriptRunsOnTheScriptsThread) {
  m_site.onCall = [this](VLSREQUEST* request) {
    if (std::strcmp(request->command, "NEST") == 0) return m_engine.doString("return 3");
    return 0;
  };
  EXPECT_EQ(m_engine.doString("local r = vls.call('NEST') print('nested', r)"), 0);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(OutputUntil("nested\t3\r\n"), "nested\t3\r\n");
}

TEST_F(MirtavelTest, OutputKeepsEachThreadsOrderAndWholeLines) {
  std::vector<std::thread> threads;
  for (const char* tag : {"a", "b", "c"}) {
    threads.emplace_back([this, tag] {
      const std::string script = std::string("for i = 1, 200 do print('") + tag + "', i) end";
      EXPECT_EQ(m_engine.doString(script.c_str()), 0);
    });
  }
  std::string text;
  ASSERT_TRUE(testkit::WaitUntil([&] {
    text += TakeOutput();
    return std::count(text.begin(), text.end(), '\n') == 600;
  }));
  for (std::thread& thread : threads) thread.join();
  for (const char* tag : {"a", "b", "c"}) {
    size_t at = 0;
    for (int i = 1; i <= 200; ++i) {
      at = text.find(std::string(tag) + "\t" + std::to_string(i) + "\r\n", at);
      ASSERT_NE(at, std::string::npos) << tag << i;
    }
  }
}

TEST_F(MirtavelTest, ReadOutMovesExactlyWhatFitsOfWhatIsPending) {
  EXPECT_EQ(RunElsewhere("print('abcdefgh')"), 0);
  EXPECT_EQ(m_engine.readOut(nullptr, 0), 10);
  char buffer[16] = {};
  EXPECT_EQ(m_engine.readOut(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(m_engine.readOut(nullptr, 0), 6);
  EXPECT_EQ(m_engine.readOut(buffer, 16), 6);
  EXPECT_EQ(std::string(buffer, 6), "efgh\r\n");
  EXPECT_EQ(m_engine.readOut(buffer, 16), 0);
  EXPECT_EQ(m_engine.readOut(buffer, -1), 0);
}

TEST_F(MirtavelTest, AScriptThatOutrunsTheReaderWaitsForRoom) {
  std::atomic<int> result = -100;
  std::thread writer(
      [&] { result = m_engine.doString("for i = 1, 20000 do print(string.rep('x', 30)) end"); });
  std::string text;
  ASSERT_TRUE(testkit::WaitUntil([&] {
    EXPECT_LE(m_engine.readOut(nullptr, 0), 64 * 1024);
    text += TakeOutput();
    return text.size() == 20000u * 32u;
  }));
  writer.join();
  EXPECT_EQ(result, 0);
}

TEST_F(MirtavelTest, VlsCallSendsJsonAndGivesTheReplyBackAsATable) {
  m_site.onCall = [](VLSREQUEST* request) {
    request->reply = NewReply(R"({"caption":"Tavisto","list":[1,2]})");
    return std::strcmp(request->command, "Caption") == 0 ? 1 : 0;
  };
  EXPECT_EQ(RunElsewhere("local r, reply = vls.call('Caption', {get = 1})\n"
                         "local r2, none = vls.call('WRITE')\n"
                         "local r3 = vls.call('PRINT', '{\"a\":2}')\n"
                         "assert(reply.list[2] == 2)\n"
                         "return r == 1 and reply.caption == 'Tavisto' and r2 == 0"),
            1);
  const std::vector<CTestSite::UI_CALL> calls = m_site.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].command, "Caption");
  EXPECT_EQ(calls[0].arguments, R"({"get":1})");
  EXPECT_FALSE(calls[1].hasArguments);
  EXPECT_EQ(calls[2].arguments, R"({"a":2})");
  EXPECT_EQ(m_site.Freed().size(), 3u) << "every reply goes back through FreeMemory";
}

TEST_F(MirtavelTest, VlsWriterUsesTheSitesCommanderAndGivesItsReplyBack) {
  CFakeWriterCommander commander;
  commander.SetReply("device.query", 1, R"({"chips":4})");
  m_site.commander = &commander;
  m_site.writerId = 0x2A;
  EXPECT_EQ(RunElsewhere("local r, reply = vls.writer({cmd = 'device.query', target = vls.writer_id()})\n"
                         "return r == 1 and reply.chips == 4 and vls.writer_id() == 42"),
            1);
  ASSERT_EQ(commander.Requests().size(), 1u);
  EXPECT_EQ(commander.Requests()[0].json["target"].asInt(), 42);
  EXPECT_EQ(commander.OutstandingReplies(), 0u);

  m_site.commander = nullptr;
  EXPECT_EQ(RunElsewhere("return vls.writer('{\"cmd\":\"x\"}') == 0"), 1);
}

TEST_F(MirtavelTest, OnlyLibrariesThatCannotReachTheSystemAreOpen) {
  EXPECT_EQ(
      RunElsewhere("return io == nil and os == nil and package == nil and debug == nil and require == nil "
                   "and dofile == nil and loadfile == nil"),
      1);
  EXPECT_EQ(RunElsewhere("return string ~= nil and table ~= nil and math ~= nil and utf8 ~= nil "
                         "and coroutine ~= nil and load('return 1')() == 1"),
            1);
  EXPECT_EQ(RunElsewhere("return load(string.dump(function() return 1 end)) == nil"), 1)
      << "binary chunks are refused";
  EXPECT_EQ(RunElsewhere("return load(string.dump(function() return 1 end), 'x', 'b') == nil"), 1);
}

TEST_F(MirtavelTest, UninitEndsEndlessLoopsAndSleepsAndThenEveryEntryAnswersZero) {
  EXPECT_EQ(m_engine.doString("while true do end"), 0);
  std::atomic<int> sleeper = -100;
  std::thread hook([&] { sleeper = m_engine.doString("print('sleeping') vls.sleep(600000) return 9"); });
  ASSERT_TRUE(testkit::WaitUntil([&] { return !m_site.States().empty(); }));
  OutputUntil("sleeping");
  const auto start = std::chrono::steady_clock::now();
  m_engine.uninit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  hook.join();
  EXPECT_EQ(sleeper, -1);
  EXPECT_EQ(m_site.StateValues(), (std::vector<int>{2})) << "no state after the stop";
  EXPECT_EQ(m_engine.doString("return 1"), 0);
  EXPECT_EQ(RunElsewhere("return 1"), 0);
  EXPECT_EQ(m_engine.readOut(nullptr, 0), 0);

  CTestSite second;
  EXPECT_EQ(m_engine.init(&second), 1) << "the engine starts again for a new console";
  EXPECT_EQ(RunElsewhere("return 4"), 4);
  m_engine.uninit();
}

TEST_F(MirtavelTest, AStopCannotBeCaughtSoEveryStubbornScriptEnds) {
  struct Row {
    const char* name;
    const char* script;
    bool onWorker;
  } rows[] = {
      {"pcall in a loop", "print('in') while true do pcall(function() while true do end end) end", true},
      {"xpcall whose handler loops",
       "print('in') while true do xpcall(function() while true do end end, "
       "function() while true do end end) end",
       true},
      {"coroutines",
       "print('in') while true do coroutine.resume(coroutine.create(function() "
       "while true do end end)) end",
       true},
      {"nested catches", "print('in') local function f() while true do pcall(pcall, f) end end f()", true},
      {"sleeps under pcall", "print('in') while true do pcall(vls.sleep, 600000) end", true},
      {"on a hook thread", "print('in') while true do pcall(function() while true do end end) end", false},
  };
  EXPECT_EQ(RunElsewhere(
                "local ok, m = xpcall(function(a) error(a, 0) end, function(e) return 'got ' .. e end, 'x')\n"
                "return not ok and m == 'got x'"),
            1)
      << "until a stop, xpcall's handler runs as usual";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::thread hook;
    if (row.onWorker) {
      EXPECT_EQ(m_engine.doString(row.script), 0);
    } else {
      hook = std::thread([this, &row] { EXPECT_EQ(m_engine.doString(row.script), -1); });
    }
    OutputUntil("in\r\n");
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    std::thread([this, stopped] {
      m_engine.uninit();
      *stopped = true;
    }).detach();
    EXPECT_TRUE(testkit::WaitUntil([&] { return stopped->load(); }, 30s));
    if (hook.joinable()) hook.join();
    ASSERT_EQ(m_engine.init(&m_site), 1);
  }
}

TEST_F(MirtavelTest, AScriptsMemoryIsLimitedSoAHugeStringFailsAtOnce) {
  EXPECT_EQ(RunElsewhere("local ok, e = pcall(string.rep, 'x', 1 << 30)\n"
                         "return not ok and tostring(e):find('not enough memory') ~= nil"),
            1);
  EXPECT_EQ(RunElsewhere("return #string.rep('x', 1 << 20) + #table.concat({string.rep('y', 1 << 20)})"),
            2 << 20);
}

TEST_F(MirtavelTest, ManyThreadsCallAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> sum = 0;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        sum += m_engine.doString(
            ("local s = 0 for k = 1, 100 do s = s + k end print(s) return " + std::to_string(t)).c_str());
        char buffer[64];
        static_cast<void>(m_engine.readOut(buffer, sizeof buffer));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sum, 20 * (0 + 1 + 2 + 3 + 4 + 5));
}

}  // namespace

}  // namespace velmora
