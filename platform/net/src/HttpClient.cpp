/*
 * Sends one HTTP or HTTPS POST at a time over a libcurl easy handle that lives as long as its
 * object, and appends the reply to the caller's vector. Request checks the URL, asks the progress
 * callback for leave to start, sets the options and blocks in curl_easy_perform. During that call
 * libcurl runs OnReplyData and WatchForStall on a shared Transfer, whose flags record why a
 * transfer was broken off. Request reads those flags before libcurl's code, then lets
 * ProgressCounter report the last piece. The handle and the stored error are shared by calls, so
 * calls on one object must not overlap.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "CurlHandles.h"
#include "platform/codepage.h"

namespace velmora {

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";
constexpr const char* kHeaders[] = {
    "Accept: */*,application/json",
    "Accept-Charset:UTF8",
    "Accept-Language: zh-cn;q=0.8,en;q=0.6,ja;q=0.4",
    "Content-Type:application/json",
    // Without this libcurl holds a large body back waiting for a "100 Continue".
    "Expect:",
};
constexpr size_t kPieceSize = 1024;
constexpr size_t kMaxErrorText = 128;
constexpr char kExceptionText[] = "网络请求发生异常!";

CurlHeaderList MakeHeaders() {
  CurlHeaderList list;
  for (const char* header : kHeaders) {
    curl_slist* longer = curl_slist_append(list.get(), header);
    // A failed append leaves the old list with its owner, which frees it on this return.
    if (longer == nullptr) return nullptr;
    // From the second header on, longer is the same head that list already owns, so reset without
    // release would free the list in use.
    list.release();
    list.reset(longer);
  }
  return list;
}

bool IsHttpUrl(const char* url) {
  CurlUrl parsed(curl_url());
  // The flag lets the parser accept schemes libcurl does not know, so the comparison below makes
  // the choice: an ftp URL parses and is refused there, while text without a scheme already fails
  // here.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return false;
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const bool http = CompareNoCase(scheme, "http") == 0 || CompareNoCase(scheme, "https") == 0;
  curl_free(scheme);
  return http;
}

uint32_t ClampToUInt32(curl_off_t value) {
  return static_cast<uint32_t>(std::clamp<curl_off_t>(value, 0, UINT32_MAX));
}

// Counts the reply in pieces of at most 1024 bytes and reports each piece to the callback.
// Whenever the count passes the total, the total is reported as reached and the count goes
// on from the remainder against a new total.
class ProgressCounter {
 public:
  ProgressCounter(CURL* curl, HTTP_PROGRESS_PROC proc, void* user) : curl_(curl), proc_(proc), user_(user) {}

  bool Started() const { return started_; }

  // The headers are in: reports (0, total). `available` is what arrived so far.
  bool Begin(size_t available) {
    started_ = true;
    total_ = Total(available);
    return Report(0, total_);
  }

  bool Received(size_t count) {
    pending_ += count;
    while (pending_ >= kPieceSize) {
      pending_ -= kPieceSize;
      if (!CountPiece(kPieceSize)) return false;
    }
    return true;
  }

  // The reply is complete: the last, shorter piece.
  bool Finish() {
    // For a reply without body bytes Begin may not have run yet, so the opening report comes from
    // here.
    if (!started_ && !Begin(0)) return false;
    if (pending_ == 0) return true;
    const size_t last = pending_;
    pending_ = 0;
    return CountPiece(last);
  }

 private:
  bool Report(uint32_t done, uint32_t total) const {
    return proc_ == nullptr || proc_(done, total, user_) != 0;
  }

  // The announced length, else what can be had at once.
  uint32_t Total(size_t available) const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      return ClampToUInt32(length);
    }
    return ClampToUInt32(static_cast<curl_off_t>(std::min<size_t>(available, UINT32_MAX)));
  }

  // Without an announced length, a first delivery of 3000 bytes gives a total of 3000 and reports
  // at 1024 and 2048, with 952 pending. Another 500 bytes bring the count to 3072: (3000, 3000) is
  // reported, 72 remains, and the new total is 72 + 428 pending = 500, so (72, 500) follows.
  // Finish then ends on (500, 500).
  bool CountPiece(size_t size) {
    done_ += static_cast<uint32_t>(size);
    if (done_ > total_) {
      if (!Report(total_, total_)) return false;
      done_ -= total_;
      total_ = Total(done_ + pending_);
    }
    return Report(done_, total_);
  }

  CURL* curl_;
  HTTP_PROGRESS_PROC proc_;
  void* user_;
  bool started_ = false;
  uint32_t done_ = 0;
  uint32_t total_ = 0;
  size_t pending_ = 0;
};

struct Transfer {
  std::vector<uint8_t>* reply;
  ProgressCounter counter;
  std::chrono::milliseconds stallLimit;
  bool cancelled = false;
  bool failed = false;
  bool stalled = false;
  curl_off_t moved = -1;  // bytes sent and received when the watch last saw a change
  std::chrono::steady_clock::time_point lastMove{};
};

// libcurl's own low-speed check averages over several seconds; this one ends a transfer
// that moved no byte for the stall limit, to the millisecond.
int WatchForStall(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(context);
  const auto now = std::chrono::steady_clock::now();
  // moved starts at -1, so the first call counts as a change and starts the clock.
  if (received + sent != transfer->moved) {
    transfer->moved = received + sent;
    transfer->lastMove = now;
    return 0;
  }
  transfer->stalled = now - transfer->lastMove >= transfer->stallLimit;
  return transfer->stalled ? 1 : 0;
}

// Answering fewer bytes than handed over makes libcurl abort the transfer.
size_t OnReplyData(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  // An exception must not unwind through libcurl's C frames, so it becomes a flag that Request
  // turns into its own error.
  try {
    if (!transfer->counter.Started() && !transfer->counter.Begin(bytes)) {
      transfer->cancelled = true;
      return 0;
    }
    transfer->reply->insert(transfer->reply->end(), data, data + bytes);
    if (!transfer->counter.Received(bytes)) {
      transfer->cancelled = true;
      return 0;
    }
  } catch (...) {
    transfer->failed = true;
    return 0;
  }
  return bytes;
}

// Drops what the handle was given for one request (pointers into that call among them).
class OptionsReset {
 public:
  explicit OptionsReset(CURL* curl) : curl_(curl) {}
  ~OptionsReset() { curl_easy_reset(curl_); }
  OptionsReset(const OptionsReset&) = delete;
  OptionsReset& operator=(const OptionsReset&) = delete;

 private:
  CURL* curl_;
};

std::string CutErrorText(const char* text) {
  const size_t length = std::strlen(text);
  return std::string(text, Utf8CutLength(text, length, kMaxErrorText));
}

}  // namespace

CHttpClient::CHttpClient() {
  // Reference counted and thread-safe in the libcurl we build on; balanced by the destructor.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  session_ = curl_easy_init();
}

CHttpClient::~CHttpClient() {
  curl_easy_cleanup(static_cast<CURL*>(session_));
  curl_global_cleanup();
}

void CHttpClient::SetError(int code, std::string text) {
  error_.code = code;
  error_.text = std::move(text);
}

void CHttpClient::SetTimeouts(uint32_t connectMs, uint32_t stallMs) {
  connectMs_ = connectMs;
  stallMs_ = stallMs;
}

int CHttpClient::Request(const char* url, const char* body, std::vector<uint8_t>& reply,
                         HTTP_PROGRESS_PROC progress, void* user) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(body);
  return Request(url, std::span<const uint8_t>(bytes, body == nullptr ? 0 : std::strlen(body)), reply,
                 progress, user);
}

int CHttpClient::Request(const char* url, std::span<const uint8_t> body, std::vector<uint8_t>& reply,
                         HTTP_PROGRESS_PROC progress, void* user) {
  error_ = {};
  // A refused URL returns with the error left clear, and so does a status other than 200 at the
  // end.
  if (url == nullptr || !IsHttpUrl(url)) return HTTP_RESULT_FAILED;
  auto* curl = static_cast<CURL*>(session_);
  CurlHeaderList headers = MakeHeaders();
  if (curl == nullptr || !headers) {
    SetError(1, kExceptionText);
    return HTTP_RESULT_FAILED;
  }
  if (progress != nullptr && progress(0, 0, user) == 0) return HTTP_RESULT_CANCELLED;

  Transfer transfer{&reply, ProgressCounter(curl, progress, user), std::chrono::milliseconds(stallMs_)};
  char errorText[CURL_ERROR_SIZE] = "";
  // Declared after headers, transfer and errorText, so it is destroyed first and the handle drops
  // its pointers to them while they still exist.
  OptionsReset reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy the body, which has to stay unchanged until perform returns. For an
  // empty body, null here would make libcurl ask a read callback for data instead.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
  // The explicit size lets the body hold zero bytes, which would otherwise end it.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // 0 would select libcurl's default connect time-out instead of a very short one, so it becomes 1
  // ms.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<uint32_t>(connectMs_, 1)));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, WatchForStall);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnReplyData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  // The flags are tested before the code, because a stop asked for by a callback shows in the code
  // only as a write error or an abort.
  if (transfer.failed) {
    SetError(1, kExceptionText);
    return HTTP_RESULT_FAILED;
  }
  if (transfer.cancelled) return HTTP_RESULT_CANCELLED;
  if (transfer.stalled) {
    SetError(CURLE_OPERATION_TIMEDOUT, "No data moved for " + std::to_string(stallMs_) + " milliseconds");
    return HTTP_RESULT_TIMEOUT;
  }
  if (code != CURLE_OK) {
    SetError(code, CutErrorText(errorText[0] != '\0' ? errorText : curl_easy_strerror(code)));
    return code == CURLE_OPERATION_TIMEDOUT ? HTTP_RESULT_TIMEOUT : HTTP_RESULT_FAILED;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The callback can still cancel on the last piece, although the whole reply is in the vector by
  // then.
  if (!transfer.counter.Finish()) return HTTP_RESULT_CANCELLED;
  // Redirects are not followed here, so a 302 counts as failed like other statuses besides 200.
  return status == 200 ? HTTP_RESULT_OK : HTTP_RESULT_FAILED;
}

}  // namespace velmora
