// The program-file loader as a whole, in a copy of the sample program folder, on any file:
// headers, serial-number files, old-format upgrades (with the option-editor stand-ins),
// 32-bit programs and bodies named by the caller or chosen by the operator, then the boot
// merges of the same bytes. A load that succeeds leaves a described program with its data;
// one that fails says why or that the operator stopped; a merged text is record lines that
// end with an end record.
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/FileHelpers.h"
#include "platform/prompt.h"
#include "program/BodyFiles.h"
#include "program/BootMerge.h"
#include "program/ProgramFileLoader.h"
#include "program/SerialNumberFile.h"
#include "testkit/ProgramFolder.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TempFolder.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// The loader takes a path: the program goes to a file of the program folder under a chosen
// extension, as an operator's file would.
constexpr const char* kExtensions[] = {".bin", ".hex", ".vln", ".HEX", ".VLN", ""};
constexpr const char* kBodyNames[] = {"",          "VLX8A04",   "vlx8b16", "VLX8B16S",
                                      "VLX32M128", "VLX32W484", "VLX8I05", "../MCU8"};
// What the sample folder's bodies and the 32-bit groups are named as base bodies.
constexpr const char* kBaseNames[] = {"", "VLX32M128", "VLX32W488", "VLX8A04", "DWQ4721T boot"};
constexpr const char* kSeries[] = {"", "VLX8A", "VLX32M", "VL17H498", "VLX8B"};

class CFixture {
 public:
  CFixture()
      : config_("cfg"),
        configHome_("XDG_CONFIG_HOME", config_.Path().c_str()),
        libraries_("TAVISTO_LIBDIR", VELMORA_LIBRARY_DIR),
        folder_(testkit::ProgramContent::kSampleData) {
    fs::create_directories(config_.Path() / "Velmora");
    // The editors know two of the sample bodies each; the others are unknown to both.
    testkit::WriteTextFile(config_.Path() / "Velmora/Drustel.ini",
                           "[VLX8A04]\nresult=1\nword=0x1ABC\n[VLX8I05]\nresult=0\n");
    testkit::WriteTextFile(config_.Path() / "Velmora/Fennick.ini",
                           "[VLX8B16]\nword=77\n[VLX8B16S]\nresult=2\n");
    FUZZ_CHECK(LoadFileBytes((Home() / "MCU8/Bootloader.hex").c_str(), bootText_) != 0);
  }

  const fs::path& Home() const { return folder_.Path(); }
  const std::vector<uint8_t>& BootText() const { return bootText_; }

 private:
  testkit::CTempFolder config_;
  testkit::CScopedEnv configHome_;
  testkit::CScopedEnv libraries_;
  testkit::CProgramFolder folder_;
  std::vector<uint8_t> bootText_;
};

CFixture& Fixture() {
  static CFixture fixture;
  return fixture;
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) {
  FUZZ_CHECK(WriteFileBytes(path.c_str(), bytes) == 1);
}

// The body record the caller hands in: empty, a body loaded before, or one described in
// memory (a server's body) naming a base body.
BODY_XML EntryBody(CFuzzInput& input) {
  BODY_XML body;
  switch (input.Pick(3)) {
    case 1:
      // Some names name no body: the record then stays empty, which the loader must take too.
      static_cast<void>(LoadBodyXml(kBodyNames[input.Pick(std::size(kBodyNames))], body));
      break;
    case 2: {
      Json::Value& properties = body.bodyFile.json["Properties"];
      properties["BodyName"] = body.bodyName = input.Text();
      properties["BodySeries"] = kSeries[input.Pick(std::size(kSeries))];
      properties["BaseBodyName"] = kBaseNames[input.Pick(std::size(kBaseNames))];
      properties["ProFileSize"] = std::to_string(input.Word() & 0x3FFFF);
      break;
    }
    default:
      break;
  }
  body.source = static_cast<int32_t>(input.Pick(3));
  return body;
}

void AnswerDialogs(CFuzzInput& input, CScriptedPrompt& prompt) {
  if (input.Flag()) {
    Json::Value choice;
    choice["body"] = kBodyNames[input.Pick(std::size(kBodyNames))];
    choice["start"] = input.Text();
    prompt.AnswerDialog(kSelectChipDialog, IDOK, choice.toStyledString());
  }
  if (input.Flag())
    prompt.AnswerDialog(kSelectPackageDialog, IDOK, input.Flag() ? R"({"package":"DIP8"})" : "[");
}

void CheckLoad(bool loaded, const CProgramFileLoader& loader, const fs::path& path, const BODY_XML& body,
               const PROGRAM_INFO& program) {
  if (!loaded) {
    FUZZ_CHECK(!loader.errorText.empty() || loader.cancelled == 1);
    return;
  }
  FUZZ_CHECK(program.filePath == path.string());
  FUZZ_CHECK(!body.bodyName.empty());
  FUZZ_CHECK(program.description.isObject() && program.programData.isObject());
  FUZZ_CHECK(program.programData["HexData"].isObject());
  const PROGRAM_BUFFER* buffer = program.FindBuffer("program");
  FUZZ_CHECK(buffer != nullptr && buffer->size == buffer->data.size());
}

// Every line of a merged text is a record line ending in CR LF, and the last is an end record.
void CheckMergedText(const fs::path& path) {
  std::vector<uint8_t> merged;
  FUZZ_CHECK(LoadFileBytes(path.c_str(), merged) == 1);
  const std::string text(merged.begin(), merged.end());
  FUZZ_CHECK(text.size() >= 13 && text.ends_with("\r\n"));
  size_t last = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos && text[start] == ':');
    last = start;
    start = end + 2;
  }
  FUZZ_CHECK(text.compare(last + 7, 2, "01") == 0);
}

// How the bytes are merged with a boot file, taken before the file's bytes.
struct MERGE_CHOICE {
  bool wanted = false;
  std::vector<uint8_t> boot;
  uint32_t limit = 0;
};

MERGE_CHOICE ChooseMerge(CFuzzInput& input) {
  MERGE_CHOICE choice;
  choice.wanted = input.Flag();
  const std::span<const uint8_t> piece = input.Piece();
  choice.boot = input.Flag() ? Fixture().BootText() : std::vector<uint8_t>(piece.begin(), piece.end());
  const uint32_t limits[] = {kBootMergeLimit, kBootMergeLimit32Bit, input.Word()};
  choice.limit = limits[input.Pick(std::size(limits))];
  return choice;
}

void MergeBoot(const MERGE_CHOICE& choice, std::span<const uint8_t> file) {
  const fs::path output = Fixture().Home() / "merged.hex";
  const std::vector<uint8_t> program(file.begin(), file.end());
  CProgramFileLoader loader;
  fs::remove(output);
  if (loader.MergeHexText(program, choice.boot, output.c_str(), choice.limit) == 1) CheckMergedText(output);
  const fs::path bootFile = Fixture().Home() / "MCU8/Bootloader.hex";
  const int built = BuildBootImage(program, bootFile.c_str(), output.c_str());
  FUZZ_CHECK(built == (program.size() >= 16406 && Fixture().BootText().size() >= 2048 ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path home = Fixture().Home();
  CFuzzInput input(data, size);
  const fs::path path = home / (std::string("program") + kExtensions[input.Pick(std::size(kExtensions))]);
  const char* bodyName = kBodyNames[input.Pick(std::size(kBodyNames))];
  BODY_XML body = EntryBody(input);
  PROGRAM_INFO program;
  program.rawFile = input.Flag();
  if (input.Flag()) program.programData["package"] = "SOP8";
  CScriptedPrompt prompt;
  AnswerDialogs(input, prompt);
  const MERGE_CHOICE merge = ChooseMerge(input);
  const std::span<const uint8_t> file = input.Rest();

  // What earlier runs left behind must not steer this one.
  fs::remove(home / "codeoption.ini");
  WriteFile(path, file);
  SetCurrentPrompt(&prompt);
  CProgramFileLoader loader;
  const bool loaded = loader.Load(path.c_str(), body, program, *bodyName != '\0' ? bodyName : nullptr);
  CheckLoad(loaded, loader, path, body, program);
  if (merge.wanted) MergeBoot(merge, file);
  SetCurrentPrompt(nullptr);
  return 0;
}

}  // namespace velmora
