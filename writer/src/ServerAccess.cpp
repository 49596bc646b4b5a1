/*
 * Answers the login, list and log requests without contacting anything: each goes through one
 * helper that sets the error text and returns 0, and the remaining outputs are left as the caller
 * passed them.
 */
#include "writer/ServerAccess.h"

namespace velmora {

namespace {

int Unavailable(std::string& error) {
  error = kServerUnavailableText;
  return 0;
}

}  // namespace

int ServerLogin(IWriterManager*, const char*, const char*, LOGIN_INFO&, std::string& error) {
  return Unavailable(error);
}

int ServerListFirmwareVersions(const EXECUTOR_INFO&, Json::Value&, std::string& error) {
  return Unavailable(error);
}

int ServerListPrograms(const EXECUTOR_INFO&, Json::Value&, Json::Value&, std::string& error) {
  return Unavailable(error);
}

int ServerUploadLog(const EXECUTOR_INFO&, const char*, const char*, std::string& error) {
  return Unavailable(error);
}

}  // namespace velmora
