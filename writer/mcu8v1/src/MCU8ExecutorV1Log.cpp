// The writer's own log, read and kept before every download, and the copies of what a
// download sent and what a log held, in the program folder.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <span>

#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v1/MCU8Executor_V1.h"
#include "platform/folders.h"
#include "platform/ticks.h"
#include "program/BodyFiles.h"
#include "writer/WriteLogStore.h"

namespace velmora::mcu8v1 {

namespace {

// What a log read brings when nothing says how long the log is.
constexpr uint32_t kLogReadSize = 8196;

// The local clock's time as seconds since 1970, so tests that hold the clock name the files.
int64_t SecondsSince1970() {
  const SYSTEMTIME now = GetLocalTime();
  std::tm local{};
  local.tm_year = now.wYear - 1900;
  local.tm_mon = now.wMonth - 1;
  local.tm_mday = now.wDay;
  local.tm_hour = now.wHour;
  local.tm_min = now.wMinute;
  local.tm_sec = now.wSecond;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

// Copies made in the same second: "<stem>.bin", then "<stem>_2.bin" up to this number.
constexpr int kMaxCopiesPerName = 100;

// Creates the file and writes the bytes, never opening one that exists: 1 written, 0 failed,
// -1 when the name is taken.
int WriteNewFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) return errno == EEXIST ? -1 : 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) == 0 && written) return 1;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return 0;
}

// A backup copy "<stem>.bin" in the program folder's folder of that name (made when missing).
// A name taken by an earlier copy gets "_2", "_3", ... so that no copy is ever overwritten.
bool WriteBackup(const char* folder, const std::string& stem, std::span<const uint8_t> bytes) {
  const std::filesystem::path path = std::filesystem::path(ProgramFolder()) / folder;
  std::error_code failed;
  if (!std::filesystem::is_directory(path, failed)) std::filesystem::create_directories(path, failed);
  if (!std::filesystem::is_directory(path, failed)) return false;
  for (int copy = 1; copy <= kMaxCopiesPerName; ++copy) {
    const std::string name = copy == 1 ? stem + ".bin" : FormatText("%s_%d.bin", stem.c_str(), copy);
    const int written = WriteNewFile(path / name, bytes);
    if (written >= 0) return written == 1;
  }
  return false;
}

}  // namespace

int CMCU8Executor_V1::ReadLog() {
  Message("开始读取日志文件...");
  int status = 0;
  const int read = ReadBlock(MCU8V1_DATA_LOG, BUFFER_LOG, "正在读取日志文件...", kLogReadSize, &status,
                             protocol_.Timeouts().readMs);
  if (read > 0) {
    Message("读取日志文件完成!");
    std::vector<uint8_t> log;
    {
      auto lock = BufferLock();
      log = logBuffer_;
    }
    BackupLog(log);
    return read;
  }
  if (read == WRITER_E_BAD_DATA) {
    SetErrorCode(WRITER_E_BAD_DATA);
    ReportText(WCOM_EVENT_ERROR, "通讯发生错误,请检查USB连接!");
    return WRITER_E_BAD_DATA;
  }
  if (read == WRITER_E_CANCELLED) return Failed(read, "读取日志文件发生错误!");
  return StatusFailed(status, "读取日志文件发生错误!");
}

void CMCU8Executor_V1::BackupLog(const std::vector<uint8_t>& log) {
  CWriteLogStore store;
  if (!WriteBackup("Log", FormatText("Log_%lld", static_cast<long long>(SecondsSince1970())), log)) {
    ReportText(WCOM_EVENT_ERROR, "备份日志文件失败!");
    return;
  }
  switch (store.AddRawWriteLog(log.data(), log.size())) {
    case 0:
      ReportText(WCOM_EVENT_ERROR, "备份日志文件失败!");
      break;
    case 2:
      ReportText(WCOM_EVENT_ERROR, "烧录次数为0不记录数据库！");
      break;
    default:
      Message("备份日志文件成功!");
      break;
  }
}

void CMCU8Executor_V1::BackupProject(const std::vector<uint8_t>& package) {
  const std::string body = ctx_.bodyInfo.BodyName;
  // The body's name becomes part of a file name: one that could name another folder is refused.
  if (!IsPlainBodyName(body) ||
      !WriteBackup("backups", FormatText("%s_%lld", body.c_str(), static_cast<long long>(SecondsSince1970())),
                   package)) {
    ReportText(WCOM_EVENT_ERROR, "备份烧录工程文件失败!");
    return;
  }
  Message("备份烧录工程文件成功!");
}

}  // namespace velmora::mcu8v1
