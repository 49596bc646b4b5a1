// A simulated version 0 writer on a virtual HID device, reached through the writer library
// loaded from its file as the main program loads it, with a chip body of 8 MiB: the program
// file loaded, and the writer's buffer and chip 1 read through the library, so the memory
// window's three buffers hold what the library made of the writer's answers.
//
// The writer holds its program as after an earlier session's download: the library pauses
// 10 ms after each of a download's 32,768 chunks of 256 bytes, five and a half minutes for
// 8 MiB. It is sent the write configuration that a download starts with, which tells it how
// much of its buffer is program and how much of a chip a read brings.
#pragma once

#include <json/value.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TextHelpers.h"
#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "writer/BenchWriter.h"

namespace velmora::bench {

// A body of the sample 8-bit series, 4M words.
inline constexpr char kLargeBody[] = "VLX8B8M";
inline constexpr size_t kLargeChipBytes = size_t{8} << 20;

class LoadedWriterScene {
 public:
  LoadedWriterScene() {
    m_previous = SetCurrentPrompt(&m_prompt);
    m_prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP16"})");
  }
  ~LoadedWriterScene() {
    m_writer.host.Release();
    SetCurrentPrompt(m_previous);
  }
  LoadedWriterScene(const LoadedWriterScene&) = delete;
  LoadedWriterScene& operator=(const LoadedWriterScene&) = delete;

  // Loads the library from the folder, gives the writer its buffer and a chip holding the
  // bytes, loads the program data as a program file and reads the writer and chip 1. False
  // when any step failed.
  [[nodiscard]] bool Open(const char* libraryFolder, const std::vector<uint8_t>& program,
                          const std::vector<uint8_t>& writerBuffer, const std::vector<uint8_t>& chip) {
    setenv("TAVISTO_LIBDIR", libraryFolder, 0);
    if (!AddLargeBody() || !WriteProgramFile(program)) return false;
    const size_t index = m_station.AddWriter(testkit::SimTransport::kHid);
    writersim::CSimChip chipMemory(kLargeChipBytes);
    if (!chipMemory.Program(chip)) return false;
    m_station.Writer(index).InsertChip(1, chipMemory);
    m_station.Writer(index).SetWriterBuffer(writerBuffer);
    return m_writer.host.Start() && m_writer.OpenWithProgram(ProgramFile()) &&
           SendWriteConfig(program.size()) && Read("writer") && Read("chip1") && QueryDevice();
  }

  // Whether the library's buffer (0 program, 1 writer, 2 chip 1) starts with the bytes.
  bool Holds(int bufferId, const std::vector<uint8_t>& bytes) const {
    IMemoryAccess* memory = Commander()->GetMemoryAccess(m_writer.id);
    std::vector<uint8_t> shown(bytes.size());
    const auto count = static_cast<uint32_t>(shown.size());
    return memory != nullptr &&
           memory->ReadMemory(bufferId, 0, shown.data(), count) == static_cast<int>(count) && shown == bytes;
  }

  IWriterCommander* Commander() const { return m_writer.host.Commander(); }
  uint32_t WriterId() const { return m_writer.id; }
  // The writer's chips, as its device query tells the main program.
  int ChipCount() const { return m_chipCount; }

 private:
  std::filesystem::path ProgramFile() const { return m_station.Home() / "memoryview.bin"; }

  static std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }

  // The sample body with every space of 8K words made 4M words.
  bool AddLargeBody() const {
    const std::filesystem::path series = m_station.Home() / "MCU8/body/VLX8B";
    const std::filesystem::path folder = series / kLargeBody;
    std::filesystem::create_directories(folder);
    for (const char* suffix : {".xml", "Pro.xml"}) {
      std::string text = ReadText(series / "VLX8B16" / (std::string("VLX8B16") + suffix));
      ReplaceAll(text, "VLX8B16", kLargeBody);
      ReplaceAll(text, ">0x2000<", ">0x400000<");
      std::ofstream(folder / (kLargeBody + std::string(suffix))) << text;
    }
    return std::filesystem::exists(folder / (kLargeBody + std::string(".xml")));
  }

  // The data, then the sample program's header naming the large body.
  bool WriteProgramFile(const std::vector<uint8_t>& program) const {
    const std::string sample = ReadText(m_station.Home() / "samples/VLX8B16_demo.bin");
    constexpr size_t kSampleData = 0x4000;
    if (sample.size() <= kSampleData) return false;
    std::string header = sample.substr(kSampleData);
    header.replace(0, sizeof kLargeBody - 1, kLargeBody);
    std::ofstream out(ProgramFile(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    return out.good();
  }

  // The write configuration as a download sends it: the program's bytes less one, then the
  // chip's read space in words less one, both big-endian at their offsets.
  bool SendWriteConfig(size_t programBytes) {
    constexpr int kWriteConfig = 0x09;
    std::vector<uint8_t> payload(29, 0);
    const auto put = [&payload](size_t at, uint32_t value) {
      for (size_t i = 0; i < 4; ++i) payload[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(6, static_cast<uint32_t>(programBytes - 1));
    put(10, static_cast<uint32_t>(kLargeChipBytes / 2 - 1));
    put(14, static_cast<uint32_t>(kLargeChipBytes / 2 - 1));
    Json::Value send;
    send["cmd"] = "dev.sendcmd";
    send["devcmd"] = kWriteConfig;
    send["data"] = BytesToHexString(payload.data(), payload.size());
    return m_writer.Run(send).code == 1;
  }

  bool Read(const char* channel) {
    Json::Value read;
    read["cmd"] = "buffer.read";
    read["channel"] = channel;
    read["retdata"] = "0";
    return m_writer.Run(read).code == 1;
  }

  bool QueryDevice() {
    const Json::Value info = m_writer.Run("query.devinfo").json;
    m_chipCount = info["_maxChipNum"].asInt();
    return m_chipCount >= 1;
  }

  testkit::CSimStation m_station{testkit::ProgramContent::kSampleData};
  CScriptedPrompt m_prompt;
  IPrompt* m_previous = nullptr;
  BENCH_WRITER m_writer;
  int m_chipCount = 0;
};

}  // namespace velmora::bench
