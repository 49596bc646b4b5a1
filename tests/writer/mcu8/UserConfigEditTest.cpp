// "EditUserConfig" through the Larkspin stand-in, loaded as the writer library loads it, and
// version 1's import of a user-configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LayerTestKit.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/settings.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempFolder.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace mcu8test {

namespace {

namespace fs = std::filesystem;

// Address 8192 is 0x2000, the first address the tests' options set; a value of 1 after an edit
// means that the program was left alone.
constexpr char kUserConfig[] = R"("UserCfg":[{"addr":8192,"value":1}])";

class UserConfigEditTest : public LayerTest {
 protected:
  // The program starts with one entry, so a test can tell replaced entries from kept ones.
  void SetUp() override {
    Make(MCU8_GENERATION::V0);
    LoadSampleBody("VLX8B16S", kUserConfig);
  }
  int Edit() {
    int code = 0;
    Run(&mcu8v0::CMCU8ExecutorBase::EditUserConfig, Json::Value(Json::objectValue), code);
    return code;
  }
  // Reads the program's JSON afresh at each call, so it shows what the last edit left there.
  Json::Value UserCfg() const { return executor_->Ctx().program.programData["UserCfg"]; }
};

TEST_F(UserConfigEditTest, AcceptedEntriesBecomeTheProgramsAndAreRemembered) {
  // The stand-in knows the chip by the base body name of its body file.
  Control("Larkspin", "[VLX8B16]\noptions=0x2000:0x0011;0x2002:0xBEEF\n");
  EXPECT_EQ(Edit(), 1);
  // The library gets two names: the full chip name VLX8B16S and, as its argument, the base body
  // name VLX8B16.
  EXPECT_EQ(LastCall("Larkspin", "chip"), "VLX8B16S");
  EXPECT_EQ(LastCall("Larkspin", "argument"), "VLX8B16");
  // The entries replace the old list: 0x0011 becomes 17, and 0x2002 with 0xBEEF becomes 8194 with
  // 48879.
  EXPECT_EQ(Text(UserCfg()), Text(ParseJson(R"([{"addr":8192,"value":17},{"addr":8194,"value":48879}])")));
  const std::string last = JoinPath(ProgramFolder(), "lastUserConfig.ini");
  // The remembered entries stand under the full chip name, with address and value in lower-case
  // hexadecimal.
  EXPECT_EQ(ReadProfileValue("VLX8B16S", "addr0x2002", last), "0xbeef");
  EXPECT_EQ(LastDocument("userconfig")["UserConfig"]["8194 0x2002"], "|-2|0xbeef||2|4");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UserConfigEditTest, EntriesThatCannotBeRememberedAreTakenWithAWarning) {
  Control("Larkspin", "[VLX8B16]\noptions=0x2000:0x0011\n");
  // A folder with the name of the ini file makes writing that file fail.
  fs::create_directories(JoinPath(ProgramFolder(), "lastUserConfig.ini"));
  // Failing to remember the entries does not undo the edit: the answer is still 1 and the program
  // has the new value.
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(Text(UserCfg()), Text(ParseJson(R"([{"addr":8192,"value":17}])")));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"保存用户配置失败!"});
  EXPECT_EQ(prompt_.Asked()[0].type & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
}

TEST_F(UserConfigEditTest, OtherAnswersKeepTheProgramAsItWas) {
  // The options are offered together with an answer of 0, which shows that the answer decides and
  // not the presence of entries.
  Control("Larkspin", "[VLX8B16S]\nresult=0\noptions=0x2000:0x0011\n");
  EXPECT_EQ(Edit(), 0);
  EXPECT_EQ(Text(UserCfg()), Text(ParseJson(R"([{"addr":8192,"value":1}])")));
  Control("Larkspin", "[VLX8B16S]\nresult=7\n");
  // An answer other than 1 is handed on as the command's code, and no view is sent.
  EXPECT_EQ(Edit(), 7);
  EXPECT_TRUE(Host().ViewTexts("userconfig").empty());
}

TEST_F(UserConfigEditTest, ChipWithoutUserOptionsIsRefused) {
  EXPECT_EQ(Edit(), WRITER_E_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "该型号没有配置选项!");
}

TEST_F(UserConfigEditTest, ServerProgramIsRefusedWithoutLoadingTheLibrary) {
  executor_->Ctx().isLocalProgram = 0;
  EXPECT_EQ(Edit(), WRITER_E_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "只有本地程序文件才能够修改用户选项!");
  // No recorded call shows that the refusal comes before the library is asked.
  EXPECT_EQ(LastCall("Larkspin", "chip"), "<none>");
}

TEST_F(UserConfigEditTest, LibraryWithoutItsExportIsRefused) {
  const fs::path built = BinaryFolder();
  testkit::CTempFolder folder("libs");
  // Another library under the expected file name does load but lacks the export, so the failure
  // comes from the lookup. The message is the one for a failed load.
  fs::copy_file(built / "libDrustel.so", folder.Path() / "libLarkspin.so");
  // Declared after the folder, so the variable is restored before the folder is removed.
  const testkit::CScopedEnv libraries("TAVISTO_LIBDIR", folder.Path().c_str());
  EXPECT_EQ(Edit(), WRITER_E_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "加载Larkspin.dll失败!");
}

// Import rows: the file's text and what the stream, the result and the box come to.
struct IMPORT_ROW {
  // A null box means that no message is expected, even where the result is 0: some refusals are
  // silent.
  const char* name;
  std::string text;
  int result;
  std::vector<uint8_t> stream;
  const char* box;
};

// The import runs on a version 1 executor, with a body loaded without any extra program settings.
class UserConfigImportTest : public LayerTest, public testing::WithParamInterface<IMPORT_ROW> {
 protected:
  void SetUp() override {
    Make(MCU8_GENERATION::V1);
    LoadBody("VLX8Q4A", "VLX8Q4", "");
  }
};

TEST_P(UserConfigImportTest, RowsArePackedOrTheFileRefused) {
  const IMPORT_ROW& row = GetParam();
  const fs::path file = home / "import.csv";
  testkit::WriteTextFile(file, row.text);
  // LoadUserConfigCsv takes no path; it finds the file through this setting, which therefore has
  // to be written first.
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "UserConfig", "ImportFile", file.c_str()));
  const MCU8_DOWNLOAD_CTX& context = executor_->Ctx();
  EXPECT_EQ(executor_->LoadUserConfigCsv(), row.result);
  // Only the first userCfgStreamLength bytes are the packed rows, so the comparison stops there.
  EXPECT_EQ(std::vector<uint8_t>(context.userCfgStream.begin(),
                                 context.userCfgStream.begin() + context.userCfgStreamLength),
            row.stream);
  EXPECT_EQ(context.userCfgStream[context.userCfgStreamLength], 0xFF) << "the rest of the stream is 0xFF";
  EXPECT_EQ(Boxes(), row.box != nullptr ? std::vector<std::string>{row.box} : std::vector<std::string>{});
  if (!Boxes().empty()) {
    EXPECT_EQ(prompt_.Asked()[0].type & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
  }
}

// Makes a file of a title line, a line of heads and a line of data, with the same head and field
// repeated. Rows(2, "0001M", "01") gives "x\n0001M,0001M\n01,01\n".
std::string Rows(size_t count, const char* head, const char* data) {
  std::string heads;
  std::string fields;
  for (size_t i = 0; i < count; ++i) {
    heads += std::string(i == 0 ? "" : ",") + head;
    fields += std::string(i == 0 ? "" : ",") + data;
  }
  return "x\n" + heads + "\n" + fields + "\n";
}

// A packed row is the address with its high byte first, a length byte and the data. The letter
// after the address sets how the data is read: 0102 under 1A2BM packs to 1A 2B 02 01 02, under L
// the data bytes come reversed as 02 01, and under X the characters are taken as they are. The
// refused sizes lie just past a limit: 256 characters or 512 digits need a length of 256, which
// one byte cannot hold, and four rows of 3 + 254 bytes come to 1028.
INSTANTIATE_TEST_SUITE_P(
    Table, UserConfigImportTest,
    testing::Values(
        IMPORT_ROW{"BytesInWrittenOrder", "title\n1A2BM\n0102\n", 1, {0x1A, 0x2B, 0x02, 0x01, 0x02}, nullptr},
        IMPORT_ROW{"BytesFromTheEnd", "title\n1A2BL\n0102\n", 1, {0x1A, 0x2B, 0x02, 0x02, 0x01}, nullptr},
        IMPORT_ROW{"Text", "title\n1A2BX\nab\n", 1, {0x1A, 0x2B, 0x02, 0x61, 0x62}, nullptr},
        IMPORT_ROW{"ShortHead", "title\n7M\n12\n", 1, {0x00, 0x07, 0x01, 0x12}, nullptr},
        IMPORT_ROW{"OddDigits",
                   "title\n1A2BM,1A2CL\n123,123\n",
                   1,
                   {0x1A, 0x2B, 0x01, 0x12, 0x03, 0x1A, 0x2C, 0x01, 0x23, 0x01},
                   nullptr},
        IMPORT_ROW{"CarriageReturnsAndATrailingComma",
                   "title\r\n0010M,0020X,\r\n0A,z,\r\nignored\n",
                   1,
                   {0x00, 0x10, 0x01, 0x0A, 0x00, 0x20, 0x01, 'z'},
                   nullptr},
        IMPORT_ROW{"NoHeads", "title\n\n01\n", 0, {}, "用户配置文件缺失地址"},
        IMPORT_ROW{"NoSecondLine", "title", 0, {}, "用户配置文件缺失地址"},
        IMPORT_ROW{"OneFieldMore", "title\n1A2BM\n01,02\n", 0, {}, "用户配置数据与地址不符"},
        IMPORT_ROW{"TextOf255Characters", "t\n0001X\n" + std::string(255, 'q') + "\n", 1,
                   [] {
                     // 255 is the largest length one byte can hold, so this row is still accepted.
                     std::vector<uint8_t> bytes = {0x00, 0x01, 255};
                     bytes.insert(bytes.end(), 255, 'q');
                     return bytes;
                   }(),
                   nullptr},
        IMPORT_ROW{"TextBeyondItsLengthByte", "t\n0001X\n" + std::string(256, 'q') + "\n", 0, {}, nullptr},
        IMPORT_ROW{
            "DigitsBeyondTheirLengthByte", "t\n0001M\n" + std::string(512, '1') + "\n", 0, {}, nullptr},
        IMPORT_ROW{"StreamBeyondItsSize", Rows(4, "0001X", std::string(254, 'q').c_str()), 0, {}, nullptr},
        IMPORT_ROW{"RowsBeyondTheTable", Rows(1025, "0001M", "01"), 0, {}, nullptr}),
    [](const testing::TestParamInfo<IMPORT_ROW>& info) { return std::string(info.param.name); });

TEST_F(UserConfigEditTest, ImportWithoutAFileAndRowTablesOfARefusal) {
  EXPECT_EQ(executor_->LoadUserConfigCsv(), 0) << "no path set";
  EXPECT_EQ(Boxes(), std::vector<std::string>{"用户配置文件缺失地址"});
  // This path names a file that does not exist, and the import answers 0 just as it does without a
  // path.
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "UserConfig", "ImportFile", (home / "none.csv").c_str()));
  EXPECT_EQ(executor_->LoadUserConfigCsv(), 0);

  const fs::path file = home / "import.csv";
  // Two heads with a single field are refused only after the heads were read, which is why the row
  // tables are filled although the stream stays empty.
  testkit::WriteTextFile(file, "title\n1A2BM,0005L\n01\n");
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "UserConfig", "ImportFile", file.c_str()));
  EXPECT_EQ(executor_->LoadUserConfigCsv(), 0);
  // A reference, so the checks after the next import see the new state.
  const MCU8_DOWNLOAD_CTX& context = executor_->Ctx();
  EXPECT_EQ(context.userCfgRowAddress[1], 5u) << "the heads stay in the row tables";
  // M is kept as kind 1 and L as kind 2; a row that was not used holds 0xFF.
  EXPECT_EQ(context.userCfgRowKind[0], 1);
  EXPECT_EQ(context.userCfgRowKind[1], 2);
  EXPECT_EQ(context.userCfgRowKind[2], 0xFF);
  EXPECT_EQ(context.userCfgStreamLength, 0u);

  // The tables still hold the heads of the import before. After 1025 rows, row 0 reads 0xFFFFFFFF
  // and not 0x1A2B, so the old heads are gone as well.
  testkit::WriteTextFile(file, Rows(1025, "0001M", "01"));
  EXPECT_EQ(executor_->LoadUserConfigCsv(), 0);
  EXPECT_EQ(context.userCfgRowAddress[0], 0xFFFFFFFFu) << "a file too large leaves nothing behind";
  EXPECT_EQ(context.userCfgRowKind[1023], 0xFF);
}

}  // namespace

}  // namespace mcu8test

}  // namespace velmora
