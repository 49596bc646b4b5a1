// The sample scripts shipped in the program folder, run from the script console of the
// demonstration station as scripts/run.sh starts it: in the program folder as the working
// folder, so the samples' relative paths name its files.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DemoStation.h"
#include "common/FileHelpers.h"
#include "views/CommandView.h"
#include "views/ScriptEngine.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

// What a sample shows the operator when it ran to its end, and what the chip holds then.
struct SAMPLE_SCRIPT {
  const char* file;  // below the program folder
  const char* lastLine;
  int programState;     // the main dialog's afterwards
  const char* written;  // the program file the chip holds, below the program folder; null: none
};

// Regression: the station sample ended with a green "写入成功" although it had only downloaded
// the program into the writer; the chip stayed blank.
constexpr SAMPLE_SCRIPT kSamples[] = {
    {"samples/station.vls", "写入成功: 芯片已烧录并校验", PROGRAM_STATE_DOWNLOADED,
     "samples/VLX8A04_demo.bin"},
};

class CWorkingFolder {
 public:
  explicit CWorkingFolder(const fs::path& folder) : m_previous(fs::current_path()) {
    fs::current_path(folder);
  }
  ~CWorkingFolder() { fs::current_path(m_previous); }
  CWorkingFolder(const CWorkingFolder&) = delete;
  CWorkingFolder& operator=(const CWorkingFolder&) = delete;

 private:
  fs::path m_previous;
};

class DemoScriptsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(m_server.Start());
    LoadDemoCatalogue(m_server);
    SetConfigValue(kConfigGlobal, kConfigHomeUrl, m_server.BaseUrl().c_str());
    m_station.AddWriter(testkit::SimTransport::kHid);
    // The station sample's chip.
    ASSERT_TRUE(m_station.InsertBodyChip(0, "VLX8A04"));
  }

  // The console's transcript.
  std::string Console() const {
    const CSourceEditorProxy& editor = m_dialog->CommandPane()->Editor();
    const auto* text = reinterpret_cast<const char*>(editor.GetFlatTextPointer());
    return text != nullptr ? std::string(text, static_cast<size_t>(editor.GetLength())) : std::string();
  }

  testkit::CSimStation m_station{testkit::ProgramContent::kSampleData};
  testkit::CPmServer m_server;
};

TEST_F(DemoScriptsTest, EveryShippedSampleScriptHasARow) {
  std::set<std::string> shipped;
  const fs::path data = fs::path(VELMORA_SOURCE_DIR) / "data";
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (entry.path().extension() == ".vls") shipped.insert(fs::relative(entry.path(), data).generic_string());
  }
  std::set<std::string> rows;
  for (const SAMPLE_SCRIPT& sample : kSamples) rows.insert(sample.file);
  EXPECT_EQ(shipped, rows);
}

TEST_F(DemoScriptsTest, EverySampleScriptRunsToItsEnd) {
  m_prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
  CCommandView::ForgetFirstPrompt();
  CTavistoUxDlg& dialog = Open({10, 1, 500}, LoadedWriterLibrary());
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  ASSERT_TRUE(RunEventsUntil([&] { return Console() == CCommandView::kPrompt; }));
  const CWorkingFolder programFolder(ProgramFolder());
  int ended = 0;
  QObject::connect(dialog.CommandPane(), &CCommandView::ScriptEnded, [&] { ++ended; });

  for (const SAMPLE_SCRIPT& sample : kSamples) {
    SCOPED_TRACE(sample.file);
    const size_t before = Console().size();
    const int endedBefore = ended;
    ASSERT_TRUE(RunScriptReachable(true));
    static_cast<void>(RunScriptFile(JoinPath(ProgramFolder(), sample.file).c_str()));
    ASSERT_TRUE(RunEventsUntil([&] { return ended > endedBefore; }, 60000)) << Console();
    const std::string output = Console().substr(before);
    EXPECT_EQ(output.find("脚本错误"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with(std::string(sample.lastLine) + "\r\n" + CCommandView::kPrompt)) << output;
    // The download's reply reaches the window after the script has its answer.
    EXPECT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == sample.programState; }))
        << dialog.ProgramState() << "\n"
        << Output().toStdString();
    if (sample.written == nullptr) continue;
    std::vector<uint8_t> program;
    ASSERT_EQ(LoadFileBytes(JoinPath(ProgramFolder(), sample.written).c_str(), program), 1);
    const std::vector<uint8_t> chip = m_station.Writer(0).Chip(1)->Memory();
    // The file's header behind the chip's program space stays with the writer.
    program.resize(chip.size(), 0xFF);
    EXPECT_EQ(chip, program) << "the chip holds the program";
  }
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
