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

// Tests script each editor library through an INI control file, call the function it exports, and
// check both the returned number and what was left in codeoption.ini under the home folder.
// Control writes the script, Export loads the library and finds the function, and Stored reads a
// word back. A script must be written before the call it is meant to steer, but may come after the
// library is loaded. The control files are shared between tests, so the fixture's destructor
// deletes them.
class OptionEditorsTest : public testkit::ProgramFolderTest {
 protected:
  ~OptionEditorsTest() override {
    // Removing a file that does not exist is no error here, so a test need not have scripted all
    // three libraries.
    for (const char* library : {"Drustel", "Fennick", "Larkspin"}) fs::remove(ProfileFilePath(library));
  }

  static void Control(const char* library, const std::string& text) {
    const fs::path file = ProfileFilePath(library);
    fs::create_directories(file.parent_path());
    WriteTextFile(file, text);
  }

  std::string Stored(const char* key) const {
    return ReadProfileValue("CODE_OP", key, (home / "codeoption.ini").string()).value_or("<none>");
  }

  // The cast is unchecked, so F must match the signature behind the name. A failed load or lookup
  // gives null, which callers must assert on before calling. The module is not freed here, so the
  // pointer stays usable after the return.
  template <class F>
  static F Export(const char* library, const char* name = "showcodeoption") {
    const HMODULE module = LoadLibraryByName(library);
    EXPECT_NE(module, nullptr) << library;
    return module != nullptr ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
  }
};

TEST_F(OptionEditorsTest, DrustelAnswersFromItsControlFileAndStoresAChosenWord) {
  const auto show = Export<PFN_DRUSTEL_SHOWCODEOPTION>("Drustel");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show("VLX8A04", 1, 1), -1);
  // A section without a result line answers 1. The word 0x3FFF is stored in decimal, as 16383, and
  // a key line changes the name it is stored under.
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

TEST_F(OptionEditorsTest, DrustelLeavesTheIcdFlashAndIndexedWordsItsControlFileScripts) {
  const auto show = Export<PFN_DRUSTEL_SHOWCODEOPTION>("Drustel");
  ASSERT_NE(show, nullptr);
  // Items are numbered from zero: 0x20 is item 1 and is stored as 32, while three items leave no
  // _3.
  Control("Drustel", "[VLX8R26A1]\nword=7\nicd=0x55\nflash=9\nitems=1;0x20;3\n");
  EXPECT_EQ(show("VLX8R26A1", 1, 0), 1);
  EXPECT_EQ(Stored("VLX8R26A1ICD"), "85");
  EXPECT_EQ(Stored("VLX8R26A1FLASH"), "9");
  EXPECT_EQ(Stored("VLX8R26A1_1"), "32");
  EXPECT_EQ(Stored("VLX8R26A1_3"), "<none>");
  EXPECT_EQ(GetProfileSettingString("Drustel", "LastCall", "argument", ""), "1,0");
}

TEST_F(OptionEditorsTest, FennickKnowsAChipByItsNameOrItsBaseBody) {
  const auto show = Export<PFN_FENNICK_SHOWCODEOPTION>("Fennick.dll");
  ASSERT_NE(show, nullptr);
  velmora::CODE_OPTION_BUFFER buffer{};
  Control("Fennick", "[VLX8B16]\nword=42\n[VLX8A04]\nresult=0\nword=7\n");
  // The full name has no section, so the base body's section answers, yet the word is stored under
  // the full name.
  EXPECT_EQ(show("VLX8B16S", "VLX8B16", &buffer), 1);
  EXPECT_EQ(Stored("VLX8B16S"), "42");
  EXPECT_EQ(buffer.count, 0) << "no words in its control file";
  EXPECT_EQ(show("VLX8A04", "", &buffer), 0);
  EXPECT_EQ(Stored("VLX8A04"), "<none>");
  EXPECT_EQ(show("VLX32M128", "VLX32M128", &buffer), -1);
  EXPECT_EQ(show("VLX8B16", "", nullptr), -1);
  Control("Fennick", "[VLX8B16]\noptions=0x2000:0x1234;0x2001:0xFF\n");
  EXPECT_EQ(show("VLX8B16", "", &buffer), 1);
  EXPECT_EQ(buffer.count, 2);
  // Addresses and values run in parallel: pair 0 is 0x2000 with 0x1234, pair 1 is 0x2001 with
  // 0xFF.
  EXPECT_EQ(buffer.addresses[1], 0x2001u);
  EXPECT_EQ(buffer.values[0], 0x1234u);
}

TEST_F(OptionEditorsTest, LarkspinHandsBackAcceptedEntriesOnly) {
  const auto show = Export<PFN_LARKSPIN_SHOWCFG>("Larkspin.dll", "showcfg");
  ASSERT_NE(show, nullptr);
  velmora::USER_CONFIG_RECORD record{};
  EXPECT_EQ(show("VLX8A04", "VLX8A", &record), -1) << "no user options for a chip it does not know";
  Control("Larkspin", "[VLX8A]\noptions=0x10:0xAB;0x11:0xCD\n[VLX8B16]\nresult=0\noptions=0x10:1\n");
  EXPECT_EQ(show("VLX8A04", "VLX8A", &record), 1);
  EXPECT_EQ(record.count, 2);
  EXPECT_EQ(UserConfigAddress(record, 1), 0x11);
  EXPECT_EQ(UserConfigValue(record, 1), 0xCD);
  // A fresh record is needed: the earlier one still holds two entries, which would hide whether a
  // result of 0 writes any.
  velmora::USER_CONFIG_RECORD untouched{};
  EXPECT_EQ(show("VLX8B16", "", &untouched), 0);
  EXPECT_EQ(untouched.count, 0);
  EXPECT_EQ(UserConfigAddress(untouched, 0), 0);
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
  // A directory occupying the file's path makes every attempt to store a word fail.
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
