// The option editors of the version 1 executor on a simulated writer, sent as the host sends
// them: "EditRollCode" checks each change of the rolling-code view before a download carries
// it, "EditUserConfig" and "EditCodeOption" take the outside editors' words into the package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Mcu8V1TestKit.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v1/DownloadPackage.h"
#include "platform/settings.h"
#include "testkit/TestFolder.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

constexpr char kAddress[] = "滚动码开始地址";
constexpr char kCount[] = "烧录次数";
constexpr int kCodeGroup = 0;
constexpr int kCountGroup = 1;
constexpr char kOddAddress[] = "起始地址不能为奇数!";
constexpr char kBeyondTheRom[] = "滚动码起始地址溢出,请重新设置合理的起始地址!";
constexpr char kCountOverflow[] = "滚动码可能会溢出,请重新设置合理的烧录次数!";

class Mcu8V1OptionEditTest : public Mcu8V1LoadedTest {
 protected:
  void TearDown() override {
    for (const char* library : {"Drustel", "Larkspin"}) std::filesystem::remove(ProfileFilePath(library));
    Mcu8V1LoadedTest::TearDown();
  }

  // The loaded program with a rolling code of that length at 0x1000, from begin by step for
  // count chips, as the host's view shows it and the executor last accepted it.
  void ShowRollCode(int bytes, uint32_t begin, uint32_t step, int32_t count) {
    Json::Value& code = Context().program.programData["RollCode"];
    code["addr"] = 0x1000;
    code["bytes"] = bytes;
    code["begin"] = begin;
    code["step"] = step;
    Context().writeLimit = count;
    // A change of a row the command does not check takes what the view shows as accepted.
    Json::Value refresh = Command("EditRollCode");
    refresh["Prop"] = "其他";
    ASSERT_EQ(Run(refresh), 1);
  }
  // The operator's change of the row, then the command the host sends for it.
  int Change(const char* caption, int group, const std::string& value) {
    EXPECT_EQ(manager_.user.EditView("rollcode", caption, group, value.c_str()), 1);
    Json::Value request = Command("EditRollCode");
    request["Prop"] = caption;
    request[caption] = value;
    return Run(request);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) {
      if (question.kind == PROMPT_QUESTION::Kind::MessageBox) boxes.push_back(question.text);
    }
    return boxes;
  }
  // The data of the last package's items of that tag.
  std::vector<Bytes> Items(uint8_t tag) {
    std::vector<Bytes> items;
    for (const writersim::SIM_PACKAGE_ITEM& item : Sim().Package()) {
      if (item.tag == tag) items.push_back(item.data);
    }
    return items;
  }
  static void Control(const char* library, const std::string& text) {
    const std::filesystem::path file = ProfileFilePath(library);
    std::filesystem::create_directories(file.parent_path());
    testkit::WriteTextFile(file, text);
  }
};

TEST_F(Mcu8V1OptionEditTest, RefusedRollingCodeChangesNeverReachThePackage) {
  ShowRollCode(2, 0xFF00, 1, 100);
  EXPECT_EQ(Change(kAddress, kCodeGroup, "0x1001"), 1);
  EXPECT_EQ(Change(kAddress, kCodeGroup, "0x3000"), 1);
  EXPECT_EQ(Change(kCount, kCountGroup, "256"), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kOddAddress, kBeyondTheRom, kCountOverflow}));
  EXPECT_EQ(Change(kCount, kCountGroup, "255"), 1);
  EXPECT_EQ(Boxes().size(), 3u) << "the last value 0xFFFF still fits two bytes";

  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  EXPECT_EQ(Items(mcu8v1::PACKAGE_ROLL_CODE),
            std::vector<Bytes>{Bytes({0x01, 0x00, 0x00, 0x10, 0x00, 0x10, 0xFF, 0x00})});
  EXPECT_EQ(Items(mcu8v1::PACKAGE_WRITE_COUNT), std::vector<Bytes>{Bytes({0x00, 0x00, 0x00, 0xFF})});
}

// The writer's record holds a 16-bit write count: a larger one goes out as the largest it holds,
// never cut to its low bits (65536 would read as 0, "no limit"), and the operator is told.
TEST_F(Mcu8V1OptionEditTest, WriteCountPastSixteenBitsGoesOutAsTheLargestTheRecordHolds) {
  struct Row {
    const char* count;
    uint32_t sent;
    bool told;
  };
  ShowRollCode(4, 0, 1, 10);
  for (const Row& row : {Row{"65535", 65535, false}, Row{"65536", 65535, true}, Row{"70000", 65535, true},
                         Row{"1", 1, false}, Row{"0", 0, false}}) {
    SCOPED_TRACE(row.count);
    manager_.user.Clear();
    ASSERT_EQ(Change(kCount, kCountGroup, row.count), 1);
    ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
    const Bytes sent = {static_cast<uint8_t>(row.sent >> 24), static_cast<uint8_t>(row.sent >> 16),
                        static_cast<uint8_t>(row.sent >> 8), static_cast<uint8_t>(row.sent)};
    EXPECT_EQ(Items(mcu8v1::PACKAGE_WRITE_COUNT), std::vector<Bytes>{sent});
    const std::string told = FormatText("烧录次数%s超过滚动码可记录的65535次, 按65535次下发!", row.count);
    EXPECT_EQ(Has(Messages(), told), row.told);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Mcu8V1OptionEditTest, EditedUserConfigurationGoesWithTheNextPackage) {
  Control("Larkspin", "[VLX8A04]\noptions=0x2000:0x0011;0x2002:0xBEEF\n");
  ASSERT_EQ(Run(Command("EditUserConfig")), 1) << testing::PrintToString(Errors());
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  const std::vector<Bytes> options = Items(mcu8v1::PACKAGE_OPTIONS);
  EXPECT_NE(std::find(options.begin(), options.end(), Bytes({0x01, 0x00, 0x11, 0xBE, 0xEF})), options.end())
      << testing::PrintToString(options);

  Context().isLocalProgram = 0;
  Json::Value result;
  EXPECT_EQ(Run(Command("EditUserConfig"), result), WRITER_E_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "只有本地程序文件才能够修改用户选项!");
}

TEST_F(Mcu8V1OptionEditTest, EditedCodeOptionWordGoesWithTheNextPackage) {
  Control("Drustel", "[VLX8A04]\nword=0x1ABC\n");
  ASSERT_EQ(Run(Command("EditCodeOption")), 1) << testing::PrintToString(Errors());
  ASSERT_EQ(Run(Command("writer.download")), 1) << testing::PrintToString(Errors());
  const std::vector<Bytes> options = Items(mcu8v1::PACKAGE_OPTIONS);
  ASSERT_FALSE(options.empty());
  const Bytes& words = options.front();
  ASSERT_EQ(words.front(), 0x02) << "the code options come first";
  EXPECT_EQ(Bytes(words.end() - 2, words.end()), (Bytes{0x1A, 0xBC}));

  Context().isLocalProgram = 0;
  EXPECT_EQ(Run(Command("EditCodeOption")), WRITER_E_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "只有本地程序文件才能够修改代码选项!");
}

}  // namespace

}  // namespace velmora::mcu8v1test
