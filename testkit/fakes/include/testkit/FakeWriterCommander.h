// The writer library as its host sees it, scripted: a reply (result and text) per command, an
// idle switch (not idle: the host's requests answer -49 without reaching the library), the
// memory access of each writer, a record of every request and every reply text given back,
// and the ends of accepted asynchronous requests reported to the host from a worker thread,
// as the library's command threads report them. Safe from any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "velmora/WriterCommander.h"

namespace velmora {

struct FAKE_COMMANDER_REQUEST {
  std::string text;
  Json::Value json;  // null when the text is not JSON
  bool async = false;
};

class CFakeWriterCommander final : public IWriterCommander {
 public:
  ~CFakeWriterCommander();

  // Later requests of the command answer result with this reply text (none: no reply).
  // Commands without a script answer 1 without a reply.
  void SetReply(const std::string& cmd, int result, std::optional<std::string> reply = std::nullopt);
  void SetJsonReply(const std::string& cmd, int result, const Json::Value& reply);
  void SetIdle(bool idle);
  void SetMemoryAccess(uint32_t writerId, IMemoryAccess* access);
  // Runs inside ExecCommand, before it answers.
  void SetOnExec(std::function<void(const Json::Value& request)> hook);
  // The host that hears the ends of asynchronous requests; not owned.
  void SetUser(IWComUser* user);
  // Once an asynchronous request of the command is accepted (result above 0), a worker
  // thread reports its end: OnCommandResult with the request's target, caller and cmd and
  // this reply text.
  void SetCompletion(const std::string& cmd, const std::string& reply);
  // Waits for the workers started so far (Release does too).
  void JoinWorkers();

  std::vector<FAKE_COMMANDER_REQUEST> Requests() const;
  std::vector<Json::Value> RequestsOf(const std::string& cmd) const;
  // Reply texts handed out and not given back yet.
  size_t OutstandingReplies() const;
  int FreedReplies() const;
  bool Released() const;

  [[nodiscard]] int Exec(const char* request, int async) override;
  [[nodiscard]] int ExecCommand(const char* request, char** reply, int async) override;
  void FreeString(char* reply) override;
  int IsIdle(uint32_t writerId) override;
  int IsNotBusy(uint32_t writerId) override;
  IMemoryAccess* GetMemoryAccess(uint32_t writerId) override;
  void Release() override;

 private:
  void Complete(const Json::Value& request, const std::string& cmd);

  struct SCRIPTED {
    int result = 1;
    std::optional<std::string> reply;
  };

  mutable std::mutex m_mutex;
  std::map<std::string, SCRIPTED> m_replies;
  std::map<uint32_t, IMemoryAccess*> m_access;
  std::vector<FAKE_COMMANDER_REQUEST> m_requests;
  std::set<char*> m_outstanding;
  std::function<void(const Json::Value&)> m_onExec;
  IWComUser* m_pUser = nullptr;
  std::map<std::string, std::string> m_completions;
  std::vector<std::thread> m_workers;
  int m_nFreed = 0;
  bool m_bIdle = true;
  bool m_bReleased = false;
};

}  // namespace velmora
