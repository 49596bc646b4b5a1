// Loading an 8 MiB program image from Intel HEX (objcopy's 16-byte records), every record
// checksum tested, as the writer library loads a program's HEX file:
//   as fresh processes, our loader (velmora_hexload) against `objcopy -I ihex -O binary` of the
//   same file, each writing the image to a binary file: goal at most 0.25 of objcopy's time,
//   and the load touching at most the text plus the image plus 10 %;
//   in this process, the decoding of the text in memory: goal at least 1 GB/s of HEX text.
// After each run, untimed, the image written must be the bytes objcopy writes for the file and
// the decoded image the source's: a run whose bytes differ fails.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "ChildProcess.h"
#include "FileBytes.h"
#include "program/HexFile.h"
#include "testkit/Objcopy.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

constexpr size_t kImageSize = 8 * 1024 * 1024;
constexpr char kOursProcess[] = "velmora_hexload process";
constexpr char kObjcopyProcess[] = "objcopy process";
constexpr char kDecode[] = "DecodeInProcess";
constexpr double kProcessRatio = 0.25;
constexpr double kTouchedShare = 1.10;
constexpr double kLeastGBps = 1.0;

struct Files {
  fs::path folder;
  fs::path hex;
  fs::path objcopyOut;
  fs::path toolImage;
  fs::path toolOut;
  // What objcopy made of the file, once, untimed: what each run must write.
  std::vector<uint8_t> reference;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> text;
  std::vector<double> touched;
};

Files& TheFiles() {
  static Files files;
  return files;
}

bool MakeFiles() {
  Files& files = TheFiles();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/hexbench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  files.folder = pattern;
  const fs::path image = files.folder / "image.bin";
  files.hex = files.folder / "image.hex";
  files.objcopyOut = files.folder / "objcopy.bin";
  files.toolImage = files.folder / "tool.bin";
  files.toolOut = files.folder / "tool.txt";
  files.bytes.resize(kImageSize);
  std::mt19937 random(20240611);
  for (uint8_t& byte : files.bytes) byte = static_cast<uint8_t>(random());
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(files.bytes.data()), static_cast<std::streamsize>(files.bytes.size()));
  if (!testkit::ObjcopyBinToHex(image, files.hex)) return false;
  files.text = bench::FileBytes(files.hex);
  const fs::path reference = files.folder / "reference.bin";
  if (bench::RunChild({"objcopy", "-I", "ihex", "-O", "binary", files.hex.string(), reference.string()})
          .exitCode != 0)
    return false;
  files.reference = bench::FileBytes(reference);
  return !files.text.empty() && files.reference == files.bytes;
}

// The image file a run wrote, checked untimed; the file goes first, so that no run passes on
// what an earlier one left.
bool WroteReference(const fs::path& image) {
  const bool same = bench::FileHolds(image, TheFiles().reference);
  std::error_code ignored;
  fs::remove(image, ignored);
  return same;
}

void OursProcess(benchmark::State& state) {
  Files& files = TheFiles();
  for (auto _ : state) {
    const bench::CHILD_RUN run = bench::RunChild(
        {VELMORA_HEXLOAD, files.hex.string(), files.toolImage.string()}, files.toolOut.string());
    if (run.exitCode != 0) {
      state.SkipWithError("velmora_hexload refused the file");
      break;
    }
    if (!WroteReference(files.toolImage)) {
      state.SkipWithError("velmora_hexload wrote other bytes than objcopy");
      break;
    }
    std::ifstream out(files.toolOut);
    size_t size = 0;
    double touched = 0;
    if (!(out >> size >> touched)) {
      state.SkipWithError("velmora_hexload did not say what it touched");
      break;
    }
    state.SetIterationTime(run.wallMs / 1000);
    bench::Record(kOursProcess, run.wallMs, run.cpuMs);
    files.touched.push_back(touched);
  }
}

void ObjcopyProcess(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    const bench::CHILD_RUN run = bench::RunChild(
        {"objcopy", "-I", "ihex", "-O", "binary", files.hex.string(), files.objcopyOut.string()});
    if (run.exitCode != 0 || !WroteReference(files.objcopyOut)) {
      state.SkipWithError("objcopy failed or wrote other bytes than before");
      break;
    }
    state.SetIterationTime(run.wallMs / 1000);
    bench::Record(kObjcopyProcess, run.wallMs, run.cpuMs);
  }
}

void DecodeInProcess(benchmark::State& state) {
  const Files& files = TheFiles();
  std::vector<uint8_t> image;
  for (auto _ : state) {
    HexFile hex;
    if (hex.LoadAndCheck(files.text) != HexLoadResult::kLoaded) {
      state.SkipWithError("the HEX text was refused");
      break;
    }
    hex.TakeImage(image);
    benchmark::DoNotOptimize(image.data());
  }
  if (image != files.bytes) state.SkipWithError("the image differs from the source");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.text.size()));
}

BENCHMARK(OursProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ObjcopyProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintVerdicts() {
  const Files& files = TheFiles();
  bench::PrintRatioVerdict("HEX load of an 8 MiB image, fresh processes", kOursProcess, "velmora_hexload",
                           kObjcopyProcess, "objcopy -I ihex -O binary", bench::Ratio::kTime,
                           bench::AtMost(kProcessRatio));
  const double bound = static_cast<double>(files.text.size() + kImageSize) / 1e6;
  if (!files.touched.empty()) {
    const double touched = bench::Quantile(files.touched, 1.0) / 1e6;
    std::ostringstream measure;
    std::ostringstream anchor;
    measure << "most memory a load touched " << touched << " MB of " << files.touched.size() << " loads";
    anchor << "text " << files.text.size() / 1e6 << " MB + image " << kImageSize / 1e6 << " MB";
    bench::PrintFigureVerdict("HEX load memory", measure.str(), touched, anchor.str(), bound,
                              bench::AtMostFigure(kTouchedShare * bound, " MB"));
  }
  const bench::MEDIANS decode = bench::MediansOf(kDecode);
  if (decode.count >= static_cast<size_t>(bench::kLeastRepetitions)) {
    const double gbps = static_cast<double>(files.text.size()) / 1e6 / decode.wallMs;
    const double cpuGbps = static_cast<double>(files.text.size()) / 1e6 / decode.cpuMs;
    std::ostringstream measure;
    measure << "decode " << gbps << " GB/s [CPU " << cpuGbps << " GB/s] of " << files.text.size() / 1e6
            << " MB text (median of " << decode.count << ")";
    bench::PrintFigureVerdict("HEX decode in process", measure.str(), gbps, "1 GB/s", kLeastGBps,
                              bench::AtLeast(kLeastGBps));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::Initialize(&argc, argv);
  if (!MakeFiles()) {
    std::cerr << "cannot make the 8 MiB HEX file with objcopy (binutils)\n";
    return 1;
  }
  bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintVerdicts();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(TheFiles().folder, ignored);
  return bench::ExitCode();
}
