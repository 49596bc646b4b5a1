// One HTTP POST to the program-management server: the reply's bytes are collected and the
// download's progress goes to a callback that can cancel it. A client serves one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// Bytes done and bytes expected of the reply; answering 0 cancels the request.
using HTTP_PROGRESS_PROC = int (*)(uint32_t done, uint32_t total, void* user);

// Results of CHttpClient::Request.
constexpr int HTTP_RESULT_OK = 0;         // the whole reply arrived with status 200
constexpr int HTTP_RESULT_FAILED = 1;     // another status, a scheme other than http(s), an error
constexpr int HTTP_RESULT_TIMEOUT = 2;    // no connection or no data within the time-outs
constexpr int HTTP_RESULT_CANCELLED = 3;  // the progress callback answered 0

// Time-outs when nothing else is set: the connection must stand within the first, and a
// transfer that moves no byte for the second has stalled.
constexpr uint32_t kHttpConnectTimeoutMs = 30000;
constexpr uint32_t kHttpStallTimeoutMs = 60000;

// Why the last request failed: libcurl's error number and message (or 1 and the client's own
// text), both empty when it failed on its status alone or did not fail.
struct HTTP_ERROR {
  int code = 0;
  std::string text;
};

class CHttpClient {
 public:
  CHttpClient();
  ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // Posts the body (a null text posts none) and appends the reply's bytes to `reply`, also
  // those of a failed request. Failures other than a status leave their reason in LastError.
  [[nodiscard]] int Request(const char* url, const char* body, std::vector<uint8_t>& reply,
                            HTTP_PROGRESS_PROC progress, void* user);
  // The same with a body of any bytes, zeros included.
  [[nodiscard]] int Request(const char* url, std::span<const uint8_t> body, std::vector<uint8_t>& reply,
                            HTTP_PROGRESS_PROC progress, void* user);

  void SetTimeouts(uint32_t connectMs, uint32_t stallMs);

  // Of the last Request; reset by each.
  const HTTP_ERROR& LastError() const { return error_; }

 private:
  void SetError(int code, std::string text);

  void* session_;  // the libcurl easy handle
  uint32_t connectMs_ = kHttpConnectTimeoutMs;
  uint32_t stallMs_ = kHttpStallTimeoutMs;
  HTTP_ERROR error_;
};

}  // namespace velmora
