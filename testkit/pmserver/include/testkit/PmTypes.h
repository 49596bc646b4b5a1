// What the test server keeps and answers: recorded requests, replies, faults and the
// catalogue's accounts, chip bodies and programs.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora {

namespace testkit {

// The request envelope's marker and the client number, as agreed with the writer library.
inline constexpr char kPmEnvelopeMarker[] = "VLXPM1";
inline constexpr int kPmClientNumber = 30517;

// Ways to misbehave, each taken by one request.
enum class PmFault {
  kNone,             // answered as usual, so that a fault queued behind it takes a later request
  kNotFound,         // 404 with a body
  kNoContentLength,  // the reply without Content-Length, ended by closing the connection
  kShortBody,        // Content-Length promises more than comes before the connection closes
  kStall,            // headers and half the body, then silence until ReleaseStalls or Stop
  kBadJson,          // 200 with a body that is not JSON
  kBom,              // the usual reply behind a UTF-8 byte-order mark
  kEmptyBody,        // 200 without a body
};

struct PmRequest {
  std::string verb;                            // "POST", "GET"
  std::string path;                            // "/controls/api_pm.php", without the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  Json::Value call;  // the request object of an API call, null for anything else
};

// A method's answer: its JSON object and, for write requests, the data tail after its line.
struct PmReply {
  Json::Value json;
  std::string tail;
};

struct PmAccount {
  std::string user;
  std::string password;
  Json::Value customer;
};

struct PmBody {
  std::string name;  // also its label in lists and write replies
  Json::Value info;  // "BodyInfo" and its stamp
  uint64_t infoStamp = 0;
  Json::Value pro;  // "BodyPro" and its stamp
  uint64_t proStamp = 0;
};

struct PmBuffer {
  std::string tag;
  std::string file;
  uint64_t stamp = 0;
  std::string bytes;
};

struct PmProgram {
  std::string guid;
  std::string designGuid;
  std::string bodyName;
  Json::Value description;  // the "program" object; "guid" and "body_name" are added
  Json::Value config;       // "ProgramConfig"; null sends none
  std::vector<PmBuffer> buffers;
  int writesLeft = 1000;
  std::string macBegin;
  std::string macEnd;
  Json::Value listing;  // further members of the program's entry in the program list
};

// A write request the server granted.
struct PmTicket {
  std::string token;
  std::string programGuid;
  int granted = 0;
  bool finished = false;
  int64_t result = 0;
};

}  // namespace testkit

}  // namespace velmora
