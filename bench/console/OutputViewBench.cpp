// The output pane taking a station's output during writes: 100,000 appends of progress lines
// with backspace escapes, success and failure lines and lines a match rule colours, one call per
// line, with the sample outputview.xml, on the editor component's own window (libScribex.so),
// the pane shown offscreen at 1280 x 400 and the event loop given a turn (painting included)
// after every 100 lines. The anchor, measured in each repetition right after the pane: PCRE2
// colouring the same lines by the same rules, bare. The goal: at least 100,000 lines per
// second. Printed from the medians of 5 repetitions: the rate, the anchor's, their ratio, the
// goal and whether it is met, the load average, and the memory growth per 100,000 lines.
// After each repetition, untimed, the pane's text must read as the lines with their escapes
// applied, and each of its lines carry the colours its rules give: a run that differs fails.
#include <QApplication>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchReport.h"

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
// The sample's escapes.
constexpr char kBackspace = '\x08';
constexpr char kBackHome = '\x01';
constexpr char kPane[] = "pane";
constexpr char kBare[] = "PCRE2 bare";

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

std::vector<long>& GrowthKiB() {
  static std::vector<long> growth;
  return growth;
}

// PCRE2 alone: every rule once over each line, as the pane colours them.
size_t ColourBare(const std::vector<std::string>& lines, std::vector<STYLEDEFINE>& rules) {
  size_t hits = 0;
  for (const std::string& line : lines) {
    for (STYLEDEFINE& rule : rules) {
      int first = 0;
      int last = 0;
      if (rule.regex.Search(line.data(), line.size(), &first, &last) == 1) ++hits;
    }
  }
  return hits;
}

// The text the operator must see: each backspace erases the byte before it, each
// back-to-line-start what its line holds so far.
std::string ShownText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    for (const char byte : line) {
      if (byte == kBackspace) {
        if (!text.empty()) text.pop_back();
      } else if (byte == kBackHome) {
        while (!text.empty() && text.back() != '\n' && text.back() != '\r') text.pop_back();
      } else {
        text += byte;
      }
    }
  }
  return text;
}

// The style of each byte of the text as the rules colour its lines; line ends keep style 0.
std::vector<uint8_t> ShownStyles(std::string_view text, std::vector<STYLEDEFINE>& rules) {
  std::vector<uint32_t> cells(text.size(), 0);
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    if (end > at) {
      SetCellStyles(cells.data() + at, end - at, FindLineStyle(rules, text.data() + at, end - at));
      ApplyMatchRules(rules, text.data() + at, end - at, cells.data() + at);
    }
    at = end + 1;
  }
  return {cells.begin(), cells.end()};
}

struct SHOWN {
  std::string text;
  std::vector<uint8_t> styles;
};

// What the pane shows: its text and the style byte of each cell.
SHOWN PaneShows(const COutputView& pane) {
  const auto length = static_cast<size_t>(pane.Editor().GetLength());
  const auto* text = reinterpret_cast<const char*>(pane.Editor().GetFlatTextPointer());
  const auto* cells = reinterpret_cast<const uint32_t*>(pane.Editor().GetFlatStylePointer());
  if (text == nullptr || cells == nullptr) return {};
  return {std::string(text, length), std::vector<uint8_t>(cells, cells + length)};
}

void AppendStationOutput(benchmark::State& state) {
  const std::vector<std::string> lines = StationLines();
  std::vector<STYLEDEFINE> rules = SampleRules(JoinPath(ProgramFolder(), "config/outputview.xml"));
  const std::string shownText = ShownText(lines);
  const SHOWN expected{shownText, ShownStyles(shownText, rules)};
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
    pane->resize(1280, 400);
    pane->show();
    QApplication::processEvents();
    const long before = ResidentKiB();
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = bench::ThreadCpuMs();
    for (int i = 0; i < kLines; ++i) {
      pane->AppendText(lines[static_cast<size_t>(i)].c_str());
      if ((i + 1) % kLinesPerTurn == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - begin;
    const double cpu = bench::ThreadCpuMs() - cpuBegin;
    const long growth = ResidentKiB() - before;
    const SHOWN shown = PaneShows(*pane);
    if (shown.text != expected.text || shown.styles != expected.styles) {
      state.SkipWithError(shown.text != expected.text
                              ? "the pane's text differs from the lines with their escapes"
                              : "the pane's lines carry other colours than their rules give");
      break;
    }
    bench::Record(kPane, elapsed.count(), cpu);
    GrowthKiB().push_back(growth);
    state.SetIterationTime(elapsed.count() / 1000);
    pane.reset();
    benchmark::DoNotOptimize(bench::TimePass(kBare, [&] { return ColourBare(lines, rules); }));
  }
  ReleaseEditorLibrary();
}

BENCHMARK(AppendStationOutput)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::string RateText(const char* what, const bench::MEDIANS& medians) {
  char text[192];
  std::snprintf(text, sizeof text, "%s %.0f lines/s [CPU %.0f lines/s] (median of %zu)", what,
                kLines * 1000.0 / medians.wallMs, kLines * 1000.0 / medians.cpuMs, medians.count);
  return text;
}

void PrintVerdict(size_t rules) {
  constexpr char kTitle[] = "Output pane taking a station's output";
  bench::GOAL goal = bench::AtLeast(kTargetRate, bench::Clock::kNone);
  goal.unit = " lines/s (wall clock)";
  const bench::MEDIANS pane = bench::MediansOf(kPane);
  const bench::MEDIANS bare = bench::MediansOf(kBare);
  char anchor[64];
  std::snprintf(anchor, sizeof anchor, "PCRE2 colouring the same lines by the %zu rules,", rules);
  if (pane.count < static_cast<size_t>(bench::kLeastRepetitions) || bare.count != pane.count) {
    bench::PrintVerdictLine(kTitle, "AppendText on the editor component's window", anchor, "none",
                            goal.Text(), "not judged: too few repetitions");
    return;
  }
  bench::PrintFigureVerdict(kTitle, RateText("AppendText on the editor component's window,", pane),
                            kLines * 1000.0 / pane.wallMs, RateText(anchor, bare),
                            kLines * 1000.0 / bare.wallMs, goal);
  std::sort(GrowthKiB().begin(), GrowthKiB().end());
  std::printf("memory growth: %ld KiB per %d lines (median)\n", GrowthKiB()[GrowthKiB().size() / 2], kLines);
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
  bench::Initialize(&argc, argv);
  QApplication app(argc, argv);
  bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintVerdict(SampleRules(JoinPath(ProgramFolder(), "config/outputview.xml")).size());
  benchmark::Shutdown();
  return bench::ExitCode();
}
