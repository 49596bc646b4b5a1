/*
 * Pins down how an error code becomes the text shown for it. Two tables of rows drive the lookup,
 * first by code alone and then through a CErrorSupport object, where a text set by the caller
 * comes before the table text. Plain tests then take one object through set, replace, reset and
 * copy, and check the operating system texts written into a caller's buffer.
 */
#include "common/ErrorSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/WriterErrors.h"
#include "platform/errors.h"

namespace velmora {
namespace {

struct CodeTextRow {
  const char* name;
  int code;
  const char* text;
};

class ErrorCodeTextTest : public testing::TestWithParam<CodeTextRow> {};

TEST_P(ErrorCodeTextTest, GivesTheFixedText) {
  // EXPECT_STREQ treats a null pointer as different from "", so a code without a text has to give
  // an empty string, not null.
  EXPECT_STREQ(GetErrorCodeText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorCodeTextTest,
    testing::Values(CodeTextRow{"IoTimeout", WRITER_E_IO_TIMEOUT, "设备IO超时"},
                    CodeTextRow{"IoFailed", -2, "设备IO失败"}, CodeTextRow{"UnusedGap", -32, ""},
                    CodeTextRow{"Failed", -33, "操作失败"}, CodeTextRow{"Cancelled", -35, "用户已取消操作"},
                    CodeTextRow{"BadCommandText", -38, "无法分析命令字符串"},
                    CodeTextRow{"FirmwareUpdated", -48, "固件程序已升级，烧录器需要重新上电."},
                    CodeTextRow{"Busy", -49, "正在执行命令"},
                    CodeTextRow{"FirmwareTooNew", WRITER_E_FIRMWARE_TOO_NEW, "烧录器版本过高"},
                    CodeTextRow{"BelowTable", -55, ""}, CodeTextRow{"Zero", 0, ""},
                    CodeTextRow{"Positive", 1, ""}),
    [](const testing::TestParamInfo<CodeTextRow>& info) { return std::string(info.param.name); });

// The loop counts down because the codes are negative. A code in this range that has no text fails
// here, and the streamed number tells which one.
TEST(ErrorCodeTextTest, EveryCodeFromFailedToFirmwareTooNewHasAText) {
  for (int code = WRITER_E_FAILED; code >= WRITER_E_FIRMWARE_TOO_NEW; --code) {
    EXPECT_STRNE(GetErrorCodeText(code), "") << code;
  }
}

struct ErrorTextRow {
  const char* name;
  int code;
  const char* ownText;
  const char* expected;
};

class ErrorSupportTextTest : public testing::TestWithParam<ErrorTextRow> {};

TEST_P(ErrorSupportTextTest, OwnTextFirstThenTheTableText) {
  CErrorSupport error;
  error.SetErrorText(GetParam().code, GetParam().ownText);
  EXPECT_STREQ(error.GetErrorText(), GetParam().expected);
}

// The same code -37 appears with and without an own text, which shows that the table text is the
// fallback for an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorSupportTextTest,
    testing::Values(ErrorTextRow{"CodeOnly", -37, "", "命令不支持"},
                    ErrorTextRow{"OwnTextWins", -37, "no such command", "no such command"},
                    ErrorTextRow{"NoError", 0, "", ""}, ErrorTextRow{"CodeWithoutText", -3, "", ""}),
    [](const testing::TestParamInfo<ErrorTextRow>& info) { return std::string(info.param.name); });

TEST(ErrorSupportTest, SetErrorFormatsAndSetErrorCodeEmptiesTheText) {
  CErrorSupport error;
  error.SetError(-44, "bad block %d of %s", 3, "app");
  EXPECT_EQ(error.GetErrorCode(), -44);
  EXPECT_STREQ(error.GetErrorText(), "bad block 3 of app");
  // The formatted text has to go when a bare code is set. If it stayed, the next check would still
  // see "bad block 3 of app" instead of the table text for -36.
  error.SetErrorCode(-36);
  EXPECT_STREQ(error.GetErrorText(), "参数或操作错误");
  error.ResetError();
  EXPECT_EQ(error.GetErrorCode(), 0);
  EXPECT_STREQ(error.GetErrorText(), "");
}

TEST(ErrorSupportTest, OutsideTextIsStoredVerbatimNotUsedAsFormat) {
  CErrorSupport error;
  // Run through a printf-style formatter, %s and %n would reach for arguments that were not
  // passed, which is undefined behaviour.
  error.SetErrorText(WRITER_E_SERVER_ERROR, "quota 100% %s %n");
  EXPECT_STREQ(error.GetErrorText(), "quota 100% %s %n");
}

TEST(ErrorSupportTest, CopyErrorTakesCodeAndText) {
  CErrorSupport source;
  source.SetErrorText(-46, "server said no");
  CErrorSupport copy;
  copy.CopyError(source);
  EXPECT_EQ(copy.GetErrorCode(), -46);
  EXPECT_STREQ(copy.GetErrorText(), "server said no");
}

TEST(SystemErrorTextTest, KnownNumbersHaveATextAndOthersGiveNone) {
  char buffer[128];
  EXPECT_STREQ(FormatSystemError(ERROR_SUCCESS, buffer), "");
  EXPECT_STRNE(FormatSystemError(ERROR_ACCESS_DENIED, buffer), "");
  EXPECT_STREQ(FormatSystemError(0xDEAD, buffer), "");

  // Unlike FormatSystemError above, this function has a text for ERROR_SUCCESS too. Its result is
  // the text length, and 0 means no text was found.
  EXPECT_GT(GetSystemErrorText(ERROR_SUCCESS, buffer), 0);
  const int length = GetSystemErrorText(ERROR_DEVICE_NOT_CONNECTED, buffer);
  EXPECT_EQ(length, static_cast<int>(strlen(buffer)));
  EXPECT_GT(length, 0);
  // The buffer still holds the previous message at this point, so the empty string below proves
  // that a failed lookup clears it.
  EXPECT_EQ(GetSystemErrorText(0xDEAD, buffer), 0);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace velmora
