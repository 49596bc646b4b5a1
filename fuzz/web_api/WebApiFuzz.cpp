// Every server method's reply handling on any reply bytes, through the transport seam in
// place of HTTP: the write request's reply with the data tail behind its first line, the
// login, the lists, the write report, the write-finished notice and the log upload. A failed
// call changes no record it was given and says why; a granted write fills the records only
// with what the reply and its tail hold.
#include <json/value.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/TempFolder.h"
#include "testkit/TestFolder.h"
#include "writer/WriterWebAPI.h"

namespace velmora {

namespace {

enum Method { kLogin, kFirmware, kPrograms, kReport, kWrite, kFinish, kUpload, kMethods };

// The log file the upload sends, made once.
const std::string& LogFile() {
  static const testkit::CTempFolder folder("log");
  static const std::string path = [] {
    const std::filesystem::path file = folder.Path() / "write.log";
    testkit::WriteTextFile(file, "one write\n");
    return file.string();
  }();
  return path;
}

bool SameBuffers(const PROGRAM_INFO& a, const PROGRAM_INFO& b) {
  if (a.buffers.size() != b.buffers.size()) return false;
  for (size_t i = 0; i < a.buffers.size(); ++i) {
    const PROGRAM_BUFFER& x = *a.buffers[i];
    const PROGRAM_BUFFER& y = *b.buffers[i];
    if (x.name != y.name || x.data != y.data || x.size != y.size || x.stamp != y.stamp) return false;
  }
  return true;
}

// What the records held before the request, with buffers a reply may replace.
void PrepareRecords(CFuzzInput& input, PROGRAM_INFO& program, BODY_XML& body) {
  body.bodyName = "held";
  body.bodyFile.modifiedTime = input.Byte();
  body.proFile.modifiedTime = input.Byte();
  for (const char* name : {"program", "timing"}) {
    if (!input.Flag()) continue;
    auto buffer = std::make_unique<PROGRAM_BUFFER>();
    buffer->name = name;
    buffer->stamp = input.Byte();
    buffer->data.assign(3, 0xAB);
    buffer->size = 3;
    program.buffers.push_back(std::move(buffer));
  }
}

void CheckWrite(CWriterWebAPI& api, PROGRAM_INFO& program, BODY_XML& body, Json::Value& request) {
  const PROGRAM_INFO programBefore = program;
  const BODY_XML bodyBefore = body;
  const std::unique_ptr<WRITE_TICKET> ticket = api.RequestWrite(request, program, body);
  if (ticket == nullptr) {
    // A reply without "req_token" fails without a reason, as the server's contract has it.
    FUZZ_CHECK(SameBuffers(program, programBefore) && program.description == programBefore.description &&
               program.programData == programBefore.programData);
    FUZZ_CHECK(body.bodyName == bodyBefore.bodyName && body.bodyFile.json == bodyBefore.bodyFile.json &&
               body.proFile.json == bodyBefore.proFile.json);
    return;
  }
  FUZZ_CHECK(std::memchr(ticket->token, '\0', sizeof ticket->token) != nullptr);
  for (const std::unique_ptr<PROGRAM_BUFFER>& buffer : program.buffers) {
    FUZZ_CHECK(!buffer->name.empty());
    FUZZ_CHECK(buffer->data.empty() || buffer->size == buffer->data.size());
  }
  FUZZ_CHECK(!(body.bodyFile.modifiedTime < bodyBefore.bodyFile.modifiedTime));
  FUZZ_CHECK(!(body.proFile.modifiedTime < bodyBefore.proFile.modifiedTime));
}

void CheckLogin(CWriterWebAPI& api) {
  LOGIN_INFO login;
  login.token = "before";
  login.userId = "someone";
  if (api.Login("operator", "pw", login) == 1) {
    FUZZ_CHECK(!login.token.empty() && login.userId == "operator");
    FUZZ_CHECK(login.customer.isNull() || login.customer.isObject());
  } else {
    FUZZ_CHECK(login.token == "before" && login.userId == "someone");
    FUZZ_CHECK(api.GetErrorCode() != 0);
  }
}

void CheckFinish(CWriterWebAPI& api) {
  auto ticket = std::make_unique<WRITE_TICKET>();
  std::strcpy(ticket->token, "T");
  WRITE_FINISH_MACS macs;
  if (api.DownloadFinish(std::move(ticket), 1, macs) == 1) {
    FUZZ_CHECK(std::memchr(macs.macBegin, '\0', sizeof macs.macBegin) != nullptr);
    FUZZ_CHECK(std::memchr(macs.macEnd, '\0', sizeof macs.macEnd) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  const auto method = static_cast<Method>(input.Pick(kMethods));
  CFakeWriterManager manager;
  manager.hasUser = false;
  if (input.Flag()) manager.login.token = "TOKEN";
  const bool delivered = !input.Flag();
  PROGRAM_INFO program;
  BODY_XML body;
  PrepareRecords(input, program, body);
  Json::Value request(Json::objectValue);
  request[input.Flag() ? "p_guid" : "design_guid"] = "G1";
  request["write_num"] = input.Byte();
  const std::span<const uint8_t> reply = input.Rest();

  CWriterWebAPI api(&manager);
  api.SetTransport(
      [&](const std::string&, std::span<const uint8_t>, std::vector<uint8_t>& bytes, HTTP_ERROR& error) {
        bytes.insert(bytes.end(), reply.begin(), reply.end());
        if (delivered) return HTTP_RESULT_OK;
        error = {28, "timed out"};
        return HTTP_RESULT_TIMEOUT;
      });
  Json::Value first;
  Json::Value second;
  switch (method) {
    case kLogin:
      CheckLogin(api);
      break;
    case kFirmware:
      FUZZ_CHECK(api.ListFirmwareVersions(first) == 1 || api.GetErrorCode() != 0 ||
                 manager.login.token.empty());
      break;
    case kPrograms:
      FUZZ_CHECK(api.ListPrograms(first, second) == 1 || api.GetErrorCode() != 0 ||
                 manager.login.token.empty());
      break;
    case kReport:
      FUZZ_CHECK(api.WriterReport(Json::Value(Json::arrayValue)) == 1 || api.GetErrorCode() != 0);
      break;
    case kWrite:
      CheckWrite(api, program, body, request);
      break;
    case kFinish:
      CheckFinish(api);
      break;
    default:
      FUZZ_CHECK(api.UploadLogFile("G1", LogFile().c_str()) == (delivered ? 1 : 0));
      break;
  }
  return 0;
}

}  // namespace velmora
