// The program-management server's methods, one call each: the request is built as a JSON
// object, wrapped into the server's envelope, posted to "controls/api_pm.php" under the
// configured "HomeURL", and the reply is checked and handed back. Log files go to
// "controls/uploadlog.php". Objects live on one thread's stack for one call; the caller
// reads GetErrorText when a call fails.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/ErrorSupport.h"
#include "platform/net/HttpClient.h"
#include "program/DownloadContext.h"
#include "program/ProgramRecords.h"
#include "writer/IWriterManager.h"
#include "writer/LoginInfo.h"

namespace velmora {

// The server's answer to an envelope it cannot read, and this client's number, as agreed
// with the server.
inline constexpr char kRequestEnvelopeMarker[] = "VLXPM1";
inline constexpr int kServerClientNumber = 30517;
// The upload's body begins with the program guid in a field of this size.
inline constexpr size_t kUploadHeaderSize = 32;

// How a request travels: posts the body to the URL and appends the reply's bytes; answers an
// HTTP_RESULT_* and, on failure, its reason.
using WEB_TRANSPORT = std::function<int(const std::string& url, std::span<const uint8_t> body,
                                        std::vector<uint8_t>& reply, HTTP_ERROR& error)>;

class CWriterWebAPI : public CErrorSupport {
 public:
  // For the login and the write-log report: no writer texts, no progress.
  explicit CWriterWebAPI(IWriterManager* owner);
  // For a writer's requests: its owner and texts are copied; the progress callback (may be
  // null) hears of the reply's download.
  CWriterWebAPI(const EXECUTOR_INFO& writer, HTTP_PROGRESS_PROC progress, void* user);

  // 1 and the record filled (token, user id, "customer"), or 0. The password travels only
  // inside this request's envelope and is never logged. A login to a plain-http address
  // warns the operator, since the envelope is readable on the way.
  [[nodiscard]] int Login(const char* user, const char* password, LOGIN_INFO& login);
  // The reply's "items": 1 or 0; needs a login.
  [[nodiscard]] int ListFirmwareVersions(Json::Value& items);
  // The reply's "bodys" and "programs": 1 or 0; needs a login.
  [[nodiscard]] int ListPrograms(Json::Value& bodies, Json::Value& programs);
  // Reports write-log records (an array); no login needed. 1 when the server accepted them.
  [[nodiscard]] int WriterReport(const Json::Value& records);
  // Asks for a write of the program named in the request ("p_guid" and/or "design_guid",
  // "write_num", maybe "b_name"), telling the server the stamps of what the records hold.
  // The server's newer parts go into the two records, which the caller holds exclusively;
  // the request receives the reply. The ticket, or null (E_INVALIDARG as the last error for
  // a missing login or bad request, else the error set).
  std::unique_ptr<WRITE_TICKET> RequestWrite(Json::Value& request, PROGRAM_INFO& program, BODY_XML& body);
  // Tells the server how the ticket's writes ended and frees the ticket in every case. On
  // success the server's "mac_begin" and "mac_end" fill the range.
  [[nodiscard]] int DownloadFinish(std::unique_ptr<WRITE_TICKET> ticket, int32_t result,
                                   WRITE_FINISH_MACS& range);
  // Posts the header text (cut or zero-padded to 32 bytes) followed by the whole file. An
  // empty file gives 1 and sends nothing; the reply is not examined.
  [[nodiscard]] int UploadLogFile(const char* header, const char* path);

  // Requests travel over CHttpClient (with the progress callback) unless a transport is set:
  // the seam through which tests and fuzz targets hand the methods the server's bytes.
  void SetTransport(WEB_TRANSPORT transport) { transport_ = std::move(transport); }

 private:
  const LOGIN_INFO* LoginRecord() const;
  bool HasLogin() const;
  void AddCommonFields(Json::Value& request) const;
  Json::Value NewRequest(const char* method) const;
  // 1, or 0 with the transport's failure set.
  [[nodiscard]] int Send(const std::string& url, std::span<const uint8_t> body, std::vector<uint8_t>& reply);
  [[nodiscard]] int Post(const Json::Value& request, std::vector<uint8_t>& reply);
  [[nodiscard]] int ParseReply(const char* begin, const char* end, Json::Value& reply);
  [[nodiscard]] int CheckReply(Json::Value& reply);
  // Post, parse and check: 1 with the reply, or 0 with the error set.
  [[nodiscard]] int Call(const Json::Value& request, Json::Value& reply);
  // A request of the common fields alone, which needs a login.
  [[nodiscard]] int CallWithLogin(const char* method, Json::Value& reply);
  void AddStamps(Json::Value& request, const PROGRAM_INFO& program, const BODY_XML& body) const;
  void WarnOfPlainLogin(const std::string& url) const;

  IWriterManager* owner_;
  std::string writerId_;
  std::string toolVersion_;
  std::string firmwareVersion_;
  std::string protocolName_;
  std::string dataCatalog_;
  HTTP_PROGRESS_PROC progress_ = nullptr;
  void* user_ = nullptr;
  WEB_TRANSPORT transport_;
};

// Standard Base64 with "=" filling; CR LF follows every group of three bytes that ends a
// 76-character line, so a length that is a multiple of 57 ends with CR LF.
std::string Base64Encode(const uint8_t* bytes, size_t count);

// The POST body of every method: {"data": marker + Base64 of the compact JSON text, a final
// CR or LF sent as a blank and every "=" as "#"} in compact form; empty when there is
// nothing to encode.
std::string MakeRequestEnvelope(const Json::Value& request);

}  // namespace velmora
