// The one writer of a benchmark station as a host reaches it through the loaded library: the
// test host, the writer's id once found, and requests sent to it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <filesystem>

#include "testhost/TestHost.h"

namespace velmora {

struct BENCH_WRITER {
  // The station's one writer, found by "dev.search".
  bool Find() {
    Json::Value search;
    search["cmd"] = "dev.search";
    search["type"] = 1;
    const Json::Value found = host.Request(search).json;
    if (found["dev_num"].asInt() != 1) return false;
    id = found["devs"][0]["id"].asUInt();
    return true;
  }
  bool Open() { return Run("dev.open").json["dev_num"].asInt() == 1; }
  // Found, opened and given the program file without a write limit.
  bool OpenWithProgram(const std::filesystem::path& file) {
    if (!Find() || !Open()) return false;
    Json::Value load;
    load["cmd"] = "program.load";
    load["program_id"] = file.string();
    load["write_num"] = 0;
    return Run(load).code == 1;
  }

  testhost::HOST_REPLY Run(Json::Value request) {
    request["target"] = id;
    request["caller"] = "Bench";
    return host.Request(request);
  }
  testhost::HOST_REPLY Run(const char* name) {
    Json::Value request;
    request["cmd"] = name;
    return Run(request);
  }

  testhost::CTestHost host;
  uint32_t id = 0;
};

}  // namespace velmora
