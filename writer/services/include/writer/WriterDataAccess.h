// The writer library's one road to the program-management server for network programs. It
// fetches a writer's program with its chip body, keeping what came in two caches so that a
// later fetch downloads only the parts that changed; it tells the server how a batch of
// writes ended and uploads writers' log files. Progress and failures go to the host in the
// writer's name. One object per process, and only the writer library links it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/RecursiveLock.h"
#include "program/DownloadContext.h"
#include "program/ProgramRecords.h"

namespace velmora {

// The tool's own version number, which MCU8 writers are sent when they are opened.
inline constexpr uint16_t kToolVersionNumber = 0x0210;

// The user value of the HTTP progress callback during a fetch.
struct DOWNLOAD_PROGRESS_CTX {
  const EXECUTOR_INFO* writer = nullptr;
  uint32_t fixedTotal = 0;  // shown as the total when 1 or more; else the HTTP client's total
};

class CWriterDataAccess final : public IWriteFinishNotifier {
 public:
  static CWriterDataAccess& Instance();
  CWriterDataAccess(const CWriterDataAccess&) = delete;
  CWriterDataAccess& operator=(const CWriterDataAccess&) = delete;
  ~CWriterDataAccess();

  // Asks the server for the right to write the program (writeCount chips), sending the stamps
  // of what the caches hold. On success the caches are refreshed, program and body receive
  // copies of the cached records (taken under the lock, so another writer's fetch never shows
  // through them), request receives the server's reply, and the ticket is the caller's. Null
  // when the fetch failed (reported to the host) or for bad arguments (E_INVALIDARG only).
  // Fetches run one at a time, transfer included.
  std::unique_ptr<WRITE_TICKET> FetchProgram(const EXECUTOR_INFO& writer, const char* programGuid,
                                             const char* designGuid, int32_t writeCount, Json::Value& request,
                                             PROGRAM_INFO& program, BODY_XML& body);
  // Tells the server how the ticket's writes ended; the ticket is consumed. On success the
  // server's MAC range fills macs; a failure is reported to the host.
  [[nodiscard]] bool NotifyWriteFinished(const EXECUTOR_INFO& writer, std::unique_ptr<WRITE_TICKET> ticket,
                                         int32_t result, WRITE_FINISH_MACS& macs) override;
  // Uploads a writer's log file under the program's guid: 1, or 0 reported to the host.
  [[nodiscard]] int UploadLogFile(const EXECUTOR_INFO& writer, const char* programGuid, const char* path);

  // Copies of the cached records (names and guids compared without case), or null.
  std::unique_ptr<BODY_XML> FindBody(const char* bodyName);
  std::unique_ptr<PROGRAM_INFO> FindProgram(const char* programGuid);
  void Clear();

  uint16_t GetHostNumber() const { return hostNumber_; }

  // The formatted text as an event of that kind in the writer's name: the host's answer, or
  // 0 with E_INVALIDARG when the writer has no host.
  static int Report(const EXECUTOR_INFO& writer, int kind, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  // A progress event (see ProgressEventValue): the host's answer, 0 meaning cancel.
  static int ReportProgress(const EXECUTOR_INFO& writer, const char* text, uint32_t done, uint32_t total);
  // The HTTP progress callback of a fetch; context is a DOWNLOAD_PROGRESS_CTX.
  static int OnDownloadProgress(uint32_t done, uint32_t total, void* context);

 private:
  CWriterDataAccess() = default;

  BODY_XML* FindBodyLocked(const char* bodyName) const;
  PROGRAM_INFO* FindProgramLocked(const char* programGuid) const;

  CRecursiveLock lock_;
  std::vector<std::unique_ptr<BODY_XML>> bodies_;
  std::vector<std::unique_ptr<PROGRAM_INFO>> programs_;
  const uint16_t hostNumber_ = kToolVersionNumber;
};

}  // namespace velmora
