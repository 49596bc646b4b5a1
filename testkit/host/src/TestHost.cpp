/*
 * Drives a writer commander through JSON text and turns each raw reply into a HOST_REPLY. One of
 * the Start methods must succeed before any request, since requests use commander_ unchecked.
 * Request and OpenOnlyWriter both end in RequestText, which also gives the reply's memory back to
 * the library.
 */
#include "testhost/TestHost.h"

#include <json/reader.h>

#include <memory>

#include "common/JsonHelpers.h"
#include "platform/library.h"

namespace velmora {

namespace testhost {

namespace {

// Stands out from anything the library writes, so a reply left alone is seen.
char kUntouched[] = "untouched";

}  // namespace

CTestHost::~CTestHost() { Release(); }

bool CTestHost::Start() {
  HMODULE library = LoadLibraryByName("Portavix");
  if (library == nullptr) return false;
  create_ =
      reinterpret_cast<velmora::CreateWriterCommanderProc>(GetProcAddress(library, "CreateWriterCommander"));
  parseProgram_ =
      reinterpret_cast<velmora::CreateParseProgramProc>(GetProcAddress(library, "CreateParseProgram"));
  // A missing CreateParseProgram does not fail the start; ParseProgram then returns null.
  return create_ != nullptr && create_(nullptr, this, &commander_) != 0 && commander_ != nullptr;
}

bool CTestHost::Start(const COMMANDER_FACTORY& create) {
  return create(this, &commander_) != 0 && commander_ != nullptr;
}

HOST_REPLY CTestHost::RequestText(const char* text, bool async) {
  HOST_REPLY reply;
  char* replyText = kUntouched;
  reply.code = commander_->ExecCommand(text, &replyText, async ? 1 : 0);
  // Compares addresses, not text: an unchanged pointer means no reply was written, and there is
  // nothing to free.
  if (replyText == kUntouched) return reply;
  reply.written = true;
  if (replyText != nullptr) reply.text = replyText;
  commander_->FreeString(replyText);
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The parse result is not checked, so a reply that is not JSON still comes back as text.
  reader->parse(reply.text.data(), reply.text.data() + reply.text.size(), &reply.json, &errors);
  return reply;
}

HOST_REPLY CTestHost::Request(const Json::Value& request, bool async) {
  return RequestText(velmora::JsonToCompactText(request).c_str(), async);
}

void CTestHost::Release() {
  // Makes a second call harmless, as when the destructor follows a test's own Release.
  if (commander_ == nullptr) return;
  commander_->Release();
  commander_ = nullptr;
}

uint32_t CTestHost::OpenOnlyWriter() {
  Json::Value search = ConsoleCommand("dev.search");
  search["type"] = 1;
  const Json::Value found = Request(search).json;
  // A reply without "dev_num" reads as 0 and so also counts as not found.
  if (found["dev_num"].asInt() != 1) return 0;
  const uint32_t id = found["devs"][0]["id"].asUInt();
  return Request(ConsoleCommand("dev.open", id)).json["dev_num"].asInt() == 1 ? id : 0;
}

Json::Value ConsoleCommand(const char* name, const Json::Value& target) {
  Json::Value command;
  command["cmd"] = name;
  command["caller"] = "CTavistoUxDlg";
  if (!target.isNull()) command["target"] = target;
  return command;
}

}  // namespace testhost

}  // namespace velmora
