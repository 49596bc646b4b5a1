// Transfers of a version 1 writer through the loaded writer library, against a simulated writer
// paced at one 64-byte report per millisecond (the full-speed HID limit, 64,000 B/s each way),
// and the same unpaced: "writer.download" of a package of more than 64 KiB, and "buffer.read"
// of a 64 KiB chip that the writer sends in packets of 246 bytes.
//
// Both directions move 246 payload bytes per five reports (a 256-byte frame one way, one report
// the other) and a 10 ms pause: 246 / 0.015 = 16,400 B/s. What a transfer needs on its link
// follows from the reports the simulator counted and the pauses between its chunks or packets:
// the protocol's bound. The goal of each paced transfer: at least 0.95 of the bound's speed, the
// median of five runs' bound over elapsed time. The counters also give the payload rate, its
// share of 64,000 B/s and its ratio to 16,400 B/s.
// The CPU column is the whole process's: the library's own threads and the simulator's count.
// After each transfer, untimed, the writer's program must be the program file's data or the
// library must hold the chip's bytes: a run whose data differ fails.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchWriter.h"
#include "BoundReporter.h"
#include "PrivateHomeMain.h"
#include "TransferChecks.h"
#include "platform/prompt.h"
#include "testhost/TestHost.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr size_t kProgramData = 0x10000;  // the program's data, its header follows
constexpr size_t kChipSize = 0x10000;
constexpr size_t kPacket = 246;
constexpr double kPauseSeconds = 0.010;
constexpr double kReportSeconds = 0.001;
constexpr double kFullSpeedHid = 64000;
constexpr double kBound = kPacket / (5 * kReportSeconds + kPauseSeconds);
constexpr char kBenchBody[] = "VLX8B64";
constexpr double kLeastShareOfBound = 0.95;

// A chip of 32K words, as the sample 8-bit body but larger, with its program (64 KiB of data
// and a program header that names it), served by the store's timing file of the sample body.
void AddBenchProgram(const std::filesystem::path& home) {
  const std::filesystem::path samples = home / "MCU8/body/VLX8B";
  std::filesystem::create_directories(samples / kBenchBody);
  std::ifstream in(samples / "VLX8B16/VLX8B16.xml");
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at; (at = body.find("<BodyName>VLX8B16")) != std::string::npos;) body.replace(at + 14, 2, "64");
  for (size_t at; (at = body.find(">0x2000<")) != std::string::npos;) body.replace(at, 8, ">0x8000<");
  std::ofstream(samples / kBenchBody / "VLX8B64.xml") << body;
  std::filesystem::copy_file(samples / "VLX8B16/VLX8B16Pro.xml", samples / kBenchBody / "VLX8B64Pro.xml");

  const std::filesystem::path list = home / "MCU8/firmdata/010203/firmware.xml";
  std::ifstream listIn(list);
  std::string firmware((std::istreambuf_iterator<char>(listIn)), std::istreambuf_iterator<char>());
  listIn.close();
  firmware.replace(firmware.find("</firmware>"), 11,
                   "<file>VLX8B16.tim</file><chip><name>VLX8B64</name></chip></firmware>");
  std::ofstream(list) << firmware;

  std::ifstream sample(home / "samples/VLX8B16_demo.bin", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  std::vector<char> header(bytes.begin() + 0x4000, bytes.end());
  header[5] = '6';
  header[6] = '4';
  std::vector<char> program(kProgramData);
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7 + (i >> 9));
  program.insert(program.end(), header.begin(), header.end());
  std::ofstream(home / "bench.bin", std::ios::binary)
      .write(program.data(), static_cast<std::streamsize>(program.size()));
}

// A simulated station with one version 1 writer, opened through the loaded library with the
// bench program loaded, and a chip that holds a pattern.
struct ENVIRONMENT : BENCH_WRITER {
  explicit ENVIRONMENT(bool paced) {
    previous = SetCurrentPrompt(&prompt);
    prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP16"})");
    AddBenchProgram(station.Home());
    index = station.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
    writersim::SIM_V1_SETTINGS settings = Writer().Settings();
    settings.chipNames.push_back(kBenchBody);
    settings.packetSize = kPacket;
    Writer().Configure(settings);
    Writer().InsertChip(bench::PatternedChip(kChipSize));
    ready = host.Start() && OpenWithProgram(station.Home() / "bench.bin");
    station.Hid(index).SetPace(paced ? std::chrono::nanoseconds(std::chrono::milliseconds(1))
                                     : std::chrono::nanoseconds(0));
  }
  ~ENVIRONMENT() {
    host.Release();
    SetCurrentPrompt(previous);
  }

  writersim::CSimWriterV1& Writer() { return station.WriterV1(index); }
  uint64_t Reports() { return station.Hid(index).Reports(); }

  testkit::CSimStation station{testkit::ProgramContent::kSampleData};
  CScriptedPrompt prompt;
  IPrompt* previous = nullptr;
  size_t index = 0;
  bool ready = false;
};

// The pauses waited: one between two chunks of a block, and between two packets of a read.
double Pauses(const std::vector<std::vector<uint8_t>>& requests, size_t from) {
  size_t pauses = 0;
  uint8_t previous = 0;
  for (size_t i = from; i < requests.size(); ++i) {
    const uint8_t command = requests[i][1];
    if ((command == 0x28 || command == 0x2A) && previous == command) ++pauses;
    previous = command;
  }
  return static_cast<double>(pauses);
}

void Report(benchmark::State& state, bool paced, double payload, double payloadSeconds, double elapsed,
            double needed) {
  const double rate = payload / payloadSeconds;
  state.counters["payload_B/s"] = rate;
  state.counters["share_of_64000"] = rate / kFullSpeedHid;
  state.counters["ratio_to_bound"] = paced ? rate / kBound : 0.0;
  state.counters[bench::kBoundCounter] = paced ? needed : 0.0;
  state.counters["bound/elapsed"] = paced ? needed / elapsed : 0.0;
}

// What a transfer of the command needed on the link and how long it took.
struct MEASURE {
  testhost::HOST_REPLY reply;
  double elapsed;
  double needed;
};

MEASURE Measure(ENVIRONMENT& e, const Json::Value& request) {
  const size_t requestsBefore = e.Writer().Requests().size();
  const uint64_t reportsBefore = e.Reports();
  const Clock::time_point start = Clock::now();
  MEASURE measure{e.Run(request), 0, 0};
  measure.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  measure.needed = static_cast<double>(e.Reports() - reportsBefore) * kReportSeconds +
                   Pauses(e.Writer().Requests(), requestsBefore) * kPauseSeconds;
  return measure;
}

void BM_Download(benchmark::State& state, bool paced) {
  ENVIRONMENT e(paced);
  if (!e.ready) return state.SkipWithError("the simulated station or the library did not start");
  // The package's chunks run from the first progress of "正在下载程序..." to its hiding.
  Clock::time_point packageStart{};
  Clock::time_point packageEnd{};
  bool inPackage = false;
  e.host.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    if (event.kind != WCOM_EVENT_PROGRESS) return 1;
    if (event.hasText && event.text == "正在下载程序..." && !inPackage) {
      inPackage = true;
      packageStart = Clock::now();
    } else if (!event.hasText && inPackage) {
      inPackage = false;
      packageEnd = Clock::now();
    }
    return 1;
  };
  Json::Value download;
  download["cmd"] = "writer.download";
  // The package carries the program's data, not the header behind it.
  const std::vector<uint8_t> program =
      bench::Head(bench::FileBytes(e.station.Home() / "bench.bin"), kProgramData);
  for (auto _ : state) {
    const MEASURE measure = Measure(e, download);
    if (measure.reply.code != 1) return state.SkipWithError("the download failed");
    if (e.Writer().Program() != program)
      return state.SkipWithError("the writer's program differs from the program file's data");
    const double package = static_cast<double>(e.Writer().LastBlock(0x03).size());
    state.SetIterationTime(measure.elapsed);
    Report(state, paced, package, std::chrono::duration<double>(packageEnd - packageStart).count(),
           measure.elapsed, measure.needed);
  }
}

void BM_ChipRead(benchmark::State& state, bool paced) {
  ENVIRONMENT e(paced);
  if (!e.ready) return state.SkipWithError("the simulated station or the library did not start");
  Json::Value read;
  read["cmd"] = "buffer.read";
  read["channel"] = "chip1";
  read["retdata"] = "0";
  for (auto _ : state) {
    const MEASURE measure = Measure(e, read);
    if (measure.reply.code != 1) return state.SkipWithError("the read failed");
    if (bench::ChipReadBack(e, kChipSize) != bench::Head(e.Writer().Chip()->Memory(), kChipSize))
      return state.SkipWithError("the bytes read back differ from the chip's");
    state.SetIterationTime(measure.elapsed);
    Report(state, paced, static_cast<double>(kChipSize), measure.elapsed, measure.elapsed, measure.needed);
  }
}

// A transfer, under the name its benchmark runs by; a paced one is judged against its bound, an
// unpaced one only reported.
struct TRANSFER {
  const char* name;
  const char* title;
  bool download;
  bool paced;
};

constexpr TRANSFER kTransfers[] = {
    {"BM_Download/HidPaced", "Version 1 download, HID paced at 1 ms per report", true, true},
    {"BM_Download/HidUnpaced", "Version 1 download, HID unpaced", true, false},
    {"BM_ChipRead/HidPaced", "Version 1 chip read, HID paced at 1 ms per report", false, true},
    {"BM_ChipRead/HidUnpaced", "Version 1 chip read, HID unpaced", false, false},
};

void PrintVerdicts(const bench::CBoundReporter& reporter) {
  for (const TRANSFER& transfer : kTransfers) {
    reporter.PrintTransferVerdict(transfer.title, transfer.name, transfer.download, transfer.paced,
                                  kLeastShareOfBound);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const TRANSFER& transfer : kTransfers) {
    benchmark::RegisterBenchmark(transfer.name, transfer.download ? BM_Download : BM_ChipRead, transfer.paced)
        ->Iterations(1)
        ->UseManualTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
  }
  return RunBenchmarksInPrivateHome(argc, argv, VELMORA_BIN_DIR, PrintVerdicts);
}
