// The OK path of a local program set-up with an application and a boot image, two 4 MiB HEX
// files made by objcopy: both range checks, the merge and the merged file written, as the
// dialog runs them.
//   As fresh processes, against objcopy doing the same merge (the boot file made binary, then
//   added to the application's HEX as a section). Goal: at most 0.5 times objcopy's time.
//   In this process, beside the writer library's load of the merged file (read, decoded with
//   every checksum tested, made its image), for information.
// After each run, untimed, the merged file each side wrote must hold the two sources' image as
// objcopy reads it, and the library's load that image: a run whose image differs fails.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "ChildProcess.h"
#include "FileBytes.h"
#include "SetUpMerge.h"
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
constexpr char kSetUpProcess[] = "velmora_hexmerge process";
constexpr char kObjcopyProcess[] = "objcopy merge processes";
constexpr double kWithinObjcopy = 0.5;

struct Files {
  fs::path folder;
  fs::path app;
  fs::path boot;
  // What the set-up writes in this process, and what the library loads.
  fs::path merged;
  fs::path loaded;
  std::vector<uint8_t> image;
};

Files& TheFiles() {
  static Files files;
  return files;
}

std::string In(const char* name) { return (TheFiles().folder / name).string(); }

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
  files.loaded = files.folder / "loaded.hex";
  files.image.resize(2 * kImageSize);
  std::mt19937 random(20261217);
  for (uint8_t& byte : files.image) byte = static_cast<uint8_t>(random());
  const std::vector<uint8_t> app(files.image.begin(), files.image.begin() + kImageSize);
  const std::vector<uint8_t> boot(files.image.begin() + kImageSize, files.image.end());
  return MakeHex(files.folder, app, kAppStart, files.app) &&
         MakeHex(files.folder, boot, kBootStart, files.boot);
}

std::vector<bench::SET_UP_FILE> SetUpFiles() {
  const Files& files = TheFiles();
  return {{files.app.string(), kImageSize, kAppStart, kBootStart - 1},
          {files.boot.string(), kImageSize, kBootStart, kBootStart + kImageSize - 1}};
}

// The merged file's image as objcopy reads it, checked untimed. The file goes, so that no run
// passes on what an earlier one left.
bool HoldsTheImage(const fs::path& merged) {
  const fs::path image = TheFiles().folder / "check.bin";
  const bool same = testkit::ObjcopyHexToBin(merged, image) && bench::FileHolds(image, TheFiles().image);
  std::error_code ignored;
  fs::remove(merged, ignored);
  fs::remove(image, ignored);
  return same;
}

void SetUpOkPath(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    if (!bench::SetUpMerge(SetUpFiles(), files.merged.string())) {
      state.SkipWithError("the set-up refused the files");
      return;
    }
  }
  if (!HoldsTheImage(files.merged)) state.SkipWithError("the set-up's merged file holds another image");
}

void LibraryLoad(benchmark::State& state) {
  const Files& files = TheFiles();
  std::vector<uint8_t> image;
  for (auto _ : state) {
    if (LoadHexImage(files.loaded.c_str(), image) != HexLoadResult::kLoaded) {
      state.SkipWithError("the library refused the merged file");
      break;
    }
    benchmark::DoNotOptimize(image.data());
  }
  if (image != files.image)
    state.SkipWithError("the library's image of the merged file differs from the sources");
}

void SetUpProcess(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    const bench::CHILD_RUN run =
        bench::RunChild({VELMORA_HEXMERGE, In("tool-merge.hex"), files.app.string(), files.boot.string()});
    if (run.exitCode != 0 || !HoldsTheImage(In("tool-merge.hex"))) {
      state.SkipWithError("velmora_hexmerge failed or its merged file holds another image");
      break;
    }
    state.SetIterationTime(run.wallMs / 1000);
    bench::Record(kSetUpProcess, run.wallMs, run.cpuMs);
  }
}

// objcopy merges HEX files in two steps: the boot file made binary, then added to the
// application's HEX as a section at its address.
void ObjcopyMergeProcesses(benchmark::State& state) {
  const Files& files = TheFiles();
  const std::string address = std::to_string(kBootStart);
  for (auto _ : state) {
    const bench::CHILD_RUN binary =
        bench::RunChild({"objcopy", "-I", "ihex", "-O", "binary", files.boot.string(), In("boot.bin")});
    const bench::CHILD_RUN merge =
        bench::RunChild({"objcopy", "-I", "ihex", "-O", "ihex", "--add-section", ".boot=" + In("boot.bin"),
                         "--set-section-flags", ".boot=alloc,load,contents", "--change-section-address",
                         ".boot=" + address, files.app.string(), In("objcopy-merge.hex")});
    if (binary.exitCode != 0 || merge.exitCode != 0 || !HoldsTheImage(In("objcopy-merge.hex"))) {
      state.SkipWithError("objcopy failed or its merged file holds another image");
      break;
    }
    state.SetIterationTime((binary.wallMs + merge.wallMs) / 1000);
    bench::Record(kObjcopyProcess, binary.wallMs + merge.wallMs, binary.cpuMs + merge.cpuMs);
  }
}

// The set-up reads the files and writes the merged one on several threads: the CPU column is the
// process's, on both sides.
BENCHMARK(SetUpOkPath)
    ->Name(kSetUpName)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(LibraryLoad)
    ->Name(kLoadName)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(SetUpProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ObjcopyMergeProcesses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Initialize(&argc, argv);
  // The merged file is there before the first load, whichever order the repetitions take.
  if (!MakeFiles() || !bench::SetUpMerge(SetUpFiles(), TheFiles().loaded.string())) {
    std::cerr << "cannot make the two 4 MiB HEX files with objcopy (binutils) and merge them\n";
    return 1;
  }
  bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintRatioVerdict("Program set-up merge of two 4 MiB HEX files, fresh processes", kSetUpProcess,
                           "velmora_hexmerge", kObjcopyProcess,
                           "objcopy (boot made binary, added as a section)", bench::Ratio::kTime,
                           bench::AtMost(kWithinObjcopy));
  bench::PrintRatioVerdict("Program set-up OK path in process, beside the library's load", kSetUpName,
                           "set-up", kLoadName, "library load of the merged file", bench::Ratio::kTime,
                           bench::NoGoal());
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(TheFiles().folder, ignored);
  return bench::ExitCode();
}
