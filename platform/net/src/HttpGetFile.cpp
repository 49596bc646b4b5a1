/*
 * Downloads a URL into a local file with a GET that another thread can cancel. Get repeats Attempt
 * while connecting fails; each attempt has its own easy handle and FileTransfer and drives the
 * object's multi handle in a loop that also watches for cancel and stall. Header lines pass
 * through OnHeader and decide whether the reply is acceptable; only then is the file created. Body
 * bytes are gathered into blocks, pass through OutputFile's buffer and are reported block by
 * block. Outcome closes the file and turns the flags into a result. Cancel only sets a flag and
 * wakes the loop, which does the stopping.
 */
#include "platform/net/HttpGetFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "CurlHandles.h"
#include "platform/codepage.h"
#include "platform/errors.h"

namespace velmora {

namespace {

// Blocks are gathered into larger writes, so small blocks cost no extra system calls.
constexpr size_t kWriteBufferSize = 64 * 1024;
// How long a poll may sleep: the stall watch looks again after it. A Cancel wakes it at once.
constexpr int kPollMs = 250;

bool IsHttpsUrl(const char* url) {
  CurlUrl parsed(curl_url());
  char* scheme = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return false;
  }
  const bool https = CompareNoCase(scheme, "https") == 0;
  curl_free(scheme);
  return https;
}

CurlHeaderList NoCacheHeaders() {
  CurlHeaderList list(curl_slist_append(nullptr, "Cache-Control: no-cache"));
  if (!list) return nullptr;
  curl_slist* longer = curl_slist_append(list.get(), "Pragma: no-cache");
  if (longer == nullptr) return nullptr;
  list.release();
  list.reset(longer);
  return list;
}

// Of the bare CR LF that closes a header section nothing is left, and OnHeaderLine takes the empty
// result as the end of the headers.
std::string_view TrimLine(std::string_view text) {
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool EqualsNoCase(std::string_view text, const char* wanted) {
  // The view has no terminating zero, so the length test comes first and keeps the comparison
  // inside it.
  return text.size() == std::strlen(wanted) && CompareNoCaseN(text.data(), wanted, text.size()) == 0;
}

// Decimal digits only; -1 for anything else.
long long ParseLength(std::string_view text) {
  long long value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" stops before the end, "-5" parses but is negative, and an empty or overflowing text sets
  // the error; each gives -1.
  return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

// The local file, written through a buffer; the first failure is kept with its errno.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (fd_ >= 0) close(fd_);
  }

  bool Create(const char* path) {
    fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail();
    buffer_.reserve(kWriteBufferSize);
    return true;
  }

  bool Write(const char* data, size_t count) {
    // With 60000 bytes held, 10000 more would pass 65536, so the held bytes are written first and
    // the 10000 start the buffer anew.
    if (buffer_.size() + count > kWriteBufferSize && !Flush()) return false;
    // The buffer is empty here, flushed above or empty already, so a direct write keeps the bytes
    // in order.
    if (count >= kWriteBufferSize) return WriteAll(data, count);
    buffer_.insert(buffer_.end(), data, data + count);
    return true;
  }

  bool Close() {
    const bool flushed = Flush();
    const int fd = fd_;
    // Cleared before close, so the destructor cannot close the number a second time, when it may
    // already belong to another file.
    fd_ = -1;
    if (close(fd) != 0 && flushed) return Fail();
    return flushed;
  }

  int Errno() const { return errno_; }

 private:
  bool Flush() {
    const bool written = WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
  }

  bool WriteAll(const char* data, size_t count) {
    while (count > 0) {
      const ssize_t written = write(fd_, data, count);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return Fail();
      // Zero bytes without an error would keep this loop turning forever, so it is treated as a
      // full disk.
      if (written == 0) {
        errno = ENOSPC;
        return Fail();
      }
      data += written;
      count -= static_cast<size_t>(written);
    }
    return true;
  }

  bool Fail() {
    // Has to run before another call changes errno; later failures leave the first reason in
    // place.
    if (errno_ == 0) errno_ = errno;
    return false;
  }

  int fd_ = -1;
  int errno_ = 0;
  std::vector<char> buffer_;
};

struct FileTransfer {
  FileTransfer(const char* file, const HTTP_GET_OPTIONS& getOptions, HTTP_FILE_PROGRESS_PROC proc,
               void* context, const std::atomic<bool>& cancelFlag)
      : path(file), options(getOptions), progress(proc), user(context), cancel(cancelFlag) {}

  const char* path;
  const HTTP_GET_OPTIONS& options;
  HTTP_FILE_PROGRESS_PROC progress;
  void* user;
  const std::atomic<bool>& cancel;

  // The response whose headers are being read; redirects and interim replies come first.
  int status = 0;
  long long length = -1;
  bool chunked = false;
  bool hasLocation = false;

  bool begun = false;
  bool refused = false;
  bool cancelled = false;
  bool fileFailed = false;
  bool stalled = false;
  uint64_t total = 0;
  uint64_t done = 0;
  std::vector<char> block;
  OutputFile file;
  // The clock starts with the struct, so resolving and connecting count towards the stall limit
  // too.
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();

  // Total comes before done here, the reverse of the order that ProgressCounter uses for its
  // callback.
  bool Report() { return progress == nullptr || progress(total, done, user) != 0; }

  // The final reply's headers are in: only now may the file be replaced.
  bool Begin() {
    // Without a plain length the total is unknown and Outcome could not tell a whole file from a
    // cut one, so the reply is refused and an existing file stays as it was.
    if (status != 200 || chunked || length < 0) {
      refused = true;
      return false;
    }
    if (!file.Create(path)) {
      fileFailed = true;
      return false;
    }
    // Set before the first report, so that a cancel there still makes Outcome close the file.
    begun = true;
    total = static_cast<uint64_t>(length);
    block.reserve(std::max<size_t>(options.blockSize, 1));
    if (Report()) return true;
    cancelled = true;
    return false;
  }

  bool OnHeaderLine(std::string_view line) {
    lastMove = std::chrono::steady_clock::now();
    if (line.starts_with("HTTP/")) {
      const size_t space = line.find(' ');
      // In "HTTP/1.1 200 OK" the space is at 8, and the three characters from 9 give 200; text
      // that is not a number gives -1.
      status = space == std::string_view::npos ? 0 : static_cast<int>(ParseLength(line.substr(space + 1, 3)));
      // What an interim reply or a redirect announced must not count for the next response.
      length = -1;
      chunked = false;
      hasLocation = false;
      return true;
    }
    line = TrimLine(line);
    if (line.empty()) {
      if (status < 200) return true;
      // libcurl follows it and drops its body.
      if (status >= 300 && status < 400 && hasLocation) return true;
      return Begin();
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view name = TrimLine(line.substr(0, colon));
    const std::string_view value = TrimLine(line.substr(colon + 1));
    if (EqualsNoCase(name, "Content-Length")) length = ParseLength(value);
    // A length beside a transfer coding does not count the body's bytes.
    if (EqualsNoCase(name, "Transfer-Encoding")) chunked = !value.empty() && !EqualsNoCase(value, "identity");
    if (EqualsNoCase(name, "Location")) hasLocation = !value.empty();
    return true;
  }

  bool WriteBlock() {
    if (!file.Write(block.data(), block.size())) {
      fileFailed = true;
      return false;
    }
    // Counts what OutputFile has accepted, which may still be in its buffer and not yet written to
    // the file.
    done += block.size();
    block.clear();
    if (Report()) return true;
    cancelled = true;
    return false;
  }

  bool OnBody(const char* data, size_t count) {
    lastMove = std::chrono::steady_clock::now();
    // No body is taken unless Begin has accepted the reply; false makes libcurl end the transfer.
    if (!begun) return false;
    // A block size of 0 would make take 0 and the loop endless, so it counts as 1.
    const size_t blockSize = std::max<size_t>(options.blockSize, 1);
    while (count > 0) {
      if (cancel) {
        cancelled = true;
        return false;
      }
      // With blocks of 4096 and 1000 bytes held, 8000 arriving bytes give 3096 to fill the block,
      // then a whole 4096, and 808 stay for the next call.
      const size_t take = std::min(count, blockSize - block.size());
      block.insert(block.end(), data, data + take);
      data += take;
      count -= take;
      if (block.size() == blockSize && !WriteBlock()) return false;
    }
    return true;
  }

  // The last, shorter block, and the file closed: reported when the reply ended well, and
  // kept in the file for the caller to see when it did not.
  void End(bool ended) {
    if (!block.empty()) {
      if (ended) {
        // A failure shows as a file failure or a cancel by the last progress call.
        [[maybe_unused]] const bool written = WriteBlock();
      } else if (!file.Write(block.data(), block.size())) {
        fileFailed = true;
      }
    }
    if (!file.Close()) fileFailed = true;
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<FileTransfer*>(context);
  const size_t bytes = size * count;
  // Exceptions must not pass through libcurl's C frames; a flag and a short count end the transfer
  // instead.
  try {
    return transfer->OnHeaderLine(std::string_view(data, bytes)) ? bytes : 0;
  } catch (...) {
    transfer->fileFailed = true;
    return 0;
  }
}

size_t OnBody(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<FileTransfer*>(context);
  const size_t bytes = size * count;
  try {
    return transfer->OnBody(data, bytes) ? bytes : 0;
  } catch (...) {
    transfer->fileFailed = true;
    return 0;
  }
}

// Runs while connecting too; a Cancel also wakes the poll, so this answers it at once.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<FileTransfer*>(context)->cancel ? 1 : 0;
}

int Outcome(FileTransfer& transfer, CURLcode code, const char* errorText, HTTP_ERROR& error) {
  // End comes first, because its last write, report or close can still set the flags tested below.
  if (transfer.begun) transfer.End(code == CURLE_OK && !transfer.cancelled && !transfer.fileFailed);
  if (transfer.cancelled || transfer.cancel) return HTTP_RESULT_CANCELLED;
  if (transfer.fileFailed) {
    // With no errno kept, the flag came from a caught exception, which is reported as ENOMEM.
    const int reason = transfer.file.Errno() != 0 ? transfer.file.Errno() : ENOMEM;
    error = {1, std::string(std::strerror(reason)) + ": " + transfer.path};
    return HTTP_RESULT_FAILED;
  }
  if (transfer.refused) return HTTP_RESULT_FAILED;
  if (transfer.stalled) {
    error = {CURLE_OPERATION_TIMEDOUT,
             "No data moved for " + std::to_string(transfer.options.stallMs) + " milliseconds"};
    return HTTP_RESULT_TIMEOUT;
  }
  if (code != CURLE_OK) {
    error = {code, errorText[0] != '\0' ? errorText : curl_easy_strerror(code)};
    return code == CURLE_OPERATION_TIMEDOUT ? HTTP_RESULT_TIMEOUT : HTTP_RESULT_FAILED;
  }
  return transfer.begun && transfer.done == transfer.total ? HTTP_RESULT_OK : HTTP_RESULT_FAILED;
}

}  // namespace

CHttpGetFile::CHttpGetFile() {
  // Reference counted and thread-safe in the libcurl we build on; balanced by the destructor.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
}

CHttpGetFile::~CHttpGetFile() {
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_global_cleanup();
}

void CHttpGetFile::Cancel() {
  // The flag is set before the wake-up, so the woken loop finds it; curl_multi_wakeup may be
  // called from any thread.
  cancel_ = true;
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

int CHttpGetFile::Get(const char* url, const char* path, const HTTP_GET_OPTIONS& options,
                      HTTP_FILE_PROGRESS_PROC progress, void* user) {
  error_ = {};
  // A Cancel counts only for the Get it interrupts: one made earlier is cleared here.
  cancel_ = false;
  if (url == nullptr || path == nullptr || path[0] == '\0') return InvalidArgument(HTTP_RESULT_FAILED);
  int result = HTTP_RESULT_FAILED;
  // A connectRetries of 2 allows three attempts; a negative number still gives one.
  for (int attempt = 0; attempt <= std::max(options.connectRetries, 0); ++attempt) {
    bool connectFailed = false;
    error_ = {};
    result = Attempt(url, path, options, progress, user, &connectFailed);
    if (!connectFailed || cancel_) break;
  }
  return result;
}

int CHttpGetFile::Attempt(const char* url, const char* path, const HTTP_GET_OPTIONS& options,
                          HTTP_FILE_PROGRESS_PROC progress, void* user, bool* connectFailed) {
  auto* multi = static_cast<CURLM*>(multi_);
  CurlEasy easy(curl_easy_init());
  auto headers = NoCacheHeaders();
  if (multi == nullptr || !easy || !headers) {
    error_ = {1, "out of memory"};
    return HTTP_RESULT_FAILED;
  }
  FileTransfer transfer(path, options, progress, user, cancel_);
  char errorText[CURL_ERROR_SIZE] = "";
  CURL* curl = easy.get();
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // A download begun over https must not be redirected to plain http; one begun over http may move
  // to https.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(url) ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (options.agent != nullptr) curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent);
  if (options.reload) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<uint32_t>(options.connectTimeoutMs, 1)));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    error_ = {1, "out of memory"};
    return HTTP_RESULT_FAILED;
  }
  const auto stallLimit = std::chrono::milliseconds(options.stallMs);
  // Kept when the loop ends by cancel or stall, so neither looks like a success or like a connect
  // failure worth a retry.
  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    int running = 0;
    const CURLMcode step = curl_multi_perform(multi, &running);
    if (step != CURLM_OK) {
      code = CURLE_OUT_OF_MEMORY;
      // The array was zero-filled, so copying at most one byte less than its size leaves a
      // terminator.
      std::strncpy(errorText, curl_multi_strerror(step), sizeof errorText - 1);
      break;
    }
    if (running == 0) {
      int left = 0;
      for (CURLMsg* message = curl_multi_info_read(multi, &left); message != nullptr;
           message = curl_multi_info_read(multi, &left)) {
        // The transfer's own result comes only through this message; the return value of perform
        // speaks for the multi handle.
        if (message->msg == CURLMSG_DONE) code = message->data.result;
      }
      break;
    }
    if (cancel_) {
      transfer.cancelled = true;
      break;
    }
    if (std::chrono::steady_clock::now() - transfer.lastMove >= stallLimit) {
      transfer.stalled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  // However the loop ended, the easy handle leaves the multi handle before its owner cleans it up,
  // and the multi handle is then free for the next attempt.
  curl_multi_remove_handle(multi, curl);

  // Without an overall time-out, only the connect time-out ends a transfer as timed out.
  *connectFailed = !transfer.begun && (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT);
  return Outcome(transfer, code, errorText, error_);
}

}  // namespace velmora
