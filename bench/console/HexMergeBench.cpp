// The OK path of a local program set-up with an application and a boot image, two 4 MiB HEX
// files made by objcopy: both range checks, the merge and the merged file written, as the
// dialog runs them. Against it, the program load that follows: the writer library's HexFile
// reading the merged file into its image. The target is at most twice the load's time.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "console/HexMerge.h"
#include "console/ProgramLocalChecks.h"
#include "program/HexFile.h"
#include "testkit/Objcopy.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

constexpr size_t kImageSize = 4 * 1024 * 1024;
constexpr uint32_t kAppStart = 0x08000000;
constexpr uint32_t kBootStart = kAppStart + kImageSize;
constexpr char kSetUpName[] = "SetUpOkPathChecksMergeWrite";
constexpr char kLoadName[] = "LibraryLoadOfTheMergedFile";

struct Files {
  fs::path folder;
  fs::path app;
  fs::path boot;
  fs::path merged;
  std::vector<uint8_t> image;
};

Files& TheFiles() {
  static Files files;
  return files;
}

bool MakeHex(const fs::path& folder, const std::vector<uint8_t>& bytes, uint32_t address,
             const fs::path& hex) {
  const fs::path bin = folder / "part.bin";
  std::ofstream(bin, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return testkit::ObjcopyBinToHex(bin, hex, address);
}

bool MakeFiles() {
  Files& files = TheFiles();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mergebench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  files.folder = pattern;
  files.app = files.folder / "app.hex";
  files.boot = files.folder / "boot.hex";
  files.merged = files.folder / "TempMerge.hex";
  files.image.resize(2 * kImageSize);
  std::mt19937 random(20261217);
  for (uint8_t& byte : files.image) byte = static_cast<uint8_t>(random());
  const std::vector<uint8_t> app(files.image.begin(), files.image.begin() + kImageSize);
  const std::vector<uint8_t> boot(files.image.begin() + kImageSize, files.image.end());
  return MakeHex(files.folder, app, kAppStart, files.app) &&
         MakeHex(files.folder, boot, kBootStart, files.boot);
}

void SetUpOkPath(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    // As the dialog's OK runs them: each file read once for its check and the merge.
    CHexFileCache read;
    CHexMergeSet set;
    bool done =
        CheckAddressRanges(files.app.string(), kImageSize, kAppStart, kBootStart - 1, 0, 0, 0, &read) &&
        CheckAddressRanges(files.boot.string(), kImageSize, kBootStart, kBootStart + kImageSize - 1, 0, 0, 0,
                           &read);
    for (const fs::path* file : {&files.app, &files.boot}) {
      const CHexMergeSet* part = done ? read.Read(file->string()) : nullptr;
      done = part != nullptr;
      if (done) set.MergeFileSet(*part);
    }
    done = done && set.WriteMergedFile(files.merged.string()) == 1;
    if (!done) {
      state.SkipWithError("the set-up refused the files");
      break;
    }
  }
}

void LibraryLoad(benchmark::State& state) {
  const Files& files = TheFiles();
  std::vector<uint8_t> image;
  for (auto _ : state) {
    HexFile hex;
    if (!hex.Load(files.merged.c_str())) {
      state.SkipWithError("the library refused the merged file");
      break;
    }
    hex.ToImage(image);
    benchmark::DoNotOptimize(image.data());
  }
  if (image != files.image) state.SkipWithError("the merged image differs from the two sources");
}

BENCHMARK(SetUpOkPath)->Name(kSetUpName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibraryLoad)->Name(kLoadName)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeFiles()) {
    std::cerr << "cannot make the two 4 MiB HEX files with objcopy (binutils)\n";
    return 1;
  }
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool printed = reporter.PrintRatioAtMost(kSetUpName, "set-up", kLoadName, "library load", 2.0);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(TheFiles().folder, ignored);
  return printed ? 0 : 1;
}
