#include "Mcu8V0TestKit.h"

#include <atomic>

#include "platform/folders.h"
#include "testhost/InProcessCommander.h"

namespace velmora {

namespace mcu8v0test {

namespace {

std::atomic<CMCU8Executor*> g_lastCreated{nullptr};

}  // namespace

mcu8v0::MCU8_TIMEOUTS ShortTimeouts() {
  mcu8v0::MCU8_TIMEOUTS timeouts;
  timeouts.writeMs = 1000;
  timeouts.replyMs = 300;
  timeouts.writeChipMs = 1000;
  timeouts.chunkPauseMs = 0;
  return timeouts;
}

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

std::vector<uint8_t> CommandsOf(const std::vector<std::vector<uint8_t>>& requests) {
  std::vector<uint8_t> commands;
  for (const std::vector<uint8_t>& request : requests) commands.push_back(request.at(1));
  return commands;
}

Mcu8V0Test::Mcu8V0Test() {
  previousPrompt_ = SetCurrentPrompt(&prompt_);
  EXPECT_TRUE(host_.Start(testhost::InProcessCommander(TestCreators())));
}

Mcu8V0Test::~Mcu8V0Test() {
  host_.Release();
  SetCurrentPrompt(previousPrompt_);
}

bool Mcu8V0Test::OpenWriter(testkit::SimTransport transport, int writerType,
                            const writersim::SIM_V0_SETTINGS& settings) {
  index_ = station_.AddWriter(transport, writerType);
  Sim().Configure(settings);
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  const HOST_REPLY found = host_.Request(search);
  for (const Json::Value& device : found.json["devs"]) {
    if (device["state"].asInt() == 0) writerId_ = device["id"].asUInt();
  }
  g_lastCreated.store(nullptr);
  Json::Value open = Command("dev.open");
  open["target"] = writerId_;
  if (host_.Request(open).json["dev_num"].asInt() != 1 || LastCreated() == nullptr) return false;
  executor_ = LastCreated();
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
  requests.erase(requests.begin(), requests.begin() + static_cast<long>(std::min(marked_, requests.size())));
  return requests;
}

std::vector<uint8_t> Mcu8V0Test::CommandsSinceMark() { return CommandsOf(RequestsSinceMark()); }

}  // namespace mcu8v0test

}  // namespace velmora
