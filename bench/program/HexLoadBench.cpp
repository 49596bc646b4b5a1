// Loading an 8 MiB program image from Intel HEX, every record checksum checked, against
// objcopy's conversion of the same file. The target is at most half of objcopy's time.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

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
#include "program/HexFile.h"

using namespace velmora;

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kImageSize = 8 * 1024 * 1024;
constexpr char kOursName[] = "HexFileValidateLoadToImage";
constexpr char kObjcopyName[] = "ObjcopyHexToBinary";

struct Files {
  fs::path folder;
  fs::path image;
  fs::path hex;
  fs::path objcopyOut;
  std::vector<uint8_t> bytes;
};

Files& TheFiles() {
  static Files files;
  return files;
}

bool Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeFiles() {
  Files& files = TheFiles();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/hexbench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  files.folder = pattern;
  files.image = files.folder / "image.bin";
  files.hex = files.folder / "image.hex";
  files.objcopyOut = files.folder / "objcopy.bin";
  files.bytes.resize(kImageSize);
  std::mt19937 random(20240611);
  for (uint8_t& byte : files.bytes) byte = static_cast<uint8_t>(random());
  std::ofstream(files.image, std::ios::binary)
      .write(reinterpret_cast<const char*>(files.bytes.data()),
             static_cast<std::streamsize>(files.bytes.size()));
  return Run({"objcopy", "-I", "binary", "-O", "ihex", files.image.string(), files.hex.string()});
}

void ObjcopyHexToBinary(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    if (!Run({"objcopy", "-I", "ihex", "-O", "binary", files.hex.string(), files.objcopyOut.string()})) {
      state.SkipWithError("objcopy failed");
      break;
    }
  }
}

void HexFileValidateLoadToImage(benchmark::State& state) {
  const Files& files = TheFiles();
  std::vector<uint8_t> image;
  for (auto _ : state) {
    velmora::HexFile hex;
    if (!velmora::ValidateHexFile(files.hex.c_str()) || !hex.Load(files.hex.c_str())) {
      state.SkipWithError("the HEX file was refused");
      break;
    }
    hex.ToImage(image);
    benchmark::DoNotOptimize(image.data());
  }
  if (image != files.bytes) state.SkipWithError("the image differs from the source");
}

BENCHMARK(ObjcopyHexToBinary)->Name(kObjcopyName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HexFileValidateLoadToImage)->Name(kOursName)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeFiles()) {
    std::cerr << "cannot make the 8 MiB HEX file with objcopy (binutils)\n";
    return 1;
  }
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool printed = reporter.PrintRatioAtMost(kOursName, "HexFile", kObjcopyName, "objcopy", 0.5);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(TheFiles().folder, ignored);
  return printed ? 0 : 1;
}
