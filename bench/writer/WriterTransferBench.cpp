// Transfers of a version 0 writer through the loaded writer library, against simulated writers
// paced like their links: a HID writer at one 64-byte report per millisecond (the full-speed
// limit, 64,000 B/s each way) and a serial writer at 115200 baud 8N1; and the same unpaced.
//
// A download sends each 256-byte chunk in a 261-byte frame and waits for its acknowledgement
// and a 10 ms pause; a chip read asks for each 256-byte packet with a 5-byte request. What a
// transfer needs on its link follows from what the simulator counted (reports or bytes, and the
// pauses between chunks): the protocol's bound. The goal of each paced transfer: at least 0.95
// of the bound's speed, the median of five runs' bound over elapsed time. The counters also give
// the payload rate, its share of 64,000 B/s and the program chunks' rate against the link's.
// The CPU column is the whole process's: the library's own threads and the simulator's count.
// After each transfer, untimed, the writer must hold the program file's bytes or the library the
// chip's: a run whose data differ fails.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "writersim/SimSerialTransport.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr size_t kProgramData = 0x10000;  // the program's data, its header follows
constexpr size_t kChipSize = 0x10000;
constexpr size_t kChunkBytes = 256;
constexpr double kChunk = kChunkBytes;
constexpr double kPauseSeconds = 0.010;
constexpr double kHidReportSeconds = 0.001;
constexpr uint32_t kBaud = 115200;
constexpr double kFullSpeedHid = 64000;
constexpr double kLeastShareOfBound = 0.95;

// A chip of 32K words, as the sample 8-bit body but larger, with its program: 64 KiB of data
// and a program header that names it.
void AddBenchProgram(const std::filesystem::path& home) {
  const std::filesystem::path samples = home / "MCU8/body/VLX8B";
  std::filesystem::create_directories(samples / "VLX8B64");
  std::ifstream in(samples / "VLX8B16/VLX8B16.xml");
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at; (at = body.find("<BodyName>VLX8B16")) != std::string::npos;) body.replace(at + 14, 2, "64");
  for (size_t at; (at = body.find(">0x2000<")) != std::string::npos;) body.replace(at, 8, ">0x8000<");
  std::ofstream(samples / "VLX8B64/VLX8B64.xml") << body;
  std::filesystem::copy_file(samples / "VLX8B16/VLX8B16Pro.xml", samples / "VLX8B64/VLX8B64Pro.xml");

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

struct LINK {
  bool serial;
  bool paced;
};

// A simulated station with one writer on the link, opened through the loaded library with the
// bench program loaded, and a chip that holds a pattern.
struct ENVIRONMENT : BENCH_WRITER {
  explicit ENVIRONMENT(const LINK& link) : link(link) {
    previous = SetCurrentPrompt(&prompt);
    prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP16"})");
    AddBenchProgram(station.Home());
    index = station.AddWriter(link.serial ? testkit::SimTransport::kSerial : testkit::SimTransport::kHid);
    station.Writer(index).InsertChip(1, bench::PatternedChip(kChipSize));
    ready = host.Start() && OpenWithProgram(station.Home() / "bench.bin");
    Pace(link.paced);
  }
  ~ENVIRONMENT() {
    host.Release();
    SetCurrentPrompt(previous);
  }

  void Pace(bool paced) {
    if (link.serial) {
      station.Serial(index).SetPace(paced ? writersim::BytePeriod(kBaud) : std::chrono::nanoseconds(0));
    } else {
      station.Hid(index).SetPace(paced ? std::chrono::nanoseconds(std::chrono::milliseconds(1))
                                       : std::chrono::nanoseconds(0));
    }
  }
  // The link's units (reports or bytes) so far, and the seconds one takes.
  uint64_t Units() { return link.serial ? station.Serial(index).Bytes() : station.Hid(index).Reports(); }
  double UnitSeconds() const { return link.serial ? 10.0 / kBaud : kHidReportSeconds; }
  writersim::CSimWriter& Writer() { return station.Writer(index); }
  // The program file as the writer holds it: its last chunk padded with 0xFF.
  std::vector<uint8_t> HeldProgram() const {
    std::vector<uint8_t> program = bench::FileBytes(station.Home() / "bench.bin");
    program.resize((program.size() + kChunkBytes - 1) / kChunkBytes * kChunkBytes, 0xFF);
    return program;
  }

  const LINK link;
  testkit::CSimStation station{testkit::ProgramContent::kSampleData};
  CScriptedPrompt prompt;
  IPrompt* previous = nullptr;
  size_t index = 0;
  bool ready = false;
};

// The payload bound of a link: what one 256-byte piece and its exchange need on it.
double Bound(const LINK& link, bool download) {
  // A frame of 261 bytes one way and one of 5 the other: five reports and one on HID.
  const double exchange = link.serial ? 266.0 * 10.0 / kBaud : 6 * kHidReportSeconds;
  return kChunk / (exchange + (download ? kPauseSeconds : 0.0));
}

// Pauses the download waited between its chunks: one fewer than the chunks of each transfer.
double Pauses(const std::vector<std::vector<uint8_t>>& requests, size_t from) {
  size_t pauses = 0;
  uint8_t previous = 0;
  for (size_t i = from; i < requests.size(); ++i) {
    const uint8_t command = requests[i][1];
    const bool chunk = command == 0x16 || command == 0x1A || command == 0x03;
    if (chunk && previous == command) ++pauses;
    previous = command;
  }
  return static_cast<double>(pauses);
}

void Report(benchmark::State& state, const LINK& link, bool download, double payload, double payloadSeconds,
            double elapsed, double needed) {
  const double rate = payload / payloadSeconds;
  state.counters["payload_B/s"] = rate;
  state.counters["share_of_64000"] = rate / kFullSpeedHid;
  state.counters["ratio_to_bound"] = link.paced ? rate / Bound(link, download) : 0.0;
  state.counters[bench::kBoundCounter] = link.paced ? needed : 0.0;
  state.counters["bound/elapsed"] = link.paced ? needed / elapsed : 0.0;
}

void BM_Download(benchmark::State& state, LINK link) {
  ENVIRONMENT e(link);
  if (!e.ready) return state.SkipWithError("the simulated station or the library did not start");
  // The program's chunks run from the first progress of "正在下载程序..." to its hiding.
  Clock::time_point programStart{};
  Clock::time_point programEnd{};
  bool inProgram = false;
  e.host.onEvent = [&](const WCOM_EVENT_RECORD& event) {
    if (event.kind != WCOM_EVENT_PROGRESS) return 1;
    if (event.hasText && event.text == "正在下载程序..." && !inProgram) {
      inProgram = true;
      programStart = Clock::now();
    } else if (!event.hasText && inProgram) {
      inProgram = false;
      programEnd = Clock::now();
    }
    return 1;
  };
  const std::vector<uint8_t> held = e.HeldProgram();
  for (auto _ : state) {
    e.Writer().SetWriterBuffer({});
    const size_t requestsBefore = e.Writer().Requests().size();
    const uint64_t unitsBefore = e.Units();
    const Clock::time_point start = Clock::now();
    const testhost::HOST_REPLY reply = e.Run("writer.download");
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (reply.code != 1) return state.SkipWithError("the download failed");
    if (e.Writer().WriterBuffer() != held)
      return state.SkipWithError("the writer holds other bytes than the program file's");
    const double needed = static_cast<double>(e.Units() - unitsBefore) * e.UnitSeconds() +
                          Pauses(e.Writer().Requests(), requestsBefore) * kPauseSeconds;
    const double program = std::chrono::duration<double>(programEnd - programStart).count();
    state.SetIterationTime(elapsed);
    Report(state, link, true, static_cast<double>(kProgramData + 25), program, elapsed, needed);
  }
}

void BM_ChipRead(benchmark::State& state, LINK link) {
  ENVIRONMENT e(link);
  if (!e.ready) return state.SkipWithError("the simulated station or the library did not start");
  Json::Value read;
  read["cmd"] = "buffer.read";
  read["channel"] = "chip1";
  read["retdata"] = "0";
  for (auto _ : state) {
    const uint64_t unitsBefore = e.Units();
    const Clock::time_point start = Clock::now();
    const testhost::HOST_REPLY reply = e.Run(read);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (reply.code != 1) return state.SkipWithError("the read failed");
    if (bench::ChipReadBack(e, kChipSize) != bench::Head(e.Writer().Chip(1)->Memory(), kChipSize))
      return state.SkipWithError("the bytes read back differ from the chip's");
    const double needed = static_cast<double>(e.Units() - unitsBefore) * e.UnitSeconds();
    state.SetIterationTime(elapsed);
    Report(state, link, false, static_cast<double>(kChipSize), elapsed, elapsed, needed);
  }
}

// A transfer on a link, under the name its benchmark runs by; a paced one is judged against its
// bound, an unpaced one only reported.
struct TRANSFER {
  const char* name;
  const char* title;
  bool download;
  LINK link;
};

constexpr TRANSFER kTransfers[] = {
    {"BM_Download/HidPaced", "Version 0 download, HID paced at 1 ms per report", true, {false, true}},
    {"BM_Download/HidUnpaced", "Version 0 download, HID unpaced", true, {false, false}},
    {"BM_Download/SerialPaced", "Version 0 download, serial paced at 115200 8N1", true, {true, true}},
    {"BM_Download/SerialUnpaced", "Version 0 download, serial unpaced", true, {true, false}},
    {"BM_ChipRead/HidPaced", "Version 0 chip read, HID paced at 1 ms per report", false, {false, true}},
    {"BM_ChipRead/HidUnpaced", "Version 0 chip read, HID unpaced", false, {false, false}},
    {"BM_ChipRead/SerialPaced", "Version 0 chip read, serial paced at 115200 8N1", false, {true, true}},
    {"BM_ChipRead/SerialUnpaced", "Version 0 chip read, serial unpaced", false, {true, false}},
};

void PrintVerdicts(const bench::CBoundReporter& reporter) {
  for (const TRANSFER& transfer : kTransfers) {
    reporter.PrintTransferVerdict(transfer.title, transfer.name, transfer.download, transfer.link.paced,
                                  kLeastShareOfBound);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const TRANSFER& transfer : kTransfers) {
    benchmark::RegisterBenchmark(transfer.name, transfer.download ? BM_Download : BM_ChipRead, transfer.link)
        ->Iterations(1)
        ->UseManualTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
  }
  return RunBenchmarksInPrivateHome(argc, argv, VELMORA_BIN_DIR, PrintVerdicts);
}
