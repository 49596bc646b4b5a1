// The login record a writer manager keeps for every server request made under it.
#pragma once

#include <json/value.h>

#include <string>

namespace velmora {

struct LOGIN_INFO {
  std::string token;     // the server's "login_token" of the last successful login; empty: none
  std::string userId;    // the "user_id" that logged in
  Json::Value customer;  // the login reply's "customer" object
};

}  // namespace velmora
