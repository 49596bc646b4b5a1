// The definition file: how its XML becomes the option model, and how its bytes become UTF-8.
#include "optiondialog/CodeOptionModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptionTestKit.h"
#include "optiondialog/CodeOptionDocument.h"
#include "platform/encoding.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using namespace optiontest;

// The model of chip "C" in "English" from the text; found tells whether the chip was there.
CODE_OPTION_MODEL Load(const std::string& xml, bool* found = nullptr) {
  // The document ends with this function while the model is used afterwards, so the model must
  // hold its own copies of the texts.
  CCodeOptionDocument document;
  EXPECT_TRUE(document.Parse(xml)) << xml;
  CODE_OPTION_MODEL model;
  const bool chip = LoadCodeOptionModel("C", document.Xml(), model, "English");
  if (found != nullptr) *found = chip;
  return model;
}

// Gives the descriptions in model order, so one comparison checks count, order and names.
std::vector<std::string> ItemNames(const CODE_OPTION_WORD& word) {
  std::vector<std::string> names;
  for (const CODE_OPTION_ITEM& item : word.items) names.push_back(item.Description);
  return names;
}

// Does the same for the choices of one item.
std::vector<std::string> ChoiceNames(const CODE_OPTION_ITEM& item) {
  std::vector<std::string> names;
  for (const CODE_OPTION_CHOICE& choice : item.choices) names.push_back(choice.Name);
  return names;
}

// The file has the chip with a Chinese group while English is asked for. The chip counts as found,
// and the lack of the language shows as two empty lists and not as a failure.
TEST(CodeOptionModelTest, ChipWithoutTheLanguageLoadsAnEmptyModel) {
  bool found = false;
  const CODE_OPTION_MODEL model =
      Load("<C><Chinese><Normal>" + Word("1", Item("a", "1", "")) + "</Normal></Chinese></C>", &found);
  EXPECT_TRUE(found);
  EXPECT_TRUE(model.shown.empty());
  EXPECT_TRUE(model.linked.empty());
}

// The three empty words put in beforehand show whether a call touched the model. An unknown chip
// fails and keeps them, and so does a language that differs in case, although that call succeeds
// because the chip exists. A real load replaces the three with the one word of the file and does
// not append to them.
TEST(CodeOptionModelTest, MissingChipFailsAndLeavesTheModelAlone) {
  CCodeOptionDocument document;
  ASSERT_TRUE(document.Parse(Definition("English", Word("1", ""))));
  CODE_OPTION_MODEL model;
  model.shown.resize(3);
  EXPECT_FALSE(LoadCodeOptionModel("D", document.Xml(), model, "English"));
  EXPECT_EQ(model.shown.size(), 3u);
  // The language element is found among the chip's children only, by its exact name.
  EXPECT_TRUE(LoadCodeOptionModel("C", document.Xml(), model, "english"));
  EXPECT_EQ(model.shown.size(), 3u);
  EXPECT_TRUE(LoadCodeOptionModel("C", document.Xml(), model, "English"));
  EXPECT_EQ(model.shown.size(), 1u);
}

// The linked group is found by its place and not by its name: here it is Extra, the next element
// after Normal, with the XML comment between them skipped. Before and More hold words too, and
// neither list may contain them.
TEST(CodeOptionModelTest, TheElementAfterNormalIsTheLinkedGroupAndLaterOnesAreIgnored) {
  const CODE_OPTION_MODEL model =
      Load("<C><English><Before>" + Word("9", "") + "</Before><Normal>" + Word("1", "") + Word("2", "") +
           "</Normal><!-- c --><Extra>" + Word("3", "") + "</Extra><More>" + Word("4", "") +
           "</More></English></C>");
  ASSERT_EQ(model.shown.size(), 2u);
  EXPECT_EQ(model.shown[1].CodeOptionAddr, 2u);
  ASSERT_EQ(model.linked.size(), 1u);
  EXPECT_EQ(model.linked[0].CodeOptionAddr, 3u);
}

TEST(CodeOptionModelTest, ListsRunFromTheirFirstElementThroughEverySiblingElement) {
  // The leading ID is no option item and is passed over. Once the first OptionItem is found, its
  // later siblings count as items whatever their element name, so Stray and Nameless are read too.
  // The XML comment between the two options adds no choice.
  const std::string items = "<ID>x</ID>" +
                            Item("first", "1", Option("a", "0") + "<!-- between -->" + Option("b", "1")) +
                            "<Stray><Description>stray</Description><Option><Name>s</Name></Option></Stray>"
                            "<Nameless><BitAddr>2</BitAddr></Nameless>";
  const CODE_OPTION_MODEL model = Load(Definition("English", Word("1", items)));
  ASSERT_EQ(model.shown.size(), 1u);
  const CODE_OPTION_WORD& word = model.shown[0];
  // The item without a Description stays in the list under an empty name.
  EXPECT_EQ(ItemNames(word), (std::vector<std::string>{"first", "stray", ""}));
  EXPECT_EQ(ChoiceNames(word.items[0]), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ChoiceNames(word.items[1]), (std::vector<std::string>{"s"}));
  EXPECT_EQ(word.items[2].BitAddr, 2u);
}

// The texts keep their leading, inner and trailing blanks, which matters because conditions and
// tags are compared as texts. Entities are resolved by the XML parser, so A&amp;&amp;!B arrives as
// A&&!B.
TEST(CodeOptionModelTest, FieldsTakeTheirTextsAsTheyStandAndKeepWhatIsNeverUsed) {
  const std::string option =
      "<Option><ReadOnly>TRUE</ReadOnly><DisableCondition>A&amp;&amp;!B</DisableCondition>"
      "<EnableCondition>E</EnableCondition><SetCondition> A</SetCondition><Name> two  words </Name>"
      "<Value>3</Value><Tag>T </Tag><Message>m</Message></Option>";
  const std::string item = "<OptionItem><ID>id</ID><Description>d</Description><BitAddr>F</BitAddr>" +
                           option + "<Option><Name>   </Name><Tag/></Option></OptionItem>";
  const CODE_OPTION_MODEL model = Load(Definition("English", Word("0x2000", item, "0x12", "0x100", true)));
  // at() throws when the word is missing, which fails the test instead of reading past the list.
  const CODE_OPTION_WORD& word = model.shown.at(0);
  EXPECT_EQ(word.CodeOptionAddr, 0x2000u);
  EXPECT_TRUE(word.CreatPANCode);
  EXPECT_EQ(word.InitialCodeOptionWord, 0x12u);
  EXPECT_EQ(word.DefaultValue, 0x100u);
  const CODE_OPTION_ITEM& read = word.items.at(0);
  EXPECT_EQ(read.ID, "id");
  // The mask is hexadecimal even without a prefix, so F is 15.
  EXPECT_EQ(read.BitAddr, 15u);
  const CODE_OPTION_CHOICE& choice = read.choices.at(0);
  EXPECT_TRUE(choice.ReadOnly);
  // No element of the file sets this field; a freshly loaded choice starts unselected.
  EXPECT_FALSE(choice.selected);
  EXPECT_EQ(choice.DisableCondition, "A&&!B");
  EXPECT_EQ(choice.EnableCondition, "E");
  EXPECT_EQ(choice.SetCondition, " A");
  EXPECT_EQ(choice.Name, " two  words ");
  EXPECT_EQ(choice.Value, 3u);
  EXPECT_EQ(choice.Tag, "T ");
  EXPECT_EQ(choice.Message, "m");
  // Blanks alone give no text at all, as an empty element does.
  EXPECT_EQ(read.choices.at(1).Name, "");
  EXPECT_EQ(read.choices.at(1).Tag, "");
}

TEST(CodeOptionModelTest, FlagsAreSetOnlyByTheirExactUpperCaseTexts) {
  // The word is read with its text as it stands, so even a leading blank keeps TRUE from counting.
  struct Row {
    const char* name;
    const char* text;
    bool flag;
  } rows[] = {{"upper", "TRUE", true},
              {"lower", "true", false},
              {"false", "FALSE", false},
              {"padded", " TRUE", false},
              {"other", "1", false}};
  for (const Row& row : rows) {
    const std::string word =
        "<CodeOptionWord><CreatPANCode>" + std::string(row.text) + "</CreatPANCode></CodeOptionWord>";
    EXPECT_EQ(Load(Definition("English", word)).shown.at(0).CreatPANCode, row.flag) << row.name;
  }
}

// Values beyond the signed 32-bit range stop at its ends: FFFFFFFF gives 0x7FFFFFFF and not all
// bits set. Negative texts are kept as their 32-bit pattern, so -0x10 is -16 and reads as
// 0xFFFFFFF0. A mask or value with the top bit alone is therefore written as -80000000.
TEST(CodeOptionModelTest, HexadecimalNumbersReadAsA32BitStrtolReadsThem) {
  struct Row {
    const char* name;
    const char* text;
    uint32_t value;
  } rows[] = {
      {"prefixed", "0x10", 16},
      {"plain", "10", 16},
      {"upper prefix and digits", "0XaB", 0xAB},
      {"blanks and sign", " \t+3F", 0x3F},
      {"text after the digits", "3F zz", 0x3F},
      {"not a digit first", "G1", 0},
      {"prefix without digits", "0x", 0},
      {"negative", "-0x10", 0xFFFFFFF0},
      {"eight F digits saturate", "FFFFFFFF", 0x7FFFFFFF},
      {"largest", "7FFFFFFF", 0x7FFFFFFF},
      {"far too large", "123456789ABCDEF", 0x7FFFFFFF},
      {"smallest", "-80000000", 0x80000000},
      {"below the smallest", "-FFFFFFFFF", 0x80000000},
  };
  for (const Row& row : rows) {
    // The same text goes into the mask and into the choice's value, so one row checks both fields.
    const std::string item = Item("i", row.text, Option("o", row.text));
    // The item is copied out, because the model returned by Load ends with this statement.
    const CODE_OPTION_ITEM read = Load(Definition("English", Word("1", item))).shown.at(0).items.at(0);
    EXPECT_EQ(read.BitAddr, row.value) << row.name;
    EXPECT_EQ(read.choices.at(0).Value, row.value) << row.name;
  }
}

TEST(CodeOptionModelTest, MissingOrEmptyNumbersStayZero) {
  // Covers the different ways a number can be lacking: an empty element, an element with an empty
  // text, and no element at all for the initial value. The word is a copy, as the loaded model
  // does not outlive the statement.
  const CODE_OPTION_WORD word =
      Load(Definition("English", "<CodeOptionWord><CodeOptionAddr/><DefaultValue></DefaultValue>" +
                                     Item("i", "", "<Option/>") + "</CodeOptionWord>"))
          .shown.at(0);
  EXPECT_EQ(word.CodeOptionAddr, 0u);
  EXPECT_EQ(word.InitialCodeOptionWord, 0u);
  EXPECT_EQ(word.DefaultValue, 0u);
  EXPECT_EQ(word.items.at(0).BitAddr, 0u);
  EXPECT_EQ(word.items.at(0).choices.at(0).Value, 0u);
  EXPECT_FALSE(word.items.at(0).choices.at(0).ReadOnly);
}

// The saved GBK file, and the same bytes without a declaration, give the names in UTF-8.
TEST(CodeOptionModelTest, GbkFilesGiveUtf8Texts) {
  const std::string gbk = testkit::ReadTextFile(TestData("CodeOptionInfoGbk.xml"));
  // The declaration must stand at the very start, or the cut in the next line would remove
  // something else.
  ASSERT_EQ(gbk.find("<?xml"), 0u);
  // Cuts behind the end of the declaration, whose two characters are the + 2, so the remaining
  // bytes have to be recognised as GBK without any hint.
  const std::string undeclared = gbk.substr(gbk.find("?>") + 2);
  // Both forms must give the same texts, so one set of checks serves them.
  for (const std::string& bytes : {gbk, undeclared}) {
    CCodeOptionDocument document;
    ASSERT_TRUE(document.Parse(bytes));
    CODE_OPTION_MODEL model;
    ASSERT_TRUE(LoadCodeOptionModel("VLX8B16", document.Xml(), model, "Chinese"));
    const CODE_OPTION_ITEM& item = model.shown.at(0).items.at(0);
    EXPECT_EQ(item.Description, "看门狗");
    EXPECT_EQ(ChoiceNames(item), (std::vector<std::string>{"禁止看门狗", "使能看门狗", "保留"}));
    EXPECT_EQ(item.choices[1].Message, "看门狗溢出时芯片复位。");
  }
}

TEST(CodeOptionModelTest, DeclaredEncodingsDecideHowBytesAreRead) {
  // The file is split around the description, so that each row can put raw bytes of its own
  // encoding there.
  const std::string body = "<C><English><Normal><CodeOptionWord><OptionItem><Description>";
  const std::string tail = "</Description></OptionItem></CodeOptionWord></Normal></English></C>";
  std::string gbkName;
  // The source text is UTF-8, so the GBK bytes for the rows are made by conversion.
  ASSERT_TRUE(ConvertFromUtf8("选项", "GBK", gbkName));
  // Each row has the bytes of a file, whether they load, and the description expected in UTF-8.
  // The GBK bytes are read under the names GB2312, CP936 and GB18030 alike, without regard to case
  // or to blanks around the equals sign. The row that is not well formed ends in the middle of a
  // closing tag.
  struct Row {
    const char* name;
    std::string bytes;
    bool loads;
    std::string description;
  } rows[] = {
      {"no declaration, UTF-8", body + "选项" + tail, true, "选项"},
      {"byte-order mark", "\xEF\xBB\xBF" + body + "选项" + tail, true, "选项"},
      {"UTF-8 declared in lower case", "<?xml version='1.0' encoding='utf-8'?>" + body + "选项" + tail, true,
       "选项"},
      {"GB2312", "<?xml version=\"1.0\" encoding=\"gb2312\"?>" + body + gbkName + tail, true, "选项"},
      {"CP936", "<?xml version=\"1.0\" encoding = \"Cp936\" ?>" + body + gbkName + tail, true, "选项"},
      {"GB18030", "<?xml version=\"1.0\" encoding=\"GB18030\"?>" + body + gbkName + tail, true, "选项"},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body + "caf\xE9" + tail, true,
       "café"},
      {"an encoding iconv does not know",
       "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>" + body + tail, false, ""},
      {"GBK bytes GB18030 cannot read", "<?xml version=\"1.0\" encoding=\"GBK\"?>" + body + "\x80" + tail,
       false, ""},
      {"undeclared bytes neither UTF-8 nor GB18030", body + "\xFF" + tail, false, ""},
      {"not well formed", body + tail.substr(0, 10), false, ""},
      {"empty", "", false, ""},
  };
  for (const Row& row : rows) {
    CCodeOptionDocument document;
    ASSERT_EQ(document.Parse(row.bytes), row.loads) << row.name;
    // Rows that must not load have no model to compare.
    if (!row.loads) continue;
    CODE_OPTION_MODEL model;
    ASSERT_TRUE(LoadCodeOptionModel("C", document.Xml(), model, "English")) << row.name;
    EXPECT_EQ(model.shown.at(0).items.at(0).Description, row.description) << row.name;
  }
}

// An empty path, a file that does not exist and a folder each give false. The load at the end
// shows that the same document object still works after failed ones.
TEST(CodeOptionModelTest, FilesThatCannotBeReadDoNotLoad) {
  CCodeOptionDocument document;
  EXPECT_FALSE(document.LoadFile(""));
  EXPECT_FALSE(document.LoadFile((testkit::MakeTestFolder() / "missing.xml").string()));
  EXPECT_FALSE(document.LoadFile(testkit::MakeTestFolder().string()));
  EXPECT_TRUE(document.LoadFile(TestData("CodeOptionInfoGbk.xml").string()));
}

}  // namespace

}  // namespace velmora
