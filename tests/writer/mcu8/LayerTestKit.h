// The shared MCU8 layer without a writer: an executor on it for either generation, its queue's
// owner the recording host (which keeps the views), a scripted prompt, a copy of the sample
// program folder and the option libraries' control files.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "mcu8/MCU8ExecutorBase.h"
#include "testkit/FakeQueue.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"

namespace velmora {

namespace mcu8test {

using mcu8v0::MCU8_DOWNLOAD_CTX;
using mcu8v0::MCU8_GENERATION;

class CLayerProtocol final : public CWriterProtocol {
 public:
  using CWriterProtocol::CWriterProtocol;
  const char* GetFirmwareVersionText() override { return "1.0"; }
  const char* GetWriterModelName() override { return "Layer"; }
};

class CLayerExecutor final : public mcu8v0::CMCU8ExecutorBase {
 public:
  CLayerExecutor(CCmdQueue* queue, CWriterProtocol* protocol, MCU8_GENERATION generation);

  // A generation's own checksum table stands in as a list document without rows.
  void BuildChecksumView(int bufferNumber) override;
  int SelectIrcTrimAddress() override;
  // The layer's tests build their contexts by hand.
  [[nodiscard]] int ParseProgramContainer(const PROGRAM_INFO&, mcu8v0::HEX_DATA_INFO&) override { return 1; }

  using CMCU8ExecutorBase::ReadRollCodeRecord;

  MCU8_DOWNLOAD_CTX& Ctx() { return context_; }
  const mcu8v0::ROLL_CODE& RollCode() const { return rollCode_; }
  void SetRollCode(const mcu8v0::ROLL_CODE& record) { rollCode_ = record; }
  int ircSelections = 0;

 private:
  MCU8_DOWNLOAD_CTX context_;
};

Json::Value ParseJson(const std::string& text);
// The value as compact JSON text: numbers compare by their digits, whatever their type.
std::string Text(const Json::Value& value);

// Public, so that the rows of table tests can prepare it.
class LayerTest : public testkit::SampleFolderTest {
 public:
  LayerTest();
  ~LayerTest() override;

  void Make(MCU8_GENERATION generation);
  // A loaded program of a body of the sample folder, its data document made of the members.
  void LoadSampleBody(const char* bodyName, const std::string& members, bool local = true);
  // A loaded program of a made-up body of that model and series.
  void LoadBody(const std::string& model, const std::string& series, const std::string& members,
                bool local = true);
  // The program's data, also written to its file.
  void SetProgramBytes(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> ProgramFileBytes() const;

  static void Control(const char* library, const std::string& text);
  // A key of section "CODE_OP" of "codeoption.ini"; "<none>" when missing.
  std::string CodeOptionIni(const std::string& key) const;
  // What the stand-in was last called with ("chip" or "argument"); "<none>" before any call.
  static std::string LastCall(const char* library, const char* key);

  CRecordingUser& Host() { return owner_.user; }
  // The last document sent to the view; null when none was.
  Json::Value LastDocument(const std::string& view) const;
  // The kinds and names of the view events, in order ("9 rollcode", "7 program").
  std::vector<std::string> ViewEvents() const;
  // The texts of the message boxes asked, in order.
  std::vector<std::string> Boxes() const;
  Json::Value Run(int (mcu8v0::CMCU8ExecutorBase::*command)(int, const Json::Value&, Json::Value&),
                  const Json::Value& request, int& code);

  CFakeWriterManager owner_;
  CFakeQueue queue_{&owner_, 7};
  CLayerProtocol protocol_{&owner_, nullptr};
  CScriptedPrompt prompt_;
  std::unique_ptr<CLayerExecutor> executor_;
  std::string programPath_;

 private:
  IPrompt* previousPrompt_ = nullptr;
};

}  // namespace mcu8test

}  // namespace velmora
