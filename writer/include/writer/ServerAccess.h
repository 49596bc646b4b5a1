// The writer library's calls to the program-management server, as the manager, the writer
// connections and the executors make them. Each answers 1 on success or 0 with the text that
// says why. The server client is not part of the library yet, so every call fails with
// kServerUnavailableText.
#pragma once

#include <json/value.h>

#include <string>

#include "program/ProgramRecords.h"
#include "velmora/WriterCommander.h"
#include "writer/LoginInfo.h"

namespace velmora {

inline constexpr char kServerUnavailableText[] = "服务器访问不可用";

// Fills login (token, user id, "customer") on success. The password goes to the server only.
int ServerLogin(IWriterManager* owner, const char* user, const char* password, LOGIN_INFO& login,
                std::string& error);
int ServerListFirmwareVersions(const EXECUTOR_INFO& writer, Json::Value& versions, std::string& error);
int ServerListPrograms(const EXECUTOR_INFO& writer, Json::Value& bodies, Json::Value& programs,
                       std::string& error);
int ServerUploadLog(const EXECUTOR_INFO& writer, const char* programGuid, const char* localFile,
                    std::string& error);

}  // namespace velmora
