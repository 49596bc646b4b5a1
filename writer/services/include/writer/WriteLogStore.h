// The local write log: every chip write that a writer reports is kept in an SQLite database
// in the user's private temporary folder until the upload thread has handed it to the
// program-management server, ten records at a time. A record leaves the database only after
// the server accepted it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/RecursiveLock.h"
#include "platform/event.h"
#include "writer/CppSQLite3.h"
#include "writer/IWriterManager.h"

namespace velmora {

// One chip channel of a write result.
struct WRITE_LOG_CHIP {
  int32_t chipNumber;  // 0: no chip
  int32_t errorCode;   // 0: written
  char chipId[40];     // at most 39 characters, zero-filled
};
static_assert(sizeof(WRITE_LOG_CHIP) == 48);

// One write result to be logged; the callers format the texts (identifiers as hexadecimal).
struct WRITE_LOG_RECORD {
  std::string stationId;        // "facid"
  std::string programId;        // "pid"
  std::string bodyName;         // "bname"
  std::string checksum;         // "chksum"
  std::string writerId;         // "wrid"
  std::string firmwareVersion;  // "fwver"
  WRITE_LOG_CHIP chips[4] = {};
};

class CWriteLogStore : public CppSQLite3DB {
 public:
  static constexpr char kFileName[] = "tavistlog.dx";
  // A log this full keeps every row and takes more, but the operator is told once per
  // process that uploads are not keeping up.
  static constexpr int kRowLimit = 900000;
  static constexpr uint32_t kPassIntervalMs = 5000;
  // A raw log's write count is its bytes 18 to 21.
  static constexpr size_t kRawHeaderSize = 22;

  // Opens the log, recreating it only when a table is missing or the file is damaged. When
  // that fails a system-modal box says so and every later operation fails. Stores of one
  // process share the file, each through its own connection.
  explicit CWriteLogStore(int busyTimeoutMs = kDefaultBusyTimeoutMs);
  // Stops the upload thread, waiting for it without a time limit.
  ~CWriteLogStore() override;

  // The process-wide store, made on first use and kept until the process ends.
  static CWriteLogStore& Instance();
  // The database file in the private temporary folder; empty when there is no such folder.
  static std::string FilePath();

  // 1 when the record was stored, 0 on failure.
  [[nodiscard]] int AddWriteLog(const WRITE_LOG_RECORD& record);
  // 1 when the raw log was stored, 2 when its write count is 0 (nothing stored), 0 on
  // failure or for a log too short to hold its write count.
  [[nodiscard]] int AddRawWriteLog(const uint8_t* bytes, size_t count);

  // Stops a running upload thread and starts a new one that uploads under the owner: its
  // first pass at once, then one pass per interval.
  void StartUpload(IWriterManager* owner, uint32_t passIntervalMs = kPassIntervalMs);
  void StopUpload();

  // An upload pass's two steps: the texts of the ten oldest rows (fewer after a failure)
  // and the highest id among them; then one report of those texts, which deletes the rows
  // up to that id once the server accepted it. True when rows were deleted.
  int ReadPendingLogs(std::vector<std::string>& texts, int64_t& highestId);
  [[nodiscard]] bool UploadLogs(const std::vector<std::string>& texts, int64_t highestId);

 private:
  [[nodiscard]] bool OpenWriteLog();
  [[nodiscard]] bool IsReady();
  [[nodiscard]] bool Recreate();
  void OpenFile();
  void CloseFile();
  [[nodiscard]] int InsertLog(const std::string& time, const std::string& document);
  // Shows the full log's warning when this store counts kRowLimit rows or more.
  void WarnWhenFull();
  // The upload thread's entry: a pass that throws leaves its rows for a later one.
  void UploadLoop(uint32_t passIntervalMs);
  void UploadPass(int& passes);

  CRecursiveLock lock_;  // guards the connection
  // The rows of the log table as this store counted them at opening and changed them since.
  std::atomic<int64_t> rows_{0};
  Event stop_{Event::Mode::AutoReset};
  std::thread upload_;
  std::atomic<bool> uploadDone_{false};
  IWriterManager* owner_ = nullptr;
  std::string path_;
  bool registered_ = false;  // the file is counted among those this process holds open
};

// Adds the record to the process-wide store: 1 or 0.
[[nodiscard]] int AddWriteLog(const WRITE_LOG_RECORD& record);

}  // namespace velmora
