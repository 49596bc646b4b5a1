// The option-editor stand-ins, loaded as the writer library loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ini.h"
#include "platform/library.h"
#include "platform/settings.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"
#include "velmora/CodeOption.h"

namespace velmora {

namespace {

using testkit::WriteTextFile;

namespace fs = std::filesystem;

class OptionEditorsTest : public testkit::ProgramFolderTest {
 protected:
  ~OptionEditorsTest() override {
    for (const char* library : {"Drustel", "Fennick"}) fs::remove(ProfileFilePath(library));
  }

  static void Control(const char* library, const std::string& text) {
    const fs::path file = ProfileFilePath(library);
    fs::create_directories(file.parent_path());
    WriteTextFile(file, text);
  }

  std::string Stored(const char* key) const {
    return ReadProfileValue("CODE_OP", key, (home / "codeoption.ini").string()).value_or("<none>");
  }

  template <class F>
  static F Export(const char* library) {
    const HMODULE module = LoadLibraryByName(library);
    EXPECT_NE(module, nullptr) << library;
    return module != nullptr ? reinterpret_cast<F>(GetProcAddress(module, "showcodeoption")) : nullptr;
  }
};

TEST_F(OptionEditorsTest, DrustelAnswersFromItsControlFileAndStoresAChosenWord) {
  const auto show = Export<PFN_DRUSTEL_SHOWCODEOPTION>("Drustel");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show("VLX8A04", 1, 1), -1);
  Control("Drustel",
          "[VLX8A04]\nword=0x3FFF\n[VLX8A]\nresult=3\nword=5\nkey=VLX8A04X\n[VLX8B16]\nresult=2\nword=9\n");
  EXPECT_EQ(show("VLX8A04", 1, 1), 1);
  EXPECT_EQ(Stored("VLX8A04"), "16383");
  EXPECT_EQ(show("VLX8A", 1, 0), 3);
  EXPECT_EQ(Stored("VLX8A04X"), "5");
  // Nothing to take over: the words stay.
  EXPECT_EQ(show("VLX8B16", 1, 1), 2);
  EXPECT_EQ(Stored("VLX8B16"), "<none>");
  EXPECT_EQ(show(nullptr, 1, 1), -1);
}

TEST_F(OptionEditorsTest, FennickKnowsAChipByItsNameOrItsBaseBody) {
  const auto show = Export<PFN_FENNICK_SHOWCODEOPTION>("Fennick.dll");
  ASSERT_NE(show, nullptr);
  velmora::CODE_OPTION_BUFFER buffer{};
  Control("Fennick", "[VLX8B16]\nword=42\n[VLX8A04]\nresult=0\nword=7\n");
  EXPECT_EQ(show("VLX8B16S", "VLX8B16", &buffer), 1);
  EXPECT_EQ(Stored("VLX8B16S"), "42");
  EXPECT_EQ(show("VLX8A04", "", &buffer), 0);
  EXPECT_EQ(Stored("VLX8A04"), "<none>");
  EXPECT_EQ(show("VLX32M128", "VLX32M128", &buffer), -1);
  EXPECT_EQ(show("VLX8B16", "", nullptr), -1);
}

// The caller takes the word from the file: a word left unstored must not pass for the chosen one.
TEST_F(OptionEditorsTest, AChosenWordThatCannotBeStoredIsNoAnswer) {
  const auto drustel = Export<PFN_DRUSTEL_SHOWCODEOPTION>("Drustel");
  const auto fennick = Export<PFN_FENNICK_SHOWCODEOPTION>("Fennick");
  ASSERT_NE(drustel, nullptr);
  ASSERT_NE(fennick, nullptr);
  Control("Drustel", "[VLX8A04]\nword=5\n[VLX8B16]\nresult=2\nword=9\n");
  Control("Fennick", "[VLX8A04]\nword=5\n[VLX8B16]\nresult=0\nword=9\n");
  fs::create_directories(home / "codeoption.ini");
  velmora::CODE_OPTION_BUFFER buffer{};
  EXPECT_EQ(drustel("VLX8A04", 1, 1), -1);
  EXPECT_EQ(fennick("VLX8A04", "", &buffer), -1);
  // Answers that store nothing stand.
  EXPECT_EQ(drustel("VLX8B16", 1, 1), 2);
  EXPECT_EQ(fennick("VLX8B16", "", &buffer), 0);
}

}  // namespace

}  // namespace velmora
