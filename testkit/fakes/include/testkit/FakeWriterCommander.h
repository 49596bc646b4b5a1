// The writer library as its host sees it, scripted: a reply (result and text) per command, an
// idle switch (not idle: the host's requests answer -49 without reaching the library), the
// memory access of each writer, and a record of every request and every reply text given
// back. Safe from any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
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
  int m_nFreed = 0;
  bool m_bIdle = true;
  bool m_bReleased = false;
};

}  // namespace velmora
