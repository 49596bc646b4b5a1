/*
 * Checks that the XML reader and writer agree on one dialect: what is written must read back as
 * the same tree, and what the reader would refuse must not be written. Parser results are
 * flattened by Dump into one line, so a whole tree is compared as a string. The writer tests build
 * trees by hand, compare the exact text, and in part parse it again. The file tests do the same
 * through saved files and byte buffers, with the last error checked beside some return values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FileFixture.h"
#include "qzx/XmlTagParser.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"
#include "qzx/qzxxml.h"
#include "qzx/qzxxmlwriter.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// A tree in one line: elements as name{children}, value items as name="value".
std::string Dump(const CXmlElementData& record) {
  // A value item ends the recursion. Its value is copied without escaping, so a value of x"y is
  // dumped as a="x"y".
  if (record.kind == kXmlValue) return record.name + "=\"" + record.value + "\"";
  std::string text = record.name + "{";
  for (const auto& child : record.children) {
    // A child's dump ends in a quote or a closing brace, so the text ends in an opening brace only
    // before the first child. Blanks therefore stand between siblings only, as in r{a="1" b="2"}.
    if (text.back() != '{') text += ' ';
    text += Dump(*child);
  }
  return text + "}";
}

// The parsed tree's dump, or "error" with the last error.
std::string ParseToDump(const std::string& text, DWORD* error = nullptr) {
  CXmlTagParser parser;
  const std::unique_ptr<CXmlElementData> root = parser.ParseText(text.c_str());
  // The last error is taken straight after ParseText, before Dump or a later call can change it.
  // It is stored on success too, so callers should look at it only when the result is "error".
  if (error != nullptr) *error = GetLastError();
  return root != nullptr ? Dump(*root) : "error";
}

// Builds one detached record. The caller moves it into a children vector, and reaches it again
// through children.back() to add a level below it.
std::unique_ptr<CXmlElementData> Record(const std::string& name, int32_t kind,
                                        const std::string& value = "") {
  auto record = std::make_unique<CXmlElementData>(name, kind);
  record->value = value;
  return record;
}

struct XmlParseCase {
  const char* name;
  // Text and tree are std::string because some rows compute them, and one expected tree holds a
  // null byte that would cut a C string short.
  std::string text;
  std::string tree;
};

class XmlParseTest : public testing::TestWithParam<XmlParseCase> {};

TEST_P(XmlParseTest, ReadsTheDialect) {
  DWORD error = 0;
  EXPECT_EQ(ParseToDump(GetParam().text, &error), GetParam().tree);
  // An element's dump ends in a closing brace, so "error" cannot be mistaken for a tree. Rows that
  // parse leave the last error unchecked.
  if (GetParam().tree == "error") {
    EXPECT_EQ(error, static_cast<DWORD>(QZ_E_XMLSYNTAX));
  }
}

// Elements e nested to the number of levels, as text and as dump.
std::string Nested(int levels) {
  std::string open;
  std::string close;
  for (int i = 0; i < levels; ++i) {
    open += "<e>";
    close += "</e>";
  }
  // Two levels give <e><e></e></e>. The tags carry the same name, so the closing ones need no
  // reversing.
  return open + close;
}

std::string NestedDump(int levels) {
  std::string dump;
  for (int i = 0; i < levels; ++i) dump += "e{";
  // Two levels give e{e{}}, with no blanks because no element has a sibling.
  return dump + std::string(static_cast<size_t>(levels), '}');
}

// Rows ending in "error" must also leave QZ_E_XMLSYNTAX. Text around a lone value loses its
// leading blank but keeps the trailing one: " 5 " becomes "5 ". In the escape row \q stays as two
// characters, \' becomes an apostrophe and \0 a null byte, so that tree is joined from parts. The
// two Nested rows sit on either side of kMaxXmlDepth. The lambda turns each name into a test name,
// so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlParseTest,
    testing::Values(
        XmlParseCase{"ApostrophesQuoteLikeDoubleQuotes", "<r>a='x\"y' b=\"1\"</r>", "r{a=\"x\"y\" b=\"1\"}"},
        XmlParseCase{"SeparatorsAfterAValue", "<r>a=\"1\", b=\"2\";\tc=\"3\"</r>",
                     "r{a=\"1\" b=\"2\" c=\"3\"}"},
        XmlParseCase{"BackSlashAtLineEndJoinsStrings", "<r>\n\ta=\"one \" \\ \r\n\t  'two'\n</r>",
                     "r{a=\"one two\"}"},
        XmlParseCase{"ElementHoldingOnlyTextIsAValueItem", "<r><a> 5 </a></r>", "r{a=\"5 \"}"},
        XmlParseCase{"TextBeforeAChildIsDropped", "<r>lost<a>1</a></r>", "r{a=\"1\"}"},
        XmlParseCase{"BlanksInATagBelongToTheName", "<r x>a=\"1\"</r x>", "r x{a=\"1\"}"},
        XmlParseCase{"BlanksInAValueNameBecomeSpaces", "<r>a\tb  =\"1\"</r>", "r{a b=\"1\"}"},
        XmlParseCase{"CommentsAndInstructionsLeaveNoTrace",
                     "<?xml version=\"1.0\"?><!DOCTYPE r><r><!-- a -- b --><?pi x?y ?>a=\"1\"</r>",
                     "r{a=\"1\"}"},
        XmlParseCase{"FirstTopLevelElementIsTheRoot", "x=\"0\"<r></r><s></s>", "r{}"},
        XmlParseCase{"UnknownEscapeKeepsItsBackSlash", "<r>a=\"\\q\\'\\0\"</r>",
                     std::string("r{a=\"\\q'") + '\0' + "\"}"},
        XmlParseCase{"DeepestNestingAllowed", Nested(kMaxXmlDepth), NestedDump(kMaxXmlDepth)},
        XmlParseCase{"SlashInATag", "<r/>", "error"}, XmlParseCase{"MismatchedEndTag", "<r x></r>", "error"},
        XmlParseCase{"UnclosedElement", "<r><a>", "error"},
        XmlParseCase{"EndTagAtTheTopLevel", "</r>", "error"},
        XmlParseCase{"NoElementAtAll", "a=\"1\"", "error"},
        XmlParseCase{"RawTabInQuotes", "<r>a=\"\t\"</r>", "error"},
        XmlParseCase{"ThreeDashesInAComment", "<r><!-- a --- --></r>", "error"},
        XmlParseCase{"UnquotedValue", "<r>a=1</r>", "error"},
        XmlParseCase{"BlankAfterTheOpeningBracket", "<r>< a></a></r>", "error"},
        XmlParseCase{"ControlCharacterInText", "<r>\x01</r>", "error"},
        XmlParseCase{"NestedTooDeep", Nested(kMaxXmlDepth + 1), "error"}),
    [](const testing::TestParamInfo<XmlParseCase>& info) { return info.param.name; });

TEST(XmlWriterTest, WritesTheLayoutAndReadsItBack) {
  CXmlElementData root("Body", kXmlElement);
  root.children.push_back(Record("Name", kXmlValue, "chip"));
  root.children.push_back(Record("Memory", kXmlElement));
  // The last child is Memory at this point, so Size lands one level deeper than Name.
  root.children.back()->children.push_back(Record("Size", kXmlValue, "0x1000"));
  std::string text;
  FormatXmlDeclaration(text, 5);
  // The element is appended after the declaration already in the text. Depth 0 puts the root at
  // the margin, and each level below adds one tab.
  ASSERT_EQ(FormatXmlElement(&root, text, 0), S_OK);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<Body>\r\n"
            "\tName=\"chip\"\r\n"
            "\t<Memory>\r\n"
            "\t\tSize=\"0x1000\"\r\n"
            "\t</Memory>\r\n"
            "</Body>\r\n");
  EXPECT_EQ(ParseToDump(text), "Body{Name=\"chip\" Memory{Size=\"0x1000\"}}");
}

TEST(XmlWriterTest, EscapesControlsQuotesAndBackSlashesAndReadsThemBack) {
  // The null byte is added as a separate char, since a literal converted to std::string would end
  // at it and "end" would be lost.
  const std::string value = std::string("\"?\\\r\n\t'\a\b\v\f") + '\0' + "end";
  CXmlElementData root("r", kXmlElement);
  root.children.push_back(Record("v", kXmlValue, value));
  std::string text;
  ASSERT_EQ(FormatXmlElement(&root, text, 0), S_OK);
  // The apostrophe stays bare because the value is written in double quotes, while the question
  // mark does get a backslash.
  EXPECT_EQ(text, "<r>\r\n\tv=\"\\\"\\?\\\\\\r\\n\\t'\\a\\b\\v\\f\\0end\"\r\n</r>\r\n");
  CXmlTagParser parser;
  // The null byte was written as the two characters \0, so the C string passed here still reaches
  // the closing tag.
  const std::unique_ptr<CXmlElementData> read = parser.ParseText(text.c_str());
  ASSERT_NE(read, nullptr);
  // This compares the value itself, not a dump, so the check does not depend on how Dump shows
  // control characters. A missing child makes at() throw, which fails the test.
  EXPECT_EQ(read->children.at(0)->value, value);
}

TEST(XmlWriterTest, CommentsAndInstructionsAreWrittenForTheReaderToSkip) {
  CXmlElementData root("r", kXmlElement);
  root.children.push_back(Record("target", kXmlInstruction, "some text"));
  // A comment's name does not show up in the output; only its value does. An instruction uses
  // both, the name as its target.
  root.children.push_back(Record("ignored", kXmlComment, "a note"));
  root.children.push_back(Record("a", kXmlValue, "1"));
  std::string text;
  // Starting at depth 1 moves the whole element one tab to the right, so the children get two
  // tabs.
  ASSERT_EQ(FormatXmlElement(&root, text, 1), S_OK);
  EXPECT_EQ(text, "\t<r>\r\n\t\t<?target some text ?>\r\n\t\t<!-- a note -->\r\n\t\ta=\"1\"\r\n\t</r>\r\n");
  EXPECT_EQ(ParseToDump(text), "r{a=\"1\"}");
}

struct DeclarationCase {
  const char* name;
  int32_t code;
  const char* encoding;
};

class XmlDeclarationTest : public testing::TestWithParam<DeclarationCase> {};

// Codes 0 and 1 share one encoding name, so the declaration alone does not tell which of them was
// used.
TEST_P(XmlDeclarationTest, NamesTheEncoding) {
  std::string text;
  FormatXmlDeclaration(text, GetParam().code);
  EXPECT_EQ(text, std::string("<?xml version=\"1.0\" encoding=\"") + GetParam().encoding + "\"?>\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmlDeclarationTest,
    testing::Values(DeclarationCase{"CodePage", 1, "ISO-8859-2"}, DeclarationCase{"None", 0, "ISO-8859-2"},
                    DeclarationCase{"Utf16", 2, "UTF-16"}, DeclarationCase{"Utf16Big", 3, "UnicodeBig"},
                    DeclarationCase{"Utf7", 4, "UTF-7"}, DeclarationCase{"Utf8", 5, "UTF-8"}),
    [](const testing::TestParamInfo<DeclarationCase>& info) { return info.param.name; });

// Records the parser could never read back: writing them would make a file that cannot be
// loaded again.
struct UnreadableCase {
  const char* name;
  // The record's own name is kept apart from the case name, which has to be valid as a test name;
  // this one may be empty or hold forbidden characters.
  std::string recordName;
  int32_t kind;
  std::string value;
};

class XmlUnreadableRecordTest : public testing::TestWithParam<UnreadableCase> {};

TEST_P(XmlUnreadableRecordTest, RegressionSaveRefusesItAndKeepsTheOldFile) {
  const UnreadableCase& c = GetParam();
  CXmlElementData root("r", kXmlElement);
  root.children.push_back(Record(c.recordName, c.kind, c.value));
  // Text already in the buffer must survive a refusal, so the writer may not leave half an element
  // behind when a child turns out to be unwritable.
  std::string text = "before";
  EXPECT_EQ(FormatXmlElement(&root, text, 0), E_INVALIDARG);
  EXPECT_EQ(text, "before");
  const std::filesystem::path path = MakeTestFolder() / "old.xml";
  WriteTextFile(path, "<r></r>");
  // The refusal has to come before the target is touched: the old content must still be there
  // afterwards. The code is both returned and set as the last error.
  EXPECT_EQ(SaveXmlToFile(&root, path.c_str(), 5), E_INVALIDARG);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(ReadTextFile(path), "<r></r>");
}

// Each row would change its meaning or fail when parsed. The comment "a --> b", for example, would
// end at its inner marker and leave " b" behind as text, and the name a/b would meet the parser's
// refusal of a slash in a tag.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlUnreadableRecordTest,
    testing::Values(UnreadableCase{"EmptyName", "", kXmlValue, "1"},
                    UnreadableCase{"ElementNameWithLessThan", "a<b", kXmlElement, ""},
                    UnreadableCase{"ElementNameWithSlash", "a/b", kXmlElement, ""},
                    UnreadableCase{"ElementNameWithTab", "a\tb", kXmlElement, ""},
                    UnreadableCase{"ElementNameWithTrailingBlank", "a ", kXmlElement, ""},
                    UnreadableCase{"ValueNameWithEqualSign", "a=b", kXmlValue, "1"},
                    UnreadableCase{"ValueNameWithLessThan", "a<b", kXmlValue, "1"},
                    UnreadableCase{"ValueNameWithLineBreak", "a\nb", kXmlValue, "1"},
                    UnreadableCase{"ValueWithOtherControlCharacter", "a", kXmlValue, "x\x01y"},
                    UnreadableCase{"ValueWithDelete", "a", kXmlValue, "\x7F"},
                    UnreadableCase{"CommentClosingEarly", "c", kXmlComment, "a --> b"},
                    UnreadableCase{"InstructionClosingEarly", "pi", kXmlInstruction, "a ?> b"},
                    UnreadableCase{"InstructionTargetWithBlank", "p i", kXmlInstruction, "x"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

TEST(XmlWriterTest, NestingDeeperThanTheReaderTakesIsRefused) {
  CXmlElementData root("e", kXmlElement);
  CXmlElementData* at = &root;
  // The root is level 1, so the loop adds kMaxXmlDepth - 1 elements and stops exactly at the
  // limit. With a limit of 3 it would run for levels 1 and 2.
  for (int level = 1; level < kMaxXmlDepth; ++level) {
    at->children.push_back(Record("e", kXmlElement));
    at = at->children.back().get();
  }
  std::string text;
  EXPECT_EQ(FormatXmlElement(&root, text, 0), S_OK);
  // One more element below the deepest one takes the same tree over the limit, matching the
  // parser's NestedTooDeep row.
  at->children.push_back(Record("e", kXmlElement));
  EXPECT_EQ(FormatXmlElement(&root, text, 0), E_INVALIDARG);
}

class XmlFileTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this initializer runs again every
  // time.
  std::filesystem::path m_path = MakeTestFolder() / "doc.xml";
};

TEST_F(XmlFileTest, SaveReplacesTheFileInEachEncodingAndReadsBack) {
  CXmlElementData root("r", kXmlElement);
  // These three bytes are a single Chinese character in UTF-8, so a byte-wise copy into UTF-16
  // would not read back correctly.
  root.children.push_back(Record("name", kXmlValue, "\xE4\xB8\xAD"));
  // Code 5 must stay last: the check after the loop looks at the file left by the final round and
  // expects the UTF-8 byte order mark.
  for (const int32_t code : {0, 1, 2, 3, 5}) {
    WriteTextFile(m_path, "old");
    ASSERT_EQ(SaveXmlToFile(&root, m_path.c_str(), code), S_OK) << code;
    CXmlTagParser parser;
    const std::unique_ptr<CXmlElementData> read = parser.ParseFile(m_path.c_str());
    ASSERT_NE(read, nullptr) << code;
    EXPECT_EQ(Dump(*read), "r{name=\"\xE4\xB8\xAD\"}") << code;
  }
  EXPECT_EQ(ReadTextFile(m_path).substr(0, 3), "\xEF\xBB\xBF");
  // No temporary file may remain after the saves. The check needs XDG_STATE_HOME to be set and the
  // folder to exist, since is_empty throws for a missing one.
  EXPECT_TRUE(
      std::filesystem::is_empty(std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "Velmora/tmp"));
}

TEST_F(XmlFileTest, FailedMoveLeavesNoFileBehind) {
  CXmlElementData root("r", kXmlElement);
  const std::filesystem::path missing = m_path.parent_path() / "missing" / "doc.xml";
  EXPECT_EQ(SaveXmlToFile(&root, missing.c_str(), 0), QZ_E_WRITEFAULT);
  // A failed save must not create the missing folder either.
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
  EXPECT_EQ(SaveXmlToFile(&root, "", 0), E_INVALIDARG);
  // A value item cannot be the root of a document, even when the path is good.
  CXmlElementData item("v", kXmlValue);
  EXPECT_EQ(SaveXmlToFile(&item, m_path.c_str(), 0), E_INVALIDARG);
}

TEST_F(XmlFileTest, DocumentOfBytesIsBoundToNoFile) {
  const std::string text = "\xEF\xBB\xBF<r>a=\"\xE4\xB8\xAD\"</r>";
  CRefPtr<IQZXmlFile> file;
  ASSERT_EQ(OpenXmlFile({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, file.Put()), S_OK);
  std::string value;
  CRefPtr<IQZXmlNode> root;
  ASSERT_EQ(file->GetRoot(root.Put()), S_OK);
  // The result 1 reports that the child was found, and its text arrives in UTF-8 without the
  // quotes.
  EXPECT_EQ(ReadXmlChildText(root.Get(), "a", value), 1);
  EXPECT_EQ(value, "\xE4\xB8\xAD");
  // Save has no path to go to, as the document came from memory. SaveTo brings its own path and
  // works on the same document.
  EXPECT_EQ(file->Save(), E_INVALIDARG);
  EXPECT_EQ(file->SaveTo(m_path.c_str()), S_OK);
  // Bytes that do not convert fail where they stand; a character cut by the end ends the text.
  const uint8_t broken[] = {0xEF, 0xBB, 0xBF, '<', 'r', '>', 0xFF};
  // The byte 0xFF cannot occur in UTF-8. The element is unclosed as well, yet the conversion
  // failure is the one reported, not a syntax error.
  EXPECT_EQ(OpenXmlFile(broken, file.Put()), QZ_E_WRITEFAULT);
  // 0xE4 starts a three-byte character, but the buffer ends there. The root is closed before it,
  // so dropping the tail leaves a complete document.
  const uint8_t cut[] = {0xEF, 0xBB, 0xBF, '<', 'r', '>', '<', '/', 'r', '>', 0xE4};
  EXPECT_EQ(OpenXmlFile(cut, file.Put()), S_OK);
}

TEST_F(XmlFileTest, Utf16FileReadsLikeItsEightBitForm) {
  // These two bytes are the UTF-16 little-endian byte order mark.
  std::string bytes = Bytes({0xFF, 0xFE});
  // Each ASCII character becomes its own byte followed by a zero byte. The braces matter:
  // std::string(c, '\0') would mean a count and a fill character.
  for (const char c : std::string("<r>a=\"1\"</r>")) bytes += std::string{c, '\0'};
  WriteTextFile(m_path, bytes);
  CXmlTagParser parser;
  const std::unique_ptr<CXmlElementData> read = parser.ParseFile(m_path.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Dump(*read), "r{a=\"1\"}");
  // A failed parse returns null, and the last error tells a file that cannot be opened from a null
  // path.
  EXPECT_EQ(parser.ParseFile((m_path.string() + ".missing").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(QZ_E_OPENFAILED));
  EXPECT_EQ(parser.ParseFile(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

}  // namespace

}  // namespace velmora
