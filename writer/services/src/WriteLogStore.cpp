#include "writer/WriteLogStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/writer.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>

#include "common/JsonHelpers.h"
#include "common/LibraryBox.h"
#include "common/TextHelpers.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/uithread.h"
#include "writer/WriterWebAPI.h"

namespace velmora {

namespace {

constexpr char kOpenFailedText[] = "初始化日志数据库失败!";
constexpr char kFullLogText[] =
    "烧录日志中未上传的记录已超过900000条, 请检查与服务器的连接! 新的记录仍会保存.";
constexpr char kCountRows[] = "select count(*) from log_table;";
constexpr char kCreateTestTable[] = "create table test_table(tid integer primary key, tname char(20));";
constexpr char kCreateLogTable[] =
    "create table log_table(logid integer primary key, logtime varchar(20), logdata varchar(1024));";
constexpr char kInsertLog[] = "insert into log_table(logtime, logdata) values(?, ?);";
constexpr char kReadPending[] = "select logid, logdata from log_table order by logid asc limit 10;";
constexpr size_t kBatchSize = 10;
constexpr int kPassesBeforeSmallBatch = 60;

// The log files that stores of this process hold open: no store deletes one another holds.
// Stores open one at a time, so a file found free stays free while it is replaced.
class HeldFiles {
 public:
  std::unique_lock<std::mutex> LockOpening() { return std::unique_lock(opening_); }
  static HeldFiles& Instance() {
    // Made while the first store opens, so it outlives the process-wide store.
    static HeldFiles files;
    return files;
  }
  void Add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path);
  }
  void Remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = paths_.find(path);
    if (found != paths_.end()) paths_.erase(found);
  }
  bool IsHeld(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return paths_.count(path) != 0;
  }

 private:
  std::mutex opening_;
  mutable std::mutex mutex_;
  std::multiset<std::string> paths_;
};

// The full log is told once per process, however many stores pass the limit.
std::atomic<bool> fullLogTold{false};

void TellOfFullLog() {
  if (fullLogTold.exchange(true)) return;
  ShowLibraryBox(kFullLogText, MB_OK | MB_ICONWARNING);
}

// Creates the file for the owner alone, or checks that the existing one is a plain file of
// the user's own and not a symbolic link (then narrows its mode to the owner's).
bool PrepareFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat info {};
  const bool own = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                   ((info.st_mode & 077) == 0 || fchmod(fd, 0600) == 0);
  close(fd);
  return own;
}

// Only a damaged file is worth replacing: busy, locked, full or unreadable ones keep their rows.
bool IsDamaged(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string LocalTimeText() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return FormatText("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec);
}

std::string StyledText(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["emitUTF8"] = true;
  return Json::writeString(builder, document);
}

Json::Value LogDocument(const WRITE_LOG_RECORD& record, const std::string& time) {
  Json::Value document;
  document["wtime"] = time;
  document["facid"] = record.stationId;
  document["bname"] = record.bodyName;
  document["pid"] = record.programId;
  document["chksum"] = record.checksum;
  document["wrid"] = record.writerId;
  document["fwver"] = record.firmwareVersion;
  Json::Value& data = document["data"] = Json::arrayValue;
  for (const WRITE_LOG_CHIP& chip : record.chips) {
    Json::Value& entry = data.append(Json::objectValue);
    entry["chipid"] = std::string(chip.chipId, strnlen(chip.chipId, sizeof chip.chipId - 1));
    entry["chipnum"] = chip.chipNumber;
    entry["errcode"] = chip.errorCode;
  }
  return document;
}

Json::Value RawLogDocument(const uint8_t* bytes, size_t count) {
  Json::Value document;
  Json::Value& data = document["data"] = Json::arrayValue;
  for (size_t i = 0; i < count; ++i) data.append(FormatText("%02hhx", bytes[i]));
  return document;
}

Json::Value ParseOrNull(const std::string& text) {
  Json::Value value;
  // A stored row that no longer reads as JSON goes up as null.
  static_cast<void>(ParseJsonText(text, value));
  return value;
}

}  // namespace

CWriteLogStore::CWriteLogStore(int busyTimeoutMs) {
  SetBusyTimeout(busyTimeoutMs);
  if (!OpenWriteLog()) {
    ShowLibraryBox(kOpenFailedText, MB_OK | MB_ICONERROR);
    return;
  }
  WarnWhenFull();
}

CWriteLogStore::~CWriteLogStore() {
  StopUpload();
  CloseFile();
}

CWriteLogStore& CWriteLogStore::Instance() {
  static CWriteLogStore store;
  return store;
}

std::string CWriteLogStore::FilePath() {
  const std::string folder = PrivateTempFolder();
  return folder.empty() ? std::string() : JoinPath(folder, kFileName);
}

bool CWriteLogStore::OpenWriteLog() {
  path_ = FilePath();
  if (path_.empty()) return false;
  const std::unique_lock opening = HeldFiles::Instance().LockOpening();
  bool recreate;
  try {
    OpenFile();
    if (IsReady()) return true;
    recreate = true;
  } catch (const CppSQLite3Exception& failure) {
    recreate = IsDamaged(failure.ErrorCode());
  }
  CloseFile();
  return recreate && Recreate();
}

// Its row count is no reason to recreate the log: every row in it is unsent.
bool CWriteLogStore::IsReady() {
  if (ExecScalar("select count(*) from sqlite_master where type='table' and name='test_table'") <= 0 ||
      ExecScalar("select count(*) from sqlite_master where type='table' and name='log_table'") <= 0 ||
      ExecDML("insert into test_table(tname) values('test');") <= 0)
    return false;
  rows_.store(ExecScalar(kCountRows));
  return true;
}

bool CWriteLogStore::Recreate() {
  if (HeldFiles::Instance().IsHeld(path_)) return false;
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path_ + suffix).c_str());
  try {
    OpenFile();
    ExecDML(kCreateTestTable);
    ExecDML(kCreateLogTable);
    rows_.store(0);
    return true;
  } catch (const CppSQLite3Exception&) {
    CloseFile();
    return false;
  }
}

void CWriteLogStore::OpenFile() {
  if (!PrepareFile(path_)) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to prepare the database file");
  Open(path_.c_str());
  HeldFiles::Instance().Add(path_);
  registered_ = true;
  // A station's write records must survive a power loss.
  ExecDML("pragma journal_mode=WAL; pragma synchronous=FULL;");
}

void CWriteLogStore::CloseFile() {
  try {
    Close();
  } catch (const CppSQLite3Exception&) {
    // Statements still open keep the connection; the destructor of the base ends it.
  }
  if (registered_) HeldFiles::Instance().Remove(path_);
  registered_ = false;
}

int CWriteLogStore::InsertLog(const std::string& time, const std::string& document) {
  if (ExecBound(kInsertLog, {time, document}) <= 0) return 0;
  ++rows_;
  return 1;
}

void CWriteLogStore::WarnWhenFull() {
  if (rows_.load() >= kRowLimit) TellOfFullLog();
}

int CWriteLogStore::AddWriteLog(const WRITE_LOG_RECORD& record) {
  int added = 0;
  {
    CRecursiveLockGuard guard(&lock_);
    try {
      const std::string time = LocalTimeText();
      added = InsertLog(time, StyledText(LogDocument(record, time)));
    } catch (const CppSQLite3Exception&) {
      return 0;
    } catch (const std::exception&) {
      return 0;
    }
  }
  // The box waits for the operator: never with the log locked.
  WarnWhenFull();
  return added;
}

int CWriteLogStore::AddRawWriteLog(const uint8_t* bytes, size_t count) {
  int added = 0;
  {
    CRecursiveLockGuard guard(&lock_);
    if (bytes == nullptr || count < kRawHeaderSize) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    if (bytes[18] == 0 && bytes[19] == 0 && bytes[20] == 0 && bytes[21] == 0) return 2;
    try {
      added = InsertLog(LocalTimeText(), StyledText(RawLogDocument(bytes, count)));
    } catch (const CppSQLite3Exception&) {
      return 0;
    } catch (const std::exception&) {
      return 0;
    }
  }
  WarnWhenFull();
  return added;
}

int CWriteLogStore::ReadPendingLogs(std::vector<std::string>& texts, int64_t& highestId) {
  CRecursiveLockGuard guard(&lock_);
  texts.clear();
  highestId = 0;
  try {
    for (CppSQLite3Query query = ExecQuery(kReadPending); !query.Eof(); query.NextRow()) {
      const char* data = query.FieldValue(1);
      texts.emplace_back(data != nullptr ? data : "");
      highestId = std::strtoll(query.FieldValue(0), nullptr, 10);
    }
  } catch (const CppSQLite3Exception&) {
    // The rows read so far are sent; the rest wait for a later pass.
  }
  return static_cast<int>(texts.size());
}

bool CWriteLogStore::UploadLogs(const std::vector<std::string>& texts, int64_t highestId) {
  Json::Value records(Json::arrayValue);
  for (const std::string& text : texts) records.append(ParseOrNull(text));
  CWriterWebAPI api(owner_);
  if (!api.WriterReport(records)) return false;
  CRecursiveLockGuard guard(&lock_);
  try {
    const int deleted = ExecDML(
        FormatText("delete from log_table where logid <= %lld", static_cast<long long>(highestId)).c_str());
    rows_ -= deleted;
    return deleted > 0;
  } catch (const CppSQLite3Exception&) {
    return false;
  }
}

void CWriteLogStore::StartUpload(IWriterManager* owner, uint32_t passIntervalMs) {
  StopUpload();
  owner_ = owner;
  uploadDone_ = false;
  upload_ = std::thread(&CWriteLogStore::UploadLoop, this, passIntervalMs);
}

void CWriteLogStore::StopUpload() {
  if (!upload_.joinable()) return;
  stop_.Set();
  // Without a time-out it returns only once the upload is done.
  if (IsUiThread()) static_cast<void>(WaitPumping([this] { return uploadDone_.load(); }, -1));
  upload_.join();
}

// Fewer than ten pending rows go out at the 61st pass in a row that finds rows, ten at once.
void CWriteLogStore::UploadLoop(uint32_t passIntervalMs) {
  int passes = 0;
  do {
    try {
      UploadPass(passes);
    } catch (...) {
      // The rows stay for a later pass; the thread keeps running.
      passes = 0;
    }
  } while (!stop_.Wait(static_cast<int>(passIntervalMs)));
  uploadDone_ = true;
}

void CWriteLogStore::UploadPass(int& passes) {
  std::vector<std::string> texts;
  int64_t highestId = 0;
  ReadPendingLogs(texts, highestId);
  if (texts.empty()) {
    passes = 0;
  } else if (texts.size() == kBatchSize || ++passes > kPassesBeforeSmallBatch) {
    passes = 0;
    // Rows the server did not take stay for a later pass.
    static_cast<void>(UploadLogs(texts, highestId));
  }
}

int AddWriteLog(const WRITE_LOG_RECORD& record) { return CWriteLogStore::Instance().AddWriteLog(record); }

}  // namespace velmora
