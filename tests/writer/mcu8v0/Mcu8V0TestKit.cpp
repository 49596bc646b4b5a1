/*
 * Implements the fixtures that put a version 0 executor behind a real host, a simulated writer and
 * a scripted prompt. OpenWriter adds the writer, finds its id by a search and opens it; Run then
 * addresses requests to that id, and Mark with the SinceMark methods picks out what the writer was
 * asked in between. The creator handed to the host records each executor it makes, which is how a
 * test reaches the object inside the host. The server fixture adds a test server with accounts, a
 * body and a program.
 */
#include "Mcu8V0TestKit.h"

#include <atomic>

#include "common/FileHelpers.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/programconfig.h"
#include "program/BodyFiles.h"
#include "testhost/InProcessCommander.h"
#include "testkit/TimeScale.h"
#include "writer/WriterDataAccess.h"

namespace velmora {

namespace mcu8v0test {

namespace {

// Set while the host handles dev.open and read by the test; atomic because the two may happen on
// different threads.
std::atomic<CMCU8Executor*> g_lastCreated{nullptr};

}  // namespace

mcu8v0::MCU8_TIMEOUTS ShortTimeouts() {
  mcu8v0::MCU8_TIMEOUTS timeouts;
  timeouts.writeMs = testkit::Scaled(1000);
  timeouts.replyMs = testkit::Scaled(300);
  timeouts.writeChipMs = testkit::Scaled(1000);
  timeouts.chunkPauseMs = 0;
  return timeouts;
}

// A failed creation leaves the recorded pointer alone, so OpenWriter clears it beforehand to tell
// a new executor from an earlier one.
CProtocolExecutor* CreateForTest(CCmdQueue* writer, IDeviceObj* device) {
  CProtocolExecutor* executor = CMCU8Executor::Create(writer, device, ShortTimeouts());
  if (executor != nullptr) g_lastCreated.store(static_cast<CMCU8Executor*>(executor));
  return executor;
}

CMCU8Executor* LastCreated() { return g_lastCreated.load(); }

EXECUTOR_CREATORS TestCreators() { return {.mcu8v0 = &CreateForTest, .mcu8v1 = nullptr, .wifi = nullptr}; }

Json::Value Command(const char* name) {
  Json::Value command(Json::objectValue);
  command["cmd"] = name;
  return command;
}

// The command is the second byte of a request; at() throws on a request shorter than two bytes
// instead of reading past it.
std::vector<uint8_t> CommandsOf(const std::vector<std::vector<uint8_t>>& requests) {
  std::vector<uint8_t> commands;
  for (const std::vector<uint8_t>& request : requests) commands.push_back(request.at(1));
  return commands;
}

// The scripted prompt is installed before the host starts, so that no question can reach the
// previous prompt.
Mcu8V0Test::Mcu8V0Test() {
  previousPrompt_ = SetCurrentPrompt(&prompt_);
  EXPECT_TRUE(host_.Start(testhost::InProcessCommander(TestCreators())));
}

// The host is released while prompt_ and station_ still exist and the scripted prompt is still
// current; only then does the previous prompt return.
Mcu8V0Test::~Mcu8V0Test() {
  host_.Release();
  SetCurrentPrompt(previousPrompt_);
}

bool Mcu8V0Test::OpenWriter(testkit::SimTransport transport, int writerType,
                            const writersim::SIM_V0_SETTINGS& settings) {
  index_ = station_.AddWriter(transport, writerType);
  // The settings must be in place before the search and the open, which are the first to meet the
  // writer.
  Sim().Configure(settings);
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  const HOST_REPLY found = host_.Request(search);
  // If several devices are in state 0 the last one listed wins; if none is, writerId_ keeps its
  // earlier value.
  for (const Json::Value& device : found.json["devs"]) {
    if (device["state"].asInt() == 0) writerId_ = device["id"].asUInt();
  }
  // After this, a non-null LastCreated() proves that the creator ran for this very open.
  g_lastCreated.store(nullptr);
  Json::Value open = Command("dev.open");
  open["target"] = writerId_;
  if (host_.Request(open).json["dev_num"].asInt() != 1 || LastCreated() == nullptr) return false;
  executor_ = LastCreated();
  // Requests made while opening are left out of what the SinceMark methods return.
  Mark();
  return true;
}

HOST_REPLY Mcu8V0Test::Run(const Json::Value& request) {
  Json::Value targeted = request;
  targeted["target"] = writerId_;
  targeted["caller"] = "Mcu8V0Test";
  return host_.Request(targeted);
}

std::string Mcu8V0Test::SamplePath(const char* file) const {
  return JoinPath(JoinPath(ProgramFolder(), "samples"), file);
}

HOST_REPLY Mcu8V0Test::LoadSample(const char* file, const char* package, const char* bodyName) {
  Json::Value choice(Json::objectValue);
  choice["package"] = package;
  // The answer has to be scripted before Run, which returns only after the dialog has been dealt
  // with.
  prompt_.AnswerDialog("SelectPackage", IDOK, choice.toStyledString());
  Json::Value load = Command("program.load");
  load["source"] = "local";
  load["program_id"] = SamplePath(file);
  load["write_num"] = 0;
  if (bodyName != nullptr) load["body_name"] = bodyName;
  return Run(load);
}

void Mcu8V0Test::Mark() { marked_ = Sim().Requests().size(); }

std::vector<std::vector<uint8_t>> Mcu8V0Test::RequestsSinceMark() {
  std::vector<std::vector<uint8_t>> requests = Sim().Requests();
  // Drops the requests counted by Mark: with a mark of 5 and 7 requests, the last 2 remain. The
  // min keeps the erase inside the vector should the log be shorter than the mark.
  requests.erase(requests.begin(), requests.begin() + static_cast<long>(std::min(marked_, requests.size())));
  return requests;
}

std::vector<uint8_t> Mcu8V0Test::CommandsSinceMark() { return CommandsOf(RequestsSinceMark()); }

// Neither opens a writer nor logs in; a test calls OpenWriter and Login itself.
void ServerProgramTest::SetUp() {
  ASSERT_TRUE(server_.Start());
  // The server must already be running, since its base URL is written to the configuration here.
  // The call returns zero on failure.
  ASSERT_NE(WritePrivateProfileString(kConfigGlobal, kConfigHomeUrl, server_.BaseUrl().c_str(),
                                      ProgramConfigPath().c_str()),
            0);
  Json::Value counted;
  counted["type"] = 2;
  Json::Value free;
  free["type"] = 1;
  server_.Catalogue().AddAccount({"factory", "pw", counted});
  server_.Catalogue().AddAccount({"operator", "pw", free});
  testkit::PmBody body;
  body.name = "VLX8A04";
  BODY_XML sample;
  ASSERT_TRUE(LoadBodyXml("VLX8A04", sample));
  body.info = sample.bodyFile.json;
  body.infoStamp = 100;
  body.pro = sample.proFile.json;
  body.proStamp = 101;
  server_.Catalogue().AddBody(body);
  server_.Catalogue().AddProgram(SampleProgram());
  // The instance is shared by the whole process, so it is cleared here and in TearDown to keep one
  // test's data from the next.
  CWriterDataAccess::Instance().Clear();
}

testkit::PmProgram ServerProgramTest::SampleProgram() const {
  std::vector<uint8_t> image;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(LoadFileBytes(SamplePath("VLX8A04_demo.bin").c_str(), image), 1);
  testkit::PmProgram program;
  program.guid = "G-A04";
  program.designGuid = "D-A04";
  program.bodyName = "VLX8A04";
  program.description["product_label"] = "演示";
  program.config["package"] = "SOP8";
  program.config["HexData"]["bodyname"] = "VLX8A04";
  program.config["HexData"]["checksum"] = 0x4321;
  program.buffers.push_back({"program", "a04.bin", 300, std::string(image.begin(), image.end())});
  program.writesLeft = 100;
  return program;
}

void ServerProgramTest::TearDown() { CWriterDataAccess::Instance().Clear(); }

// A failed ASSERT here leaves only this helper; the calling test goes on unless it checks for the
// failure.
void ServerProgramTest::Login(const char* user) {
  Json::Value login = Command("login");
  login["user_id"] = user;
  login["user_pwd"] = "pw";
  ASSERT_EQ(host_.Request(login).code, 1);
}

// The two ids must match those in SampleProgram, or the server's catalogue has nothing to find.
Json::Value ServerProgramTest::ServerLoad(int writeNum, const char* source) const {
  Json::Value load = Command("program.load");
  load["source"] = source;
  load["program_id"] = "G-A04";
  load["design_id"] = "D-A04";
  load["write_num"] = writeNum;
  return load;
}

std::vector<Json::Value> ServerProgramTest::Calls(const char* method) const {
  std::vector<Json::Value> calls;
  for (const testkit::PmRequest& request : server_.Requests()) {
    if (request.call["method"] == method) calls.push_back(request.call);
  }
  return calls;
}

}  // namespace mcu8v0test

}  // namespace velmora
