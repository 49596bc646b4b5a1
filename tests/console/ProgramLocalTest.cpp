/*
 * Drives the program file dialog through its handlers and checks what OK leaves behind: the file
 * to load, its start address, the chip, the mode and the message boxes. The fixture writes a chip
 * list and an XML file for each chip before it shows the dialog, and a scripted prompt answers the
 * file questions. A typical test chooses file 1, then the chip, then file 2, ticks the boxes and
 * presses OK. Merged results are turned back into binary by objcopy and compared byte for byte, so
 * expected images spell out the gaps between files as 0xFF.
 */
#include "console/ProgramLocal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/HexMerge.h"
#include "console/SelectChipDlg.h"
#include "platform/prompt.h"
#include "platform/ui/StartAddressForm.h"
#include "platform/ui/bridge.h"
#include "testkit/Objcopy.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"
#include "testkit/UiTestHelpers.h"
#include "testkit/WaitUntil.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

constexpr char kBeyond[] = " 加载失败, 超出文件限制，请核对文件";

// The chips of these tests, beside the sample folder's own.
const std::map<std::string, std::string> kBodies = {
    {"APPBOOT",
     "<AppMaxSize>0x10000</AppMaxSize><AppMinAddress>0x0</AppMinAddress>"
     "<BootMaxSize>0x1000</BootMaxSize><BootMinAddress>0x100000</BootMinAddress>"},
    {"NVDS4K",
     "<AppMaxSize>0x10000</AppMaxSize><AppMinAddress>0x0</AppMinAddress>"
     "<NVDSMaxSize>0x1000</NVDSMaxSize><NVDSAddress>0x7E000</NVDSAddress>"
     "<NVDSBaseAddress>0x400000</NVDSBaseAddress>"},
    {"VLT37P15DAR2MW", "<AppMaxSize>0x10000</AppMaxSize><AppMinAddress>0x0</AppMinAddress>"},
    {"VLT37P08", "<AppMaxSize>0x10000</AppMaxSize><AppMinAddress>0x0</AppMinAddress>"},
    {"EFUSE1", "<EFUSEMaxSize>0x100</EFUSEMaxSize><EFUSEMinAddress>0x200000</EFUSEMinAddress>"},
    {"PLAIN", "<BodySeries>PLAIN</BodySeries>"},
};

class ProgramLocalTest : public testkit::SampleFolderTest {
 protected:
  // The dialog is a member and is built before these files exist, so they must be written before
  // it is shown. The map is sorted, which gives the entries 1=APPBOOT, 2=EFUSE1 and so on, and
  // BodyNumber is taken from the map so that it follows a chip added there.
  void SetUp() override {
    previous_ = SetCurrentPrompt(&prompt_);
    std::string list = "[BodyList]\nBodyNumber=" + std::to_string(kBodies.size()) + "\n";
    int key = 0;
    for (const auto& [model, properties] : kBodies) {
      list += std::to_string(++key) + "=" + model + "\n";
      const fs::path folder = home / "MCU8/body/TEST" / model;
      fs::create_directories(folder);
      WriteTextFile(folder / (model + ".xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BodyInfo><Properties><BodyName>" + model +
                        "</BodyName>" + properties + "</Properties></BodyInfo>\n");
    }
    WriteTextFile(home / "MCU8/chipIdInfo.ini", list);
    dialog_.show();
  }
  void TearDown() override { SetCurrentPrompt(previous_); }

  std::string File(const std::string& name, const std::string& bytes) {
    // Lets a name carry folders of its own, as "images.bin/app.hex" does below.
    fs::create_directories((home / name).parent_path());
    WriteTextFile(home / name, bytes);
    return (home / name).string();
  }
  // A HEX file of count bytes of value at address, made by objcopy.
  std::string HexFile(const std::string& name, uint32_t address, size_t count, char value = 'A') {
    // Writing the raw bytes first also creates the folder that objcopy's output needs.
    const std::string bin = File(name + ".raw", std::string(count, value));
    EXPECT_TRUE(testkit::ObjcopyBinToHex(bin, home / name, address));
    return (home / name).string();
  }

  // The cast is unchecked, so the id must belong to a check box; the same holds for Edit and line
  // edits.
  QCheckBox* Check(int id) const { return static_cast<QCheckBox*>(dialog_.Control(id)); }
  QLineEdit* Edit(int id) const { return static_cast<QLineEdit*>(dialog_.Control(id)); }
  void ChooseFile1(const std::string& path) {
    // The answer has to be queued first, because the handler asks for the file during the call.
    prompt_.Answer(IDOK, path);
    dialog_.OnBnClickedOpenFile1();
  }
  void ChooseFile2(const std::string& path) {
    prompt_.Answer(IDOK, path);
    dialog_.OnBnClickedOpenFile2();
  }
  void ChooseChip(const char* model) {
    // A model missing from the list gives index -1, which clears the selection instead of failing
    // here.
    dialog_.ChipList()->setCurrentIndex(dialog_.ChipList()->findText(QString::fromUtf8(model)));
    dialog_.OnSelChangeChip();
  }
  // OK as the operator presses it: true when the dialog closed with IDOK.
  bool PressOk() {
    // Clears the result of an earlier OK; otherwise a refused one would still read as accepted.
    dialog_.setResult(0);
    dialog_.OnBnClickedOk();
    return dialog_.result() == IDOK;
  }
  // File questions are recorded in the same list as message boxes, so they are left out here.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) {
      if (question.kind == PROMPT_QUESTION::Kind::MessageBox) texts.push_back(question.text);
    }
    return texts;
  }
  std::string LastBox() const {
    const std::vector<std::string> boxes = Boxes();
    // Tests also print this when an OK that should succeed fails, so it must work when no box was
    // shown.
    return boxes.empty() ? std::string() : boxes.back();
  }
  // The image of a HEX file from its lowest address, as objcopy reads it.
  std::string Image(const std::string& hex) {
    // Each call writes the same image.bin again, so the bytes are returned rather than the path.
    EXPECT_TRUE(testkit::ObjcopyHexToBin(hex, home / "image.bin"));
    return ReadTextFile(home / "image.bin");
  }
  std::string TempPath(const char* name) const { return (home / "config" / name).string(); }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  // Declared last, so it is destroyed first, while prompt_ still exists.
  CProgramLocal dialog_;
};

TEST_F(ProgramLocalTest, TheTopMostHintNoLongerHidesTheOpeningDialog) {
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_TRUE(dialog_.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Regression: OK with no file chosen said the (empty) file was beyond the limits.
TEST_F(ProgramLocalTest, OkWithoutAChosenFileSaysNoFileWasChosen) {
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"请选择烧录文件"});
  EXPECT_EQ(dialog_.Mode(), 12);
  ChooseChip("NVDS4K");
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  // A tick alone is no choice: without a path the answer is the same as with nothing ticked.
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), "请选择烧录文件") << "file 1 ticked but never chosen";
}

TEST_F(ProgramLocalTest, AHexFile1ShowsTheChipListAndHoldsOkUntilAModelIsChosen) {
  ChooseFile1(HexFile("app.hex", 0, 0x100));
  EXPECT_FALSE(dialog_.ChipList()->isHidden());
  EXPECT_FALSE(dialog_.Control(CProgramLocal::kUseFile2Id)->isHidden());
  EXPECT_EQ(dialog_.ChipList()->currentText(), QString::fromUtf8(CProgramLocal::kChipPlaceholder));
  // The placeholder is no model, so OK stays disabled until a real entry is selected.
  EXPECT_FALSE(dialog_.OkButton()->isEnabled());
  ChooseChip("APPBOOT");
  EXPECT_TRUE(dialog_.OkButton()->isEnabled());
  EXPECT_TRUE(dialog_.ChipWarning()->isHidden());
  EXPECT_EQ(Check(CProgramLocal::kUseFile2Id)->text(), QStringLiteral("BOOT文件"));
  // A BOOT chip leaves the start address open to editing, while the NVDS chips below fix it.
  EXPECT_FALSE(Edit(CProgramLocal::kStartEditId)->isReadOnly());
  ChooseFile1(File("plain.dat", "not a HEX file at all"));
  EXPECT_TRUE(dialog_.ChipList()->isHidden());
  EXPECT_TRUE(dialog_.Control(CProgramLocal::kUseFile2Id)->isHidden());
}

TEST_F(ProgramLocalTest, AFile1AloneIsTheProgramWithItsChipAndLowestAddress) {
  const std::string app = HexFile("app.hex", 0x200, 0x100);
  ChooseFile1(app);
  ChooseChip("APPBOOT");
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(dialog_.FilePath(), app);
  EXPECT_EQ(dialog_.BodyName(), "APPBOOT");
  EXPECT_EQ(dialog_.StartAddress(), 0x200u);
  EXPECT_EQ(dialog_.Mode(), 12);
  EXPECT_EQ(dialog_.ChipDescription().BootMinAddress, 0x100000u);
  // A single ticked file is handed on as it is, so no merged file may appear.
  EXPECT_FALSE(fs::exists(TempPath("TempMerge.hex")));
}

TEST_F(ProgramLocalTest, Files1And2MergeWithTheLowestAddress) {
  ChooseFile1(HexFile("app.hex", 0x200, 0x100, 'a'));
  ChooseChip("APPBOOT");
  ChooseFile2(HexFile("boot.hex", 0x100000, 0x40, 'b'));
  // A HEX file 2 carries its own addresses, so there is no start address to show.
  EXPECT_TRUE(Edit(CProgramLocal::kStartEditId)->isHidden());
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(dialog_.FilePath(), CHexMergeSet::MergedFilePath());
  EXPECT_EQ(dialog_.StartAddress(), 0x200u);
  const std::string image = Image(dialog_.FilePath());
  // The image begins at 0x200. The 0x100 bytes of file 1 end at 0x300, filler runs from there to
  // 0x100000, and the 0x40 bytes of file 2 follow.
  EXPECT_EQ(image, std::string(0x100, 'a') + std::string(0x100000 - 0x300, '\xFF') + std::string(0x40, 'b'));
}

// A HEX file behind a byte order mark and a blank line was taken as a BIN file: no chip list,
// and a merge that added nothing of it.
TEST_F(ProgramLocalTest, AHexFileBehindAByteOrderMarkIsHexWithAllItsRecords) {
  const std::string plain = HexFile("plain.hex", 0x200, 0x100, 'a');
  ChooseFile1(File("app.hex", "\xEF\xBB\xBF\r\n" + ReadTextFile(plain)));
  EXPECT_FALSE(dialog_.ChipList()->isHidden());
  ChooseChip("APPBOOT");
  ChooseFile2(HexFile("boot.hex", 0x100000, 0x40, 'b'));
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(dialog_.BodyName(), "APPBOOT");
  EXPECT_EQ(dialog_.StartAddress(), 0x200u);
  const std::string image = Image(dialog_.FilePath());
  // The same image as without the mark, so no record of file 1 was lost.
  EXPECT_EQ(image, std::string(0x100, 'a') + std::string(0x100000 - 0x300, '\xFF') + std::string(0x40, 'b'));
}

TEST_F(ProgramLocalTest, AnNvdsBinFile2LandsAtItsAddressAndALargerOneIsRefused) {
  ChooseFile1(HexFile("app.hex", 0, 0x10));
  ChooseChip("NVDS4K");
  EXPECT_EQ(Edit(CProgramLocal::kStartEditId)->text(), QStringLiteral("7E000"));
  EXPECT_TRUE(Edit(CProgramLocal::kStartEditId)->isReadOnly());
  EXPECT_EQ(Check(CProgramLocal::kUseFile2Id)->text(), QStringLiteral("NVDS文件"));
  // One byte above the NVDSMaxSize of 0x1000. The file of exactly 0x1000 bytes further down is
  // accepted.
  const std::string tooLarge = File("big.bin", std::string(0x1001, 'n'));
  ChooseFile2(tooLarge);
  EXPECT_EQ(prompt_.Asked().back().file.filter, "BIN File(*.bin)|*.bin||");
  EXPECT_FALSE(Edit(CProgramLocal::kStartEditId)->isHidden());
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), tooLarge + kBeyond);

  // The ticks stay set from the refused attempt, so only the file is replaced.
  ChooseFile2(File("nvds.bin", std::string(0x1000, 'n')));
  ASSERT_TRUE(PressOk()) << LastBox();
  const std::string image = Image(dialog_.FilePath());
  // The chip's NVDSAddress 0x7E000 plus its NVDSBaseAddress 0x400000 gives 0x47E000. File 1 starts
  // at 0, so offsets in the image equal addresses.
  ASSERT_EQ(image.size(), 0x47E000u + 0x1000);
  EXPECT_EQ(image.substr(0x47E000), std::string(0x1000, 'n'));
}

TEST_F(ProgramLocalTest, AFixedNvdsModelPutsItsBinFile2At0x47C000) {
  ChooseFile1(HexFile("app.hex", 0, 0x10));
  ChooseChip("VLT37P15DAR2MW");
  // The XML written for this model has no NVDS fields, so the address cannot come from there. The
  // image below holds the file at 0x7C000 + 0x400000 = 0x47C000.
  EXPECT_EQ(Edit(CProgramLocal::kStartEditId)->text(), QStringLiteral("7C000"));
  EXPECT_TRUE(Edit(CProgramLocal::kStartEditId)->isReadOnly());
  ChooseFile2(File("nvds.bin", std::string(0x3000, 'f')));
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(Image(dialog_.FilePath()).substr(0x47C000), std::string(0x3000, 'f'));
}

TEST_F(ProgramLocalTest, TheEncryptionBoxShowsForItsModelOnly) {
  ChooseFile1(HexFile("app.hex", 0, 0x10));
  // The XML of this chip has no field for encryption and matches that of VLT37P15DAR2MW apart from
  // the name.
  ChooseChip("VLT37P08");
  EXPECT_FALSE(dialog_.Control(CProgramLocal::kEncryptionId)->isHidden());
  ChooseChip("APPBOOT");
  EXPECT_TRUE(dialog_.Control(CProgramLocal::kEncryptionId)->isHidden());
}

TEST_F(ProgramLocalTest, OnlyTheEfuseFileTickedIsItselfTheProgram) {
  ChooseFile1(HexFile("app.hex", 0, 0x10));
  ChooseChip("EFUSE1");
  ASSERT_FALSE(dialog_.Control(CProgramLocal::kUseEfuseId)->isHidden());
  const std::string efuse = HexFile("efuse.hex", 0x200000, 0x20);
  prompt_.Answer(IDOK, efuse);
  dialog_.OnBnClickedOpenEfuseFile();
  // File 1 is chosen but left unticked, so it takes no part and the start address is that of the
  // efuse file, 0x200000.
  Check(CProgramLocal::kUseEfuseId)->setChecked(true);
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(dialog_.FilePath(), efuse);
  EXPECT_EQ(dialog_.StartAddress(), 0x200000u);
  EXPECT_FALSE(fs::exists(TempPath("TempMerge.hex")));
}

TEST_F(ProgramLocalTest, AFileOutsideTheAppRangeIsRefused) {
  // The app range of APPBOOT starts at 0 and is 0x10000 bytes long, so 0x20000 lies beyond it.
  ChooseFile1(HexFile("app.hex", 0x20000, 0x10));
  ChooseChip("APPBOOT");
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), "App文件加载失败, 超出文件限制，请核对文件");
  // Unticked, the same HEX file no longer reaches the range check and counts as not chosen.
  Check(CProgramLocal::kUseFile1Id)->setChecked(false);
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), "请选择烧录文件");
}

TEST_F(ProgramLocalTest, ModeButtonsSetTheModeAndWarnWhatIsLeftOut) {
  static_cast<QRadioButton*>(dialog_.Control(1042))->click();
  EXPECT_EQ(dialog_.Mode(), 1);
  EXPECT_EQ(LastBox(), "请注意选择该配置不会进行编程！");
  static_cast<QRadioButton*>(dialog_.Control(1049))->click();
  EXPECT_EQ(dialog_.Mode(), 13);
  // The list of boxes keeps growing through a test, so a count of 1 shows that the second button
  // added none.
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ProgramLocalTest, TheStartAddressEditTakesOnlyHexadecimalDigits) {
  QLineEdit* edit = Edit(CProgramLocal::kStartEditId);
  edit->setVisible(true);
  for (const QString& key : {QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("c"),
                             QStringLiteral(" "), QStringLiteral("F"), QStringLiteral("G")}) {
    // The key code is 0, so the text alone can decide whether the key is taken. Letters keep their
    // case: "7", "c" and "F" give "7cF".
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
    QApplication::sendEvent(edit, &press);
  }
  EXPECT_EQ(edit->text(), QStringLiteral("7cF"));
}

// A BIN file 1 and a BIN file 2 both became "config/Temp.hex", so the second conversion
// replaced the first and one program was loaded twice.
TEST_F(ProgramLocalTest, TwoBinFilesAreKeptApart) {
  // File 1's path names a BIN file while its text is HEX, so file 2 can be chosen beside it.
  const std::string app = HexFile("images.bin/app.hex", 0, 0x10);
  ChooseFile1(app);
  ChooseChip("NVDS4K");
  ChooseFile2(File("nvds.bin", std::string(0x800, 'n')));
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  // OK opens a modal chip dialog for file 1 and does not return until it is closed. The bridge and
  // the timer must therefore run before PressOk, and the timer fills in the form from inside the
  // dialog's event loop.
  StartUiBridge();
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* chip = qobject_cast<CSelectChipDlg*>(QApplication::activeModalWidget());
    // The timer polls from before the dialog opens, so ticks without a visible chip dialog do
    // nothing.
    if (chip == nullptr || !chip->isVisible()) return;
    chip->Form().List()->setCurrentIndex(chip->Form().List()->findText(QStringLiteral("PLAIN")));
    chip->Form().StartEdit()->setText(QStringLiteral("1000"));
    chip->Form().OkButton()->click();
  });
  chooser.start(5);
  const bool accepted = PressOk();
  chooser.stop();
  StopUiBridge();
  // Comes after StopUiBridge because a failed ASSERT leaves the test at once and would skip the
  // stop.
  ASSERT_TRUE(accepted) << LastBox();
  EXPECT_EQ(dialog_.BodyName(), "PLAIN");
  // File 1's bytes at 0x1000, file 2's at the NVDS address 0x47E000.
  const std::string image = Image(dialog_.FilePath());
  // File 1 is taken as raw bytes, so the characters of its HEX text are the program. The image
  // starts at 0x1000, which puts file 2 at offset 0x47E000 - 0x1000 = 0x47D000.
  EXPECT_EQ(image.substr(0, 16), ReadTextFile(app).substr(0, 16));
  EXPECT_EQ(image.substr(0x47E000 - 0x1000), std::string(0x800, 'n'));
  EXPECT_NE(ReadTextFile(TempPath("Temp.hex")), ReadTextFile(TempPath("Temp2.hex")));
}

// The merge set kept the segments of a failed OK, so the next OK handed on their address.
TEST_F(ProgramLocalTest, AFailedOkLeavesNothingInTheNextMerge) {
  ChooseFile1(HexFile("app.hex", 0x100, 0x10));
  ChooseChip("NVDS4K");
  // The first record is sound, but the second type 4 record has an odd number of digits. File 2
  // therefore fails after file 1, which starts at 0x100, was accepted.
  ChooseFile2(File("bad.hex", ":020000040000FA\r\n:0200000400100E8\r\n:00000001FF\r\n"));
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), "HEX2加载失败，请核对文件或取消勾选");
  ChooseFile1(HexFile("later.hex", 0x8000, 0x10));
  ChooseChip("NVDS4K");
  Check(CProgramLocal::kUseFile2Id)->setChecked(false);
  ASSERT_TRUE(PressOk()) << LastBox();
  // A segment kept from the failed OK would make the lowest address 0x100.
  EXPECT_EQ(dialog_.StartAddress(), 0x8000u);
}

// Replacing file 1 by a file that is not HEX hides the file-2 controls; their choice stayed
// ticked and was merged in unseen.
TEST_F(ProgramLocalTest, AHiddenFile2ChoiceTakesNoPart) {
  ChooseFile1(HexFile("app.hex", 0x100, 0x10));
  ChooseChip("APPBOOT");
  ChooseFile2(HexFile("boot.hex", 0x100000, 0x10));
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  // File 2 is still ticked at this point; only its controls get hidden by the new file 1.
  const std::string plain = File("program.dat", "a program the library reads itself");
  ChooseFile1(plain);
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(dialog_.FilePath(), plain);
  EXPECT_FALSE(fs::exists(TempPath("TempMerge.hex")));
}

// The results of the conversion and the merge were ignored, so a stale file of an earlier
// run was loaded.
TEST_F(ProgramLocalTest, AConversionOrMergeThatFailsFailsOk) {
  ChooseFile1(HexFile("app.hex", 0, 0x10));
  ChooseChip("NVDS4K");
  const std::string nvds = File("nvds.bin", std::string(0x10, 'n'));
  ChooseFile2(nvds);
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  // A folder with the name of the output file makes writing it fail. Temp2.hex is the conversion
  // of file 2, so the message names the BIN file.
  fs::create_directories(TempPath("Temp2.hex"));
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), nvds + "加载失败，请核对文件");
  // The conversion must succeed again, or OK would stop there and never reach the blocked merge.
  fs::remove(TempPath("Temp2.hex"));
  fs::create_directories(TempPath("TempMerge.hex"));
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), CHexMergeSet::MergedFilePath() + "加载失败，请核对文件");
}

TEST_F(ProgramLocalTest, ABinFile1WithoutAChipTakesTheBodyNameFromItsLastBlock) {
  // The name starts the last 0x400-byte block in both files: at 0x400 of 0x500 bytes and at
  // 0x10400 of 0x10800. It fills nine bytes and is followed by 0xFF in the first file and by zero
  // in the second, so it has to end at either.
  std::string bytes(0x500, '\0');
  bytes.replace(0x400, 9, "VLX32M128");
  bytes[0x409] = '\xFF';
  const std::string program = File("program.dat", bytes);
  ChooseFile1(program);
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  // VLX32M128 holds its program to its ROM space (0x10000) plus 0x200 bytes.
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(dialog_.ChipDescription().BodyName, "VLX32M128");
  // Stays empty because no chip was chosen from the list; the name found in the file appears only
  // in the description.
  EXPECT_EQ(dialog_.BodyName(), "");
  // The file changes under the same path and is not chosen again, so OK must read it anew. The
  // limit is 0x10000 + 0x200 = 0x10200 bytes, which 0x10800 exceeds.
  WriteTextFile(program, std::string(0x10800, '\0').replace(0x10400, 9, "VLX32M128"));
  EXPECT_FALSE(PressOk());
  EXPECT_EQ(LastBox(), program + kBeyond);
}

// Regression: the merged file of an earlier OK, chosen as file 1, was deleted by the merge
// that read it, and OK failed.
TEST_F(ProgramLocalTest, AnEarlierMergedFileChosenAsFile1IsMergedAgain) {
  ChooseFile1(HexFile("app.hex", 0x200, 0x100, 'a'));
  // PLAIN has no address or size fields in its XML, so files at 0x1000 and 0x2000 can serve as
  // file 2.
  ChooseChip("PLAIN");
  ChooseFile2(HexFile("boot.hex", 0x1000, 0x40, 'b'));
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  Check(CProgramLocal::kUseFile2Id)->setChecked(true);
  ASSERT_TRUE(PressOk()) << LastBox();
  // The path is both an input and the output of the next merge, so its content must be read before
  // the file is replaced.
  ChooseFile1(TempPath("TempMerge.hex"));
  ChooseChip("PLAIN");
  ChooseFile2(HexFile("extra.hex", 0x2000, 0x10, 'c'));
  ASSERT_TRUE(PressOk()) << LastBox();
  EXPECT_EQ(dialog_.FilePath(), CHexMergeSet::MergedFilePath());
  EXPECT_EQ(dialog_.StartAddress(), 0x200u);
  // The pieces are 0x200 to 0x300 and 0x1000 to 0x1040 from the first merge, then 0x10 bytes at
  // 0x2000, with filler between them.
  EXPECT_EQ(Image(dialog_.FilePath()), std::string(0x100, 'a') + std::string(0x1000 - 0x300, '\xFF') +
                                           std::string(0x40, 'b') + std::string(0x2000 - 0x1040, '\xFF') +
                                           std::string(0x10, 'c'));
}

// Regression: a FIFO chosen as file 1 hung the program in open(), waiting for a writer.
TEST_F(ProgramLocalTest, AFifoChosenAsFile1IsRefusedWithoutHanging) {
  const fs::path fifo = home / "program.hex";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Both flags are atomic because the watchdog thread and the test thread share them.
  std::atomic<bool> answered{false};
  std::atomic<bool> letGo{false};
  // A hang is ended by a writer's open, so the test fails instead of waiting for ever.
  std::thread watchdog([&] {
    if (testkit::WaitUntil([&] { return answered.load(); })) return;
    letGo = true;
    static_cast<void>(testkit::WaitUntil([&] {
      // Without a reader a non-blocking open for writing fails at once; with a reader stuck in
      // open() it succeeds and releases it. It is repeated until the test has its answer, as more
      // than one open may get stuck.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
      return answered.load();
    }));
  });
  ChooseFile1(fifo.string());
  Check(CProgramLocal::kUseFile1Id)->setChecked(true);
  const bool ok = PressOk();
  // Must be set before join, or the watchdog would take the test for hung. No ASSERT may stand
  // between the thread's start and the join, since destroying a joinable thread ends the process.
  answered = true;
  watchdog.join();
  EXPECT_FALSE(letGo.load()) << "the choice waited for a writer";
  EXPECT_FALSE(ok);
  EXPECT_EQ(LastBox(), fifo.string() + kBeyond);
  // The name ends in .hex, yet a FIFO is not taken as a HEX file.
  EXPECT_TRUE(dialog_.ChipList()->isHidden());
}

}  // namespace
}  // namespace velmora
