// A test's own program folder with the scripted prompt installed, and the file helpers the
// program loader tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "program/SerialNumberFile.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"

namespace velmora {

using Bytes = std::vector<uint8_t>;

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A full program header: name (12 bytes, 0xFF after it), serial number, code-option word,
// checksum, write limit, version.
inline Bytes FullHeader(const std::string& name, uint32_t serial, uint32_t codeOption, uint16_t checksum,
                        uint16_t limit, uint8_t version) {
  Bytes header(name.begin(), name.end());
  header.resize(12, 0xFF);
  for (int i = 3; i >= 0; --i)
    header.push_back(static_cast<uint8_t>(serial >> (8 * i)) ^ velmora::kSerialScramble);
  for (int i = 3; i >= 0; --i) header.push_back(static_cast<uint8_t>(codeOption >> (8 * i)));
  header.insert(header.end(), {static_cast<uint8_t>(checksum >> 8), static_cast<uint8_t>(checksum),
                               static_cast<uint8_t>(limit >> 8), static_cast<uint8_t>(limit), version});
  return header;
}

// An image of size bytes followed by the header.
inline Bytes ImageWith(size_t size, const Bytes& header, uint8_t fill = 0x3F) {
  Bytes bytes(size, fill);
  bytes.insert(bytes.end(), header.begin(), header.end());
  return bytes;
}

class LoaderTest : public testkit::SampleFolderTest {
 protected:
  LoaderTest() { SetCurrentPrompt(&prompt); }
  ~LoaderTest() override {
    SetCurrentPrompt(nullptr);
    for (const char* library : {"Drustel", "Fennick"}) std::filesystem::remove(ProfileFilePath(library));
  }

  // What an option-editor stand-in answers.
  static void WriteControlFile(const char* library, const std::string& text) {
    const std::filesystem::path file = ProfileFilePath(library);
    std::filesystem::create_directories(file.parent_path());
    testkit::WriteTextFile(file, text);
  }

  bool Asked(const std::string& text) const {
    for (const PROMPT_QUESTION& question : prompt.Asked()) {
      if (question.text == text) return true;
    }
    return false;
  }

  CScriptedPrompt prompt;
};

}  // namespace velmora
