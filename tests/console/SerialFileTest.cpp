/*
 * Checks the dialog that takes a serial number and a write limit and lets the operator choose
 * where a VLN file goes, and the menu command that turns its results into a request. The tests
 * fill the fields and press Save while a scripted prompt records message boxes and file choices
 * and gives prepared answers. The menu tests run the dialog modally, so a timer set up beforehand
 * has to operate it. The current prompt and the message sink are shared by the whole process, so a
 * test that replaces one puts it back.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "console/GenerateVLNFileDlg.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace shelltest {

namespace {

constexpr char kSerialMessage[] = "输入的SN码长度不为8,请输入正确SN码!";
constexpr char kLimitMessage[] = "烧录限制次数不能大于65535,请输入正确的烧录次数!";

// The two numbers are compared for accepted rows alone; refused rows carry zeros there.
struct SerialRow {
  const char* name;
  const char* serial;
  const char* limit;
  const char* message;  // null: accepted
  uint32_t serialNumber;
  int32_t writeLimit;
};

class SerialFileTest : public ShellTest {};

// Expecting exactly one question covers both outcomes: a refused input stops at its message box
// without reaching the file choice, and an accepted one goes to the file choice without a box.
TEST_F(SerialFileTest, InputIsCheckedBeforeTheFileIsChosen) {
  // The length message also covers wrong characters: "1A2B3CXZ" and "1A2B 3C4" have eight
  // characters and are still refused. A leading blank is dropped, so nine characters can pass. An
  // empty limit gives 0, and 65535 is the last value accepted.
  const SerialRow rows[] = {
      {"serial and limit", "1A2B3C4D", "1000", nullptr, 0x1A2B3C4D, 1000},
      {"pasted with a leading blank", " 1a2b3c4d", "1000", nullptr, 0x1A2B3C4D, 1000},
      {"empty limit", "FFFFFFFF", "", nullptr, 0xFFFFFFFF, 0},
      {"largest limit", "00000001", "65535", nullptr, 1, 65535},
      {"seven digits", "1A2B3C4", "1000", kSerialMessage, 0, 0},
      {"pasted non-hexadecimal serial", "1A2B3CXZ", "1000", kSerialMessage, 0, 0},
      {"pasted serial with an inner blank", "1A2B 3C4", "1000", kSerialMessage, 0, 0},
      {"limit too large", "1A2B3C4D", "65536", kLimitMessage, 0, 0},
      {"negative limit", "1A2B3C4D", "-5", kLimitMessage, 0, 0},
  };
  for (const SerialRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh prompt per row keeps the questions of earlier rows out of the count.
    CScriptedPrompt prompt;
    SetCurrentPrompt(&prompt);
    prompt.Answer(IDOK, "/station/out/demo.vln");
    CGenerateVLNFileDlg dialog("C:\\progs\\demo.rev.hex");
    dialog.show();
    // setText does not pass through the key filter, so it brings in text as pasting would,
    // including what typing could not produce.
    dialog.SerialEdit()->setText(QString::fromUtf8(row.serial));
    dialog.LimitEdit()->setText(QString::fromUtf8(row.limit));
    dialog.SaveButton()->click();
    const auto asked = prompt.Asked();
    ASSERT_EQ(asked.size(), 1u);
    if (row.message != nullptr) {
      EXPECT_EQ(asked[0].kind, PROMPT_QUESTION::Kind::MessageBox);
      EXPECT_EQ(asked[0].text, row.message);
      EXPECT_TRUE(dialog.isVisible()) << "the operator corrects the field";
      continue;
    }
    EXPECT_EQ(asked[0].kind, PROMPT_QUESTION::Kind::File);
    EXPECT_EQ(asked[0].file.mode, FileDialogMode::Save);
    EXPECT_EQ(asked[0].file.filter, "VLN File(*.vln)|*.vln||");
    EXPECT_EQ(asked[0].file.defaultExt, "vln");
    EXPECT_EQ(asked[0].file.fileName, "demo.rev.vln");
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.SerialNumber(), row.serialNumber);
    EXPECT_EQ(dialog.WriteLimit(), row.writeLimit);
    EXPECT_EQ(dialog.DestinationPath(), "/station/out/demo.vln");
  }
  // The prompts of the rows are gone after the loop, so the fixture's own must be current again.
  SetCurrentPrompt(&m_prompt);
}

// No answer is scripted, and the test relies on the prompt treating that as a cancelled choice.
// The path must stay empty, so that a cancelled choice leaves no destination behind.
TEST_F(SerialFileTest, CancellingTheFileChoiceKeepsTheDialogOpen) {
  CGenerateVLNFileDlg dialog("");
  dialog.show();
  dialog.SerialEdit()->setText(QStringLiteral("1A2B3C4D"));
  dialog.SaveButton()->click();
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].file.fileName, "") << "no program, no name";
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.DestinationPath().empty());
}

// Both backslash and slash end the folder part, whatever the platform. Just the text from the last
// dot on is replaced, so "demo.rev.hex" keeps its ".rev".
TEST_F(SerialFileTest, ProposedNameReplacesOnlyTheLastExtension) {
  EXPECT_EQ(CGenerateVLNFileDlg::ProposedFileName("C:\\progs\\demo.rev.hex"), "demo.rev.vln");
  EXPECT_EQ(CGenerateVLNFileDlg::ProposedFileName("/home/op/demo.hex"), "demo.vln");
  EXPECT_EQ(CGenerateVLNFileDlg::ProposedFileName("/home/op/demo"), ".vln");
  EXPECT_EQ(CGenerateVLNFileDlg::ProposedFileName(""), "");
}

TEST_F(SerialFileTest, TypingTakesEightHexadecimalDigitsOnly) {
  CGenerateVLNFileDlg dialog("");
  dialog.show();
  // The dash, the blank and the G are dropped, which leaves 12ab3c4d; the field is then full and
  // 5e6 is ignored.
  QTest::keyClicks(dialog.SerialEdit(), QStringLiteral("12-ab G3c4d5e6"));
  EXPECT_EQ(dialog.SerialEdit()->text(), QStringLiteral("12ab3c4d"));
  // The minus sign cannot be typed either, so "-1x20" becomes 120.
  QTest::keyClicks(dialog.LimitEdit(), QStringLiteral("-1x20"));
  EXPECT_EQ(dialog.LimitEdit()->text(), QStringLiteral("120"));
}

TEST_F(SerialFileTest, ToolsMenuSendsTheRequestWithTheDialogsResults) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  // The path must be set before the command runs, since the dialog derives its proposed file name
  // from it.
  dialog.Program().localPath = "/home/op/programs/demo.rev.hex";
  m_prompt.Answer(IDOK, "/home/op/demo.rev.vln");
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* vln = qobject_cast<CGenerateVLNFileDlg*>(QApplication::activeModalWidget());
    // The timer ticks before the dialog is up, so ticks are ignored until it is the active modal
    // window and visible.
    if (vln == nullptr || !vln->isVisible()) return;
    // Stopped before the click, so that events run during saving cannot start a second round.
    driver.stop();
    vln->SerialEdit()->setText(QStringLiteral("1A2B3C4D"));
    vln->LimitEdit()->setText(QStringLiteral("1000"));
    vln->SaveButton()->click();
  });
  driver.start(5);
  // Returns after the modal dialog has closed, so the request can be checked right away.
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kGenerateVlnCommand);
  const auto requests = m_commander.RequestsOf("GenerateVLNFile");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["caller"], "CTavistoUxDlg");
  EXPECT_EQ(requests[0]["target"].asUInt(), 3u);
  EXPECT_EQ(requests[0]["snnumber"].asUInt(), 0x1A2B3C4Du);
  EXPECT_EQ(requests[0]["limitnumber"].asInt(), 1000);
  EXPECT_EQ(requests[0]["destfile"], "/home/op/demo.rev.vln");
  EXPECT_EQ(m_prompt.Asked().back().file.fileName, "demo.rev.vln");
  EXPECT_TRUE(m_commander.Requests().back().async);
}

// The limit is left untouched, and the refusal comes from the reply to the request, not from the
// dialog. Its errorMsg is expected at the message sink rather than at the prompt.
TEST_F(SerialFileTest, ARefusedRequestIsShown) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  m_commander.SetReply("GenerateVLNFile", -33, R"({"errorMsg":"没有加载程序"})");
  m_prompt.Answer(IDOK, "/home/op/a.vln");
  std::vector<std::string> messages;
  SetMessageSink([&](const std::string& text) { messages.push_back(text); });
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* vln = qobject_cast<CGenerateVLNFileDlg*>(QApplication::activeModalWidget());
    if (vln == nullptr || !vln->isVisible()) return;
    driver.stop();
    vln->SerialEdit()->setText(QStringLiteral("1A2B3C4D"));
    vln->SaveButton()->click();
  });
  driver.start(5);
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kGenerateVlnCommand);
  // The sink holds a reference to the local list of messages, so it must be taken out before the
  // test returns.
  SetMessageSink({});
  EXPECT_EQ(messages, (std::vector<std::string>{"没有加载程序"}));
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
