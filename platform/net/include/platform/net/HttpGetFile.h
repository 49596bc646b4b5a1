// One HTTP GET whose body goes into a local file: the file is created only once the reply is
// known to be the whole file (status 200 with an announced length), so a refused download
// never empties an existing file. A cancel from any other thread ends the download at once,
// also while the connection is still being made.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/HttpClient.h"

namespace velmora {

// Bytes announced and bytes written so far; answering 0 stops the download.
using HTTP_FILE_PROGRESS_PROC = int (*)(uint64_t total, uint64_t done, void* user);

struct HTTP_GET_OPTIONS {
  const char* agent = nullptr;  // the User-Agent header; null sends none
  bool reload = false;          // ask every cache on the way for a fresh copy
  uint32_t connectTimeoutMs = kHttpConnectTimeoutMs;
  int connectRetries = 0;  // further attempts when no connection could be made
  uint32_t stallMs = kHttpStallTimeoutMs;
  size_t blockSize = 4096;  // bytes written and reported at a time
};

class CHttpGetFile {
 public:
  CHttpGetFile();
  ~CHttpGetFile();
  CHttpGetFile(const CHttpGetFile&) = delete;
  CHttpGetFile& operator=(const CHttpGetFile&) = delete;

  // Fetches url (http or https; redirects stay within them and never lead from https to
  // http) into path, replacing the file. The progress callback hears (length, 0) once the
  // file is created and (length, bytes so far) after every block. HTTP_RESULT_OK only when
  // the announced length arrived whole. A status other than 200 and a reply without a length
  // fail with an empty LastError and leave path untouched; a failure after the file was
  // created leaves the bytes written so far for the caller to remove. Clears an earlier
  // Cancel. A null url or an empty path: HTTP_RESULT_FAILED with E_INVALIDARG.
  [[nodiscard]] int Get(const char* url, const char* path, const HTTP_GET_OPTIONS& options,
                        HTTP_FILE_PROGRESS_PROC progress, void* user);

  // Any thread: the download in progress ends with HTTP_RESULT_CANCELLED.
  void Cancel();

  // Of the last Get; reset by each. A file that cannot be written gives the system's reason.
  const HTTP_ERROR& LastError() const { return error_; }

 private:
  [[nodiscard]] int Attempt(const char* url, const char* path, const HTTP_GET_OPTIONS& options,
                            HTTP_FILE_PROGRESS_PROC progress, void* user, bool* connectFailed);

  void* multi_;  // the libcurl multi handle, whose poll a Cancel wakes
  std::atomic<bool> cancel_{false};
  HTTP_ERROR error_;
};

}  // namespace velmora
