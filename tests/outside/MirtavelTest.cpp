// The script engine stand-in, loaded as the console loads it: the worker and its states, hooks
// on other threads, output, the vls table, the sandbox, the library functions it guards, and
// stopping.
#include <gtest/gtest.h>
#include <lua.hpp>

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

// The entry points of the engine, looked up by name once the library is loaded. They stay null
// until SetUp has found them, and TearDown relies on that.
struct ENGINE {
  VLS_InitProc init = nullptr;
  // Called on the test's own thread, a script is queued for the worker and the answer is 0. Called
  // on another thread, it runs there at once and the answer is its result.
  VLS_DoStringProc doString = nullptr;
  VLS_DoFileProc doFile = nullptr;
  // With a null buffer and size 0 it answers how many bytes are pending and takes none of them.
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

  // Runs on the thread that asks and without the lock held. It is not guarded itself, so a test
  // sets it before it starts a script.
  std::function<int(VLSREQUEST*)> onCall;
  // May stay null, which stands for a console without a writer.
  IWriterCommander* commander = nullptr;
  uint32_t writerId = 0;

  // Comes from the engine's worker while the test reads the list, hence the lock.
  int SetState(int state) override {
    std::lock_guard lock(m_mutex);
    m_states.push_back({state, std::this_thread::get_id()});
    return 1;
  }
  int CallUI(VLSREQUEST* request) override {
    {
      // The lock covers the recording alone and is released before the handler runs. The handler
      // may call back into the engine, and that can lead to further calls on this site, which
      // would block on a lock still held.
      std::lock_guard lock(m_mutex);
      // Null arguments are stored as an empty text, and hasArguments keeps them apart from a real
      // empty one.
      m_calls.push_back({request->command, request->arguments != nullptr ? request->arguments : "",
                         request->arguments != nullptr, std::this_thread::get_id()});
    }
    // Without a handler each request is answered with 1 and no reply.
    return onCall ? onCall(request) : 1;
  }
  int GetWriter(IWriterCommander** out, uint32_t* id) override {
    *out = commander;
    *id = writerId;
    return 1;
  }
  // Frees with delete[], the counterpart of the new[] in NewReply. The recorded pointers are
  // dangling afterwards, so a test may count them but not read them.
  void FreeMemory(char* text) override {
    std::lock_guard lock(m_mutex);
    m_freed.push_back(text);
    delete[] text;
  }

  // Gives a copy made under the lock, so a test can walk through it while the engine adds more.
  std::vector<STATE_CALL> States() const {
    std::lock_guard lock(m_mutex);
    return m_states;
  }
  // Goes through States() and takes no lock of its own, because m_mutex is not recursive and a
  // second lock on the same thread would hang.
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
  // Mutable so that the const readers can lock it.
  mutable std::mutex m_mutex;
  std::vector<STATE_CALL> m_states;
  std::vector<UI_CALL> m_calls;
  std::vector<char*> m_freed;
};

// Allocates the reply with its end mark. The engine takes it over and has to hand it back through
// FreeMemory.
char* NewReply(const char* text) {
  char* reply = new char[std::strlen(text) + 1];
  std::memcpy(reply, text, std::strlen(text) + 1);
  return reply;
}

// The test's thread plays the console's part, and the threads it starts play the hooks. The engine
// calls m_site from its own threads, so it has to be stopped before the fixture's members go.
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
    // The check comes before the first call, so a missing entry point fails here and not as a jump
    // to null.
    ASSERT_TRUE(m_engine.init && m_engine.doString && m_engine.doFile && m_engine.readOut && m_engine.uninit);
    ASSERT_EQ(m_engine.init(&m_site), 1);
  }
  void TearDown() override {
    // Some tests have already stopped the engine, so uninit must also work a second time. It comes
    // before FreeLibrary, because a worker still running would execute code that is no longer
    // loaded.
    if (m_engine.uninit != nullptr) m_engine.uninit();
    if (m_module != nullptr) {
      EXPECT_TRUE(FreeLibrary(m_module));
    }
  }

  // What the engine has printed since the last call.
  std::string TakeOutput() {
    // Asks for the size first and then reads that much. The text is cut to what the second call
    // really delivered, in case another reader took some in between.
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
    // Collects the pieces, because each TakeOutput removes what it returns and the expected text
    // may arrive in parts. After a time-out it returns what there is, so the caller has to compare
    // the result.
    std::string text;
    static_cast<void>(testkit::WaitUntil([&] {
      text += TakeOutput();
      return text.find(expected) != std::string::npos;
    }));
    return text;
  }
  // Runs on another thread, so at once, and answers the script's result.
  int RunElsewhere(const char* script) {
    // The start value -100 is a result that no script here gives, so it would show that the call
    // never answered. The join waits for the script, which makes this fit for scripts that end by
    // themselves.
    int result = -100;
    std::thread([&] { result = m_engine.doString(script); }).join();
    return result;
  }
  // Starts the script, which prints "in" first, on the worker or on a hook thread, stops the
  // engine once the script runs, and starts the engine again. The stop must return and a hook's
  // call answer -1; the product promises a second, the bounds only keep a loaded machine from
  // failing the test.
  void ExpectAStopEnds(const std::string& script, bool onWorker) {
    // Shared and not local, because the detached threads may still run after a failed ASSERT has
    // left this function.
    auto result = std::make_shared<std::atomic<int>>(-100);
    if (onWorker) {
      // Queued on the worker, so the answer is 0 whatever becomes of the script.
      EXPECT_EQ(m_engine.doString(script.c_str()), 0);
    } else {
      std::thread([this, script, result] { *result = m_engine.doString(script.c_str()); }).detach();
    }
    // The stop must meet a running script; without this wait it could come before the script has
    // started.
    OutputUntil("in\r\n");
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    // The stop runs on its own thread, so one that hangs fails the test at the time limit instead
    // of blocking it.
    std::thread([this, stopped] {
      m_engine.uninit();
      *stopped = true;
    }).detach();
    ASSERT_TRUE(testkit::WaitUntil([&] { return stopped->load(); }, 60s));
    if (!onWorker) {
      // A hook's script ends with -1 when it is stopped, and -100 means that its call has not
      // returned yet.
      ASSERT_TRUE(testkit::WaitUntil([&] { return result->load() != -100; }, 60s));
      EXPECT_EQ(*result, -1);
    }
    // Leaves a running engine behind for the next script of the same test and for TearDown.
    ASSERT_EQ(m_engine.init(&m_site), 1);
  }
  // Counts the finished states since the start of the test, not since the last wait, so waiting
  // for a second run needs the count 2.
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

// The sleep keeps the worker busy until the other two scripts are queued. They then run in order
// in the same Lua state, so the second one finds answer and prints 42.
TEST_F(MirtavelTest, ConsoleScriptsRunQueuedOnOneWorkerThatKeepsTheirDefinitions) {
  EXPECT_EQ(m_engine.doString("vls.sleep(100) answer = 41"), 0);
  EXPECT_EQ(m_engine.doString("print(answer + 1)"), 0);
  EXPECT_EQ(m_engine.doString("wr_close();"), 0);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(OutputUntil("42\r\n"), "42\r\n");
  // Three scripts give one pair of states: 2 when the worker starts and 3 when its queue is empty.
  EXPECT_EQ(m_site.StateValues(), (std::vector<int>{2, 3})) << "a queued wr_close() keeps the state running";
  const std::vector<CTestSite::STATE_CALL> states = m_site.States();
  EXPECT_NE(states[0].thread, std::this_thread::get_id());
  EXPECT_EQ(states[0].thread, states[1].thread);

  // The worker's state lives on after the queue has run dry, so the global is still there, and a
  // new pair of states is reported.
  EXPECT_EQ(m_engine.doString("print(answer)"), 0);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(OutputUntil("41\r\n"), "41\r\n");
  EXPECT_EQ(m_site.StateValues(), (std::vector<int>{2, 3, 2, 3}));
}

TEST_F(MirtavelTest, FileScriptsAreReadByTheEngineAndLoadedAsText) {
  const testkit::CTempFolder folder("vls");
  testkit::WriteTextFile(folder.Path() / "hello.vls", "print('from file')\nreturn 5\n");
  // The file returns 5, but the call from the console's thread answers 0, as the script is merely
  // queued.
  EXPECT_EQ(m_engine.doFile((folder.Path() / "hello.vls").c_str()), 0);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(OutputUntil("from file\r\n"), "from file\r\n");

  // A null script is accepted and answers 0.
  EXPECT_EQ(RunElsewhere(nullptr), 0);
  int result = 0;
  // On another thread the same file runs at once, and its return value comes through.
  std::thread([&] { result = m_engine.doFile((folder.Path() / "hello.vls").c_str()); }).join();
  EXPECT_EQ(result, 5);
  std::thread([&] { result = m_engine.doFile((folder.Path() / "missing.vls").c_str()); }).join();
  // A file that cannot be read answers -1 like a failed script, and the output names the file.
  EXPECT_EQ(result, -1);
  EXPECT_NE(OutputUntil("missing.vls").find("无法读取脚本文件"), std::string::npos);
}

TEST_F(MirtavelTest, CallsFromOtherThreadsRunAtOnceAndAnswerTheScriptsResult) {
  // Booleans become 1 and 0, and a fraction is cut, so 2.9 gives 2. Nil, a text or no result at
  // all gives 0. A number too large for an int stops at 2147483647. Errors while compiling and
  // while running both give -1.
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
  // The answer -1 does not say why, so the reason has to be in the output.
  EXPECT_NE(OutputUntil("boom").find("脚本错误"), std::string::npos);
}

TEST_F(MirtavelTest, AHookNestedInARunningScriptRunsOnTheScriptsThread) {
  // The handler runs in the middle of vls.call, on the worker's thread. The worker cannot take a
  // queued script while it waits for this answer, so the nested call has to run right there and
  // give its 3.
  m_site.onCall = [this](VLSREQUEST* request) {
    if (std::strcmp(request->command, "NEST") == 0) return m_engine.doString("return 3");
    return 0;
  };
  EXPECT_EQ(m_engine.doString("local r = vls.call('NEST') print('nested', r)"), 0);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(OutputUntil("nested\t3\r\n"), "nested\t3\r\n");
}

// Three threads print 200 lines each while the test reads, so 600 line ends are expected in total.
// The lines of different threads may mix, but the lines of one thread must keep their order.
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
      // Each search starts at the line found before, so a line out of order is not found. The line
      // end in the searched text keeps 1 from matching 10, and it proves that no other thread's
      // text was put into the line.
      at = text.find(std::string(tag) + "\t" + std::to_string(i) + "\r\n", at);
      ASSERT_NE(at, std::string::npos) << tag << i;
    }
  }
}

TEST_F(MirtavelTest, ReadOutMovesExactlyWhatFitsOfWhatIsPending) {
  EXPECT_EQ(RunElsewhere("print('abcdefgh')"), 0);
  // Eight letters and the line end of two bytes make 10. Reading 4 leaves 6, and the next read has
  // room for 16 but gets those 6.
  EXPECT_EQ(m_engine.readOut(nullptr, 0), 10);
  char buffer[16] = {};
  EXPECT_EQ(m_engine.readOut(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(m_engine.readOut(nullptr, 0), 6);
  EXPECT_EQ(m_engine.readOut(buffer, 16), 6);
  EXPECT_EQ(std::string(buffer, 6), "efgh\r\n");
  EXPECT_EQ(m_engine.readOut(buffer, 16), 0);
  // A negative size counts as no room.
  EXPECT_EQ(m_engine.readOut(buffer, -1), 0);
}

// The script prints 20000 lines of 30 letters and a line end, 640000 bytes, while at most 64 KiB
// may be pending. It can finish only if print waits for the reader, and the exact total shows that
// nothing was dropped.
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
    // A reply is set for each request, also for those answered with 0, and the engine has to give
    // all of them back.
    request->reply = NewReply(R"({"caption":"Tavisto","list":[1,2]})");
    return std::strcmp(request->command, "Caption") == 0 ? 1 : 0;
  };
  // A table is sent as JSON, a missing second argument as null, and a text as it stands. The reply
  // comes back as a Lua table, whose lists count from 1, so list[2] is 2.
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
  // The id 0x2A is the 42 that the script sees through vls.writer_id() and sends on as the target.
  m_site.writerId = 0x2A;
  EXPECT_EQ(RunElsewhere("local r, reply = vls.writer({cmd = 'device.query', target = vls.writer_id()})\n"
                         "return r == 1 and reply.chips == 4 and vls.writer_id() == 42"),
            1);
  ASSERT_EQ(commander.Requests().size(), 1u);
  EXPECT_EQ(commander.Requests()[0].json["target"].asInt(), 42);
  // The reply belongs to the commander, so the engine has to return it there and not to the site.
  EXPECT_EQ(commander.OutstandingReplies(), 0u);

  // Without a commander vls.writer answers 0 and raises no error. It also ends the use of the
  // local commander before that goes.
  m_site.commander = nullptr;
  EXPECT_EQ(RunElsewhere("return vls.writer('{\"cmd\":\"x\"}') == 0"), 1);
}

// Checks the missing libraries and then the remaining ones. load stays, but takes source text
// alone.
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
  // Asking for binary mode explicitly must not open the way either.
  EXPECT_EQ(RunElsewhere("return load(string.dump(function() return 1 end), 'x', 'b') == nil"), 1);
}

TEST_F(MirtavelTest, UninitEndsEndlessLoopsAndSleepsAndThenEveryEntryAnswersZero) {
  // Occupies the worker for good, so that the stop meets a running loop and a sleeping hook at
  // once.
  EXPECT_EQ(m_engine.doString("while true do end"), 0);
  std::atomic<int> sleeper = -100;
  std::thread hook([&] { sleeper = m_engine.doString("print('sleeping') vls.sleep(600000) return 9"); });
  // The first reported state shows that the worker has taken up its script.
  ASSERT_TRUE(testkit::WaitUntil([&] { return !m_site.States().empty(); }));
  OutputUntil("sleeping");
  const auto start = std::chrono::steady_clock::now();
  m_engine.uninit();
  // The hook sleeps for ten minutes, so a short stop proves that the sleep was cut off.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  hook.join();
  // The stopped script answers -1, not the 9 it would return after its sleep.
  EXPECT_EQ(sleeper, -1);
  EXPECT_EQ(m_site.StateValues(), (std::vector<int>{2})) << "no state after the stop";
  // After the stop scripts are no longer run: the answer is 0 although the script returns 1.
  EXPECT_EQ(m_engine.doString("return 1"), 0);
  EXPECT_EQ(RunElsewhere("return 1"), 0);
  EXPECT_EQ(m_engine.readOut(nullptr, 0), 0);

  CTestSite second;
  EXPECT_EQ(m_engine.init(&second), 1) << "the engine starts again for a new console";
  EXPECT_EQ(RunElsewhere("return 4"), 4);
  // The second site is local to this test, so the engine has to stop before it goes; TearDown
  // stops it again later.
  m_engine.uninit();
}

TEST_F(MirtavelTest, AStopCannotBeCaughtSoEveryStubbornScriptEnds) {
  // These scripts catch errors in a loop. If the stop were an ordinary Lua error, pcall, xpcall or
  // coroutine.resume would swallow it and the loop would go on.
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
  // The error value x passes through the handler and becomes 'got x', so the engine's handling of
  // xpcall does not change its usual behaviour.
  EXPECT_EQ(RunElsewhere(
                "local ok, m = xpcall(function(a) error(a, 0) end, function(e) return 'got ' .. e end, 'x')\n"
                "return not ok and m == 'got x'"),
            1)
      << "until a stop, xpcall's handler runs as usual";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectAStopEnds(row.script, row.onWorker);
    // An ASSERT in the helper leaves the helper alone. After a failed stop the engine is in no
    // state for the next script, so the test ends here.
    if (HasFatalFailure()) return;
  }
}

// Each runs (after printing "in") where no instruction hook reached it: inside a C function of
// the library, or in a finalizer.
TEST_F(MirtavelTest, AStopEndsScriptsInLongLibraryCallsAndFinalizers) {
  // The rows keep a library function busy in various ways: counts of 1e15, patterns that retry
  // each split of 3000 letters without finding a b, and lengths that a metatable claims. In the
  // last row the 60 tables refer to the one before twice, so memory stays small, but written out
  // as JSON they double at each level.
  struct Row {
    const char* name;
    const char* script;
  } rows[] = {
      {"string.rep of empty pieces", "while true do string.rep('', 1e15) end"},
      {"table.move over an empty range", "table.move({}, 1, 1e15, 2)"},
      {"backtracking pattern", "string.find(string.rep('a', 3000), '.-.-.-.-b')"},
      {"gsub with a backtracking pattern", "string.gsub(string.rep('a', 3000), '.-.-.-.-b', '')"},
      {"finalizer that loops", "setmetatable({}, {__gc = function() while true do end end}) collectgarbage()"},
      {"loop, then a looping finalizer at close",
       "setmetatable({}, {__gc = function() while true do end end}) while true do end"},
      {"loop, then a looping close of a to-be-closed variable",
       "local x <close> = setmetatable({}, {__close = function() while true do end end}) while true do end"},
      {"table.insert under a huge __len", "table.insert(setmetatable({}, {__len = function() return 1e15 end}), 1, 0)"},
      {"table.remove under a huge __len", "table.remove(setmetatable({}, {__len = function() return 1e15 end}), 1)"},
      {"table.concat of a C __index", "table.concat(setmetatable({}, {__index = rawlen}), '', 1, 1e15)"},
      {"table.sort with a C comparison", "table.sort(setmetatable({}, {__len = function() return 2^31 - 2 end}), rawequal)"},
      {"load of a huge chunk", "load(string.rep(';', 64 << 20))"},
      {"vls.call of a table shared without end",
       "local t = {} for i = 1, 60 do t = {t, t} end vls.call('Caption', t)"},
  };
  // Worker and hook threads wait for a stop in different ways, so each script runs on both.
  for (const bool onWorker : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (onWorker ? " on the worker" : " on a hook thread"));
      ExpectAStopEnds(std::string("print('in') ") + row.script, onWorker);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(MirtavelTest, LibraryCallsWhoseWorkTheirArgumentsDoNotBoundAnswerAtOnce) {
  // Without a shortcut these would take very long: repeating an empty text up to math.maxinteger
  // times, or comparing a text of 1 MiB at each place of one with 8 MiB. The last row makes sure
  // that ordinary repeats stay right: 2 bytes times 1 << 20 and one separator fewer than that give
  // (3 << 20) - 1.
  struct Row {
    const char* script;
    int result;
  } rows[] = {
      {"return #string.rep('', math.maxinteger)", 0},
      {"return #string.rep('', 1e15, '')", 0},
      {"return string.find(string.rep('a', 1 << 23), string.rep('a', 1 << 20) .. 'b', 1, true) == nil", 1},
      {"return string.find(string.rep('a', 1 << 23), string.rep('a', 1 << 20) .. 'b') == nil", 1},
      {"return #string.rep('ab', 1 << 20, ',')", (3 << 20) - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    auto result = std::make_shared<std::atomic<int>>(-100);
    // The thread is detached and owns its script and result, so a call that does not return fails
    // the test after 30 seconds instead of hanging in a join.
    std::thread([this, script = std::string(row.script), result] {
      *result = m_engine.doString(script.c_str());
    }).detach();
    ASSERT_TRUE(testkit::WaitUntil([&] { return result->load() != -100; }, 30s));
    EXPECT_EQ(*result, row.result);
  }
}

TEST_F(MirtavelTest, FinalizersRunOnceWithTheGcTheMetatableHasThenAndAtTheStatesClose) {
  // The first object is marked for finalizing because its metatable has a __gc field when it is
  // set, even though that is just true; the function put there later is the one that runs. The
  // second metatable has no __gc at that moment, so its object is never finalized. Hence the log
  // holds one entry, 'a', also after two collections.
  EXPECT_EQ(RunElsewhere("local log = {}\n"
                         "local mt = {__gc = true}\n"
                         "setmetatable({name = 'a'}, mt)\n"
                         "local function gc(o) log[#log + 1] = o.name end\n"
                         "mt.__gc = gc\n"
                         "local late = {}\n"
                         "setmetatable({name = 'b'}, late)\n"
                         "late.__gc = gc\n"
                         "collectgarbage() collectgarbage()\n"
                         "return #log == 1 and log[1] == 'a' and rawget(mt, '__gc') == gc "
                         "and getmetatable(setmetatable({}, mt)) == mt"),
            1);
  // The global keeps the object alive until the state closes. The request has arrived when
  // RunElsewhere returns, so the state of a hook's script is closed before its call answers.
  EXPECT_EQ(RunElsewhere("keep = setmetatable({}, {__gc = function() vls.call('Closed') end}) return 1"), 1);
  ASSERT_EQ(m_site.Calls().size(), 1u) << "a finalizer runs when its state closes";
  EXPECT_EQ(m_site.Calls()[0].command, "Closed");
  // A metatable with a __metatable field is protected, and replacing it has to fail as in plain
  // Lua.
  EXPECT_EQ(RunElsewhere("local ok, e = pcall(setmetatable, setmetatable({}, {__metatable = 1}), {})\n"
                         "return not ok and e:find('protected') ~= nil"),
            1);
}

// The guarded functions against Lua's own, case by case: results and error messages alike.
TEST_F(MirtavelTest, GuardedLibraryFunctionsAnswerAsLuasOwn) {
  // Each entry is one Lua expression and gives one printed line in both runs. A new entry must not
  // produce a carriage return with a line feed in its result, since the lines are split there.
  const char* cases[] = {
      "string.find('hello world', 'o w')",
      "string.find('hello world', 'o', 6)",
      "string.find('hello', 'l+')",
      "string.find('hello', '(l)(l)')",
      "string.find('a.b', '.', 1, true)",
      "string.find('a.b', '.')",
      "string.find('abc', '', 10)",
      "string.find('abc', '', 4)",
      "string.find('abc', 'c', -1)",
      "string.find('abc', 'a', -10)",
      "string.find('abc', '^b')",
      "string.find('x = 12, y = 3', '(%a)%s*=%s*(%d+)')",
      "string.find('a\\0b', '\\0', 1, true)",
      "string.match('key = value', '^(%w+)%s*=%s*(%w+)$')",
      "string.match('  trim  ', '^%s*(.-)%s*$')",
      "string.match('THE (quick) fox', '%((%a+)%)')",
      "string.match('f(a(b)c)d', '%b()')",
      "string.match('f(a(b', '%b()')",
      "string.match('THE (quick) fox', '%f[%a]%a+', 5)",
      "string.match('hello', '()ll()')",
      "string.match('abcabc', '(abc)%1')",
      "string.match('[x]', '[%[]')",
      "string.match('a-b', '[a-]+')",
      "string.match('m', '[a-z]')",
      "string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')",
      "string.match('abc', '[^%l]')",
      "string.match('ABc', '%u+')",
      "string.match('A1_b', '[%w_]+')",
      "string.match('a$b', 'a$b')",
      "string.match('ab', 'b$')",
      "string.match('aaa', 'a-b')",
      "string.match('aaab', 'a-b')",
      "string.match('ab', 'a?b')",
      "string.match('b', 'a?b')",
      "string.match('a.b', '%.')",
      "string.match('x', '%')",
      "string.match('x', '[a')",
      "string.match('x', '(x')",
      "string.match('x', 'x)')",
      "string.match('x', '(x)%2')",
      "string.match('x', '%b')",
      "string.match('x', '%fx')",
      "string.match(string.rep('a', 40), string.rep('(a)', 33))",
      "string.match(string.rep('a', 300), string.rep('a?', 250))",
      "string.gsub('hello world', 'o', '0')",
      "string.gsub('hello world', '(%w+)', '<%1>')",
      "string.gsub('hello world', '%w+', '%0 %0', 1)",
      "string.gsub('abc', '', '-')",
      "string.gsub('abc', '%w*', '-')",
      "string.gsub('hello', 'l', {l = 'L'})",
      "string.gsub('hello', '.', function(c) if c == 'l' then return false end return c:upper() end)",
      "string.gsub('abc', '%w', '%2')",
      "string.gsub('abc', '%w', '%x')",
      "string.gsub('abc', '%w', '%%')",
      "string.gsub('abc', '^a', 'x')",
      "string.gsub('abc', 'b', 5)",
      "string.gsub('abc', '()b', '%1')",
      "string.gsub('abc', 'b', true)",
      "string.gsub('abc', '.', {a = true})",
      "string.gsub('abc', '.', '-', 0)",
      "string.gsub(123, 2, 9)",
      "(function() local r = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do r[#r + 1] = k .. v end "
      "return table.concat(r, ';') end)()",
      "(function() local r = {} for w in ('one two  three'):gmatch('%a+') do r[#r + 1] = w end "
      "return table.concat(r, '|') end)()",
      "(function() local n = 0 for w in ('abc'):gmatch('') do n = n + 1 end return n end)()",
      "(function() local n = 0 for w in ('abcabc'):gmatch('b', 3) do n = n + 1 end return n end)()",
      "(function() local n = 0 for w in ('abc'):gmatch('.', 10) do n = n + 1 end return n end)()",
      "(function() local r = {} for a, b in ('x1y2'):gmatch('()%d()') do r[#r + 1] = a .. b end "
      "return table.concat(r, ',') end)()",
      "string.rep('ab', 3, ',')",
      "string.rep('ab', 0)",
      "string.rep('', 5, '')",
      "string.rep('', 3, ',')",
      "string.rep('x', 1, 'sep')",
      "string.rep('x', -1)",
      "string.rep('abc', 5, '--')",
      "string.rep('x', math.maxinteger)",
      "string.rep('xx', math.maxinteger)",
      "table.concat({1, 2, 3}, ', ')",
      "table.concat({1, 2, 3}, ', ', 2, 3)",
      "table.concat({}, 'x')",
      "table.concat({1, {}, 3})",
      "table.concat({'a', 'b'}, '', 3, 2)",
      "table.concat(setmetatable({}, {__index = function(_, i) return i * 10 end, "
      "__len = function() return 3 end}), ',')",
      "table.concat(5)",
      "(function() local t = {1, 2, 3} table.insert(t, 'x') table.insert(t, 1, 'y') "
      "return table.concat(t, ',') end)()",
      "table.insert({1, 2, 3}, 5, 'x')",
      "table.insert({1, 2, 3}, 1, 2, 3)",
      "table.insert(nil, 1)",
      "(function() local t = {1, 2, 3} local a = table.remove(t) local b = table.remove(t, 1) "
      "return a, b, table.concat(t, ',') end)()",
      "(function() local t = {} return table.remove(t), #t end)()",
      "table.remove({1}, 3)",
      "(function() local t = {1, 2, 3, 4, 5} table.move(t, 2, 4, 1) return table.concat(t, ',') end)()",
      "(function() local t = {1, 2, 3, 4, 5} table.move(t, 1, 3, 3) return table.concat(t, ',') end)()",
      "table.concat(table.move({1, 2, 3}, 1, 3, 2, {}), ',', 2, 4)",
      "table.move({}, 1, math.maxinteger, 2)",
      "table.move({}, -1, math.maxinteger, 1)",
      "(function() local t = {5, 2, 8, 1} table.sort(t) return table.concat(t, ',') end)()",
      "(function() local t = {5, 2, 8, 1} table.sort(t, function(a, b) return a > b end) "
      "return table.concat(t, ',') end)()",
      "table.sort({3, 'a', 1})",
      "table.sort({3, 2}, 5)",
      "table.sort({3}, 5)",
      "table.sort(nil)",
      "load('return 1 + 1')()",
      "load('return ...', 'chunk', 't', {})(5)",
      "load('return +')",
      "load('x = ', '=name')",
      "load(function() return nil end) ~= nil",
      "(function() local parts = {'return ', '4', '2'} local i = 0 "
      "return load(function() i = i + 1 return parts[i] end)() end)()",
      "load(function() return {} end)",
      "load(nil)",
      "setmetatable({}, 5)",
      "getmetatable(setmetatable({}, {__metatable = 'locked'}))",
  };
  // show joins all results with their types, so a number 5 and a text '5' differ. pcall turns an
  // error into false and its message, which puts errors into the same comparison, as in
  // "boolean:true,number:5".
  std::string script =
      "local function show(...) local t = table.pack(...) local out = {} "
      "for i = 1, t.n do out[i] = type(t[i]) .. ':' .. tostring(t[i]) end return table.concat(out, ',') end\n";
  for (const char* expression : cases) {
    script += std::string("print(show(pcall(function() return ") + expression + " end)))\n";
  }

  // The reference comes from an unchanged Lua state that runs the same script text, so the
  // expected results need not be written down by hand.
  std::string expected;
  lua_State* lua = luaL_newstate();
  ASSERT_NE(lua, nullptr);
  luaL_openlibs(lua);
  lua_pushlightuserdata(lua, &expected);
  // This print stores its line in expected, which it reaches through the pointer kept as its
  // upvalue. It ends the line as the engine does, so both outputs can be split alike.
  lua_pushcclosure(
      lua,
      [](lua_State* state) {
        auto& out = *static_cast<std::string*>(lua_touserdata(state, lua_upvalueindex(1)));
        out += luaL_checkstring(state, 1);
        out += "\r\n";
        return 0;
      },
      1);
  lua_setglobal(lua, "print");
  // The chunk name is part of the positions in Lua's error messages, so it has to agree with the
  // one the engine uses.
  ASSERT_EQ(luaL_loadbuffer(lua, script.data(), script.size(), "=console"), LUA_OK);
  ASSERT_EQ(lua_pcall(lua, 0, 0, 0), LUA_OK) << lua_tostring(lua, -1);
  lua_close(lua);

  std::string got;
  auto result = std::make_shared<std::atomic<int>>(-100);
  std::thread worker([this, &script, result] { *result = m_engine.doString(script.c_str()); });
  // Reads while the script runs, since a full output would otherwise make print wait for a reader
  // that never comes.
  ASSERT_TRUE(testkit::WaitUntil([&] {
    got += TakeOutput();
    return result->load() != -100;
  }));
  worker.join();
  // Takes what was printed between the last read and the end of the script.
  got += TakeOutput();
  EXPECT_EQ(*result, 0);
  // Two positions walk through both outputs line by line in step with the cases, so a difference
  // is reported with the expression that caused it. A differing line lets the test go on; a
  // missing one ends it.
  size_t at = 0;
  size_t expectedAt = 0;
  for (const char* expression : cases) {
    const size_t end = got.find("\r\n", at);
    const size_t expectedEnd = expected.find("\r\n", expectedAt);
    ASSERT_NE(end, std::string::npos) << expression;
    ASSERT_NE(expectedEnd, std::string::npos) << expression;
    EXPECT_EQ(got.substr(at, end - at), expected.substr(expectedAt, expectedEnd - expectedAt)) << expression;
    // Skips the two bytes of the line end.
    at = end + 2;
    expectedAt = expectedEnd + 2;
  }
}

TEST_F(MirtavelTest, ThePrintedLineAndAllStatesTogetherStayWithinTheMemoryLimits) {
  // The text of 64 MiB exists once, but the line made of five copies would need more than 320 MiB,
  // so print itself has to fail.
  EXPECT_EQ(RunElsewhere("local s = string.rep('x', 1 << 26) print(s, s, s, s, s)"), -1);
  EXPECT_NE(OutputUntil("not enough memory").find("not enough memory"), std::string::npos);

  // Two states hold 192 MiB each; a third may not take as much, though it alone could. The
  // bounds are for a loaded machine under the thread sanitizer, where copying is slow.
  auto stopped = std::make_shared<std::atomic<int>>(0);
  // Each holder keeps a with 64 MiB and b with 128 MiB, prints that it has them and then sleeps,
  // so that the memory stays taken.
  for (int i = 0; i < 2; ++i) {
    std::thread([this, stopped] {
      const int result = m_engine.doString("local a = string.rep('x', 64 << 20) local b = a .. a "
                                           "print('held') vls.sleep(600000)");
      // Counts a holder only if the stop ended it; one that failed for another reason before the
      // sleep would not have printed "held".
      if (result == -1) ++*stopped;
    }).detach();
  }
  std::string text;
  ASSERT_TRUE(testkit::WaitUntil(
      [&] {
        text += TakeOutput();
        return text.find("held\r\nheld\r\n") != std::string::npos;
      },
      180s));
  // The failure is an ordinary Lua error here, so the script can catch it and go on.
  EXPECT_EQ(RunElsewhere("local ok, e = pcall(function() local a = string.rep('x', 64 << 20) return a .. a end)\n"
                         "return not ok and tostring(e):find('not enough memory') ~= nil"),
            1);
  m_engine.uninit();
  ASSERT_TRUE(testkit::WaitUntil([&] { return stopped->load() == 2; }, 180s)) << "the stop ends both holders";
  ASSERT_EQ(m_engine.init(&m_site), 1);
  // The same 192 MiB that were refused before fit again, as no other state holds memory now.
  EXPECT_EQ(RunElsewhere("local a = string.rep('x', 64 << 20) return #(a .. a) == 128 << 20"), 1)
      << "the memory of ended scripts is given back";
}

TEST_F(MirtavelTest, AScriptsMemoryIsLimitedSoAHugeStringFailsAtOnce) {
  // Asks for 1 GiB in one piece. The error can be caught and the script still answers, so the
  // limit does not damage the state.
  EXPECT_EQ(RunElsewhere("local ok, e = pcall(string.rep, 'x', 1 << 30)\n"
                         "return not ok and tostring(e):find('not enough memory') ~= nil"),
            1);
  // Ordinary sizes stay below the limit: two texts of 1 MiB make 2 << 20.
  EXPECT_EQ(RunElsewhere("return #string.rep('x', 1 << 20) + #table.concat({string.rep('y', 1 << 20)})"),
            2 << 20);
}

// Six threads run 20 scripts each and read output at the same time. Each script answers its
// thread's number, so a result handed to the wrong caller would be likely to change the sum of
// 300.
TEST_F(MirtavelTest, ManyThreadsCallAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> sum = 0;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // The script text is a temporary, which lives until the whole statement is done and so
        // outlasts the call.
        sum += m_engine.doString(
            ("local s = 0 for k = 1, 100 do s = s + k end print(s) return " + std::to_string(t)).c_str());
        char buffer[64];
        // Reading here keeps the output from filling up, and it lets readers and printers meet;
        // which thread gets which bytes does not matter.
        static_cast<void>(m_engine.readOut(buffer, sizeof buffer));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sum, 20 * (0 + 1 + 2 + 3 + 4 + 5));
}

}  // namespace

}  // namespace velmora
