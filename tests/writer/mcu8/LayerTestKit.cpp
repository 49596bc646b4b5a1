/*
 * Sets up what the tests of the shared MCU8 executor layer run on, and reads back what the layer
 * did. The constructor makes the scripted prompt current; Make then creates the executor, and
 * LoadSampleBody, LoadBody and SetProgramBytes need it, because they write into its context. Run
 * sends a command through its check and its execution, after which LastDocument, ViewEvents and
 * Boxes tell what reached the host and the prompt. The destructor puts the previous prompt back
 * and removes the libraries' control files.
 */
#include "LayerTestKit.h"

#include <filesystem>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "platform/ini.h"
#include "platform/settings.h"
#include "program/BodyFiles.h"
#include "testkit/TestFolder.h"
#include "writer/ViewDocument.h"

namespace velmora {

namespace mcu8test {

namespace {

namespace fs = std::filesystem;

// The destructor removes the profile file of each name here; a library given one through Control
// but missing here would leave it for later tests.
constexpr const char* kLibraries[] = {"Drustel", "Fennick", "Larkspin", "Portavix"};

}  // namespace

// The address of context_ goes to the base before that member is constructed, so the base
// constructor may keep the pointer but must not use what it points to.
CLayerExecutor::CLayerExecutor(CCmdQueue* queue, CWriterProtocol* protocol, MCU8_GENERATION generation)
    : CMCU8ExecutorBase(queue, nullptr, protocol, &context_, generation) {}

// The buffer number becomes the column, so LastDocument("addrvalue") shows which buffer the table
// was asked for.
void CLayerExecutor::BuildChecksumView(int bufferNumber) {
  Json::Value document(Json::objectValue);
  document["column"] = bufferNumber;
  document["items"] = Json::Value(Json::objectValue);
  static_cast<void>(SendViewDocument(GetWriter(), "addrvalue", document));
}

int CLayerExecutor::SelectIrcTrimAddress() {
  ++ircSelections;
  return 1;
}

// Text that does not parse fails the test but does not stop it: the caller goes on with whatever
// the value then holds.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

std::string Text(const Json::Value& value) { return JsonToCompactText(value); }

LayerTest::LayerTest() {
  previousPrompt_ = SetCurrentPrompt(&prompt_);
  protocol_.SetChipCount(1);
  programPath_ = (home / "program.bin").string();
}

LayerTest::~LayerTest() {
  // Destroyed by hand, so that it ends while the scripted prompt is still the current one.
  executor_.reset();
  SetCurrentPrompt(previousPrompt_);
  for (const char* library : kLibraries) fs::remove(ProfileFilePath(library));
}

// A second call replaces the executor together with its context, so the body and program must be
// loaded again.
void LayerTest::Make(MCU8_GENERATION generation) {
  executor_ = std::make_unique<CLayerExecutor>(&queue_, &protocol_, generation);
}

void LayerTest::LoadSampleBody(const char* bodyName, const std::string& members, bool local) {
  MCU8_DOWNLOAD_CTX& context = executor_->Ctx();
  ASSERT_TRUE(LoadBodyXml(bodyName, context.body));
  ASSERT_EQ(FillBodyInfo(context.body, context.bodyInfo), 1);
  context.program.bodyName = bodyName;
  // The members come without their braces: "\"A\":1" becomes {"A":1}, and an empty string an empty
  // object.
  context.program.programData = ParseJson("{" + members + "}");
  context.isLocalProgram = local ? 1 : 0;
  context.program.filePath = local ? programPath_ : std::string();
  context.programLoaded = 1;
}

void LayerTest::LoadBody(const std::string& model, const std::string& series, const std::string& members,
                         bool local) {
  MCU8_DOWNLOAD_CTX& context = executor_->Ctx();
  context.body.bodyName = model;
  context.body.bodyFile.json["Properties"]["BodyName"] = model;
  context.bodyInfo.BodyName = model;
  context.bodyInfo.BaseBodyName = model;
  context.bodyInfo.BodySeries = series;
  context.bodyInfo.BaseBodySeries = series;
  context.program.bodyName = model;
  context.program.programData = ParseJson("{" + members + "}");
  context.isLocalProgram = local ? 1 : 0;
  context.program.filePath = local ? programPath_ : std::string();
  context.programLoaded = 1;
}

void LayerTest::SetProgramBytes(const std::vector<uint8_t>& bytes) {
  auto buffer = std::make_unique<PROGRAM_BUFFER>();
  buffer->name = "program";
  buffer->size = static_cast<uint32_t>(bytes.size());
  buffer->data = bytes;
  executor_->Ctx().program.buffers.clear();
  executor_->Ctx().program.buffers.push_back(std::move(buffer));
  // The file is written for a program that is not local too, although its context then holds no
  // path.
  ASSERT_EQ(WriteFileBytes(programPath_.c_str(), bytes), 1);
}

std::vector<uint8_t> LayerTest::ProgramFileBytes() const {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(LoadFileBytes(programPath_.c_str(), bytes), 1);
  return bytes;
}

void LayerTest::Control(const char* library, const std::string& text) {
  const fs::path file = ProfileFilePath(library);
  fs::create_directories(file.parent_path());
  testkit::WriteTextFile(file, text);
}

std::string LayerTest::CodeOptionIni(const std::string& key) const {
  return ReadProfileValue("CODE_OP", key.c_str(), CodeOptionIniPath()).value_or("<none>");
}

std::string LayerTest::LastCall(const char* library, const char* key) {
  return GetProfileSettingString(library, "LastCall", key, "<none>");
}

Json::Value LayerTest::LastDocument(const std::string& view) const {
  const std::vector<std::string> texts = owner_.user.ViewTexts(view);
  return texts.empty() ? Json::Value() : ParseJson(texts.back());
}

std::vector<std::string> LayerTest::ViewEvents() const {
  std::vector<std::string> events;
  for (const WCOM_EVENT_RECORD& event : owner_.user.Events()) {
    // Other kinds of event are left out, so tests compare view traffic alone.
    if (event.kind == WCOM_EVENT_VIEW_DATA || event.kind == WCOM_EVENT_VIEW_VALUE)
      events.push_back(std::to_string(event.kind) + " " + event.text);
  }
  return events;
}

std::vector<std::string> LayerTest::Boxes() const {
  std::vector<std::string> texts;
  for (const PROMPT_QUESTION& question : prompt_.Asked()) {
    if (question.kind == PROMPT_QUESTION::Kind::MessageBox) texts.push_back(question.text);
  }
  return texts;
}

Json::Value LayerTest::Run(int (mcu8v0::CMCU8ExecutorBase::*command)(int, const Json::Value&, Json::Value&),
                           const Json::Value& request, int& code) {
  Json::Value result;
  // A first argument of 1 asks for the check, 0 executes; both passes share one result document,
  // and the code returned is the second's.
  EXPECT_EQ((executor_.get()->*command)(1, request, result), 1) << "the check lets every edit run";
  code = (executor_.get()->*command)(0, request, result);
  return result;
}

}  // namespace mcu8test

}  // namespace velmora
