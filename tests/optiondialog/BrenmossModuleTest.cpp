// The library as the writer library uses it: loaded by name through the platform loader and
// called from a writer's command thread while this test's thread serves the UI.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OptionTestKit.h"
#include "platform/errors.h"
#include "platform/library.h"
#include "platform/prompt.h"
#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitPropList.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"
#include "testkit/UiTestHelpers.h"
#include "velmora/CodeOption.h"

namespace velmora {

namespace {

using namespace optiontest;

// What the test does with the dialog once it shows.
using DialogAction = std::function<void(QDialog&)>;

// Every byte differs from its neighbours, so any byte written shows.
CODE_OPTION_BUFFER Pattern() {
  CODE_OPTION_BUFFER buffer;
  auto* bytes = reinterpret_cast<unsigned char*>(&buffer);
  // The cast keeps the low eight bits: bytes 0, 1 and 2 become 3, 10 and 17, and byte 37 becomes
  // 262 - 256 = 6. The count field is filled the same way, so a test that cares how many words
  // come in has to set it afterwards.
  for (size_t i = 0; i < sizeof buffer; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return buffer;
}

// A failed ASSERT leaves this helper only, not the test body, so the caller's following Press
// still runs and can close the dialog.
void PickInDialog(QDialog& dialog, const QString& row, const QString& option) {
  auto* list = dialog.findChild<CKitPropList*>();
  ASSERT_NE(list, nullptr);
  CKitProp* prop = nullptr;
  for (int i = 0; i < list->GetPropertyCount(); ++i) {
    // The loop runs on after a match, so with two rows of the same name the last one is used.
    if (list->GetProperty(i)->GetName() == row) prop = list->GetProperty(i);
  }
  ASSERT_NE(prop, nullptr) << row.toStdString();
  // The combo box is the row's in-place editor, so the row has to be put into editing before
  // InPlaceEditor is asked for it.
  ASSERT_TRUE(list->EditItem(prop));
  auto* combo = qobject_cast<QComboBox*>(list->InPlaceEditor());
  ASSERT_NE(combo, nullptr);
  // findText compares the whole text by default and answers -1 when there is no such option, which
  // the next check turns into a failure naming the option.
  const int index = combo->findText(option);
  ASSERT_GE(index, 0) << option.toStdString();
  combo->setCurrentIndex(index);
  // Qt sends activated only when a user picks an entry; setCurrentIndex alone does not. Without
  // this emit, code listening for a user's pick would not hear of the change.
  emit combo->activated(index);
}

// The caption has to match exactly. A wrong one is recorded as a failure without leaving the
// caller.
void Press(QDialog& dialog, const QString& caption) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == caption) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << caption.toStdString();
}

DialogAction PressOk() {
  return [](QDialog& dialog) { Press(dialog, QStringLiteral("OK")); };
}

class BrenmossModuleTest : public testkit::SampleFolderTest {
 protected:
  void SetUp() override {
    // The bridge is started on the test's thread, which makes this the thread that serves dialogs
    // for calls coming from a worker.
    StartUiBridge();
    // The scripted prompt takes the place of real message boxes and records their texts. The one
    // it replaces is kept so that TearDown can put it back.
    previous_ = SetCurrentPrompt(&prompt_);
    const HMODULE module = LoadLibraryByName("Brenmoss");
    ASSERT_NE(module, nullptr) << GetLastError();
    show_ = reinterpret_cast<PFN_BRENMOSS_SHOWCODEOPTION>(GetProcAddress(module, "ShowCodeOption"));
    ASSERT_NE(show_, nullptr);
  }
  // GoogleTest runs this even after a fatal failure in SetUp. The former prompt must be back
  // before the fixture dies, because prompt_ is a member and the current prompt would otherwise
  // point at a destroyed object.
  void TearDown() override {
    SetCurrentPrompt(previous_);
    StopUiBridge();
  }

  std::string SampleDefinition() const {
    return (home / "MCU8/body/VLX8B/VLX8B16/CodeOptionInfo.xml").string();
  }
  // The code-option words a program of the sample body starts with: its "CodeOptionValue".
  std::vector<std::pair<uint32_t, uint32_t>> SampleBodyWords() const {
    const std::string body = testkit::ReadTextFile(home / "MCU8/body/VLX8B/VLX8B16/VLX8B16.xml");
    std::smatch value;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    // A body without the element gives an empty list; the test that uses it checks for two words
    // before indexing.
    if (!std::regex_search(body, value, std::regex("<CodeOptionValue>([^<]*)<"))) return words;
    const std::string list = value[1];
    // Each pair needs its closing semicolon: "0x2000:0xFFFF;" gives the address 0x2000 and the
    // value 0xFFFF, while a last pair without the semicolon would be left out.
    const std::regex pair("(0x[0-9A-Fa-f]+):(0x[0-9A-Fa-f]+);");
    // The iterator refers to both the text and the regex, so both are named locals that outlive
    // the loop; a temporary in either place would dangle.
    for (auto it = std::sregex_iterator(list.begin(), list.end(), pair); it != std::sregex_iterator(); ++it)
      words.emplace_back(std::stoul((*it)[1], nullptr, 16), std::stoul((*it)[2], nullptr, 16));
    return words;
  }

  // Calls the export on a worker thread; this thread serves the UI meanwhile and acts on the
  // dialog once it shows.
  int32_t ShowFromWorker(const char* chip, CODE_OPTION_BUFFER& buffer, const std::string& path,
                         const DialogAction& act) {
    std::atomic<bool> done{false};
    // A starting value that none of the tests expects, so a result that was not written cannot
    // pass for a real answer.
    int32_t result = -100;
    // The worker uses this function's locals by reference, which holds only because it is joined
    // before the return.
    std::thread worker([&] {
      result = show_(chip, &buffer, "English", path.c_str());
      // Set after the result is stored, so the waiting thread sees the finished result once it
      // sees the flag.
      done = true;
    });
    QTimer timer;
    // The dialog runs modally inside the call under test, so it can only be reached from the event
    // loop. Each tick looks for a visible modal dialog and does nothing until there is one.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      // Stopped before acting, so that events handled during the action cannot start it a second
      // time.
      timer.stop();
      windowShown_ = true;
      act(*dialog);
    });
    timer.start(5);
    // EXPECT rather than ASSERT, because the join below must still be reached: destroying a thread
    // that is still joinable ends the whole process.
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
    worker.join();
    return result;
  }

  PFN_BRENMOSS_SHOWCODEOPTION show_ = nullptr;
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  // Set only by ShowFromWorker's timer, and not reset between calls within a test.
  bool windowShown_ = false;
};

TEST_F(BrenmossModuleTest, OkWithoutIncomingWordsHandsBackEveryShownWord) {
  CODE_OPTION_BUFFER buffer = Pattern();
  // A count of zero means no words come in, so the pattern in the entries is not read as words.
  // The definition's two words come back with their defaults, and entry 2 keeps its old address.
  buffer.count = 0;
  ASSERT_EQ(ShowFromWorker("VLX8B16", buffer, SampleDefinition(), PressOk()), 1);
  EXPECT_EQ(buffer.count, 2);
  EXPECT_EQ(buffer.addresses[0], 0x2000u);
  EXPECT_EQ(buffer.values[0], 0xFFFFu);
  EXPECT_EQ(buffer.addresses[1], 0x2001u);
  EXPECT_EQ(buffer.values[1], 0x00FFu);
  EXPECT_EQ(buffer.addresses[2], Pattern().addresses[2]);
}

// Regression: the sample definitions read the sample program's words (an erased chip's) as two
// read-only choices, so two boxes came before the dialog and OK rewrote options nobody touched.
TEST_F(BrenmossModuleTest, TheSampleProgramsWordsOpenQuietlyAndOnlyThePickedOptionChanges) {
  const std::vector<std::pair<uint32_t, uint32_t>> words = SampleBodyWords();
  // Guards the fixed indexes used below.
  ASSERT_EQ(words.size(), 2u);
  CODE_OPTION_BUFFER buffer = Pattern();
  buffer.count = 2;
  for (size_t i = 0; i < words.size(); ++i) {
    buffer.addresses[i] = words[i].first;
    buffer.values[i] = words[i].second;
  }
  const int32_t result = ShowFromWorker("VLX8B16", buffer, SampleDefinition(), [](QDialog& dialog) {
    PickInDialog(dialog, QStringLiteral("Watchdog"), QStringLiteral("Disable watchdog"));
    Press(dialog, QStringLiteral("OK"));
  });
  ASSERT_EQ(result, 1);
  // The streamed text is evaluated only on failure, that is, when there is a first entry to read.
  EXPECT_TRUE(prompt_.Asked().empty()) << prompt_.Asked().front().text;
  // The mask clears bit 0 alone: 0xFFFF would become 0xFFFE.
  EXPECT_EQ(buffer.values[0], words[0].second & ~1u) << "only the watchdog's bit";
  EXPECT_EQ(buffer.values[1], words[1].second);
}

TEST_F(BrenmossModuleTest, PicksReachTheHandedBackWords) {
  CODE_OPTION_BUFFER buffer = Pattern();
  buffer.count = 0;
  const int32_t result = ShowFromWorker("VLX8B16", buffer, SampleDefinition(), [](QDialog& dialog) {
    PickInDialog(dialog, QStringLiteral("Code protection"), QStringLiteral("Enable code encryption"));
    PickInDialog(dialog, QStringLiteral("Oscillator"), QStringLiteral("External crystal"));
    PickInDialog(dialog, QStringLiteral("Power-up delay"), QStringLiteral("16ms"));
    Press(dialog, QStringLiteral("OK"));
  });
  ASSERT_EQ(result, 1);
  // Against the default 0xFFFF, bits 5 to 7 are now clear.
  EXPECT_EQ(buffer.values[0], 0xFF1Fu);
  // The low byte 0xFD is the inverse of the high byte 0x02, as in the default 0x00FF, so a pick in
  // this word changes both halves.
  EXPECT_EQ(buffer.values[1], 0x02FDu) << "a complement pair";
  // Three picks but one message: only the encryption choice asks.
  ASSERT_EQ(prompt_.Asked().size(), 1u);
  EXPECT_EQ(prompt_.Asked()[0].text,
            "Check this option will encrypt the chip, Tavisto can not read the content of the chip! ");
}

TEST_F(BrenmossModuleTest, CancelAfterChangesLeavesTheCallersRecordAsItWas) {
  CODE_OPTION_BUFFER buffer = Pattern();
  buffer.count = 2;
  buffer.addresses[0] = 0x2000;
  buffer.addresses[1] = 0x2001;
  const CODE_OPTION_BUFFER before = buffer;
  const int32_t result = ShowFromWorker("VLX8B16", buffer, SampleDefinition(), [](QDialog& dialog) {
    PickInDialog(dialog, QStringLiteral("Watchdog"), QStringLiteral("Disable watchdog"));
    Press(dialog, QStringLiteral("Cancel"));
  });
  // Cancel answers 2, where OK answers 1. The pick lives in the dialog until OK, so the whole
  // record, count included, must still be equal.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(std::memcmp(&buffer, &before, sizeof buffer), 0);
}

TEST_F(BrenmossModuleTest, MissingFileAnswersMinusOneWithoutAWindow) {
  CODE_OPTION_BUFFER buffer = Pattern();
  const CODE_OPTION_BUFFER before = buffer;
  EXPECT_EQ(ShowFromWorker("VLX8B16", buffer, (home / "missing.xml").string(), PressOk()), -1);
  // The root element is not closed, so the file exists but cannot be parsed; that gives the same
  // answer as a missing one. PressOk is passed but finds no dialog to act on.
  EXPECT_EQ(ShowFromWorker("VLX8B16", buffer, WriteDefinition("<VLX8B16>"), PressOk()), -1);
  EXPECT_FALSE(windowShown_);
  EXPECT_EQ(std::memcmp(&buffer, &before, sizeof buffer), 0);
}

TEST_F(BrenmossModuleTest, UnknownChipConfirmsNoWordsAndKeepsEveryEntry) {
  CODE_OPTION_BUFFER buffer = Pattern();
  buffer.count = 5;
  ASSERT_EQ(ShowFromWorker("VLX9Z99", buffer, SampleDefinition(), PressOk()), 1);
  EXPECT_TRUE(windowShown_);
  // The dialog opens without words, and OK then writes the count alone; both arrays keep their
  // pattern.
  EXPECT_EQ(buffer.count, 0);
  const CODE_OPTION_BUFFER before = Pattern();
  EXPECT_EQ(std::memcmp(buffer.addresses, before.addresses, sizeof buffer.addresses), 0);
  EXPECT_EQ(std::memcmp(buffer.values, before.values, sizeof buffer.values), 0);
}

TEST_F(BrenmossModuleTest, EntriesBeyondTheShownWordsKeepTheCallersValues) {
  const std::string item = Item("Bit", "1", Option("Off", "0") + Option("On", "1"));
  const std::string path =
      WriteDefinition("<VLX8B16><English><Normal>" + Word("0x10", item) + Word("0x11", item) +
                      Word("0x12", item) + "</Normal></English></VLX8B16>");
  CODE_OPTION_BUFFER buffer = Pattern();
  buffer.count = 5;
  // This entry carries a shown address, so its value 1 becomes the selection of the second word
  // and comes back. The count drops from five to three, and entries 3 and 4 are left alone.
  buffer.addresses[1] = 0x11;
  buffer.values[1] = 1;
  ASSERT_EQ(ShowFromWorker("VLX8B16", buffer, path, PressOk()), 1);
  EXPECT_EQ(buffer.count, 3);
  EXPECT_EQ(buffer.addresses[0], 0x10u);
  EXPECT_EQ(buffer.values[1], 1u);
  EXPECT_EQ(buffer.addresses[2], 0x12u);
  for (int i : {3, 4}) {
    EXPECT_EQ(buffer.addresses[i], Pattern().addresses[i]) << i;
    EXPECT_EQ(buffer.values[i], Pattern().values[i]) << i;
  }
}

TEST_F(BrenmossModuleTest, IncomingCountAbove256IsReadAs256) {
  CODE_OPTION_BUFFER buffer{};
  buffer.count = 300;
  // No other entry may carry 0x2000, so the value can only come from entry 255, the last one a
  // limit of 256 still reads.
  for (uint32_t& address : buffer.addresses) address = 0xFFFF;
  buffer.addresses[255] = 0x2000;
  buffer.values[255] = 0xFFEE;  // watchdog off, internal RC 8MHz, the rest as an erased chip
  ASSERT_EQ(ShowFromWorker("VLX8B16", buffer, SampleDefinition(), PressOk()), 1);
  EXPECT_EQ(buffer.count, 2);
  // The value came in at entry 255 and goes out at entry 0: words are matched by address and
  // handed back in the order shown.
  EXPECT_EQ(buffer.values[0], 0xFFEEu);
}

TEST_F(BrenmossModuleTest, CalledOnTheUiThreadTheDialogRunsThereAtOnce) {
  CODE_OPTION_BUFFER buffer{};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer.stop();
    Press(*dialog, QStringLiteral("OK"));
  });
  // Has to start before the call, which blocks this thread; the tick is then delivered by the
  // dialog's own event loop.
  timer.start(5);
  EXPECT_EQ(show_("VLX8B16", &buffer, "English", SampleDefinition().c_str()), 1);
  EXPECT_EQ(buffer.count, 2);
}

TEST_F(BrenmossModuleTest, WithoutAServingUiThreadTheCallCountsAsCancelled) {
  // With the bridge down the worker's call has no thread to show the dialog on. It answers 2 like
  // a real Cancel and leaves the record alone. TearDown stops the bridge once more.
  StopUiBridge();
  CODE_OPTION_BUFFER buffer = Pattern();
  const CODE_OPTION_BUFFER before = buffer;
  EXPECT_EQ(ShowFromWorker("VLX8B16", buffer, SampleDefinition(), PressOk()), 2);
  EXPECT_FALSE(windowShown_);
  EXPECT_EQ(std::memcmp(&buffer, &before, sizeof buffer), 0);
}

TEST_F(BrenmossModuleTest, NullArgumentsAreRefusedWithoutTouchingAnything) {
  CODE_OPTION_BUFFER buffer = Pattern();
  const CODE_OPTION_BUFFER before = buffer;
  const std::string path = SampleDefinition();
  struct Row {
    const char* name;
    const char* chip;
    CODE_OPTION_BUFFER* buffer;
    const char* language;
  } rows[] = {{"chip", nullptr, &buffer, "English"},
              {"buffer", "VLX8B16", nullptr, "English"},
              {"language", "VLX8B16", &buffer, nullptr}};
  for (const Row& row : rows) {
    // Cleared for each row, so the error read below comes from this call and not from the row
    // before.
    SetLastError(0);
    EXPECT_EQ(show_(row.chip, row.buffer, row.language, path.c_str()), 0) << row.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG)) << row.name;
  }
  // A null or empty path counts as an unreadable file, -1, and not as a refused argument, 0.
  EXPECT_EQ(show_("VLX8B16", &buffer, "English", nullptr), -1);
  EXPECT_EQ(show_("VLX8B16", &buffer, "English", ""), -1);
  EXPECT_TRUE(prompt_.Asked().empty());
  EXPECT_EQ(std::memcmp(&buffer, &before, sizeof buffer), 0);
}

}  // namespace

}  // namespace velmora
