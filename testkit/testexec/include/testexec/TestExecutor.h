// A writer executor that knows no generation's command set: it opens a writer with the
// identify exchange and runs the commands every executor shares. Tests reach its buffers,
// chip count and download context directly, and derive from it for commands of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/DownloadContext.h"
#include "writer/ProtocolExecutor.h"
#include "writer/WriterProtocol.h"

namespace velmora {

// The chip channels a test writer reports.
constexpr int kTestChipCount = 4;
// How long the identify exchange waits for the writer's answer.
constexpr uint32_t kIdentifyTimeoutMs = 1000;

class CTestProtocol final : public CWriterProtocol {
 public:
  using CWriterProtocol::CWriterProtocol;

  // The writer type (0 to 2) that the writer's identify answer names, or a negative writer
  // error code (-1 no answer in time, -2 device failure, -34 no identify answer).
  [[nodiscard]] int Identify(uint32_t timeoutMs);

  const char* GetFirmwareVersionText() override { return "1.0.0"; }
  const char* GetWriterModelName() override { return "TestWriter"; }
};

class CTestExecutor : public CProtocolExecutor {
 public:
  // An executor for the writer once the writer answered the identify request; else null (the
  // device stays open). E_INVALIDARG for a null argument.
  static CProtocolExecutor* Create(CCmdQueue* writer, IDeviceObj* device);

  CTestExecutor(CCmdQueue* writer, IDeviceObj* device);
  ~CTestExecutor() override;

  void GetInfo(EXECUTOR_INFO& info) override;
  [[nodiscard]] int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override;

  CTestProtocol& Protocol() { return protocol_; }
  BASE_DOWNLOAD_CTX& Context() { return context_; }
  // Replaces buffer 1 to 19 as a read from the writer would fill it.
  void SetBuffer(int bufferId, const std::vector<uint8_t>& bytes);
  // Buffers 0 to 17: readers see fill in place of the data.
  void MaskBuffer(int bufferId, uint8_t fill);
  void SetReceivingBuffer(int bufferId) { receivingBuffer_ = bufferId; }
  void SetCancelSwitches(int receive, int send);
  const std::string& CommandName() const { return commandName_; }

 private:
  CTestProtocol protocol_;
  BASE_DOWNLOAD_CTX context_;
};

// Makes the executor of a class derived from CTestExecutor after the identify exchange: the
// creator that tests give the writer manager.
template <class Executor>
CProtocolExecutor* CreateIdentifiedExecutor(CCmdQueue* writer, IDeviceObj* device) {
  if (writer == nullptr || device == nullptr) return CTestExecutor::Create(writer, device);
  auto* executor = new Executor(writer, device);
  if (executor->Protocol().Identify(kIdentifyTimeoutMs) >= 0) return executor;
  delete executor;
  return nullptr;
}

}  // namespace velmora
