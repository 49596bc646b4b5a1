// "EditCodeOption" of both MCU8 generations through the stand-in editor libraries, loaded
// with the platform loader as the writer library loads them, and the real Brenmoss dialog.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "LayerTestKit.h"
#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/folders.h"
#include "platform/ui/bridge.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempFolder.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace mcu8test {

namespace {

namespace fs = std::filesystem;

constexpr MCU8_GENERATION V0 = MCU8_GENERATION::V0;
constexpr MCU8_GENERATION V1 = MCU8_GENERATION::V1;
// A member without outer braces, to be placed inside a body's JSON; kSampleStored is the same
// object by itself, for comparing with Stored(). Address 8328 is 0x2088, the one the Fennick
// controls use.
constexpr char kSampleOptions[] = R"("CodeOption":{"OldValue":16383,"Option":[{"addr":8328,"value":16383}]})";
constexpr char kSampleStored[] = R"({"OldValue":16383,"Option":[{"addr":8328,"value":16383}]})";

// The helpers are public because the prepare functions of the route table call them from outside
// the class.
class CodeOptionEditTest : public LayerTest {
 public:
  // Both generations are driven through the version 0 base class's member. The result is the
  // command's answer: 1 when it went through, even if nothing was changed, 0 when a later step
  // failed, or WRITER_E_FAILED when it was refused at the start.
  int Edit() {
    int code = 0;
    Run(&mcu8v0::CMCU8ExecutorBase::EditCodeOption, Json::Value(Json::objectValue), code);
    return code;
  }
  // Returns a copy, so a value taken before another edit does not change with it.
  Json::Value Stored() const { return executor_->Ctx().program.programData["CodeOption"]; }
  // The program file: 2048 bytes of code, then a header of the given length.
  void ProgramWithHeader(size_t headerLength) {
    // The code part is filled with 0xEE, and each header byte holds its own offset, modulo 256. A
    // test can therefore tell an untouched byte by its place: header offset 16 holds 16, and
    // offset 276 holds 20.
    std::vector<uint8_t> bytes(2048 + headerLength, 0xEE);
    for (size_t i = 0; i < headerLength; ++i) bytes[2048 + i] = static_cast<uint8_t>(i);
    SetProgramBytes(bytes);
  }
  // The range has to lie inside the file; the iterators are not checked.
  std::vector<uint8_t> FileBytesAt(size_t at, size_t count) const {
    const std::vector<uint8_t> bytes = ProgramFileBytes();
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(at),
                                bytes.begin() + static_cast<long>(at + count));
  }
};

// The route the words take: which libraries are asked and what comes of it.
struct ROUTE_ROW {
  const char* name;
  MCU8_GENERATION generation;
  // Runs after the sample body is loaded, so a row may set up an editor, change the body or load
  // another one.
  std::function<void(CodeOptionEditTest&)> prepare;
  int answer;
  const char* stored;  // the "CodeOption" afterwards
  const char* drustel;
  const char* fennick;
  std::vector<std::string> boxes;
};

class CodeOptionRouteTest : public CodeOptionEditTest, public testing::WithParamInterface<ROUTE_ROW> {};

TEST_P(CodeOptionRouteTest, EditorsAreAskedInTurnAndTheirWordsKept) {
  const ROUTE_ROW& row = GetParam();
  Make(row.generation);
  LoadSampleBody("VLX8A04", kSampleOptions);
  // With a computed checksum the edit does not offer to rewrite the program file, so the boxes
  // compared below come from the route alone.
  executor_->Ctx().hexData.checksumComputed = 1;
  row.prepare(*this);
  EXPECT_EQ(Edit(), row.answer);
  // Both sides go through the same JSON writer, so spacing in the expected literal does not
  // matter.
  EXPECT_EQ(Text(Stored()), Text(ParseJson(row.stored)));
  EXPECT_EQ(LastCall("Drustel", "chip"), row.drustel);
  EXPECT_EQ(LastCall("Fennick", "chip"), row.fennick);
  EXPECT_EQ(Boxes(), row.boxes);
}

// Drustel is asked first, and an answer of 0 or 2 ends the route with the old words kept. A chip
// it does not know goes on to Fennick, and then to Brenmoss; bodies of the dialog-library list
// skip Fennick. The expected values are the control words in decimal: 0x1ABC is 6844, 0x0111 is
// 273 and 0x0123 is 291. VLX8E07 is on that list only in version 1, so the same body takes two
// routes.
INSTANTIATE_TEST_SUITE_P(
    Table, CodeOptionRouteTest,
    testing::Values(
        ROUTE_ROW{"DrustelWordByTheCodeWordTable",
                  V0,
                  [](CodeOptionEditTest&) { LayerTest::Control("Drustel", "[VLX8A04]\nword=0x1ABC\n"); },
                  1,
                  R"({"OldValue":6844,"Option":[{"addr":8328,"value":6844}]})",
                  "VLX8A04",
                  "<none>",
                  {}},
        ROUTE_ROW{"DrustelKnowsOnlyTheBaseBody",
                  V0,
                  [](CodeOptionEditTest& test) {
                    // The control below has no section for VLX8A04 itself, so Drustel has to be
                    // asked under the base name.
                    test.executor_->Ctx().bodyInfo.BaseBodyName = "VLX8ABASE";
                    // The chosen word lands under the body's own name, where it is read.
                    LayerTest::Control("Drustel", "[VLX8ABASE]\nword=0x0111\nkey=VLX8A04\n");
                  },
                  1,
                  R"({"OldValue":273,"Option":[{"addr":8328,"value":273}]})",
                  "VLX8ABASE",
                  "<none>",
                  {}},
        ROUTE_ROW{"DrustelAnswers0",
                  V0,
                  [](CodeOptionEditTest&) { LayerTest::Control("Drustel", "[VLX8A04]\nresult=0\nword=5\n"); },
                  1,
                  kSampleStored,
                  "VLX8A04",
                  "<none>",
                  {}},
        ROUTE_ROW{"DrustelAnswers2",
                  V1,
                  [](CodeOptionEditTest&) { LayerTest::Control("Drustel", "[VLX8A04]\nresult=2\nword=5\n"); },
                  1,
                  kSampleStored,
                  "VLX8A04",
                  "<none>",
                  {}},
        ROUTE_ROW{
            "FennickWordsForAChipDrustelDoesNotKnow",
            V0,
            [](CodeOptionEditTest&) { LayerTest::Control("Fennick", "[VLX8A04]\noptions=0x2088:0x0123\n"); },
            1,
            R"({"OldValue":291,"Option":[{"addr":8328,"value":291}]})",
            "VLX8A04",
            "VLX8A04",
            {}},
        ROUTE_ROW{"FennickAnswers0",
                  V0,
                  [](CodeOptionEditTest&) {
                    // A word is offered along with result 0, so the unchanged list shows that the
                    // answer counts and not the word.
                    LayerTest::Control("Fennick", "[VLX8A04]\nresult=0\noptions=0x2088:0x0123\n");
                  },
                  1,
                  kSampleStored,
                  "VLX8A04",
                  "VLX8A04",
                  {}},
        // No library knows it and its body folder has no definition file for Brenmoss.
        ROUTE_ROW{"UnknownChipEndsAtBrenmoss",
                  V0,
                  [](CodeOptionEditTest& test) {
                    test.LoadSampleBody("VLX8B16S", kSampleOptions);
                    // Set again after the new body is loaded, so the row does not depend on what
                    // loading does to the flag.
                    test.executor_->Ctx().hexData.checksumComputed = 1;
                  },
                  1,
                  kSampleStored,
                  "VLX8B16",
                  "VLX8B16S",
                  {"Body No CodeOption."}},
        // A body of the dialog-library list goes to Brenmoss, which finds no folder for it.
        ROUTE_ROW{"DialogLibraryBodySkipsFennick",
                  V0,
                  [](CodeOptionEditTest& test) { test.LoadBody("VLX8E01", "VLX8E", kSampleOptions); },
                  0,
                  kSampleStored,
                  "VLX8E01",
                  "<none>",
                  {}},
        ROUTE_ROW{"Version1ListHasOneBodyMore",
                  V1,
                  [](CodeOptionEditTest& test) { test.LoadBody("VLX8E07", "VLX8E", kSampleOptions); },
                  0,
                  kSampleStored,
                  "VLX8E07",
                  "<none>",
                  {}},
        ROUTE_ROW{"Version0ListLacksIt",
                  V0,
                  [](CodeOptionEditTest& test) { test.LoadBody("VLX8E07", "VLX8E", kSampleOptions); },
                  0,
                  kSampleStored,
                  "VLX8E07",
                  "VLX8E07",
                  {}}),
    [](const testing::TestParamInfo<ROUTE_ROW>& info) { return std::string(info.param.name); });

TEST_F(CodeOptionEditTest, ServerProgramIsRefusedAndTheExchangeFileLeftAlone) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions, false);
  EXPECT_EQ(Edit(), WRITER_E_FAILED);
  EXPECT_STREQ(executor_->GetErrorText(), "只有本地程序文件才能够修改代码选项!");
  // The refusal has to come before the seeds are written and before an editor is asked, so neither
  // leaves a trace.
  EXPECT_FALSE(fs::exists(CodeOptionIniPath()));
  EXPECT_EQ(LastCall("Drustel", "chip"), "<none>");
  // Now the program is local but not loaded, which is refused as well; being local is not enough.
  executor_->Ctx().isLocalProgram = 1;
  executor_->Ctx().programLoaded = 0;
  EXPECT_EQ(Edit(), WRITER_E_FAILED);
}

TEST_F(CodeOptionEditTest, FixedFlagBodyAndSeedsOfTheIcdSeries) {
  Make(V0);
  LoadBody("VLX8G01", "VLX8R26A",
           R"("CodeOption":{"OldValue":305419896,"Option":[{"addr":1,"value":10},{"addr":2,"value":11},)"
           R"({"addr":3,"value":12},{"addr":4,"value":13},{"addr":5,"value":14}]})");
  // Result 0 changes no word, so what is read from the exchange file below is what was seeded
  // before the call.
  Control("Drustel", "[VLX8G01]\nresult=0\n");
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(LastCall("Drustel", "argument"), "1,0") << "mode 1, and flag 0 for the fixed-flag body";
  // The body's own key gets OldValue as a decimal number; 305419896 is 0x12345678.
  EXPECT_EQ(CodeOptionIni("VLX8G01"), "305419896");
  // The ICD key is seeded from the third option's value.
  EXPECT_EQ(CodeOptionIni("VLX8G01ICD"), "12");
  // The fifth value makes the upper half and the fourth the lower: 14 * 65536 + 13 = 917517.
  EXPECT_EQ(CodeOptionIni("VLX8G01FLASH"), std::to_string(14 << 16 | 13));
}

TEST_F(CodeOptionEditTest, DrustelsIcdWordsMakeTheFixedListOfEachGeneration) {
  for (const MCU8_GENERATION generation : {V0, V1}) {
    SCOPED_TRACE(generation == V0 ? "version 0" : "version 1");
    // Makes a fresh executor for each generation, so the body, the flag and the control are set up
    // anew in each round.
    Make(generation);
    LoadBody("VLX8R26X", "VLX8R26A", kSampleOptions);
    executor_->Ctx().hexData.checksumComputed = 1;
    Control("Drustel", "[VLX8R26X]\nword=0x12345678\nicd=0x55\nflash=0xBEEF0123\n");
    EXPECT_EQ(Edit(), 1);
    EXPECT_EQ(LastCall("Drustel", "argument"), "1,1");
    // The word 0x12345678 is split with its low half first: 0x5678 is 22136 at 63488, and 0x1234
    // is 4660 at 63489. The ICD word 0x55 follows as 85. Version 0 also splits the flash word
    // 0xBEEF0123 into 291 and 48879; version 1 leaves those two entries out. The addresses come
    // from the fixed list, not from the sample's 8328.
    const char* expected =
        generation == V0
            ? R"({"OldValue":305419896,"Option":[{"addr":63488,"value":22136},{"addr":63489,"value":4660},)"
              R"({"addr":63490,"value":85},{"addr":64019,"value":291},{"addr":64020,"value":48879}]})"
            : R"({"OldValue":305419896,"Option":[{"addr":63488,"value":22136},{"addr":63489,"value":4660},)"
              R"({"addr":63490,"value":85}]})";
    EXPECT_EQ(Text(Stored()), Text(ParseJson(expected)));
  }
}

TEST_F(CodeOptionEditTest, Version1SeedsTheOptionAreaKeys) {
  Make(V1);
  LoadBody("VL17P41Y option 16K", "VL17P41Y",
           R"("CodeOption":{"OldValue":1,"Option":[{"addr":0,"value":10},{"addr":4,"value":11},)"
           R"({"addr":8,"value":12},{"addr":12,"value":13},{"addr":16,"value":4294967295}]})");
  Control("Drustel", "[VL17P41Y option 16K]\nresult=0\n");
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(CodeOptionIni("VL17P41Y option 16K_0"), "10");
  // The key ends in the option's index, not its address: index 3 is the entry at address 12. The
  // body name goes into the key whole, blanks included.
  EXPECT_EQ(CodeOptionIni("VL17P41Y option 16K_3"), "13");
  // The largest 32-bit value, which has to be written unsigned; a signed conversion would give -1.
  EXPECT_EQ(CodeOptionIni("VL17P41Y option 16K_4"), "4294967295");
  // The list has five entries, so index 4 is the last one seeded.
  EXPECT_EQ(CodeOptionIni("VL17P41Y option 16K_5"), "<none>");
}

TEST_F(CodeOptionEditTest, EditorsCountBeyondTheBufferIsHeldTo256) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions);
  executor_->Ctx().hexData.checksumComputed = 1;
  // Two words are given but 1000 are claimed. The list takes the claimed count, held to 256, so
  // its length does not depend on how many words the control names.
  Control("Fennick", "[VLX8A04]\noptions=0x2088:0x0001;0x2089:0x0002\ncount=1000\n");
  EXPECT_EQ(Edit(), 1);
  // Asserted, since the next line reads the second entry.
  ASSERT_EQ(Stored()["Option"].size(), 256u);
  EXPECT_EQ(Stored()["Option"][1]["value"].asUInt(), 2u);
  // A negative count gives an empty list; it must not turn into a huge unsigned length.
  Control("Fennick", "[VLX8A04]\noptions=0x2088:0x0001\ncount=-5\n");
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(Stored()["Option"].size(), 0u);
}

TEST_F(CodeOptionEditTest, RefreshSetsTheOptionWordsProtectionAndProgramRow) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions);
  executor_->Ctx().hexData.checksumComputed = 1;
  // Builds the views before the edit, so that the refresh has rows to change.
  executor_->NotifyViewsChanged();
  Control("Drustel", "[VLX8A04]\nword=0x1ABC\n");
  // Drops what the build recorded, leaving only what the edit sets.
  Host().Clear();
  EXPECT_EQ(Edit(), 1);
  const std::vector<VIEW_ITEM_RECORD> set = Host().ViewItemsSet();
  ASSERT_EQ(set.size(), 3u);
  // The order is fixed: the option words, then the protection state, then the program row. The
  // row's text keeps a blank after the word, which the option cell does not have.
  EXPECT_EQ(set[0].view + "/" + set[0].key + "/" + *set[0].value, "addrvalue/CodeOption0/0x1ABC");
  EXPECT_EQ(set[1].view + "/" + set[1].key + "/" + *set[1].value, "addrvalue/Protect/YES");
  EXPECT_EQ(set[2].view + "/" + set[2].key + "/" + *set[2].value, "program/代码选项/0x1ABC ");
  for (const VIEW_ITEM_RECORD& record : set) EXPECT_EQ(record.index, 1);
  // The records above are the single changes; this looks at the views after those changes were
  // applied.
  const CViewHost views = Host().Views();
  EXPECT_EQ(views.ListCell("CodeOption0", 1), "0x1ABC");
  EXPECT_EQ(views.PropertyView("program")->groups[1].rows[4].value, "0x1ABC ");
  EXPECT_EQ(LastDocument("codeoption")["items"]["1 CodeOption0"], "|-1|0x1ABC||2|4");
  EXPECT_EQ(executor_->ircSelections, 1);

  // The file's protection state follows the same rule as its checksum column.
  executor_->Ctx().bodyInfo.ProtectReserse = 1;
  Host().Clear();
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(*Host().ViewItemsSet()[1].value, "NO");
}

TEST_F(CodeOptionEditTest, Version1RefreshShowsTheProgramsOptionWords) {
  Make(V1);
  LoadSampleBody("VLX8A04", kSampleOptions);
  executor_->Ctx().hexData.checksumComputed = 1;
  // Differs from the word Drustel gives, so the cell shows which of the two version 1 takes. It is
  // padded to four digits: 0x77 becomes 0x0077.
  executor_->Ctx().program.optionWords[0] = 0x77;
  Control("Drustel", "[VLX8A04]\nword=0x1ABC\n");
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(*Host().ViewItemsSet()[0].value, "0x0077");
}

TEST_F(CodeOptionEditTest, EmptyListSetsNoWordAndProtectsNothing) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions);
  executor_->Ctx().hexData.checksumComputed = 1;
  // An answer of 1 with no words counts as an accepted empty list, unlike result 0, which keeps
  // the old words.
  Control("Fennick", "[VLX8A04]\ncount=0\nresult=1\noptions=\n");
  EXPECT_EQ(Edit(), 1);
  const std::vector<VIEW_ITEM_RECORD> set = Host().ViewItemsSet();
  // One record fewer than with a single word, as there is no option cell to set. The protection
  // state is now the first record and the program row the second.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(*set[0].value, "NO");
  EXPECT_EQ(*set[1].value, "");
}

struct HEADER_ROW {
  const char* name;
  const char* model;
  const char* series;
  const char* drustel;
  const char* fennick;
  int32_t isSpecial;
  // Counted from the start of the file, so it includes the 2048 bytes of code before the header.
  size_t field;
  // The field's bytes in file order, most significant first.
  std::vector<uint8_t> bytes;
};

class HeaderRewriteTest : public CodeOptionEditTest, public testing::WithParamInterface<HEADER_ROW> {};

TEST_P(HeaderRewriteTest, FieldGetsTheNewWords) {
  const HEADER_ROW& row = GetParam();
  Make(V0);
  LoadBody(row.model, row.series, kSampleOptions);
  executor_->Ctx().hexData.isSpecial = row.isSpecial;
  // Long enough for the field at header offset 272 and for the byte after it, which is checked
  // too.
  ProgramWithHeader(300);
  // A library is given a control only when the row has a text for it; one without a section for
  // the chip does not know it.
  if (*row.drustel != '\0') Control("Drustel", row.drustel);
  if (*row.fennick != '\0') Control("Fennick", row.fennick);
  // Queued before the edit, because the question is asked while it runs. The checksum flag is not
  // set in this test, so the question does come.
  prompt_.Answer(IDYES);
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"您是否要修改本地hex文件中的代码选项值,请确认?", "修改hex文件成功!"}));
  EXPECT_EQ(FileBytesAt(row.field, row.bytes.size()), row.bytes);
  // The byte after the field must still hold its own header offset. A four-byte field at 16 leaves
  // 20 there; one at 272 leaves 276, which is also 20 as a byte.
  EXPECT_EQ(FileBytesAt(row.field + row.bytes.size(), 1),
            std::vector<uint8_t>{static_cast<uint8_t>(row.field - 2048 + row.bytes.size())})
      << "nothing after the field changes";
  // Six bytes hold the widest field of the table; only as many as the row names are compared.
  uint8_t shown[6] = {};
  ASSERT_EQ(executor_->ReadMemory(BUFFER_PROGRAM, static_cast<uint32_t>(row.field), shown, 6), 6);
  EXPECT_EQ(std::vector<uint8_t>(shown, shown + row.bytes.size()), row.bytes) << "the program buffer follows";
  // With no waiting time the event must already have been sent when the edit returns.
  EXPECT_TRUE(Host().WaitForEvent(
      [](const WCOM_EVENT_RECORD& event) {
        return event.kind == WCOM_EVENT_BUFFER_CHANGED && event.number == BUFFER_PROGRAM;
      },
      std::chrono::milliseconds(0)));
}

// Words from a list go in last word first, each with its high byte first: 0x1234 and 0xABCD become
// AB CD 12 34, and the three edited words end up as 33 33 22 22 11 11. A single Drustel value is
// written as it reads, so 0x12345678 becomes 12 34 56 78. The two special rows differ only in
// where the words come from, and both write six bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderRewriteTest,
    testing::Values(HEADER_ROW{"ValueAt16",
                               "VLX8A04X",
                               "VLX8A",
                               "[VLX8A04X]\nword=0x12345678\n",
                               "",
                               0,
                               2048 + 16,
                               {0x12, 0x34, 0x56, 0x78}},
                    HEADER_ROW{"ValueAt272ForTheOffsetSeries",
                               "VLX8H01",
                               "VLX8H",
                               "[VLX8H01]\nword=0x12345678\n",
                               "",
                               0,
                               2048 + 272,
                               {0x12, 0x34, 0x56, 0x78}},
                    HEADER_ROW{"WordListFromTheLastWord",
                               "VLX8W1",
                               "VLX8R28A",
                               "",
                               "[VLX8W1]\noptions=0x10:0x1234;0x11:0xABCD\n",
                               0,
                               2048 + 16,
                               {0xAB, 0xCD, 0x12, 0x34}},
                    // Rule 18 gives three words; the last one over the value makes the 48-bit value.
                    HEADER_ROW{"SpecialDrustelWordsWideValue",
                               "VLX8S18",
                               "VLX8R18A",
                               "[VLX8S18]\nword=0x12345678\n",
                               "",
                               1,
                               2048 + 16,
                               {0x00, 0x12, 0x12, 0x34, 0x56, 0x78}},
                    HEADER_ROW{"SpecialEditedWordsIcdAndValue",
                               "VLX8S1",
                               "VLX8R18A",
                               "",
                               "[VLX8S1]\noptions=0x1:0x1111;0x2:0x2222;0x3:0x3333\n",
                               1,
                               2048 + 16,
                               {0x33, 0x33, 0x22, 0x22, 0x11, 0x11}}),
    [](const testing::TestParamInfo<HEADER_ROW>& info) { return std::string(info.param.name); });

TEST_F(CodeOptionEditTest, HeaderTooShortAnswers0AfterYes) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions);
  // The four bytes at offset 16 would end at 20 and so fit into 24, yet the header is refused: the
  // length asked for is more than the field itself needs.
  ProgramWithHeader(24);
  Control("Drustel", "[VLX8A04]\nword=0x1ABC\n");
  prompt_.Answer(IDYES);
  EXPECT_EQ(Edit(), 0);
  // Only the question was asked; neither the success nor the failure box follows it.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(ProgramFileBytes().size(), 2048u + 24);
  EXPECT_EQ(FileBytesAt(2048 + 16, 1), std::vector<uint8_t>{16});
  EXPECT_EQ(Stored()["OldValue"].asUInt(), 0x1ABCu) << "the program data already holds the new words";
  EXPECT_TRUE(Host().ViewItemsSet().empty()) << "the views are not refreshed";
}

TEST_F(CodeOptionEditTest, FieldPastTheEndWritesNothing) {
  Make(V0);
  LoadBody("VLX8H01", "VLX8H", kSampleOptions);
  // 100 bytes reach past offset 16, but this series has its value at 272, beyond the end of the
  // file.
  ProgramWithHeader(100);
  Control("Drustel", "[VLX8H01]\nword=0x1ABC\n");
  prompt_.Answer(IDYES);
  EXPECT_EQ(Edit(), 0);
  // The usual place must not be used instead: offset 16 still holds its own number.
  EXPECT_EQ(FileBytesAt(2048 + 16, 1), std::vector<uint8_t>{16});
}

TEST_F(CodeOptionEditTest, NoOrAComputedChecksumKeepsTheFile) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions);
  ProgramWithHeader(40);
  Control("Drustel", "[VLX8A04]\nword=0x1ABC\n");
  // Declining the rewrite is not a failure: the answer is still 1 and the views are refreshed,
  // while the file stays as it was.
  prompt_.Answer(IDNO);
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(FileBytesAt(2048 + 16, 1), std::vector<uint8_t>{16});
  EXPECT_EQ(Host().ViewItemsSet().size(), 3u);

  // The second edit has no answer queued and needs none. The box count stays at 1 because it
  // covers both edits.
  executor_->Ctx().hexData.checksumComputed = 1;
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(Boxes().size(), 1u) << "no question with a computed checksum";
}

TEST_F(CodeOptionEditTest, FileThatCannotBeWrittenAnswers0) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions);
  ProgramWithHeader(40);
  // Changed after the bytes were set, because home cannot be written as a file. The edit therefore
  // gets past the question and fails only at writing.
  executor_->Ctx().program.filePath = home.string();
  Control("Drustel", "[VLX8A04]\nword=0x1ABC\n");
  prompt_.Answer(IDYES);
  EXPECT_EQ(Edit(), 0);
  EXPECT_EQ(Boxes().back(), "修改hex文件失败!");
  EXPECT_EQ(prompt_.Asked().back().type & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
}

// Only the libraries copied into a folder of the test's own can be loaded.
class MissingLibraryTest : public CodeOptionEditTest {
 protected:
  // The optional name lets one library stand under another's file name. A copy onto an existing
  // file throws, so each name can be added only once to a folder.
  void Library(const testkit::CTempFolder& folder, const char* file, const char* as = nullptr) {
    fs::copy_file(built_ / file, folder.Path() / (as != nullptr ? as : file));
  }
  // Taken when the fixture is built, before the test points the library folder elsewhere.
  const fs::path built_ = BinaryFolder();
  testkit::CTempFolder folder_{"libs"};
  // A library stays loaded from its path: a replaced one goes into another folder.
  testkit::CTempFolder laterFolder_{"libs2"};
};

TEST_F(MissingLibraryTest, EachMissingEditorIsNamed) {
  Make(V0);
  LoadSampleBody("VLX8A04", kSampleOptions);
  struct Step {
    std::function<void()> add;
    const char* box;
    int answer;
  } steps[] = {
      {[] {}, "Load Drustel failure.", 1},
      {[&] { Library(folder_, "libDrustel.so"); }, "Load Fennick.dll failure.", 1},
      {[&] { Library(folder_, "libLarkspin.so", "libFennick.so"); },
       "Get CreateCodeOptionDlg function failure.", 1},
  };
  {
    // Lives only inside this block, so the variable is back to its old value before the second
    // folder is set.
    const testkit::CScopedEnv libraries("TAVISTO_LIBDIR", folder_.Path().c_str());
    for (const Step& step : steps) {
      SCOPED_TRACE(step.box);
      step.add();
      EXPECT_EQ(Edit(), step.answer);
      EXPECT_EQ(Boxes().back(), step.box);
    }
  }
  // Both editors are real in this folder, so the route gets as far as Brenmoss. Unlike the others,
  // its absence answers 0.
  Library(laterFolder_, "libDrustel.so");
  Library(laterFolder_, "libFennick.so");
  const testkit::CScopedEnv libraries("TAVISTO_LIBDIR", laterFolder_.Path().c_str());
  EXPECT_EQ(Edit(), 0);
  EXPECT_EQ(Boxes().back(), "Load Brenmoss.dll failure.");
  // Compared once at the end, which covers all four edits.
  EXPECT_EQ(Text(Stored()), Text(ParseJson(kSampleStored)));
}

// The real code-option dialog, shown on this thread (the UI thread) as the synchronous
// command shows it, and closed from a timer.
class BrenmossRouteTest : public CodeOptionEditTest {
 protected:
  void SetUp() override {
    StartUiBridge();
    Make(V0);
    LoadSampleBody("VLX8B16", kErasedWords);
    // Keeps the question about the program file away, so the code-option dialog is the only one to
    // answer.
    executor_->Ctx().hexData.checksumComputed = 1;
  }
  void TearDown() override { StopUiBridge(); }

  // An erased chip's words, which the sample definition reads as the chip's factory settings.
  static constexpr const char* kErasedWords =
      R"("CodeOption":{"OldValue":0,"Option":[{"addr":8192,"value":65535},{"addr":8193,"value":255}]})";

  int EditPressing(const char* button) {
    QTimer timer;
    // Edit blocks this thread while the dialog is open, so the button has to be pressed from an
    // event that runs inside the dialog's own loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      // Stopped before the click, so a later tick cannot press a button a second time.
      timer.stop();
      for (QPushButton* each : dialog->findChildren<QPushButton*>()) {
        // The whole caption has to match. With a wrong text nothing is pressed, the timer is
        // already stopped, and the edit would not return.
        if (each->text() == button) each->click();
      }
    });
    timer.start(5);
    return Edit();
  }
};

TEST_F(BrenmossRouteTest, AcceptedDialogsWordsAreKept) {
  // OK is pressed without changing a setting, so the words must survive being read into the dialog
  // and written back.
  EXPECT_EQ(EditPressing("OK"), 1);
  EXPECT_EQ(LastCall("Fennick", "chip"), "VLX8B16") << "Fennick was asked first";
  const Json::Value stored = Stored();
  ASSERT_GE(stored["Option"].size(), 1u);
  // Both words of the definition come back as they were; the series makes the value of the
  // first two.
  EXPECT_EQ(
      Text(stored),
      Text(ParseJson(
          R"({"OldValue":16777215,"Option":[{"addr":8192,"value":65535},{"addr":8193,"value":255}]})")));
}

TEST_F(BrenmossRouteTest, CancelledDialogChangesNothing) {
  // A cancel answers 1 just like OK, so only the stored words tell the two apart.
  EXPECT_EQ(EditPressing("Cancel"), 1);
  // The fragment needs braces to parse as JSON; the object is then taken out by its name. OldValue
  // stays 0 here, where OK would have made it 16777215.
  EXPECT_EQ(Text(Stored()), Text(ParseJson(std::string("{") + kErasedWords + "}")["CodeOption"]));
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace

}  // namespace mcu8test

}  // namespace velmora
