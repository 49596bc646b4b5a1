// A write only ever runs on the program that is loaded, through the writer library as the main
// program loads it, on every writer generation: a download that did not complete, or another
// program loaded after one, leaves the writer without the loaded program until its download
// completes; a writer opened again is trusted only where it reports the program it holds. The
// chip is compared with the program file's own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testhost/TestHost.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using Bytes = std::vector<uint8_t>;
using testhost::ConsoleCommand;
using testhost::HOST_REPLY;

constexpr char kDownloadAgainText[] = "烧录器中没有当前加载的程序，请重新下载程序!";
// The version 1 writer's chip: as large as the sample's data, whose header stays behind it.
constexpr size_t kVersion1ChipBytes = 0x2000;
// The wireless writer's modules: larger than the sample.
constexpr uint32_t kModuleBytes = 0x4000;

struct GENERATION {
  const char* name;
  uint16_t vendor;
  uint16_t product;
  const char* sample;
  const char* package;
  // It has "chip.verify"; its writer reports the program it holds.
  bool verifies;
  bool reportsProgram;
};

const GENERATION kGenerations[] = {
    {"Version0", testkit::kMcu8V0Vendor, testkit::kMcu8V0Product, "VLX8B16_demo.bin", "TSSOP20", true, true},
    {"Version1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product, "VLX8A04_demo.bin", "SOP8", true, true},
    {"Wireless", testkit::kWifiVendor, testkit::kWifiProduct, "VLX8A04_demo.bin", "", false, false},
};

class HeldProgramTest : public testing::TestWithParam<GENERATION> {
 protected:
  void SetUp() override {
    const GENERATION& generation = GetParam();
    previous_ = SetCurrentPrompt(&prompt_);
    prompt_.AnswerDialog("SelectPackage", IDOK, std::string(R"({"package":")") + generation.package + "\"}");
    host_.onEvent = [this](const WCOM_EVENT_RECORD& event) { return AnswerEvent(event); };
    ASSERT_TRUE(host_.Start());
    index_ = station_.PlugHid("w", generation.vendor, generation.product);
    if (generation.product == testkit::kMcu8V1Product) {
      station_.WriterV1(index_).InsertChip(writersim::CSimChip(kVersion1ChipBytes));
    } else if (generation.product == testkit::kWifiProduct) {
      writersim::SIM_WIFI_SETTINGS settings = station_.WifiWriter(index_).Settings();
      settings.romsize = kModuleBytes;
      station_.WifiWriter(index_).Configure(settings);
    } else {
      // A chip of the sample's body: the file's header behind its program space stays with the writer.
      ASSERT_TRUE(station_.InsertBodyChip(index_, "VLX8B16"));
    }
    ASSERT_TRUE(SearchAndOpen());
    sample_ = JoinPath(ProgramFolder(), std::string("samples/") + generation.sample);
    ASSERT_EQ(LoadFileBytes(sample_.c_str(), sampleBytes_), 1);
    // Another program for the same chip: the sample with its first bytes changed.
    anotherBytes_ = sampleBytes_;
    for (size_t i = 0; i < 64; ++i) anotherBytes_[i] = static_cast<uint8_t>(i * 7);
    another_ = (testkit::MakeTestFolder() / "another.bin").string();
    ASSERT_EQ(WriteFileBytes(another_.c_str(), anotherBytes_), 1);
  }
  void TearDown() override {
    host_.Release();
    SetCurrentPrompt(previous_);
  }

  bool SearchAndOpen() {
    Json::Value search = ConsoleCommand("dev.search");
    search["type"] = 1;
    const Json::Value found = host_.Request(search).json;
    if (found["dev_num"].asInt() != 1) return false;
    id_ = found["devs"][0]["id"].asUInt();
    return Run(ConsoleCommand("dev.open")).json["dev_num"].asInt() == 1;
  }
  HOST_REPLY Run(Json::Value request) {
    request["target"] = id_;
    request["caller"] = "CTavistoUxDlg";
    return host_.Request(request);
  }
  HOST_REPLY Load(const std::string& path) {
    Json::Value load = ConsoleCommand("program.load");
    load["source"] = "local";
    load["program_id"] = path;
    load["write_num"] = 0;
    return Run(load);
  }
  // The operator's "停止" while the program itself goes out: true when the download stopped there.
  bool DownloadStoppedInItsMiddle() {
    stopAsked_ = true;
    const HOST_REPLY stopped = Run(ConsoleCommand("writer.download"));
    return stopped_.exchange(false) && stopped.code == WRITER_E_CANCELLED;
  }
  void ExpectRefused(const char* command) {
    const HOST_REPLY refused = Run(ConsoleCommand(command));
    EXPECT_EQ(refused.code, WRITER_E_CANNOT_WRITE) << command << " " << refused.text;
    EXPECT_EQ(refused.json["errorMsg"].asString(), kDownloadAgainText) << command;
  }

  // The first chip (module) as the simulated writer holds it.
  Bytes Chip() {
    const GENERATION& generation = GetParam();
    if (generation.product == testkit::kMcu8V1Product) return station_.WriterV1(index_).Chip()->Memory();
    if (generation.product == testkit::kWifiProduct) return station_.WifiWriter(index_).Module(1);
    return station_.Writer(index_).Chip(1)->Memory();
  }
  // Whether the chip starts with the program's bytes, as far as it holds them.
  bool ChipHolds(const Bytes& program) {
    const Bytes chip = Chip();
    const size_t count = std::min(chip.size(), program.size());
    return count != 0 && std::equal(program.begin(), program.begin() + static_cast<long>(count), chip.begin());
  }
  bool ChipIsBlank() {
    const Bytes chip = Chip();
    return std::all_of(chip.begin(), chip.end(), [](uint8_t byte) { return byte == 0xFF; });
  }

  std::string sample_;
  Bytes sampleBytes_;
  std::string another_;
  Bytes anotherBytes_;

 private:
  int AnswerEvent(const WCOM_EVENT_RECORD& event) {
    if (event.kind != WCOM_EVENT_PROGRESS || event.text != "正在下载程序...") return 1;
    const intptr_t done = event.value & 0xFFFF;
    const intptr_t total = event.value >> 16 & 0xFFFF;
    if (done == 0 || done >= total || !stopAsked_.exchange(false)) return 1;
    stopped_ = true;
    return 0;
  }

  testkit::CSimStation station_{testkit::ProgramContent::kSampleData};
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  testhost::CTestHost host_;
  size_t index_ = 0;
  uint32_t id_ = 0;
  std::atomic<bool> stopAsked_{false};
  std::atomic<bool> stopped_{false};
};

// Regression: after a complete download, another program loaded and its download stopped, the
// writer wrote and verified the first program with every step green.
TEST_P(HeldProgramTest, WriteAndVerifyAreRefusedUntilTheLoadedProgramsDownloadCompletes) {
  ASSERT_EQ(Load(sample_).code, 1);
  ASSERT_EQ(Run(ConsoleCommand("writer.download")).code, 1);
  ASSERT_EQ(Load(another_).code, 1);
  ExpectRefused("chip.write");
  ASSERT_TRUE(DownloadStoppedInItsMiddle());
  ExpectRefused("chip.write");
  if (GetParam().verifies) {
    ExpectRefused("chip.verify");
  }
  EXPECT_TRUE(ChipIsBlank()) << "nothing was written";

  ASSERT_EQ(Run(ConsoleCommand("writer.download")).code, 1);
  const HOST_REPLY written = Run(ConsoleCommand("chip.write"));
  ASSERT_EQ(written.code, 1) << written.text;
  EXPECT_TRUE(ChipHolds(anotherBytes_)) << "the chip holds the loaded program";
  if (GetParam().verifies) {
    EXPECT_EQ(Run(ConsoleCommand("chip.verify")).code, 1);
  }
}

// Regression: a station started with writers that still held yesterday's program wrote it
// whatever program was loaded.
TEST_P(HeldProgramTest, AWriterOpenedAgainWritesOnlyTheLoadedProgramItReportsHolding) {
  ASSERT_EQ(Load(sample_).code, 1);
  ASSERT_EQ(Run(ConsoleCommand("writer.download")).code, 1);
  ASSERT_EQ(Run(ConsoleCommand("dev.close")).code, 1);
  ASSERT_TRUE(SearchAndOpen());

  ASSERT_EQ(Load(another_).code, 1);
  ExpectRefused("chip.write");
  EXPECT_TRUE(ChipIsBlank());

  ASSERT_EQ(Load(sample_).code, 1);
  if (!GetParam().reportsProgram) {
    ExpectRefused("chip.write");
    return;
  }
  const HOST_REPLY written = Run(ConsoleCommand("chip.write"));
  ASSERT_EQ(written.code, 1) << written.text;
  EXPECT_TRUE(ChipHolds(sampleBytes_)) << "the program the writer reported";
}

INSTANTIATE_TEST_SUITE_P(Generations, HeldProgramTest, testing::ValuesIn(kGenerations),
                         [](const testing::TestParamInfo<GENERATION>& info) { return info.param.name; });

}  // namespace

}  // namespace velmora
