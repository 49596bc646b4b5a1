// "firm.update" of a 64 KiB firmware image through the loaded writer library to a version 1
// writer on a HID link paced at one 64-byte report per millisecond, and the same unpaced.
//
// Each 246-byte chunk goes out in a 256-byte frame (four reports), is acknowledged in one, and
// is followed by a 10 ms pause: 246 B per 15 ms, 16,400 B/s. What the update needs on the link
// follows from what the simulator counted (reports, and the pauses between chunks): the
// protocol's bound, beside which the paced update is printed with no goal of its own. The
// counters also give the payload rate, its share of 64,000 B/s and its ratio to 16,400 B/s.
// The CPU column is the whole process's: the library's own threads and the simulator's count.
// After each update, untimed, the writer must hold the firmware file's bytes and open again: a
// run whose firmware differs fails.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchWriter.h"
#include "BoundReporter.h"
#include "FileBytes.h"
#include "PrivateHomeMain.h"
#include "testhost/TestHost.h"
#include "testkit/SimStation.h"
#include "writersim/SimWriterV1.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr size_t kImageSize = 0x10000;
constexpr double kChunkData = 246;
constexpr double kPauseSeconds = 0.010;
constexpr double kHidReportSeconds = 0.001;
constexpr double kFullSpeedHid = 64000;
constexpr double kBound = kChunkData / (5 * kHidReportSeconds + kPauseSeconds);
constexpr const char* kVersion = "090000";
constexpr uint8_t kChunkCommand = 0x28;
constexpr uint8_t kFirmwareBlock = 2;

std::filesystem::path FirmwareFile(const std::filesystem::path& home) {
  return home / "MCU8/firmdata" / kVersion / "bench.fw";
}

// A version folder of the store with a 64 KiB firmware image that begins with its version record.
void AddBenchFirmware(const std::filesystem::path& home) {
  const std::filesystem::path folder = home / "MCU8/firmdata" / kVersion;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "firmware.xml")
      << "<firmware><file>bench.fw</file><chip><name>VLW1</name></chip></firmware>";
  std::vector<uint8_t> image = writersim::VersionRecord({1, 0x090000, 0x010000, 1});
  for (size_t i = image.size(); i < kImageSize; ++i) image.push_back(static_cast<uint8_t>(i * 7 + (i >> 9)));
  std::ofstream(FirmwareFile(home), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// A simulated station with one version 1 writer, opened through the loaded library.
struct ENVIRONMENT : BENCH_WRITER {
  explicit ENVIRONMENT(bool paced) {
    AddBenchFirmware(station.Home());
    index = station.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
    ready = host.Start() && Find() && Open();
    station.Hid(index).SetPace(paced ? std::chrono::nanoseconds(std::chrono::milliseconds(1))
                                     : std::chrono::nanoseconds(0));
  }
  ~ENVIRONMENT() { host.Release(); }

  // An updated writer refuses every command until it is found and opened again.
  bool Reopen() {
    Run("dev.close");
    return Find() && Open();
  }

  testkit::CSimStation station{testkit::ProgramContent::kSampleData};
  size_t index = 0;
  bool ready = false;
};

// The pauses between chunks: one fewer than the chunks of the block.
double Pauses(const std::vector<std::vector<uint8_t>>& requests, size_t from) {
  size_t chunks = 0;
  for (size_t i = from; i < requests.size(); ++i) chunks += requests[i][1] == kChunkCommand ? 1 : 0;
  return chunks == 0 ? 0.0 : static_cast<double>(chunks - 1);
}

void BM_FirmwareUpdate(benchmark::State& state, bool paced) {
  ENVIRONMENT e(paced);
  if (!e.ready) return state.SkipWithError("the simulated station or the library did not start");
  Json::Value update;
  update["cmd"] = "firm.update";
  update["firmver"] = kVersion;
  const std::vector<uint8_t> firmware = bench::FileBytes(FirmwareFile(e.station.Home()));
  for (auto _ : state) {
    const size_t requestsBefore = e.station.WriterV1(e.index).Requests().size();
    const uint64_t reportsBefore = e.station.Hid(e.index).Reports();
    const Clock::time_point start = Clock::now();
    const testhost::HOST_REPLY reply = e.Run(update);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (reply.code != 1) return state.SkipWithError("the update failed");
    if (e.station.WriterV1(e.index).LastBlock(kFirmwareBlock) != firmware)
      return state.SkipWithError("the writer holds other firmware than the file's");
    const double needed =
        static_cast<double>(e.station.Hid(e.index).Reports() - reportsBefore) * kHidReportSeconds +
        Pauses(e.station.WriterV1(e.index).Requests(), requestsBefore) * kPauseSeconds;
    state.SetIterationTime(elapsed);
    const double rate = static_cast<double>(kImageSize) / elapsed;
    state.counters["payload_B/s"] = rate;
    state.counters["share_of_64000"] = rate / kFullSpeedHid;
    state.counters["ratio_to_bound"] = paced ? rate / kBound : 0.0;
    state.counters[bench::kBoundCounter] = paced ? needed : 0.0;
    state.counters["bound/elapsed"] = paced ? needed / elapsed : 0.0;
    state.PauseTiming();
    const bool reopened = e.Reopen();
    state.ResumeTiming();
    if (!reopened) return state.SkipWithError("the updated writer did not open again");
  }
}

BENCHMARK_CAPTURE(BM_FirmwareUpdate, HidPaced, true)
    ->Iterations(1)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareUpdate, HidUnpaced, false)
    ->Iterations(1)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void PrintVerdicts(const bench::CBoundReporter& reporter) {
  reporter.PrintBoundVerdict("Version 1 firmware update, HID paced at 1 ms per report",
                             "BM_FirmwareUpdate/HidPaced", "update", bench::NoGoal());
  bench::CBoundReporter::PrintUnpaced("Version 1 firmware update, HID unpaced",
                                      "BM_FirmwareUpdate/HidUnpaced", "update");
}

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksInPrivateHome(argc, argv, VELMORA_BIN_DIR, PrintVerdicts);
}
