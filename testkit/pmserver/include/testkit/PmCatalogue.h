// The test server's model of the program-management server: accounts and their logins,
// firmware list, chip bodies, programs with their data buffers and write counts, granted
// write tickets, and what stations reported and uploaded. Safe to use from any thread.
#pragma once

#include <json/value.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testkit/PmTypes.h"

namespace velmora {

namespace testkit {

class CPmCatalogue {
 public:
  void AddAccount(const PmAccount& account);
  void AddBody(const PmBody& body);
  // Replaces a program of the same guid.
  void AddProgram(const PmProgram& program);
  void SetFirmwareList(const Json::Value& items);
  // Reads {"accounts": [...], "firmware": [...], "bodies": [...], "programs": [...]}; buffer
  // bytes come from "hex" or from "path" (relative to the folder). False and a reason when
  // something is missing or unreadable.
  [[nodiscard]] bool Load(const Json::Value& catalogue, const std::string& folder, std::string* error);

  // Answers one decoded API call.
  PmReply Answer(const Json::Value& call);
  // Keeps an uploaded log body (a 32-byte header, then the file).
  void KeepUpload(const std::string& body);

  std::vector<Json::Value> Reports() const;
  std::vector<std::string> Uploads() const;
  std::vector<PmTicket> Tickets() const;
  std::optional<PmProgram> FindProgram(const std::string& guid) const;

 private:
  PmReply Login(const Json::Value& call);
  PmReply ListPrograms() const;
  PmReply RequestWrite(const Json::Value& call);
  PmReply DownloadFinish(const Json::Value& call);
  PmReply WriterReport(const Json::Value& call);
  PmProgram* FindProgramLocked(const Json::Value& call);
  const PmBody* FindBodyLocked(const std::string& name) const;
  std::string NewToken();

  mutable std::mutex mutex_;
  std::vector<PmAccount> accounts_;
  std::vector<std::string> logins_;  // tokens handed out
  Json::Value firmware_{Json::arrayValue};
  std::vector<PmBody> bodies_;
  std::vector<PmProgram> programs_;
  std::vector<PmTicket> tickets_;
  std::vector<Json::Value> reports_;
  std::vector<std::string> uploads_;
  uint64_t tokenSerial_ = 0;
};

}  // namespace testkit

}  // namespace velmora
