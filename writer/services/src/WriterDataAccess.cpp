/*
 * Fetches programs from the server on behalf of a writer, keeps them and their bodies in a
 * process-wide cache, and tells the writer's host about progress and failures. FetchProgram holds
 * lock_ across the whole server request, because RequestWrite updates the cached records in place.
 * The finders ending in Locked return pointers into the cache that are good only while lock_ is
 * held, so callers outside get copies. NotifyWriteFinished and UploadLogFile leave the cache alone
 * and take no lock.
 */
#include "writer/WriterDataAccess.h"

#include <cstdarg>
#include <string>

#include "common/TextHelpers.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "qzx/utilstr.h"
#include "velmora/WriterCommander.h"
#include "writer/IWriterManager.h"
#include "writer/LoginInfo.h"
#include "writer/ProgressValue.h"
#include "writer/WriterWebAPI.h"

namespace velmora {

namespace {

constexpr char kLoginFirstText[] = "请先登录系统!";
constexpr char kFetchFailedText[] = "无法从服务器获取烧录程序, %s";
constexpr char kFinishFailedText[] = "通知服务器烧录完成发生错误, %s";
constexpr char kUploadFailedText[] = "上传日志文件失败, %s";
constexpr char kDownloadProgressText[] = "正在下载程序数据(%u/%u字节)...";

IWComUser* HostOf(const EXECUTOR_INFO& writer) {
  return writer.owner != nullptr ? writer.owner->GetUser() : nullptr;
}

// A login record with an empty token counts as not logged in.
bool IsLoggedIn(const EXECUTOR_INFO& writer) {
  const LOGIN_INFO* login = writer.owner != nullptr ? writer.owner->GetLoginInfo() : nullptr;
  return login != nullptr && !login->token.empty();
}

void HideProgress(const EXECUTOR_INFO& writer) {
  IWComUser* host = HostOf(writer);
  if (host == nullptr) {
    InvalidArgument();
    return;
  }
  host->OnEvent(writer.writerNumber, WCOM_EVENT_PROGRESS, 0, 0);
}

// Members the caller already put into an object stay, apart from those set here. The design and
// body names are left out when there is none to send.
void FillRequest(Json::Value& request, const char* programGuid, const char* designGuid, int32_t writeCount,
                 const std::string& bodyName) {
  // JsonCpp throws when a member is set on an array, a text or a number, so such a value is
  // replaced first.
  if (!request.isObject()) request = Json::Value(Json::objectValue);
  request["p_guid"] = programGuid;
  if (!IsBadText(designGuid)) request["design_guid"] = designGuid;
  request["write_num"] = writeCount;
  if (!bodyName.empty()) request["b_name"] = bodyName;
}

}  // namespace

CWriterDataAccess& CWriterDataAccess::Instance() {
  static CWriterDataAccess instance;
  return instance;
}

CWriterDataAccess::~CWriterDataAccess() { Clear(); }

std::unique_ptr<WRITE_TICKET> CWriterDataAccess::FetchProgram(const EXECUTOR_INFO& writer,
                                                              const char* programGuid, const char* designGuid,
                                                              int32_t writeCount, Json::Value& request,
                                                              PROGRAM_INFO& program, BODY_XML& body) {
  if (IsBadText(programGuid) || writeCount < 0) return InvalidArgument(nullptr);
  CRecursiveLockGuard guard(&lock_);
  if (!IsLoggedIn(writer)) {
    Report(writer, WCOM_EVENT_ERROR, "%s", kLoginFirstText);
    return nullptr;
  }
  // A program fetched for the first time cannot name its body yet, so it gets a body record
  // of its own even when one of that name is cached.
  std::unique_ptr<PROGRAM_INFO> newProgram;
  PROGRAM_INFO* cachedProgram = FindProgramLocked(programGuid);
  // A new record is owned by the local pointer until the server has answered, so a failed first
  // fetch leaves nothing in the cache. Moving that pointer into the list later does not move the
  // record, so cachedProgram stays valid.
  if (cachedProgram == nullptr) cachedProgram = (newProgram = std::make_unique<PROGRAM_INFO>()).get();
  std::unique_ptr<BODY_XML> newBody;
  BODY_XML* cachedBody = FindBodyLocked(cachedProgram->bodyName.c_str());
  if (cachedBody == nullptr) cachedBody = (newBody = std::make_unique<BODY_XML>()).get();

  // The zero is the fixed total: the progress text then shows the total that the transfer itself
  // reports. The callback keeps a pointer to this local, which outlives the request made below.
  DOWNLOAD_PROGRESS_CTX progress{&writer, 0};
  CWriterWebAPI server(writer, OnDownloadProgress, &progress);
  FillRequest(request, programGuid, designGuid, writeCount, cachedProgram->bodyName);
  // The server's reply replaces the content of request, and the cached records are updated
  // directly, not through copies.
  std::unique_ptr<WRITE_TICKET> ticket = server.RequestWrite(request, *cachedProgram, *cachedBody);
  // Sent on success and on failure alike, and before the error report, so the error is the last
  // thing the host hears.
  HideProgress(writer);
  if (ticket == nullptr) {
    Report(writer, WCOM_EVENT_ERROR, kFetchFailedText, server.GetErrorText());
    return nullptr;
  }
  if (newProgram != nullptr) programs_.push_back(std::move(newProgram));
  if (newBody != nullptr) bodies_.push_back(std::move(newBody));
  // The check is needed because a std::string must not be assigned from a null pointer.
  cachedProgram->designId = designGuid != nullptr ? designGuid : "";
  program = *cachedProgram;
  body = *cachedBody;
  return ticket;
}

bool CWriterDataAccess::NotifyWriteFinished(const EXECUTOR_INFO& writer, std::unique_ptr<WRITE_TICKET> ticket,
                                            int32_t result, WRITE_FINISH_MACS& macs) {
  if (ticket == nullptr) return InvalidArgument(false);
  CWriterWebAPI server(writer, nullptr, nullptr);
  // The ticket is moved into the call and destroyed there whatever the outcome, so a failed notice
  // cannot be repeated with it.
  if (server.DownloadFinish(std::move(ticket), result, macs) != 0) return true;
  Report(writer, WCOM_EVENT_ERROR, kFinishFailedText, server.GetErrorText());
  return false;
}

// The program's guid travels as the header in front of the file's bytes. Returns 1 on success,
// which includes an empty file, and 0 after a failure.
int CWriterDataAccess::UploadLogFile(const EXECUTOR_INFO& writer, const char* programGuid, const char* path) {
  if (IsBadText(programGuid) || IsBadText(path)) return InvalidArgument(0);
  CWriterWebAPI server(writer, nullptr, nullptr);
  if (server.UploadLogFile(programGuid, path) != 0) return 1;
  Report(writer, WCOM_EVENT_ERROR, kUploadFailedText, server.GetErrorText());
  return 0;
}

// The copy is made under the lock, so the caller can keep using it after a later fetch or Clear
// changes the cache.
std::unique_ptr<BODY_XML> CWriterDataAccess::FindBody(const char* bodyName) {
  CRecursiveLockGuard guard(&lock_);
  const BODY_XML* body = FindBodyLocked(bodyName);
  return body != nullptr ? std::make_unique<BODY_XML>(*body) : nullptr;
}

std::unique_ptr<PROGRAM_INFO> CWriterDataAccess::FindProgram(const char* programGuid) {
  CRecursiveLockGuard guard(&lock_);
  const PROGRAM_INFO* program = FindProgramLocked(programGuid);
  return program != nullptr ? std::make_unique<PROGRAM_INFO>(*program) : nullptr;
}

void CWriterDataAccess::Clear() {
  CRecursiveLockGuard guard(&lock_);
  bodies_.clear();
  programs_.clear();
}

// Names match without regard to case and the first match wins. The method is const, yet the record
// can be changed through the result, which FetchProgram relies on.
BODY_XML* CWriterDataAccess::FindBodyLocked(const char* bodyName) const {
  if (IsBadText(bodyName)) return nullptr;
  for (const auto& body : bodies_) {
    if (CompareNoCase(body->bodyName.c_str(), bodyName) == 0) return body.get();
  }
  return nullptr;
}

PROGRAM_INFO* CWriterDataAccess::FindProgramLocked(const char* programGuid) const {
  if (IsBadText(programGuid)) return nullptr;
  for (const auto& program : programs_) {
    if (CompareNoCase(program->guid.c_str(), programGuid) == 0) return program.get();
  }
  return nullptr;
}

// Server texts are passed as arguments and not as the format, so a percent sign in them is printed
// as it is. The event carries a pointer to a local string, valid only until OnEvent returns.
int CWriterDataAccess::Report(const EXECUTOR_INFO& writer, int kind, const char* format, ...) {
  IWComUser* host = HostOf(writer);
  if (host == nullptr) return InvalidArgument(0);
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  return host->OnEvent(writer.writerNumber, kind, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

int CWriterDataAccess::ReportProgress(const EXECUTOR_INFO& writer, const char* text, uint32_t done,
                                      uint32_t total) {
  IWComUser* host = HostOf(writer);
  if (host == nullptr) return InvalidArgument(0);
  return host->OnEvent(writer.writerNumber, WCOM_EVENT_PROGRESS, reinterpret_cast<intptr_t>(text),
                       static_cast<intptr_t>(ProgressEventValue(done, total)));
}

int CWriterDataAccess::OnDownloadProgress(uint32_t done, uint32_t total, void* context) {
  const auto* progress = static_cast<const DOWNLOAD_PROGRESS_CTX*>(context);
  if (progress == nullptr || progress->writer == nullptr) return InvalidArgument(0);
  // A fixed total of 1 or more overrides the reported one. With a fixed total of 0, 1200 bytes
  // done and a reported total of 5000, the text shows 1200/5000.
  const uint32_t shown = progress->fixedTotal >= 1 ? progress->fixedTotal : total;
  const std::string text = FormatText(kDownloadProgressText, done, shown);
  return ReportProgress(*progress->writer, text.c_str(), done, shown);
}

}  // namespace velmora
