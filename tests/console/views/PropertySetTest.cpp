// Editor property files: appending keys, includes (and the ones that would never end), the
// "User" overrides, variables, and the style and margin texts.
#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/TestFolder.h"
#include "views/PropertySet.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::WriteTextFile;
using Entries = std::map<std::string, std::string>;

// Copies the entries into an ordered map of plain strings, so that whole sets can be compared and
// printed on a mismatch.
Entries EntriesOf(const CPropertySet& set) { return Entries(set.Entries().begin(), set.Entries().end()); }

// A file to write before the read; name is relative to the test folder and may include a
// subfolder.
struct File {
  const char* name;
  const char* text;
};

// One file tree and the complete set that reading it must give. The name becomes part of the
// GoogleTest test name, so it has to be unique and limited to letters, digits and underscores.
struct SourceCase {
  const char* name;
  std::vector<File> files;  // the first is read
  Entries expected;
};

class PropertySourceTest : public testing::TestWithParam<SourceCase> {};

TEST_P(PropertySourceTest, ReadsTheFile) {
  const std::filesystem::path folder = MakeTestFolder();
  for (const File& file : GetParam().files) {
    std::filesystem::create_directories((folder / file.name).parent_path());
    WriteTextFile(folder / file.name, file.text);
  }
  CPropertySet set;
  // No case expects this entry, so it proves that a read replaces the earlier contents of the set.
  set.SetAt("stale", "from before");
  EXPECT_EQ(ReadPropertySource(set, (folder / GetParam().files.front().name).c_str()), 1);
  EXPECT_EQ(EntriesOf(set), GetParam().expected);
}

// Appending joins with one blank: one, two and three become "one two three", while a new key gets
// no leading blank. An include clears the entries above it, even when its file is missing, but an
// include that would loop leaves them: b=2 survives in IncludeCycleEnds. References expand as each
// line is read, so path=$(path);b sees the earlier a and gives a;b, and ref=$(k)! under [User]
// sees the overridden 2. An unclosed $( stays as text.
const SourceCase kSourceCases[] = {
    {"AppendKeysWithAndWithoutBlanksBeforeThePlus",
     {{"a.properties", "[Pattern]\nk=one\nk +=two\nk+=three\nfresh+=  new\n"}},
     {{"k", "one two three"}, {"fresh", "new"}}},
    {"ValuesAreTrimmedAndEmptyKeysSkipped",
     {{"a.properties", "[Pattern]\nk =  spaced value\t\n=lost\nafter=1\n"}},
     {{"k", "spaced value"}, {"after", "1"}}},
    {"IncludeMidSectionDropsTheEntriesAboveIt",
     {{"a.properties", "[Pattern]\nabove=1\n.include=./b.properties\nbelow=2\n"},
      {"b.properties", "[Pattern]\nb=3\n"}},
     {{"b", "3"}, {"below", "2"}}},
    {"RelativeIncludesResolveAgainstTheIncludingFile",
     {{"a.properties", "[Pattern]\n.INCLUDE=.\\sub\\b.properties\na=1\n"},
      {"sub/b.properties", "[Pattern]\n.include=../c.properties\nb=2\n"},
      {"c.properties", "[Pattern]\nc=3\n"}},
     {{"c", "3"}, {"b", "2"}, {"a", "1"}}},
    {"SelfIncludeEnds", {{"a.properties", "[Pattern]\n.include=./a.properties\na=1\n"}}, {{"a", "1"}}},
    {"IncludeCycleEnds",
     {{"a.properties", "[Pattern]\n.include=./b.properties\na=1\n"},
      {"b.properties", "[Pattern]\nb=2\n.include=./a.properties\nb2=3\n"}},
     {{"b", "2"}, {"b2", "3"}, {"a", "1"}}},
    {"IncludeOfAMissingFileEmptiesTheSet",
     {{"a.properties", "[Pattern]\nabove=1\n.include=./none.properties\nbelow=2\n"}},
     {{"below", "2"}}},
    {"UserOverridesOnlyKnownKeys",
     {{"a.properties", "[Pattern]\nk=1\nref=$(k)\n[User]\nk=  2  \nunknown=3\nref=$(k)!\n"}},
     {{"k", "2"}, {"ref", "2!"}}},
    {"VariablesExpandWhenRead",
     {{"a.properties", "[Pattern]\nbase=x\nv=[$(base)]$( base )$(?opt)$(undefined)$(\nopen=a $( b\n"}},
     {{"base", "x"}, {"v", "[x]x$("}, {"open", "a $( b"}}},
    {"ReferenceToTheKeyItselfTakesItsEarlierValue",
     {{"a.properties", "[Pattern]\npath=a\npath=$(path);b\n"}},
     {{"path", "a;b"}}},
};

INSTANTIATE_TEST_SUITE_P(Files, PropertySourceTest, testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PropertySource, IncludesNestAtMostEightDeep) {
  const std::filesystem::path folder = MakeTestFolder();
  // The chain is longer than the limit, so the files past it exist and are left out by depth
  // alone. The k line follows the include because an include clears what stands above it.
  for (int i = 0; i < 11; ++i) {
    WriteTextFile(folder / ("f" + std::to_string(i) + ".properties"),
                  "[Pattern]\n.include=./f" + std::to_string(i + 1) + ".properties\nk" + std::to_string(i) +
                      "=" + std::to_string(i) + "\n");
  }
  CPropertySet set;
  ASSERT_EQ(ReadPropertySource(set, (folder / "f0.properties").c_str()), 1);
  Entries expected;
  // f0 counts as depth 0, so a limit of eight, as in the test name, reads nine files and leaves k0
  // to k8.
  for (int i = 0; i <= kMaxPropertyIncludeDepth; ++i) expected["k" + std::to_string(i)] = std::to_string(i);
  EXPECT_EQ(EntriesOf(set), expected);
}

TEST(PropertySource, NoPathKeepsTheSetAndAMissingFileEmptiesIt) {
  CPropertySet set;
  set.SetAt("k", "v");
  // Both results are 0, but the effect differs: an empty or null path leaves the set alone,
  // whereas a path to a missing file clears it.
  EXPECT_EQ(ReadPropertySource(set, ""), 0);
  EXPECT_EQ(ReadPropertySource(set, nullptr), 0);
  EXPECT_TRUE(set.Lookup("k"));
  EXPECT_EQ(ReadPropertySource(set, (MakeTestFolder() / "none.properties").c_str()), 0);
  EXPECT_TRUE(set.Entries().empty());
}

// Formats a colour the way the expansion writes it, in lowercase. Eight bytes hold the #, six
// digits and the terminating null.
std::string HexOf(const QColor& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red(), colour.green(), colour.blue());
  return text;
}

TEST(PropertyVariables, ExpandFromTheSetTheThemeAndTheFont) {
  QPalette palette = QApplication::palette();
  // The application palette is shared by the whole test program, so it is kept here and put back
  // at the end. The two distinctive colours set below show which palette roles COLOR_WINDOW and
  // COLOR_GRAYTEXT read.
  const QPalette saved = palette;
  palette.setColor(QPalette::Active, QPalette::Base, QColor(0xAB, 0xCD, 0xEF));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(1, 2, 3));
  QApplication::setPalette(palette);
  CPropertySet set;
  set.SetAt("key", "val");
  // Names are trimmed and case-sensitive, and a leading ? gives nothing even for a known key.
  // References do not nest: in $($(key)) the first closing bracket ends the name "$(key", which is
  // unknown, and the second bracket is left over.
  struct Row {
    const char* value;
    std::string expected;
  } rows[] = {
      {"$(key)", "val"},
      {"x$( key\t)y", "xvaly"},
      {"$(?key)", ""},
      {"$(COLOR_WINDOW)", "#abcdef"},
      {"$(COLOR_GRAYTEXT)", "#010203"},
      {"$(color_window)", ""},
      {"$(COLOR_HIGHLIGHT)", HexOf(palette.color(QPalette::Active, QPalette::Highlight))},
      {"$(nothing)", ""},
      {"$()", ""},
      {"a $( b", "a $( b"},
      {"$(key) and $(key)", "val and val"},
      {"$($(key))", ")"},
  };
  for (const Row& row : rows) {
    std::string value = row.value;
    ExpandPropertyVariables(value, set);
    EXPECT_EQ(value, row.expected) << row.value;
  }
  // The font depends on the machine, so the test asks just for some text.
  std::string font = "$(GUI_LANG_FONT)";
  ExpandPropertyVariables(font, set);
  EXPECT_FALSE(font.empty());
  QApplication::setPalette(saved);
}

TEST(PropertySetGetters, ReadNumbersColoursAndMargins) {
  CPropertySet set;
  set.SetAt("t", "true");
  set.SetAt("f", "False");
  set.SetAt("h", "0x10");
  set.SetAt("c", "#102030");
  set.SetAt("blank", "  ");
  int32_t number = -1;
  EXPECT_TRUE(set.GetInt("t", &number));
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(set.GetBool("f", &number));
  EXPECT_EQ(number, 0);
  EXPECT_TRUE(set.GetInt("h", &number));
  EXPECT_EQ(number, 16);
  // A missing key returns false but still writes the given default.
  EXPECT_FALSE(set.GetInt("none", &number, 7));
  EXPECT_EQ(number, 7);
  COLORREF colour = 0;
  EXPECT_TRUE(set.GetColour("c", &colour));
  // COLORREF keeps red in the lowest byte, so #102030 reads as 0x302010.
  EXPECT_EQ(colour, 0x302010u);
  MARGINSPEC margin{};
  EXPECT_FALSE(set.GetMargin("blank", &margin));
  EXPECT_FALSE(set.GetMargin("none", &margin));
}

struct StyleCase {
  const char* text;
  uint32_t flags;
  STYLESPEC expected;
};

// Builds the expected result from a zeroed struct, setting just the listed fields, because the
// test compares whole structs byte by byte.
STYLESPEC Spec(uint32_t flags, std::initializer_list<std::pair<int, int>> fields = {},
               const char* font = "") {
  STYLESPEC spec{};
  spec.flags = flags;
  std::snprintf(spec.fontName, sizeof spec.fontName, "%s", font);
  for (const auto& [field, value] : fields) {
    // The order must match the enum below, whose values index this array. The casts let the two
    // colour fields share the signed pointer type.
    int32_t* places[] = {&spec.size,
                         &spec.bold,
                         &spec.underline,
                         &spec.strikeOut,
                         &spec.italic,
                         &spec.hotspot,
                         &spec.invisible,
                         reinterpret_cast<int32_t*>(&spec.fore),
                         reinterpret_cast<int32_t*>(&spec.back),
                         &spec.mark,
                         &spec.alpha};
    *places[field] = value;
  }
  return spec;
}

enum { kSize, kBold, kUnderline, kStrike, kItalic, kHotspot, kInvisible, kFore, kBack, kMark, kAlpha };

TEST(StyleSpecText, ParsesEachItem) {
  // Items are split at commas and semicolons, and case and surrounding blanks are ignored. An item
  // of the wrong form is skipped without a flag: bold takes no value, fore needs one. BoldFace and
  // UNDERLINED count as bold and underline, and size:yes reads as 1. Colours swap byte order, so
  // #FF0000 becomes 0x0000FF. The long font name has eleven characters of three bytes in UTF-8; it
  // is cut to ten, at a character boundary.
  const StyleCase cases[] = {
      {"fore:#FF0000,bold;italic", STYLESPEC_FORE | STYLESPEC_BOLD | STYLESPEC_ITALIC,
       Spec(STYLESPEC_FORE | STYLESPEC_BOLD | STYLESPEC_ITALIC,
            {{kFore, 0x0000FF}, {kBold, 1}, {kItalic, 1}})},
      {"bold:1", 0, Spec(0)},
      {"fore", 0, Spec(0)},
      {" BoldFace ; UNDERLINED", STYLESPEC_BOLD | STYLESPEC_UNDERLINE,
       Spec(STYLESPEC_BOLD | STYLESPEC_UNDERLINE, {{kBold, 1}, {kUnderline, 1}})},
      {"font: Courier New ,size:0x0C", STYLESPEC_FONT | STYLESPEC_SIZE,
       Spec(STYLESPEC_FONT | STYLESPEC_SIZE, {{kSize, 12}}, "Courier New")},
      {"strickout,hotspot,invisible,back:#00ff00",
       STYLESPEC_STRIKEOUT | STYLESPEC_HOTSPOT | STYLESPEC_INVISIBLE | STYLESPEC_BACK,
       Spec(STYLESPEC_STRIKEOUT | STYLESPEC_HOTSPOT | STYLESPEC_INVISIBLE | STYLESPEC_BACK,
            {{kStrike, 1}, {kHotspot, 1}, {kInvisible, 1}, {kBack, 0x00FF00}})},
      {"mark:3;alpha:80,size:yes", STYLESPEC_MARK | STYLESPEC_ALPHA | STYLESPEC_SIZE,
       Spec(STYLESPEC_MARK | STYLESPEC_ALPHA | STYLESPEC_SIZE, {{kMark, 3}, {kAlpha, 80}, {kSize, 1}})},
      {" , ;; ", 0, Spec(0)},
      {"font:一二三四五六七八九十甲", STYLESPEC_FONT, Spec(STYLESPEC_FONT, {}, "一二三四五六七八九十")},
  };
  for (const StyleCase& c : cases) {
    STYLESPEC spec{};
    // Parsing must reset the struct: this 99 would break the comparison in the cases that give no
    // size.
    spec.size = 99;
    EXPECT_EQ(ParseStyleSpec(c.text, &spec), c.flags) << c.text;
    EXPECT_EQ(std::memcmp(&spec, &c.expected, sizeof spec), 0) << c.text << " font '" << spec.fontName << "'";
  }
  STYLESPEC spec{};
  EXPECT_EQ(ParseStyleSpec(nullptr, &spec), 0u);
}

TEST(MarginSpecText, ParsesEachItem) {
  // Flag words such as number take no value and width needs one, so "number:1,width" sets nothing.
  // The expected flags double as the expected return value.
  struct Row {
    const char* text;
    MARGINSPEC expected;
  } rows[] = {
      {"width:16,number", {MARGINSPEC_WIDTH | MARGINSPEC_NUMBER, 16, 1, 0, 0, 0, 0}},
      {"fill:2; sensitive", {MARGINSPEC_FILL | MARGINSPEC_SENSITIVE, 0, 0, 0, 1, 0, 2}},
      {"FOLDER,marker", {MARGINSPEC_FOLDER | MARGINSPEC_MARKER, 0, 0, 1, 0, 1, 0}},
      {"number:1,width", {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    MARGINSPEC spec{};
    EXPECT_EQ(ParseMarginSpec(row.text, &spec), row.expected.flags) << row.text;
    EXPECT_EQ(std::memcmp(&spec, &row.expected, sizeof spec), 0) << row.text;
  }
}

}  // namespace

}  // namespace velmora
