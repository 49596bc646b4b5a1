/*
 * Checks the interface through which the program asks the user questions, and the scripted
 * implementation that answers in tests. One prompt is current for the process; with none
 * installed, questions end as if cancelled. The scripted prompt records what it is asked and takes
 * its answers from a list in order, except for dialogs answered by name. Tests that install a
 * prompt must remove it again, because the others count on none being there.
 */
#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {

namespace {

struct CancelRow {
  const char* name;
  // A button set combined with icon and modality flags, so the lookup has to separate the buttons
  // from the other bits.
  UINT type;
  int result;
};

class CancelResultTest : public testing::TestWithParam<CancelRow> {};

TEST_P(CancelResultTest, IsTheCancellingOrSafeButton) {
  EXPECT_EQ(CancelResultOf(GetParam().type), GetParam().result);
}

// The result must be a button the box really has. Yes/No has no cancel button and gives IDNO, a
// lone OK gives IDOK, and Abort/Retry/Ignore gives IDABORT.
INSTANTIATE_TEST_SUITE_P(ButtonSets, CancelResultTest,
                         testing::Values(CancelRow{"Ok", MB_OK | MB_ICONWARNING, IDOK},
                                         CancelRow{"OkCancel", MB_OKCANCEL, IDCANCEL},
                                         CancelRow{"YesNo", MB_YESNO | MB_SYSTEMMODAL, IDNO},
                                         CancelRow{"YesNoCancel", MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
                                         CancelRow{"AbortRetryIgnore", MB_ABORTRETRYIGNORE, IDABORT},
                                         CancelRow{"RetryCancel", MB_RETRYCANCEL, IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PromptTest, WithoutAnInstalledPromptEveryQuestionIsCancelled) {
  IPrompt& prompt = CurrentPrompt();
  EXPECT_EQ(prompt.MessageBox("?", "", MB_YESNO), IDNO);
  // A cancelled file or folder question must leave the caller's path as it was, which is checked
  // at the end.
  std::string path = "/start";
  EXPECT_FALSE(prompt.AskFile({}, path));
  EXPECT_FALSE(prompt.AskFolder("", path));
  // Unlike the path, the output of a cancelled dialog is cleared, so an old result cannot be taken
  // for a new one.
  std::string out = "stale";
  EXPECT_EQ(prompt.RunDialog("CDownloadConfig", "{}", out), IDCANCEL);
  EXPECT_EQ(out, "");
  EXPECT_EQ(path, "/start");
}

TEST(PromptTest, InstallingReturnsThePreviousPrompt) {
  CScriptedPrompt first;
  CScriptedPrompt second;
  // Null is returned when nothing was installed before. The test therefore also depends on earlier
  // ones having cleaned up.
  EXPECT_EQ(SetCurrentPrompt(&first), nullptr);
  EXPECT_EQ(&CurrentPrompt(), &first);
  EXPECT_EQ(SetCurrentPrompt(&second), &first);
  // Both prompts live on the stack, so the last one is taken out before it is destroyed; otherwise
  // the process would keep a dangling pointer.
  EXPECT_EQ(SetCurrentPrompt(nullptr), &second);
}

TEST(ScriptedPromptTest, AnswersInOrderAndRecordsEveryQuestion) {
  CScriptedPrompt prompt;
  prompt.Answer(IDYES);
  // The second argument is the path that the file question hands back along with its success.
  prompt.Answer(IDOK, "/tmp/MergedFile.hex");
  prompt.Answer(IDCANCEL);

  EXPECT_EQ(prompt.MessageBox("合成Boot程序？", "TavistUx", MB_YESNO | MB_SYSTEMMODAL), IDYES);
  FILE_DIALOG_REQUEST save;
  save.mode = FileDialogMode::Save;
  save.filter = "Hex File(*.hex)|*.hex||";
  save.defaultExt = "hex";
  std::string path;
  EXPECT_TRUE(prompt.AskFile(save, path));
  EXPECT_EQ(path, "/tmp/MergedFile.hex");
  std::string folder = "/keep";
  EXPECT_FALSE(prompt.AskFolder("导出", folder));
  EXPECT_EQ(folder, "/keep");
  // The list is used up: the cancel result of the box.
  EXPECT_EQ(prompt.MessageBox("again", "", MB_OKCANCEL), IDCANCEL);

  const auto asked = prompt.Asked();
  // The last box counts too: a question is recorded even when no answer was left for it.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].text, "合成Boot程序？");
  EXPECT_EQ(asked[0].caption, "TavistUx");
  EXPECT_EQ(asked[0].type, MB_YESNO | MB_SYSTEMMODAL);
  EXPECT_EQ(asked[1].kind, PROMPT_QUESTION::Kind::File);
  EXPECT_EQ(asked[1].file.filter, "Hex File(*.hex)|*.hex||");
  EXPECT_EQ(asked[2].kind, PROMPT_QUESTION::Kind::Folder);
  // The input holds the folder as it was when the question was asked.
  EXPECT_EQ(asked[2].input, "/keep");
}

TEST(ScriptedPromptTest, NamedDialogAnswersComeBeforeTheList) {
  CScriptedPrompt prompt;
  prompt.AnswerDialog("CStationDlg", IDOK, R"({"station":"A1"})");
  prompt.Answer(IDNO);
  std::string out;
  EXPECT_EQ(prompt.RunDialog("CStationDlg", R"({"station":""})", out), IDOK);
  EXPECT_EQ(out, R"({"station":"A1"})");
  // The same named answer is given a second time, so it is not used up, and the listed IDNO stays
  // in place for a dialog without a named answer.
  EXPECT_EQ(prompt.RunDialog("CStationDlg", "{}", out), IDOK);
  EXPECT_EQ(prompt.UnusedAnswers(), 1u);
  EXPECT_EQ(prompt.RunDialog("COther", "{}", out), IDNO);
  EXPECT_EQ(prompt.Asked()[0].input, R"({"station":""})");
}

}  // namespace

}  // namespace velmora
