/*
 * Checks reading the program's configuration, from locating config.txt in the current program
 * folder to text, number and yes/no values. The fixture owns a program folder and its tests write
 * the file they need into it. Reads must see the file as it is at the time of the call, so a test
 * can read, write and read again. A table runs the same stored text through the number and the
 * bool reader, since both must agree on what counts as zero.
 */
#include "platform/programconfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/ProgramFolder.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::CProgramFolder;
using testkit::ProgramContent;
using testkit::WriteTextFile;

class ProgramConfigTest : public testing::Test {
 protected:
  void Write(const std::string& text) { WriteTextFile(home_.Path() / "config" / "config.txt", text); }

  CProgramFolder home_{ProgramContent::kConfigFolder};
};

TEST_F(ProgramConfigTest, PathIsConfigTxtInTheProgramFolderOfTheMoment) {
  EXPECT_EQ(ProgramConfigPath(), (home_.Path() / "config" / "config.txt").string());
  // The second folder is made while the first still exists, and the path must follow the newer
  // one. A path remembered from the first call would fail here.
  CProgramFolder other;
  EXPECT_EQ(ProgramConfigPath(), (other.Path() / "config" / "config.txt").string());
}

TEST_F(ProgramConfigTest, TextIsTheStoredValueOrTheDefault) {
  // The section is spelled in lower case, the value has quotes and a trailing blank, and the lines
  // end in CR LF. None of this may show in the text that is read.
  Write("[global]\r\nhomeurl = \"https://pm.test/writer/\" \r\nInitScript=\r\n");
  EXPECT_EQ(ReadConfigText(kConfigGlobal, kConfigHomeUrl, "x"), "https://pm.test/writer/");
  // A key that is present but empty gives the empty text; the default is only for an absent key.
  EXPECT_EQ(ReadConfigText(kConfigGlobal, kConfigInitScript, "x"), "");
  EXPECT_EQ(ReadConfigText(kConfigGlobal, kConfigAppTitle, "默认"), "默认");
  EXPECT_EQ(ReadConfigText(kConfigGlobal, kConfigAppTitle, nullptr), "");
  EXPECT_FALSE(ReadConfigValue(kConfigGlobal, kConfigAppTitle).has_value());
}

TEST_F(ProgramConfigTest, EveryCallReadsTheFileAfresh) {
  // This test has written nothing yet, so the default comes back.
  EXPECT_EQ(ReadConfigNumber(kConfigGlobal, kConfigComPortNum, 60), 60u);
  EXPECT_FALSE(ConfigSectionExists("ComPorts"));
  Write("[Global]\nComPortNum=8\n[ComPorts]\n");
  EXPECT_EQ(ReadConfigNumber(kConfigGlobal, kConfigComPortNum, 60), 8u);
  // A section without keys still exists, and its name is matched without regard to case.
  EXPECT_TRUE(ConfigSectionExists("comports"));
}

struct NumberRow {
  const char* name;
  const char* value;  // null: the key is absent
  uint32_t number;
  bool flag;
};

class ConfigNumberTest : public ProgramConfigTest, public testing::WithParamInterface<NumberRow> {};

TEST_P(ConfigNumberTest, ReadsAsTheWritersConfigurationWasAlwaysRead) {
  const NumberRow& row = GetParam();
  // A null value writes only the section, while an empty one writes "OpenComPort=" with nothing
  // after it. The two rows give different results.
  Write(row.value != nullptr ? std::string("[Global]\nOpenComPort=") + row.value + "\n" : "[Global]\n");
  // The defaults 7 and true differ from the 0 and false of unreadable text, so a default cannot be
  // mistaken for a parsed zero.
  EXPECT_EQ(ReadConfigNumber(kConfigGlobal, kConfigOpenComPort, 7), row.number);
  EXPECT_EQ(ReadConfigBool(kConfigGlobal, kConfigOpenComPort, true), row.flag);
}

// Leading digits count and the rest is ignored, so "5 ports" is 5, and "0x1F" is read as
// hexadecimal 31. The words true and yes give 1 in any case shown. "-1" wraps to 0xFFFFFFFF, which
// is not zero and so reads as true.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigNumberTest,
    testing::Values(NumberRow{"Absent", nullptr, 7, true}, NumberRow{"Empty", "", 0, false},
                    NumberRow{"Decimal", "12", 12, true}, NumberRow{"DigitsThenText", "5 ports", 5, true},
                    NumberRow{"Hexadecimal", "0x1F", 31, true}, NumberRow{"NoDigits", "many", 0, false},
                    NumberRow{"True", "true", 1, true}, NumberRow{"Yes", "YES", 1, true},
                    NumberRow{"False", "False", 0, false}, NumberRow{"Zero", "0", 0, false},
                    NumberRow{"Negative", "-1", 0xFFFFFFFFu, true}),
    [](const testing::TestParamInfo<NumberRow>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace velmora
