/*
 * Reads one HTTP request from a socket and writes response heads and bytes, with plain POSIX
 * calls. ReadRequest collects bytes up to the blank line, parses the head, settles the body length
 * and then receives the rest. Reading gives up when the stop flag is set, but SendAll does not
 * look at it. Each response head announces that the connection closes, so a connection carries one
 * request.
 */
#include "HttpWire.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

namespace velmora {

namespace testkit {

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 256u * 1024 * 1024;
// Bounds each wait, so a silent client delays noticing the stop flag by about 50 ms at most.
constexpr int kPollMs = 50;

// Appends what arrives next; false on close, error or stop.
bool ReceiveMore(int socket, const std::atomic<bool>& stopping, std::string* buffer) {
  while (!stopping) {
    pollfd poller{socket, POLLIN, 0};
    const int ready = poll(&poller, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char chunk[16384];
    const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer->append(chunk, static_cast<size_t>(got));
    return true;
  }
  return false;
}

std::string Lower(std::string text) {
  // Taking unsigned char matters because tolower is undefined for negative values other than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Splits the first line at its first and last space: "POST /a?b=1 HTTP/1.1" gives verb "POST" and
// path "/a". A header line without a colon fails the whole head, and a repeated header keeps its
// last value.
bool ParseHead(std::string_view head, PmRequest* request) {
  size_t lineEnd = head.find("\r\n");
  const std::string_view first = head.substr(0, lineEnd);
  const size_t verbEnd = first.find(' ');
  const size_t targetEnd = first.rfind(' ');
  if (verbEnd == std::string_view::npos || targetEnd <= verbEnd ||
      first.substr(targetEnd + 1, 5) != "HTTP/") {
    return false;
  }
  request->verb = first.substr(0, verbEnd);
  const std::string_view target = first.substr(verbEnd + 1, targetEnd - verbEnd - 1);
  request->path = target.substr(0, target.find('?'));
  while (lineEnd != std::string_view::npos && lineEnd + 2 < head.size()) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string_view line = head.substr(start, lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    request->headers[Lower(std::string(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
  }
  return true;
}

bool BodyLength(const PmRequest& request, size_t* length) {
  *length = 0;
  // Only bodies of a stated length are read, so a chunked request is refused.
  if (request.headers.count("transfer-encoding") != 0) return false;
  const auto header = request.headers.find("content-length");
  if (header == request.headers.end()) return true;
  const std::string& text = header->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *length);
  // The number must fill the whole value, so "12x" fails even though 12 was parsed.
  return error == std::errc() && end == text.data() + text.size() && *length <= kMaxBody;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

bool ReadRequest(int socket, const std::atomic<bool>& stopping, PmRequest* request) {
  std::string buffer;
  size_t headEnd;
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHead || !ReceiveMore(socket, stopping, &buffer)) return false;
  }
  size_t length = 0;
  // The two extra bytes keep the last header's line ending, so even a head without headers has one
  // for ParseHead to find.
  if (!ParseHead(std::string_view(buffer).substr(0, headEnd + 2), request) ||
      !BodyLength(*request, &length)) {
    return false;
  }
  // Such a client may hold its body back until this interim reply arrives, so it has to go out
  // before the body is awaited.
  const auto expect = request->headers.find("expect");
  if (expect != request->headers.end() && Lower(expect->second) == "100-continue" &&
      !SendAll(socket, "HTTP/1.1 100 Continue\r\n\r\n")) {
    return false;
  }
  buffer.erase(0, headEnd + 4);
  while (buffer.size() < length) {
    if (!ReceiveMore(socket, stopping, &buffer)) return false;
  }
  // Bytes beyond the stated length are dropped.
  request->body = buffer.substr(0, length);
  return true;
}

std::string ResponseHead(int status, const char* contentType, long long length, const std::string& location) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  head += std::string("Content-Type: ") + contentType + "\r\n";
  if (!location.empty()) head += "Location: " + location + "\r\n";
  // A negative length leaves the header out, and the client then reads the body until the
  // connection closes.
  if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process. One call may send only part, hence the loop.
    const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace testkit

}  // namespace velmora
