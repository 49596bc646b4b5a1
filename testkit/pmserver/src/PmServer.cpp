/*
 * Serves HTTP on the loopback address, one thread per connection and one request per connection.
 * AcceptLoop starts the threads; Serve reads and records the request, then sends a redirect, a
 * queued fault or the real answer, which comes from a handler, the catalogue or the registered
 * files. The mutex guards what tests and connections share, and changed_ signals new requests,
 * released stalls and the stop. Stop ends and joins the threads before it closes the descriptors
 * they use.
 */
#include "testkit/PmServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "HttpWire.h"
#include "PmEnvelope.h"

namespace velmora {

namespace testkit {

namespace {

// A slash is dropped when the last character kept is one: "//a///b/" becomes "/a/b/".
std::string WithSingleSlashes(const std::string& path) {
  std::string single;
  for (const char c : path) {
    if (c != '/' || single.empty() || single.back() != '/') single += c;
  }
  return single;
}

constexpr char kApiPath[] = "/controls/api_pm.php";
constexpr char kUploadPath[] = "/controls/uploadlog.php";
constexpr char kNotFoundPage[] = "<html><body><h1>404 Not Found</h1></body></html>";
constexpr char kBrokenJson[] = "{\"errorCode\":0,\"items\":[";
constexpr char kBom[] = "\xEF\xBB\xBF";

// A reply to a client that went away has no one left to hear it.
void Reply(int socket, std::string_view bytes) { static_cast<void>(SendAll(socket, bytes)); }

// The close also marks the end of a body that was sent without Content-Length.
void CloseSocket(int socket) {
  shutdown(socket, SHUT_RDWR);
  close(socket);
}

}  // namespace

CPmServer::CPmServer() = default;

// Destroying a thread that is still joinable would end the process, so the server is stopped
// first.
CPmServer::~CPmServer() { Stop(); }

bool CPmServer::Start(uint16_t port) {
  // A second start is refused and leaves the running server as it is.
  if (listener_ >= 0) return false;
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The steps run in order and the first failure ends the chain; Stop then closes whatever was
  // opened. getsockname reads the address back, because with port 0 the system chooses the port.
  if (listener_ < 0 || setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe2(wakePipe_, O_CLOEXEC) != 0) {
    Stop();
    return false;
  }
  port_ = ntohs(address.sin_port);
  // Must be cleared before the thread starts: after an earlier Stop it is still true, and
  // AcceptLoop would return at once.
  stopping_ = false;
  acceptor_ = std::thread(&CPmServer::AcceptLoop, this);
  return true;
}

void CPmServer::Stop() {
  stopping_ = true;
  if (wakePipe_[1] >= 0) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakePipe_[1], &wake, 1);
  }
  changed_.notify_all();
  // Once the acceptor is joined no connection can be added, so the reaping that follows catches
  // them all.
  if (acceptor_.joinable()) acceptor_.join();
  ReapConnections(true);
  for (int* fd : {&listener_, &wakePipe_[0], &wakePipe_[1]}) {
    // The threads are gone by now, so nobody polls a closed descriptor. Setting it to -1 makes a
    // repeated Stop harmless and lets Start run again.
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::string CPmServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void CPmServer::SetHandler(const std::string& method, Handler handler) {
  std::lock_guard lock(mutex_);
  // An empty handler removes the entry, and the catalogue answers that method again.
  if (handler) {
    handlers_[method] = std::move(handler);
  } else {
    handlers_.erase(method);
  }
}

void CPmServer::AddFile(const std::string& path, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  // Paths are registered without their leading slash: "a.zip" is served as "/a.zip".
  files_["/" + path] = bytes;
}

void CPmServer::AddRedirect(const std::string& path, const std::string& location) {
  std::lock_guard lock(mutex_);
  redirects_["/" + path] = location;
}

void CPmServer::InjectFault(PmFault fault, int times) {
  std::lock_guard lock(mutex_);
  // Each queued entry is used up by one request, in order. A kNone entry lets a request through
  // unharmed, so two of them followed by kBadJson spoil the third.
  faults_.insert(faults_.end(), static_cast<size_t>(times), fault);
}

void CPmServer::ReleaseStalls() {
  std::lock_guard lock(mutex_);
  // A counter instead of a flag frees just the stalls waiting now; a later one waits for the next
  // release.
  ++stallRelease_;
  changed_.notify_all();
}

std::vector<PmRequest> CPmServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool CPmServer::WaitForRequests(size_t count, int timeoutMs) const {
  // Serve records a request before answering it, so a request counted here may still be waiting
  // for its reply.
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return requests_.size() >= count; });
}

void CPmServer::AcceptLoop() {
  while (!stopping_) {
    // Waits without a time limit; the byte that Stop writes to the pipe is what wakes it when no
    // client comes.
    pollfd pollers[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (poll(pollers, 2, -1) < 0 && errno != EINTR) return;
    if (stopping_) return;
    if ((pollers[0].revents & POLLIN) == 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Joining finished threads at each new connection keeps them from piling up during a long run.
    ReapConnections(false);
    // The flag is shared because the thread sets it while its Connection entry may be moved within
    // or out of the list.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    connections_.push_back({std::thread([this, client, done] {
                              Serve(client);
                              *done = true;
                            }),
                            done});
  }
}

void CPmServer::ReapConnections(bool all) {
  std::vector<Connection> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || *it->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined outside the lock: a connection thread needs the mutex to finish its request, and
  // waiting for it with the mutex held would block both.
  for (Connection& connection : finished) connection.thread.join();
}

void CPmServer::Serve(int socket) {
  PmRequest request;
  // A request that could not be read in full is neither recorded nor answered.
  if (!ReadRequest(socket, stopping_, &request)) {
    CloseSocket(socket);
    return;
  }
  if (request.verb == "POST" && request.path == kApiPath) request.call = DecodeEnvelope(request.body);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  changed_.notify_all();

  PmFault fault;
  // Redirects come first and do not use up a queued fault.
  const std::string location = RedirectOf(request.path);
  if (!location.empty()) {
    Reply(socket, ResponseHead(302, "text/html", 0, location));
  } else if (!TakeFault(&fault) || fault == PmFault::kNone) {
    const Outgoing reply = Answer(request);
    Reply(socket,
          ResponseHead(reply.status, reply.type, static_cast<long long>(reply.body.size())) + reply.body);
  } else if (fault == PmFault::kNotFound) {
    // This fault and the next two replace the answer without calling Answer, so no handler runs
    // and the catalogue stays unchanged. The -1 leaves out the ending null of the array.
    Reply(socket, ResponseHead(404, "text/html", sizeof kNotFoundPage - 1) + kNotFoundPage);
  } else if (fault == PmFault::kBadJson) {
    Reply(socket, ResponseHead(200, "application/json", sizeof kBrokenJson - 1) + kBrokenJson);
  } else if (fault == PmFault::kEmptyBody) {
    Reply(socket, ResponseHead(200, "application/json", 0));
  } else {
    SendFaulty(socket, fault, Answer(request));
  }
  CloseSocket(socket);
}

// Faults that garble the way back of a request the server did carry out.
void CPmServer::SendFaulty(int socket, PmFault fault, const Outgoing& reply) {
  const auto length = static_cast<long long>(reply.body.size());
  switch (fault) {
    case PmFault::kNoContentLength:
      Reply(socket, ResponseHead(reply.status, reply.type, -1) + reply.body);
      break;
    case PmFault::kShortBody:
      // A body of 40 bytes is announced as 140, so the connection closes while the client still
      // expects 100.
      Reply(socket, ResponseHead(reply.status, reply.type, length + 100) + reply.body);
      break;
    case PmFault::kBom:
      // The three bytes of the mark are counted, so the length is right and only the content is
      // unexpected.
      Reply(socket, ResponseHead(reply.status, reply.type, length + 3) + kBom + reply.body);
      break;
    case PmFault::kStall: {
      // Announces the full length but sends half, rounded down: 20 bytes of 41. The connection
      // then stays open.
      Reply(socket,
            ResponseHead(reply.status, reply.type, length) + reply.body.substr(0, reply.body.size() / 2));
      std::unique_lock lock(mutex_);
      // Read under the lock that the wait gives up, so a release from here on cannot be missed.
      const uint64_t release = stallRelease_;
      changed_.wait(lock, [&] { return stopping_ || stallRelease_ != release; });
      break;
    }
    default:
      break;
  }
}

bool CPmServer::TakeFault(PmFault* fault) {
  std::lock_guard lock(mutex_);
  if (faults_.empty()) return false;
  *fault = faults_.front();
  faults_.pop_front();
  return true;
}

std::string CPmServer::RedirectOf(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto redirect = redirects_.find(path);
  return redirect != redirects_.end() ? redirect->second : std::string();
}

CPmServer::Outgoing CPmServer::Answer(const PmRequest& request) {
  if (request.verb == "POST" && request.path == kApiPath) return AnswerCall(request.call);
  if (request.verb == "POST" && request.path == kUploadPath) {
    catalogue_.KeepUpload(request.body);
    return {200, "application/json; charset=utf-8", "{\"errorCode\":0}\n"};
  }
  {
    std::lock_guard lock(mutex_);
    // A file registered under the path as asked, else, as web servers read paths, with
    // repeated slashes taken as one.
    auto file = files_.find(request.path);
    if (file == files_.end()) file = files_.find(WithSingleSlashes(request.path));
    if (file != files_.end()) return {200, "application/octet-stream", file->second};
  }
  return {404, "text/html", kNotFoundPage};
}

CPmServer::Outgoing CPmServer::AnswerCall(const Json::Value& call) {
  if (call.isNull())
    return {200, "application/json; charset=utf-8", "{\"errorCode\":9,\"errorMsg\":\"请求格式错误\"}\n"};
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(call["method"].isString() ? call["method"].asString() : std::string());
    // The handler is copied and called after the lock is gone, so it may use the server's own
    // methods, and a slow one does not hold up other connections.
    if (found != handlers_.end()) handler = found->second;
  }
  const PmReply reply = handler ? handler(call) : catalogue_.Answer(call);
  Outgoing out;
  // The JSON is written on one line, so the first line break marks where the raw bytes begin.
  out.body = WriteJson(reply.json) + "\n" + reply.tail;
  return out;
}

}  // namespace testkit

}  // namespace velmora
