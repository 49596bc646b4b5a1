// "EditRollCode" of both generations: the operator changes a row of the rolling-code view the
// host keeps, and the command checks the change, keeps or restores the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerTestKit.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"

namespace velmora {

namespace mcu8test {

namespace {

// These captions name a row in the view and also serve as the Prop and the key of the request, so
// one spelling has to suit both.
constexpr char kAddress[] = "滚动码开始地址";
constexpr char kLength[] = "滚动码长度";
constexpr char kValue[] = "当前值";
constexpr char kStep[] = "步进值";
constexpr char kCount[] = "烧录次数";
// Address, length, value and step are rows of group 0; the write count stands in group 1.
constexpr int kCodeGroup = 0;
constexpr int kCountGroup = 1;
constexpr char kCountOverflow[] = "滚动码可能会溢出,请重新设置合理的烧录次数!";
constexpr char kOddAddress[] = "起始地址不能为奇数!";

// Each test runs once per generation; V1() picks the expectation where the two differ.
class RollCodeEditTest : public LayerTest, public testing::WithParamInterface<MCU8_GENERATION> {
 protected:
  // Begin 0xFF00 with step 1 leaves room for 255 steps in two bytes, the limit the write-count
  // test relies on.
  void SetUp() override { Start(2, 0xFF00, 1, 100); }

  // A local program's rolling code as the host shows it after the load.
  void Start(int bytes, uint32_t begin, uint32_t step, int32_t count) {
    // Some tests call Start again after SetUp to get other settings, so the stop is set before
    // Make runs a second time.
    owner_.stop.Set();
    Make(GetParam());
    LoadSampleBody("VLX8A04", FormatText(R"("RollCode":{"addr":4096,"bytes":%d,"begin":%u,"step":%u})", bytes,
                                         begin, step));
    // The limit is set before the views are sent, so that the count row starts with it; a refused
    // count is expected to show this number again.
    executor_->Ctx().writeLimit = count;
    executor_->NotifyViewsChanged();
    executor_->ReadRollCodeRecord();
  }
  bool V1() const { return GetParam() == MCU8_GENERATION::V1; }

  // The operator's change of the row, then the command the host sends for it.
  int Change(const char* caption, int group, const std::string& value) {
    // The view is changed before the command runs because the command takes the new setting from
    // the view. The returned code is 1 for a refused value too, so tests tell refusal from
    // acceptance by Boxes() and Shown().
    EXPECT_EQ(Host().EditView("rollcode", caption, group, value.c_str()), 1);
    Json::Value request;
    request["Prop"] = caption;
    request[caption] = value;
    int code = 0;
    Run(&mcu8v0::CMCU8ExecutorBase::EditRollCode, request, code);
    return code;
  }
  std::string Shown(const char* caption, int group) const {
    char buffer[128];
    return owner_.user.Views().GetViewItem("rollcode", caption, group, buffer, sizeof buffer) > 0 ? buffer
                                                                                                  : "<none>";
  }
  // 0x1000 is shown as 0x00001000 by version 1 and as 0x1000 by version 0.
  std::string Address(uint32_t address) const { return FormatText(V1() ? "0x%08X" : "0x%04X", address); }
  // This is the program's own JSON. executor_->RollCode() holds the settings in use, and the two
  // can differ after an edit.
  Json::Value RollCode() const { return executor_->Ctx().program.programData["RollCode"]; }
};

TEST_P(RollCodeEditTest, WriteCountIsAcceptedUpToTheLastValueTheLengthHolds) {
  // 0xFF00 + 255 * 1 is 0xFFFF, the last two-byte value; a count of 256 would reach 0x10000.
  EXPECT_EQ(Change(kCount, kCountGroup, "255"), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(executor_->RollCode().writeCount, 255);
  EXPECT_EQ(Change(kCount, kCountGroup, "256"), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kCountOverflow});
  EXPECT_EQ(prompt_.Asked()[0].type & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
  EXPECT_EQ(Shown(kCount, kCountGroup), "255") << "the last accepted count is shown again";
  // An accepted count goes to the context's limit as well as to the rolling code, and a refusal
  // leaves both alone.
  EXPECT_EQ(executor_->Ctx().writeLimit, 255);
  EXPECT_EQ(executor_->RollCode().writeCount, 255);
}

TEST_P(RollCodeEditTest, WriteCountThatIsNoDecimalIntegerIsRefused) {
  // Trailing letters, an empty text, a hexadecimal prefix and a number too large for 64 bits are
  // all refused, with the same message as an overflow.
  for (const char* text : {"12ab", "", "0x10", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Change(kCount, kCountGroup, text), 1);
    // The boxes add up over the loop, so only the newest one belongs to this text.
    EXPECT_EQ(Boxes().back(), kCountOverflow);
    EXPECT_EQ(Shown(kCount, kCountGroup), "100");
  }
}

TEST_P(RollCodeEditTest, OddStartAddressIsRefusedAndTheLastOneShownAgain) {
  EXPECT_EQ(Change(kAddress, kCodeGroup, "0x1001"), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kOddAddress});
  EXPECT_EQ(Shown(kAddress, kCodeGroup), Address(0x1000));
  EXPECT_EQ(Change(kAddress, kCodeGroup, "0x1002"), 1);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(executor_->RollCode().address, 0x1002u) << "taken from the view";
  EXPECT_EQ(RollCode()["addr"].asUInt(), 4096u) << "the program keeps its number until the length changes";
  EXPECT_EQ(Change(kAddress, kCodeGroup, "010"), 1) << "octal 8";
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_P(RollCodeEditTest, AddressBeyondTheRomIsRefusedByVersion1First) {
  // 0x3001 is both out of range and odd. Version 1 reports the range and then still checks for an
  // odd address, which gives two boxes; version 0 reports only the odd address.
  EXPECT_EQ(Change(kAddress, kCodeGroup, "0x3001"), 1);
  const std::vector<std::string> expected =
      V1() ? std::vector<std::string>{"滚动码起始地址溢出,请重新设置合理的起始地址!", kOddAddress}
           : std::vector<std::string>{kOddAddress};
  EXPECT_EQ(Boxes(), expected);
  EXPECT_EQ(Shown(kAddress, kCodeGroup), Address(0x1000));
  // An even address leaves only the range check, so version 1 adds one box and version 0 none.
  EXPECT_EQ(Change(kAddress, kCodeGroup, "0x2000"), 1);
  EXPECT_EQ(Boxes().size(), expected.size() + (V1() ? 1 : 0));
}

TEST_P(RollCodeEditTest, WithoutALengthChangesOnlyRebuildTheView) {
  // With a length of 0 there is no code to check: an odd address and a value wider than 32 bits
  // raise no box, and the program's JSON stays as loaded. Each of the three changes still sends
  // the view once, hence sent + 3.
  Start(0, 100, 1, 10);
  const size_t sent = Host().ViewTexts("rollcode").size();
  EXPECT_EQ(Change(kAddress, kCodeGroup, "0x1001"), 1);
  EXPECT_EQ(Change(kValue, kCodeGroup, "0xFFFFFFFFFF"), 1);
  EXPECT_EQ(Change(kStep, kCodeGroup, "3"), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Host().ViewTexts("rollcode").size(), sent + 3);
  EXPECT_EQ(Text(RollCode()), Text(ParseJson(R"({"addr":4096,"bytes":0,"begin":100,"step":1})")));
}

TEST_P(RollCodeEditTest, TwoBytesKeepTheLowHalfOfALargerBegin) {
  Start(4, 0x12345, 1, 10);
  // 0x12345 cut to two bytes is 0x2345, which is 9029 in the JSON.
  EXPECT_EQ(Change(kLength, kCodeGroup, "2字节"), 1);
  EXPECT_EQ(Text(RollCode()), Text(ParseJson(R"({"addr":4096,"bytes":2,"begin":9029,"step":1})")));
  EXPECT_EQ(Shown(kValue, kCodeGroup), "0x2345");
  EXPECT_EQ(executor_->RollCode().bytes, 2);
  // Choosing no length clears address, begin and step along with it.
  EXPECT_EQ(Change(kLength, kCodeGroup, "不设置"), 1);
  EXPECT_EQ(Text(RollCode()), Text(ParseJson(R"({"addr":0,"bytes":0,"begin":0,"step":0})")));
}

TEST_P(RollCodeEditTest, FourByteCodeRefusesWhatPassesTwoToThe32) {
  // 0xFFFFFFF0 + 16 * 1 is exactly 2^32, one more than four bytes hold. Entering any of the three
  // numbers again runs the check with the other two, so each is refused with its own message.
  Start(4, 0xFFFFFFF0, 16, 1);
  EXPECT_EQ(Change(kValue, kCodeGroup, "0xFFFFFFF0"), 1);
  EXPECT_EQ(Change(kStep, kCodeGroup, "16"), 1);
  EXPECT_EQ(Change(kCount, kCountGroup, "1"), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"滚动码可能会溢出,请重新设置合理的当前值!",
                                               "滚动码可能会溢出,请重新设置合理的步进值!", kCountOverflow}));
  // With step 15 the sum is 0xFFFFFFFF, which still fits.
  EXPECT_EQ(Change(kStep, kCodeGroup, "15"), 1);
  EXPECT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(executor_->RollCode().step, 15);
}

TEST_P(RollCodeEditTest, RepeatedWritingIsALengthOfVersion1) {
  // Version 1 stores this choice as a length of 1; version 0 does not know it and keeps the 2
  // bytes from SetUp.
  EXPECT_EQ(Change(kLength, kCodeGroup, "重复烧录"), 1);
  EXPECT_EQ(RollCode()["bytes"].asUInt(), V1() ? 1u : 2u);
}

TEST_P(RollCodeEditTest, OtherCaptionsChangeNothing) {
  EXPECT_EQ(Change(kValue, kCodeGroup, "0x10"), 1);
  // This request is sent without a change of the view. An unknown caption still answers 1 and must
  // leave the begin set just before.
  Json::Value request;
  request["Prop"] = "其他";
  request["其他"] = "1";
  int code = 0;
  Run(&mcu8v0::CMCU8ExecutorBase::EditRollCode, request, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(executor_->RollCode().begin, 0x10u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_P(RollCodeEditTest, ServerProgramIsRefused) {
  // Unlike a bad value, a program that is not local fails the command itself, with an error text
  // in place of a box.
  executor_->Ctx().isLocalProgram = 0;
  EXPECT_EQ(Change(kValue, kCodeGroup, "0x10"), WRITER_E_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "只有本地程序文件才能够修改滚动码!");
}

INSTANTIATE_TEST_SUITE_P(Generations, RollCodeEditTest,
                         testing::Values(MCU8_GENERATION::V0, MCU8_GENERATION::V1),
                         [](const testing::TestParamInfo<MCU8_GENERATION>& info) {
                           // These names become part of the test names, where GoogleTest accepts
                           // only letters, digits and underscores.
                           return info.param == MCU8_GENERATION::V0 ? "Version0" : "Version1";
                         });

}  // namespace

}  // namespace mcu8test

}  // namespace velmora
