// The program-management server on loopback, for tests (started in-process on a free port)
// and demos. POSTs to "controls/api_pm.php" are unwrapped and answered by the catalogue or by
// a test's handler for that method; POSTs to "controls/uploadlog.php" are kept; other paths
// are served from added files. Every request is recorded, and faults can be injected so the
// server misbehaves as no well-behaved HTTP library would let it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/PmCatalogue.h"
#include "testkit/PmTypes.h"

namespace velmora {

namespace testkit {

class CPmServer {
 public:
  using Handler = std::function<PmReply(const Json::Value& call)>;

  CPmServer();
  ~CPmServer();
  CPmServer(const CPmServer&) = delete;
  CPmServer& operator=(const CPmServer&) = delete;

  // Listens on 127.0.0.1 (port 0: a free one). False when the port cannot be had.
  [[nodiscard]] bool Start(uint16_t port = 0);
  // Ends every connection, stalled ones included, and waits for them.
  void Stop();
  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;

  CPmCatalogue& Catalogue() { return catalogue_; }
  // Answers the API method instead of the catalogue; an empty handler gives it back.
  void SetHandler(const std::string& method, Handler handler);
  // Serves the bytes for "/<path>" (GET or POST).
  void AddFile(const std::string& path, const std::string& bytes);
  // Answers "/<path>" with 302 and the location.
  void AddRedirect(const std::string& path, const std::string& location);

  // The next `times` requests misbehave so (queued after faults injected before).
  void InjectFault(PmFault fault, int times = 1);
  // Lets stalled replies end (their connections close without the rest of the body).
  void ReleaseStalls();

  std::vector<PmRequest> Requests() const;
  // True when at least `count` requests were recorded within the time.
  [[nodiscard]] bool WaitForRequests(size_t count, int timeoutMs) const;

 private:
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  struct Outgoing {
    int status = 200;
    const char* type = "application/json; charset=utf-8";
    std::string body;
  };

  void AcceptLoop();
  void Serve(int socket);
  Outgoing Answer(const PmRequest& request);
  // Where the path is redirected to; empty when it is not.
  std::string RedirectOf(const std::string& path) const;
  Outgoing AnswerCall(const Json::Value& call);
  void SendFaulty(int socket, PmFault fault, const Outgoing& reply);
  [[nodiscard]] bool TakeFault(PmFault* fault);
  void ReapConnections(bool all);

  CPmCatalogue catalogue_;
  int listener_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> redirects_;
  std::deque<PmFault> faults_;
  std::vector<PmRequest> requests_;
  std::vector<Connection> connections_;
  uint64_t stallRelease_ = 0;  // counts ReleaseStalls calls
};

}  // namespace testkit

}  // namespace velmora
