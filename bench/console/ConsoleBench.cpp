// The main program's downloads and packages, each against its plain library in the same run: a
// 64 MiB file fetched from the loopback test server through CHttpDownloader and through plain
// libcurl (goal: at least 0.8 of the plain speed), and a package of one 256 MiB entry unpacked
// by UnpackPackage and by zlib's own inflate of the same entry, read from the same package file
// and written to a file (goal: at least 0.8 of zlib's speed, with the process's peak memory
// growing by less than 16 MiB while it unpacks). The unpack is given a size limit of the entry's
// size: its own limit is far below the bytes a speed is worth measuring on.
// After each run, untimed, the downloaded file must hold the served bytes and the unpacked
// folder the entry alone, with its bytes (size and CRC-32 of what was packed): a run whose
// result differs fails.
#include <curl/curl.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <stdlib.h>
#include <unistd.h>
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

#include "BenchReport.h"
#include "FileBytes.h"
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
constexpr double kLeastShare = 0.8;

constexpr char kDownloader[] = "CHttpDownloader64MiB";
constexpr char kPlainCurl[] = "PlainLibcurl64MiB";
constexpr char kUnpack[] = "UnpackPackage256MiB";
constexpr char kInflate[] = "ZlibInflate256MiB";

struct Setup {
  testkit::CPmServer server;
  fs::path folder;
  fs::path package;  // the zip every unpacking starts from
  // Where the entry's deflated data lies in the package, and how long it is.
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;
  uLong crc = 0;
  std::vector<uint8_t> served;
  // The CRC-32 of the bytes packed, taken from them, not from the package.
  uLong packedCrc = 0;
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

bool FindEntryData(const fs::path& package, Setup& setup) {
  unzFile zip = unzOpen64(package.c_str());
  if (zip == nullptr) return false;
  unz_file_info64 info{};
  int method = 0;
  int level = 0;
  const bool found = unzGoToFirstFile(zip) == UNZ_OK &&
                     unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
                     unzOpenCurrentFile2(zip, &method, &level, 1) == UNZ_OK && method == Z_DEFLATED;
  if (found) {
    setup.dataOffset = unzGetCurrentFileZStreamPos64(zip);
    setup.dataSize = info.compressed_size;
    setup.crc = info.crc;
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return found;
}

bool MakeSetup() {
  Setup& setup = TheSetup();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/consolebench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || !setup.server.Start()) return false;
  setup.folder = pattern;
  const std::string served = MakeBytes(kFileSize);
  setup.server.AddFile("files/big.bin", served);
  setup.served.assign(served.begin(), served.end());
  setup.package = setup.folder / "source.zip";
  const std::string packed = MakeBytes(kEntrySize);
  setup.packedCrc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(packed.data()),
                          static_cast<uInt>(packed.size()));
  return testkit::CZipBuilder().Add("entry.bin", packed).Save(setup.package) &&
         FindEntryData(setup.package, setup);
}

// The file's size and CRC-32, read in pieces.
bool SizeAndCrc(const fs::path& file, uint64_t& size, uLong& crc) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return false;
  std::vector<unsigned char> piece(kPiece);
  size = 0;
  crc = crc32(0, nullptr, 0);
  for (size_t count; (count = std::fread(piece.data(), 1, piece.size(), in)) > 0; size += count)
    crc = crc32(crc, piece.data(), static_cast<uInt>(count));
  const bool read = std::ferror(in) == 0;
  std::fclose(in);
  return read;
}

// The unpacked folder holds the entry alone, with the bytes that were packed.
bool UnpackedTheEntry(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    found.push_back(entry.path());
  uint64_t size = 0;
  uLong crc = 0;
  return !error && found.size() == 1 && found[0].filename() == "entry.bin" &&
         SizeAndCrc(found[0], size, crc) && size == kEntrySize && crc == TheSetup().packedCrc;
}

// The last download's file, checked untimed.
void CheckDownloaded(benchmark::State& state, const fs::path& file) {
  if (!bench::FileHolds(file, TheSetup().served))
    state.SkipWithError("the downloaded file differs from the served one");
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
  std::error_code ignored;
  fs::remove(file, ignored);
  CHttpDownloader downloader;
  for (auto _ : state) {
    if (!downloader.Download(Url().c_str(), file.c_str(), nullptr, nullptr)) {
      state.SkipWithError(("download failed: " + downloader.ErrorText()).c_str());
      return;
    }
  }
  CheckDownloaded(state, file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

void PlainCurl(benchmark::State& state) {
  const fs::path file = TheSetup().folder / "plain.bin";
  std::error_code ignored;
  fs::remove(file, ignored);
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
  CheckDownloaded(state, file);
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
    state.PauseTiming();
    const bool whole = UnpackedTheEntry(target);
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the unpacked folder does not hold the packed entry alone");
      break;
    }
  }
  state.counters["peak_growth_MiB"] = setup.peakGrowthMiB;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

// zlib's inflate of the entry as the package holds it: its deflated data read from the
// package file in 1 MiB pieces, inflated, its CRC-32 taken, written to a new file.
bool InflateEntry(const Setup& setup, const fs::path& file) {
  const int package = open(setup.package.c_str(), O_RDONLY | O_CLOEXEC);
  FILE* out = std::fopen(file.c_str(), "wb");
  std::vector<unsigned char> input(1 << 20);
  std::vector<unsigned char> output(kPiece);
  z_stream stream{};
  inflateInit2(&stream, -MAX_WBITS);
  uLong crc = crc32(0, nullptr, 0);
  uint64_t offset = setup.dataOffset;
  uint64_t left = setup.dataSize;
  int result = Z_OK;
  while (result == Z_OK && package >= 0 && out != nullptr) {
    if (stream.avail_in == 0 && left > 0) {
      const auto count = static_cast<size_t>(std::min<uint64_t>(left, input.size()));
      if (pread(package, input.data(), count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count)) break;
      offset += count;
      left -= count;
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(count);
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = output.size() - stream.avail_out;
    crc = crc32(crc, output.data(), static_cast<uInt>(produced));
    if (std::fwrite(output.data(), 1, produced, out) != produced) break;
  }
  inflateEnd(&stream);
  if (out != nullptr) std::fclose(out);
  if (package >= 0) close(package);
  return result == Z_STREAM_END && crc == setup.crc;
}

void Inflate(benchmark::State& state) {
  const Setup& setup = TheSetup();
  const fs::path file = setup.folder / "inflated.bin";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove(file, ignored);
    state.ResumeTiming();
    if (!InflateEntry(setup, file)) {
      state.SkipWithError("inflate failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

BENCHMARK(Downloader)->Name(kDownloader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainCurl)->Name(kPlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Unpack)->Name(kUnpack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Inflate)->Name(kInflate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintVerdicts() {
  bench::PrintRatioVerdict("Download of 64 MiB from the loopback server", kDownloader, "CHttpDownloader",
                           kPlainCurl, "plain libcurl", bench::Ratio::kSpeed, bench::AtLeast(kLeastShare));
  bench::PrintRatioVerdict("Tool updater unpack, one 256 MiB entry", kUnpack, "UnpackPackage", kInflate,
                           "zlib inflate of the entry from the package", bench::Ratio::kSpeed,
                           bench::AtLeast(kLeastShare));
  char growth[64];
  std::snprintf(growth, sizeof growth, "peak memory growth %.1f MiB", TheSetup().peakGrowthMiB);
  bench::PrintFigureVerdict("Tool updater unpack memory", growth, TheSetup().peakGrowthMiB, "16 MiB",
                            kMemoryLimitMiB, bench::AtMostFigure(kMemoryLimitMiB, " MiB"));
}

}  // namespace

int main(int argc, char** argv) {
  bench::Initialize(&argc, argv);
  if (!MakeSetup()) {
    std::cerr << "cannot start the test server or make the 256 MiB package\n";
    return 1;
  }
  bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintVerdicts();
  benchmark::Shutdown();
  TheSetup().server.Stop();
  std::error_code ignored;
  fs::remove_all(TheSetup().folder, ignored);
  return bench::ExitCode();
}
