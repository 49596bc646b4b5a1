/*
 * Runs the dialog functions against a scripted prompt: a test queues a button code with JSON text,
 * calls the function, then compares the recorded request and the fields the answer changed. A call
 * with no queued answer comes back as a cancel, which the tests use to show what stays untouched.
 * The download dialog takes over its answer even on a cancel; the other three do so on IDOK.
 */
#include "writer/LibraryDialogs.h"

#include <gtest/gtest.h>

#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"

namespace velmora {
namespace {

class LibraryDialogsTest : public testing::Test {
 protected:
  // The prompt is process-wide, so the one it replaces is kept and put back in TearDown; otherwise
  // later calls would reach a destroyed fixture member.
  void SetUp() override { previous_ = SetCurrentPrompt(&prompt_); }
  void TearDown() override { SetCurrentPrompt(previous_); }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

TEST_F(LibraryDialogsTest, DownloadChoicesAreAskedWithTheShownBoxesAndReadWhateverTheAnswer) {
  DOWNLOAD_CONFIG config;
  config.showApplication = 0;
  // A number, a quoted number and a boolean are all accepted: 1, "1" and true are each read as 1.
  prompt_.Answer(IDOK, R"({"downloadApplication":1,"downloadBoot":"1","downloadOption":0,"decrypt":true})");
  EXPECT_EQ(RunDownloadConfig(config), IDOK);
  EXPECT_EQ(prompt_.Asked().back().text, kDownloadConfigDialog);
  // showDecrypt and showOption were left at their defaults, which are sent as 1.
  EXPECT_EQ(prompt_.Asked().back().input, R"({"showApplication":0,"showDecrypt":1,"showOption":1})"
                                          "\n");
  EXPECT_EQ(config.downloadApplication, 1);
  EXPECT_EQ(config.downloadBoot, 1);
  EXPECT_EQ(config.downloadOption, 0);
  EXPECT_EQ(config.decrypt, 1);

  // A cancelled dialog still says what it held.
  prompt_.Answer(IDCANCEL, R"({"decrypt":1})");
  EXPECT_EQ(RunDownloadConfig(config), IDCANCEL);
  // The answer names decrypt alone, so this field drops from 1 to 0: a missing key means zero, not
  // the old value.
  EXPECT_EQ(config.downloadApplication, 0);
  EXPECT_EQ(config.decrypt, 1);
  prompt_.Answer(IDCANCEL, "not json");
  EXPECT_EQ(RunDownloadConfig(config), IDCANCEL);
  // Text that cannot be parsed clears the fields as well, here from 1 to 0.
  EXPECT_EQ(config.decrypt, 0);
}

TEST_F(LibraryDialogsTest, StationValuesAreReadOnlyWhenConfirmed) {
  FAC_ID_SETTINGS settings;
  settings.facId = "kept";
  EXPECT_EQ(RunFacIdDialog(settings), IDCANCEL);
  EXPECT_EQ(settings.facId, "kept");
  prompt_.Answer(
      IDOK, R"({"facId":"L3-07","printer":"Label 1","autoPrint":1,"interval":100,"width":"60","height":30})");
  EXPECT_EQ(RunFacIdDialog(settings), IDOK);
  EXPECT_EQ(prompt_.Asked().back().text, kFacIdDialog);
  EXPECT_EQ(settings.facId, "L3-07");
  EXPECT_EQ(settings.printer, "Label 1");
  EXPECT_EQ(settings.autoPrint, 1);
  EXPECT_EQ(settings.interval, 100);
  EXPECT_EQ(settings.width, 60);
  EXPECT_EQ(settings.height, 30);
}

TEST_F(LibraryDialogsTest, EraseChoiceSendsTheChipsSwitchesAndTheModeOnlyInTheSecondForm) {
  BODY_INFO body;
  body.EnableChipErase = 1;
  body.EnablePageErase = -1;
  body.SelectEraseIndex = 0;
  body.SelectResetIndex = 2;
  ERASE_CONFIG first;
  EXPECT_EQ(first.eraseChoice, 0);
  EXPECT_EQ(RunEraseConfig(body, first), IDCANCEL);
  EXPECT_EQ(prompt_.Asked().back().text, kEraseConfigDialog);
  EXPECT_EQ(prompt_.Asked().back().input,
            R"({"enableChipErase":1,"enablePageErase":-1,"selectEraseIndex":0,"selectResetIndex":2})"
            "\n");
  EXPECT_EQ(first.eraseChoice, 0) << "a cancel reads nothing";
  EXPECT_EQ(first.resetLevel, 1);

  // The constructor argument presets eraseChoice and adds "mode" to the request.
  ERASE_CONFIG second(1);
  EXPECT_EQ(second.eraseChoice, 1);
  prompt_.Answer(IDOK, R"({"erase":0,"reset":3})");
  EXPECT_EQ(RunEraseConfig(body, second), IDOK);
  EXPECT_NE(prompt_.Asked().back().input.find(R"("mode":1)"), std::string::npos);
  EXPECT_EQ(second.eraseChoice, 0);
  EXPECT_EQ(second.resetLevel, 3);
}

TEST_F(LibraryDialogsTest, PackageIsReadOnlyWhenChosen) {
  std::string package = "kept";
  EXPECT_EQ(RunSelectPackage("SOP8;DIP8", package), IDCANCEL);
  EXPECT_EQ(prompt_.Asked().back().text, kSelectPackageDialog);
  EXPECT_EQ(prompt_.Asked().back().input, R"({"packages":"SOP8;DIP8"})");
  EXPECT_EQ(package, "kept");
  prompt_.Answer(IDOK, R"({"package":"DIP8"})");
  EXPECT_EQ(RunSelectPackage("SOP8;DIP8", package), IDOK);
  EXPECT_EQ(package, "DIP8");
}

}  // namespace
}  // namespace velmora
