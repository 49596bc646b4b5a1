// Any request text into the loaded writer library's ExecCommand, with no writer present: the
// manager's commands (search, list, open, close, login against a server that refuses) and
// requests for writers that are not there. Every answer comes back, and a reply written is
// the result: a JSON object, or null when the command set nothing.
#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "common/JsonHelpers.h"
#include "testhost/TestHost.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempFolder.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A process of its own for the library: private folders, an empty simulator folder in place
// of the system's devices, no serial ports to scan and a server address nobody answers.
class CLibraryHost {
 public:
  CLibraryHost()
      : root_("exec"),
        home_("HOME", Folder("home").c_str()),
        config_("XDG_CONFIG_HOME", Folder("config").c_str()),
        state_("XDG_STATE_HOME", Folder("state").c_str()),
        runtime_("XDG_RUNTIME_DIR", Folder("run").c_str()),
        program_("TAVISTO_HOME", Folder("program").c_str()),
        simulator_("TAVISTO_SIM_DIR", Folder("sim").c_str()),
        libraries_("TAVISTO_LIBDIR", VELMORA_LIBRARY_DIR) {
    fs::create_directories(root_.Path() / "program/config");
    testkit::WriteTextFile(root_.Path() / "program/config/config.txt",
                           "[Global]\nHomeURL=http://127.0.0.1:1/\nComPortNum=1\nOpenComPort=0\n");
    FUZZ_CHECK(host_.Start());
  }

  testhost::CTestHost& Host() { return host_; }

 private:
  std::string Folder(const char* name) {
    const fs::path folder = root_.Path() / name;
    fs::create_directories(folder);
    return folder.string();
  }

  testkit::CTempFolder root_;
  testkit::CScopedEnv home_;
  testkit::CScopedEnv config_;
  testkit::CScopedEnv state_;
  testkit::CScopedEnv runtime_;
  testkit::CScopedEnv program_;
  testkit::CScopedEnv simulator_;
  testkit::CScopedEnv libraries_;
  testhost::CTestHost host_;
};

CLibraryHost& Library() {
  static CLibraryHost library;
  return library;
}

// Whether the request went to the command queue: accepted asynchronously and not a question
// whether a command is supported (which runs nothing).
bool Posted(const std::string& request, int code) {
  Json::Value command;
  return code >= 1 && ParseJsonText(request, command) && JsonToInt64(command["issupport"]) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testhost::CTestHost& host = Library().Host();
  CFuzzInput input(data, size);
  const bool async = input.Flag();
  const std::span<const uint8_t> rest = input.Rest();
  // The request is a C text: it ends at the first zero byte.
  const std::string request(rest.begin(), std::find(rest.begin(), rest.end(), uint8_t{0}));
  const testhost::HOST_REPLY reply = host.RequestText(request.c_str(), async);
  if (reply.written) {
    Json::Value json;
    FUZZ_CHECK(ParseJsonText(reply.text, json) && (json.isObject() || json.isNull()));
  }
  // An asynchronous command finishes before the next request, so runs stay apart and none is
  // left running when the process ends. The queue counts as idle while a posted command still
  // waits in it, so its result is awaited first.
  if (async && Posted(request, reply.code)) FUZZ_CHECK(host.WaitForResults(1));
  if (async) FUZZ_CHECK(testkit::WaitUntil([&host] { return host.Commander()->IsIdle(0) != 0; }));
  // What the host heard stays out of the next run, and out of its memory.
  host.Clear();
  return 0;
}

}  // namespace velmora
