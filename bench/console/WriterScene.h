// What the in-process console benchmarks stand on: the writer library's core made in this
// process with the test executor, and one simulated writer opened through it, whose executor
// the benchmark fills.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "ScratchHome.h"
#include "testexec/TestExecutor.h"
#include "testhost/InProcessCommander.h"
#include "testhost/TestHost.h"
#include "testkit/SimStation.h"

namespace velmora::bench {

// The test writer's source menu: its chips, the program file and the writer.
inline constexpr int kTestChipCountPlusTwo = kTestChipCount + 2;

inline std::atomic<CTestExecutor*> g_executor{nullptr};

inline CProtocolExecutor* CreateKeptExecutor(CCmdQueue* writer, IDeviceObj* device) {
  CProtocolExecutor* executor = CTestExecutor::Create(writer, device);
  g_executor.store(dynamic_cast<CTestExecutor*>(executor));
  return executor;
}

// One open simulated writer (id 1) served by the test executor.
class WriterScene {
 public:
  [[nodiscard]] bool Open() {
    constexpr EXECUTOR_CREATORS kCreators{
        .mcu8v0 = &CreateKeptExecutor,
        .mcu8v1 = &CreateKeptExecutor,
        .wifi = &CreateKeptExecutor,
    };
    if (!m_host.Start(testhost::InProcessCommander(kCreators))) return false;
    m_station.PlugHid("bench");
    Json::Value search;
    search["cmd"] = "dev.search";
    search["caller"] = "bench";
    search["type"] = 1;
    Json::Value open;
    open["cmd"] = "dev.open";
    open["caller"] = "bench";
    open["target"] = 1;
    return m_host.Request(search).code == 1 && m_host.Request(open).json["dev_num"].asInt() == 1 &&
           g_executor.load() != nullptr;
  }
  ~WriterScene() { m_host.Release(); }

  IWriterCommander* Commander() const { return m_host.Commander(); }
  CTestExecutor& Executor() const { return *g_executor.load(); }

  // The program file's data, as a loaded local program holds it.
  void LoadProgram(std::vector<uint8_t> bytes) {
    BASE_DOWNLOAD_CTX& context = Executor().Context();
    context.programLoaded = 1;
    context.isLocalProgram = 1;
    context.program.bodyName = "VM8P0001";
    context.dataSize = static_cast<uint32_t>(bytes.size());
    auto buffer = std::make_unique<PROGRAM_BUFFER>();
    buffer->name = "program";
    buffer->size = static_cast<uint32_t>(bytes.size());
    buffer->data = std::move(bytes);
    context.program.buffers.push_back(std::move(buffer));
  }

 private:
  testkit::CSimStation m_station;
  testhost::CTestHost m_host;
};

}  // namespace velmora::bench
