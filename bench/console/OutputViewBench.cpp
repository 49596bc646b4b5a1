// The output pane taking a station's output during writes: 100,000 appends of progress lines
// with backspace escapes, success and failure lines and lines a match rule colours, one call per
// line, with the sample outputview.xml, on the editor component's own window (libScribex.so),
// the pane shown offscreen at 1280 x 400 and the event loop given a turn (painting included)
// after every 100 lines. The anchor, measured in each repetition right after the pane: PCRE2
// colouring the same lines by the same rules, bare. The goal: at least 100,000 lines per
// second. Printed from the medians of 5 repetitions: the rate, the anchor's, their ratio, the
// goal and whether it is met, the load average, and the memory growth per 100,000 lines.
#include <QApplication>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/folders.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxxml.h"
#include "views/EditorHost.h"
#include "views/OutputView.h"
#include "views/StyleDefine.h"

using namespace velmora;

namespace {

constexpr int kLines = 100000;
constexpr int kLinesPerTurn = 100;
constexpr double kTargetRate = 100000.0;
constexpr int kRepetitions = 5;

// One writer's output for one chip: progress that overwrites itself, the results, a retry.
std::vector<std::string> StationLines() {
  std::vector<std::string> lines;
  for (int i = 0; lines.size() < static_cast<size_t>(kLines); ++i) {
    const std::string writer = "[W0" + std::to_string(i % 4 + 1) + "] ";
    const std::string channel = "通道" + std::to_string(i % 8 + 1);
    lines.push_back(writer + channel + " 开始写入\r\n");
    lines.push_back("写入进度   0%");
    for (const char* step : {" 25%", " 50%", " 75%", "100%"}) lines.push_back(std::string("\b\b\b\b") + step);
    lines.push_back("\r\n" + writer + channel + " 写入成功\r\n");
    lines.push_back(writer + channel + " 校验完成！\r\n");
    lines.push_back(writer + "通道" + std::to_string(i % 8 + 2) + " 写入失败: 校验错误\r\n");
    lines.push_back("等待重试...\x01" + writer + "无法连接烧录器，重试\r\n");
  }
  lines.resize(kLines);
  return lines;
}

long ResidentKiB() {
  long pages = 0;
  long resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The sample's rules, read as the pane reads them.
std::vector<STYLEDEFINE> SampleRules(const std::string& path) {
  std::vector<STYLEDEFINE> rules;
  CRefPtr<IQZXmlFile> file;
  CRefPtr<IQZXmlNode> root;
  if (FAILED(OpenXmlFile(path.c_str(), file.Put())) || FAILED(file->GetRoot(root.Put()))) return rules;
  int32_t start = 0;
  CRefPtr<IQZXmlNode> catalog;
  if (FAILED(root->FindChild(&start, "Catalog", catalog.Put()))) return rules;
  start = 0;
  CRefPtr<IQZXmlNode> styleDefine;
  if (SUCCEEDED(catalog->FindChild(&start, "StyleDefine", styleDefine.Put()))) {
    ReadStyleDefines(styleDefine.Get(), rules);
  }
  return rules;
}

struct Run {
  std::vector<double> seconds;
  std::vector<double> bareSeconds;
  std::vector<long> growthKiB;
  size_t rules = 0;
};

Run& TheRun() {
  static Run run;
  return run;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// PCRE2 alone: every rule once over each line, as the pane colours them.
double ColourBare(const std::vector<std::string>& lines, std::vector<STYLEDEFINE>& rules) {
  const auto begin = std::chrono::steady_clock::now();
  size_t hits = 0;
  for (const std::string& line : lines) {
    for (STYLEDEFINE& rule : rules) {
      int first = 0;
      int last = 0;
      if (rule.regex.Search(line.data(), line.size(), &first, &last) == 1) ++hits;
    }
  }
  benchmark::DoNotOptimize(hits);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void AppendStationOutput(benchmark::State& state) {
  Run& run = TheRun();
  const std::vector<std::string> lines = StationLines();
  std::vector<STYLEDEFINE> rules = SampleRules(JoinPath(ProgramFolder(), "config/outputview.xml"));
  if (LoadEditorLibrary() == 0) {
    state.SkipWithError("libScribex.so did not load: the goal is measured on its window");
    return;
  }
  for (auto _ : state) {
    auto pane = std::make_unique<COutputView>();
    if (pane->Editor().GetSafeHwnd() == nullptr) {
      state.SkipWithError("no editor window");
      break;
    }
    run.rules = pane->Rules().size();
    pane->resize(1280, 400);
    pane->show();
    QApplication::processEvents();
    const long before = ResidentKiB();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
      pane->AppendText(lines[static_cast<size_t>(i)].c_str());
      if ((i + 1) % kLinesPerTurn == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    run.seconds.push_back(elapsed.count());
    run.growthKiB.push_back(ResidentKiB() - before);
    state.SetIterationTime(elapsed.count());
    pane.reset();
    run.bareSeconds.push_back(ColourBare(lines, rules));
  }
  ReleaseEditorLibrary();
}

BENCHMARK(AppendStationOutput)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool Print(const Run& run) {
  if (run.seconds.size() < static_cast<size_t>(kRepetitions) || run.bareSeconds.size() != run.seconds.size()) {
    std::printf("fewer than %d repetitions: no ratio\n", kRepetitions);
    return false;
  }
  const double rate = kLines / Median(run.seconds);
  const double anchor = kLines / Median(run.bareSeconds);
  std::printf("measure: AppendText on the editor component's window, %.0f lines/s (median of %zu)\n", rate,
              run.seconds.size());
  std::printf("anchor: PCRE2 colouring the same lines by the %zu rules, %.0f lines/s (median)\n", run.rules,
              anchor);
  std::printf("ratio %.4f; goal at least %.0f lines/s: %s\n", rate / anchor, kTargetRate,
              rate >= kTargetRate ? "met" : "MISSED");
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("memory growth: %ld KiB per %d lines (median)\n", Median(run.growthKiB), kLines);
  return true;
}

// A program folder of its own holding the sample view file.
class ScratchProgramFolder {
 public:
  ScratchProgramFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    std::error_code error;
    std::filesystem::create_directories(m_folder / "config", error);
    std::filesystem::copy_file(std::filesystem::path(VELMORA_SAMPLE_DATA) / "config" / "outputview.xml",
                               m_folder / "config" / "outputview.xml", error);
    if (error) return;
    setenv("TAVISTO_HOME", m_folder.c_str(), 1);
    m_made = true;
  }
  ~ScratchProgramFolder() {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  bool Made() const { return m_made; }

 private:
  std::filesystem::path m_folder;
  bool m_made = false;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ScratchProgramFolder home;
  if (!home.Made()) return 1;
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const bool printed = Print(TheRun());
  benchmark::Shutdown();
  return printed ? 0 : 1;
}
