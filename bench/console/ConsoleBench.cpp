// The main program's downloads and packages, each against its plain library: a 64 MiB file
// fetched from the loopback test server through CHttpDownloader and through plain libcurl
// (target: at least 0.8 of the plain rate), and a package of one 256 MiB entry unpacked by
// UnpackPackage and by zlib's own inflate of the same stream (target: at least half that
// rate, with the process's peak memory growing by less than 16 MiB while it unpacks).
#include <curl/curl.h>
#include <minizip/unzip.h>
#include <stdlib.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "console/HttpDownloader.h"
#include "console/UnpackPackage.h"
#include "testkit/PmServer.h"
#include "testkit/ZipBuilder.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 64u << 20;
constexpr size_t kEntrySize = 256u << 20;
constexpr size_t kPiece = 256u << 10;
constexpr double kMemoryLimitMiB = 16;

constexpr char kDownloader[] = "CHttpDownloader64MiB";
constexpr char kPlainCurl[] = "PlainLibcurl64MiB";
constexpr char kUnpack[] = "UnpackPackage256MiB";
constexpr char kInflate[] = "ZlibInflate256MiB";

struct Setup {
  testkit::CPmServer server;
  fs::path folder;
  fs::path package;      // the zip every unpacking starts from
  std::string deflated;  // the entry's raw deflate stream
  double peakGrowthMiB = 0;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

std::string Url() { return TheSetup().server.BaseUrl() + "files/big.bin"; }

// Text-like bytes that deflate to about half, so inflating does real work.
std::string MakeBytes(size_t size) {
  std::string bytes(size, '\0');
  std::mt19937 random(20240611);
  for (char& byte : bytes) byte = static_cast<char>('a' + random() % 16);
  return bytes;
}

bool ReadRawEntry(const fs::path& package, std::string& deflated) {
  unzFile zip = unzOpen64(package.c_str());
  if (zip == nullptr) return false;
  int method = 0;
  int level = 0;
  bool read = unzGoToFirstFile(zip) == UNZ_OK && unzOpenCurrentFile2(zip, &method, &level, 1) == UNZ_OK;
  std::vector<char> buffer(kPiece);
  int got = 0;
  while (read && (got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
    deflated.append(buffer.data(), static_cast<size_t>(got));
  read = read && got == 0 && method == Z_DEFLATED;
  unzCloseCurrentFile(zip);
  unzClose(zip);
  return read;
}

bool MakeSetup() {
  Setup& setup = TheSetup();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/consolebench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || !setup.server.Start()) return false;
  setup.folder = pattern;
  setup.server.AddFile("files/big.bin", MakeBytes(kFileSize));
  setup.package = setup.folder / "source.zip";
  return testkit::CZipBuilder().Add("entry.bin", MakeBytes(kEntrySize)).Save(setup.package) &&
         ReadRawEntry(setup.package, setup.deflated);
}

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Downloader(benchmark::State& state) {
  const fs::path file = TheSetup().folder / "ours.bin";
  CHttpDownloader downloader;
  for (auto _ : state) {
    if (!downloader.Download(Url().c_str(), file.c_str(), nullptr, nullptr)) {
      state.SkipWithError(("download failed: " + downloader.ErrorText()).c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

void PlainCurl(benchmark::State& state) {
  const fs::path file = TheSetup().folder / "plain.bin";
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    FILE* out = std::fopen(file.c_str(), "wb");
    curl_easy_setopt(curl, CURLOPT_URL, Url().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    const CURLcode code = curl_easy_perform(curl);
    std::fclose(out);
    if (code != CURLE_OK) {
      state.SkipWithError(curl_easy_strerror(code));
      break;
    }
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void Unpack(benchmark::State& state) {
  Setup& setup = TheSetup();
  const fs::path target = setup.folder / "firmdata/V1";
  for (auto _ : state) {
    state.PauseTiming();
    fs::create_directories(target);
    fs::copy_file(setup.package, target / "pack.zip", fs::copy_options::overwrite_existing);
    ResetPeakMemory();
    const long before = StatusKiB("VmRSS:");
    state.ResumeTiming();
    std::string reason;
    const bool unpacked = UnpackPackage((target / "pack.zip").string(), &reason, kEntrySize);
    state.PauseTiming();
    setup.peakGrowthMiB = std::max(setup.peakGrowthMiB, (StatusKiB("VmHWM:") - before) / 1024.0);
    state.ResumeTiming();
    if (!unpacked) {
      state.SkipWithError(reason.c_str());
      break;
    }
  }
  state.counters["peak_growth_MiB"] = setup.peakGrowthMiB;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

void Inflate(benchmark::State& state) {
  const std::string& deflated = TheSetup().deflated;
  const fs::path file = TheSetup().folder / "inflated.bin";
  std::vector<unsigned char> buffer(kPiece);
  for (auto _ : state) {
    z_stream stream{};
    FILE* out = std::fopen(file.c_str(), "wb");
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    int result = Z_OK;
    uLong crc = crc32(0, nullptr, 0);
    while (result == Z_OK) {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = inflate(&stream, Z_NO_FLUSH);
      const size_t produced = buffer.size() - stream.avail_out;
      crc = crc32(crc, buffer.data(), static_cast<uInt>(produced));
      std::fwrite(buffer.data(), 1, produced, out);
    }
    inflateEnd(&stream);
    std::fclose(out);
    benchmark::DoNotOptimize(crc);
    if (result != Z_STREAM_END) {
      state.SkipWithError("inflate failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

BENCHMARK(Downloader)->Name(kDownloader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainCurl)->Name(kPlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Unpack)->Name(kUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Inflate)->Name(kInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compares the benchmarks' median real times per iteration after the run (the median
// aggregate with repetitions; else the median of the runs).
class RatioReporter : public CMedianReporter {
 public:
  bool PrintRatios() const {
    const auto ours = MedianMs(kDownloader), plain = MedianMs(kPlainCurl);
    const auto unpack = MedianMs(kUnpack), inflate = MedianMs(kInflate);
    if (!ours || !plain || !unpack || !inflate) return false;
    const double fetchRatio = *plain / *ours;
    const double unpackRatio = *inflate / *unpack;
    const double growth = TheSetup().peakGrowthMiB;
    std::printf(
        "download: CHttpDownloader %.0f MiB/s, plain libcurl %.0f MiB/s, ratio %.2f (target at least 0.8): "
        "%s\n",
        64 / *ours * 1000, 64 / *plain * 1000, fetchRatio, fetchRatio >= 0.8 ? "met" : "MISSED");
    std::printf(
        "unpack: UnpackPackage %.0f MiB/s, zlib inflate %.0f MiB/s, ratio %.2f (target at least 0.5): %s\n",
        256 / *unpack * 1000, 256 / *inflate * 1000, unpackRatio, unpackRatio >= 0.5 ? "met" : "MISSED");
    std::printf("unpack: peak memory growth %.1f MiB (target below %.0f MiB): %s\n", growth, kMemoryLimitMiB,
                growth < kMemoryLimitMiB ? "met" : "MISSED");
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeSetup()) {
    std::cerr << "cannot start the test server or make the 256 MiB package\n";
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool printed = reporter.PrintRatios();
  benchmark::Shutdown();
  TheSetup().server.Stop();
  std::error_code ignored;
  fs::remove_all(TheSetup().folder, ignored);
  return printed ? 0 : 1;
}
