/*
 * Checks the configuration reader on small texts: which lines count as sections, keys, comments or
 * continuations, and which errors bad input gives. The fixture writes a text to its file and opens
 * a reader on it; helper functions walk that reader and collect sections and keys into vectors for
 * comparison. Section and key walks move one shared position, so the order of calls matters, and
 * several tests pin down where a finished walk leaves it. The last table also reads its files
 * through the profile-string function and expects equal answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FileFixture.h"
#include "platform/ini.h"
#include "qzx/qzxconfigreader.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::WriteTextFile;

using Keys = std::vector<std::pair<std::string, std::string>>;

// The defaulted comparison covers the name and the keys in file order, so whole files can be
// compared as vectors.
struct Section {
  std::string name;
  Keys keys;
  bool operator==(const Section&) const = default;
};

// A result other than S_OK ends the loop, so a missing section and a section without keys both
// give an empty list. Names and values are expected to fit into 64 bytes with their terminator.
Keys KeysOf(IQZConfigReader* reader, const char* section) {
  Keys keys;
  char key[64];
  char value[64];
  for (HRESULT hr = reader->GetFirstKey(section, key, sizeof key, value, sizeof value); hr == S_OK;
       hr = reader->GetNextKey(key, sizeof key, value, sizeof value)) {
    keys.emplace_back(key, value);
  }
  return keys;
}

std::vector<std::string> SectionNames(IQZConfigReader* reader) {
  std::vector<std::string> names;
  char name[64];
  for (HRESULT hr = reader->GetFirstSection(name, sizeof name); hr == S_OK;
       hr = reader->GetNextSection(name, sizeof name)) {
    names.push_back(name);
  }
  return names;
}

// The names are collected completely before the first key is read. KeysOf moves the position that
// the section walk uses too, so mixing the two loops would disturb the walk over the sections.
std::vector<Section> ReadAll(IQZConfigReader* reader) {
  std::vector<Section> sections;
  for (const std::string& name : SectionNames(reader))
    sections.push_back({name, KeysOf(reader, name.c_str())});
  return sections;
}

class ConfigReaderTest : public testing::Test {
 protected:
  // Writes the text to m_path and opens it. A failed creation is recorded but does not stop the
  // test, and the pointer returned is then null, because a failing call leaves the output as it
  // was.
  CRefPtr<IQZConfigReader> Open(const std::string& text) {
    WriteTextFile(m_path, text);
    IQZConfigReader* reader = nullptr;
    EXPECT_EQ(CreateConfigReader(m_path.c_str(), &reader), S_OK);
    return CRefPtr<IQZConfigReader>(reader);
  }

  std::filesystem::path m_path = MakeTestFolder() / "config.txt";
};

// The lines stand between the header of section S and a following section, and keys lists what a
// walk over S must return, in order.
struct KeyLinesCase {
  const char* name;
  const char* lines;
  Keys keys;
};

class KeyLineTest : public ConfigReaderTest, public testing::WithParamInterface<KeyLinesCase> {};

TEST_P(KeyLineTest, ReadsKeysAsTheLinesGiveThem) {
  // The key in the Next section must not show up in the result, which proves that the walk ends at
  // the following header.
  CRefPtr<IQZConfigReader> reader = Open(std::string("[S]\r\n") + GetParam().lines + "[Next]\r\nlast=1\r\n");
  EXPECT_EQ(KeysOf(reader.Get(), "S"), GetParam().keys);
}

// A comment character counts in the first column alone, so the line with a blank before ;d=4
// yields the key ";d". The first equal sign splits the line: c=x=y has the value x=y. A line that
// starts with the separator is skipped, but one with blanks before it ends the walk, so b=3 is not
// reached after "  =2".
INSTANTIATE_TEST_SUITE_P(
    Table, KeyLineTest,
    testing::Values(
        KeyLinesCase{"CommentsInTheFirstColumn", "!a=1\n#b=2\n;c=3\n ;d=4\n", {{";d", "4"}}},
        KeyLinesCase{
            "BlanksAroundTheSeparator", "key = value \n\tk2\t=\tv 2\n", {{"key", "value"}, {"k2", "v 2"}}},
        KeyLinesCase{"EmptyAndMissingValues", "a=\nb\nc=x=y\n", {{"a", ""}, {"b", ""}, {"c", "x=y"}}},
        KeyLinesCase{"LinesWithoutKeyAreSkipped", "=skipped\n   \nk=v\n", {{"k", "v"}}},
        KeyLinesCase{"BlanksBeforeTheSeparatorEndTheKeys", "a=1\n  =2\nb=3\n", {{"a", "1"}}},
        KeyLinesCase{"EmptyLinesAndCrAreNoText", "\r\n\r\nk=v\r\n\r\n", {{"k", "v"}}}),
    [](const testing::TestParamInfo<KeyLinesCase>& info) { return info.param.name; });

TEST_F(ConfigReaderTest, KeysStopAtTheNextHeaderWhichTheSectionWalkFindsAgain) {
  CRefPtr<IQZConfigReader> reader = Open("top=0\n[A]\na=1\n [ B ] \nb=2\n");
  char key[16];
  char value[16];
  EXPECT_EQ(reader->GetFirstKey("A", key, sizeof key, value, sizeof value), S_OK);
  // The header of B ends the keys of A without being used up, so the section walk below still
  // finds it. The key buffer is emptied as well.
  EXPECT_EQ(reader->GetNextKey(key, sizeof key, value, sizeof value), QZ_E_NOKEY);
  EXPECT_STREQ(key, "");
  char name[16];
  EXPECT_EQ(reader->GetNextSection(name, sizeof name), S_OK);
  // Blanks around the brackets are dropped, but those inside them belong to the name.
  EXPECT_STREQ(name, " B ");
  // After a section step the key walk goes on inside the new section, without a call of
  // GetFirstKey.
  EXPECT_EQ(reader->GetNextKey(key, sizeof key, value, sizeof value), S_OK);
  EXPECT_STREQ(key, "b");
  EXPECT_EQ(reader->GetNextSection(name, sizeof name), QZ_E_NOSECTION);
}

TEST_F(ConfigReaderTest, HeaderOnTheFirstLineIsFoundAgainAfterTheKeyWalk) {
  CRefPtr<IQZConfigReader> reader = Open("[A]\na=1\n");
  char key[16];
  char value[16];
  // No section was chosen, so the walk starts on the first line. That line is a header, which
  // gives no key and stays available for the section walk.
  EXPECT_EQ(reader->GetNextKey(key, sizeof key, value, sizeof value), QZ_E_NOKEY);
  char name[16];
  EXPECT_EQ(reader->GetNextSection(name, sizeof name), S_OK);
  EXPECT_STREQ(name, "A");
}

// The empty header works as an end mark for searches from the start, so B is hidden from the
// section list, from KeysOf and from both Has calls.
TEST_F(ConfigReaderTest, EmptyHeaderEndsEveryWalk) {
  CRefPtr<IQZConfigReader> reader = Open("[A]\na=1\n[]\n[B]\nb=2\n");
  EXPECT_EQ(SectionNames(reader.Get()), std::vector<std::string>{"A"});
  EXPECT_EQ(KeysOf(reader.Get(), "B"), Keys{});
  EXPECT_EQ(reader->HasSection("B", 1), 0);
  EXPECT_EQ(reader->HasKey("B", "b", 1), 0);
  char name[16];
  // The search before this call stopped behind the empty header, so a plain step from there
  // reaches B.
  EXPECT_EQ(reader->GetNextSection(name, sizeof name), S_OK);
  EXPECT_STREQ(name, "B");
}

// Flag 0 ignores case and flag 1 respects it. For HasKey the flag covers the key alone: the
// section global is not found even with 0. GetFirstKey, used by KeysOf, also wants the exact case
// of the section.
TEST_F(ConfigReaderTest, SectionCaseCountsExceptWhereTheFlagSaysNot) {
  CRefPtr<IQZConfigReader> reader = Open("[Global]\nAppTitle=T\n");
  EXPECT_EQ(reader->HasSection("global", 0), 1);
  EXPECT_EQ(reader->HasSection("global", 1), 0);
  EXPECT_EQ(KeysOf(reader.Get(), "global"), Keys{});
  EXPECT_EQ(reader->HasKey("Global", "apptitle", 0), 1);
  EXPECT_EQ(reader->HasKey("Global", "apptitle", 1), 0);
  EXPECT_EQ(reader->HasKey("global", "AppTitle", 0), 0);
}

struct ContinuationCase {
  const char* name;
  // Put in place of each backslash that joins two lines; a zero character means that nothing is
  // inserted.
  char replacement;
  const char* value;
};

class ContinuationTest : public ConfigReaderTest, public testing::WithParamInterface<ContinuationCase> {};

TEST_P(ContinuationTest, JoinsTheNextMeaningfulLine) {
  // The empty line and the comment after the first backslash are passed over, so a is joined to b,
  // and b, which ends in a backslash too, to c. The line next=1 must remain a key of its own.
  CRefPtr<IQZConfigReader> reader = Open("[S]\nlist=a\\\n\n; note\nb\\\nc\nnext=1\n");
  reader->SetLineContinuation(1, GetParam().replacement);
  EXPECT_EQ(KeysOf(reader.Get(), "S"), (Keys{{"list", GetParam().value}, {"next", "1"}}));
}

INSTANTIATE_TEST_SUITE_P(Table, ContinuationTest,
                         testing::Values(ContinuationCase{"Dropped", '\0', "abc"},
                                         ContinuationCase{"Replaced", ',', "a,b,c"}),
                         [](const testing::TestParamInfo<ContinuationCase>& info) {
                           return info.param.name;
                         });

TEST_F(ConfigReaderTest, LongLinesAreSeenUpToTheLineBuffer) {
  CRefPtr<IQZConfigReader> reader = Open("[S]\n" + std::string(5000, 'k') + "\nafter=1\n");
  // Larger than the line of 5000 characters, so the 4095 found below come from the reader's line
  // limit and not from this buffer.
  char key[8192];
  char value[8];
  EXPECT_EQ(reader->GetFirstKey("S", key, sizeof key, value, sizeof value), S_OK);
  EXPECT_EQ(std::string(key), std::string(4095, 'k'));
  // The 905 characters beyond the limit are dropped and do not come back as another key.
  EXPECT_EQ(reader->GetNextKey(key, sizeof key, value, sizeof value), S_OK);
  EXPECT_STREQ(key, "after");
}

TEST_F(ConfigReaderTest, RegressionContinuedLineLongerThanTheBufferKeepsTheLinesAfterIt) {
  std::string text = "[S]\nlong=";
  // 40 pieces of 200 characters give 8000, far more than the 4095 that one line can hold.
  for (int i = 0; i < 40; ++i) text += std::string(200, 'x') + "\\\n";
  text += "end\nnext=1\n";
  CRefPtr<IQZConfigReader> reader = Open(text);
  reader->SetLineContinuation(1, '\0');
  char key[16];
  char value[8192];
  EXPECT_EQ(reader->GetFirstKey("S", key, sizeof key, value, sizeof value), S_OK);
  // The joined line is cut at 4095 characters, and "long=" takes 5 of them.
  EXPECT_EQ(std::string(value).size(), 4095u - 5u);
  // The rest of the joined lines, up to and including "end", must be consumed although it no
  // longer fits; otherwise a piece of it would appear here as a key.
  EXPECT_EQ(reader->GetNextKey(key, sizeof key, value, sizeof value), S_OK);
  EXPECT_STREQ(key, "next");
}

TEST_F(ConfigReaderTest, CommentCharactersAndDelimitersCanChange) {
  CRefPtr<IQZConfigReader> reader = Open("<S>\n#k:v\n@c:x\n");
  // An empty set does not switch comments off: the line with # is still skipped and @c is read as
  // a key.
  reader->SetCommentChars("");
  reader->SetDelimiters('<', '>', ':');
  EXPECT_EQ(ReadAll(reader.Get()), (std::vector<Section>{{"S", {{"@c", "x"}}}}));
  reader->SetCommentChars("@");
  // ReadAll starts again at the top of the file, so the same open reader shows the new setting.
  // Now # begins a normal key and the @ line is the comment.
  EXPECT_EQ(ReadAll(reader.Get()), (std::vector<Section>{{"S", {{"#k", "v"}}}}));
}

TEST_F(ConfigReaderTest, Utf16FileReadsLikeItsUtf8Form) {
  const std::string text =
      Bytes({0xFF, 0xFE, '[', 0, 'S', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 0x2D, 0x4E, '\n', 0});
  CRefPtr<IQZConfigReader> reader = Open(text);
  EXPECT_EQ(ReadAll(reader.Get()), (std::vector<Section>{{"S", {{"k", "\xE4\xB8\xAD"}}}}));
}

TEST_F(ConfigReaderTest, BadArgumentsAndFilesAreRefused) {
  EXPECT_EQ(OpenConfigReader(""), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // The fixture has only made the folder so far, so the file is still missing. These checks have
  // to run before Open writes it.
  EXPECT_EQ(OpenConfigReader(m_path.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(QZ_E_FILENOTFOUND));
  // The folder itself exists but cannot be read as a file, which gives a different error from a
  // missing one.
  EXPECT_EQ(OpenConfigReader(m_path.parent_path().c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(QZ_E_OPENFAILED));
  // A marker address that is compared but never followed: it shows that a failing call leaves the
  // output pointer alone.
  IQZConfigReader* untouched = reinterpret_cast<IQZConfigReader*>(0x1);
  EXPECT_EQ(CreateConfigReader(m_path.c_str(), &untouched), QZ_E_FILENOTFOUND);
  EXPECT_EQ(untouched, reinterpret_cast<IQZConfigReader*>(0x1));
  EXPECT_EQ(CreateConfigReader(m_path.c_str(), nullptr), E_INVALIDARG);
  // Bytes after a UTF-8 mark that are no UTF-8.
  const uint8_t notUtf8[] = {0xEF, 0xBB, 0xBF, '[', 0xFF, ']'};
  EXPECT_EQ(CreateConfigReader(notUtf8, &untouched), QZ_E_OPENFAILED);
  EXPECT_EQ(untouched, reinterpret_cast<IQZConfigReader*>(0x1));

  CRefPtr<IQZConfigReader> reader = Open("[S]\nk=v\n");
  char text[8];
  EXPECT_EQ(reader->GetFirstKey("", text, sizeof text, text, sizeof text), E_INVALIDARG);
  EXPECT_EQ(reader->GetNextKey(nullptr, 0, text, sizeof text), E_INVALIDARG);
  EXPECT_EQ(reader->GetFirstSection(text, 0), E_INVALIDARG);
  EXPECT_EQ(reader->HasSection(nullptr, 1), 0);
  // HasSection returns 0 for an absent section and for a bad argument alike; the last error tells
  // the bad argument.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // Null is accepted here for both outputs together, while GetNextKey above refuses a null key
  // buffer.
  EXPECT_EQ(reader->GetFirstKey("S", nullptr, 0, nullptr, 0), S_OK);
}

// Files that both this reader and the profile-string engine read: they must see the same
// sections, keys and values, and both must skip the comments.
struct SharedFileCase {
  const char* name;
  std::string text;
  std::vector<Section> sections;
  // Pairs of section and key that neither reader may find, such as a key on a comment line.
  std::vector<std::pair<std::string, std::string>> absent;
};

class SharedConfigFileTest : public ConfigReaderTest, public testing::WithParamInterface<SharedFileCase> {};

TEST_P(SharedConfigFileTest, ReaderAndProfileEngineAgree) {
  const SharedFileCase& c = GetParam();
  CRefPtr<IQZConfigReader> reader = Open(c.text);
  EXPECT_EQ(ReadAll(reader.Get()), c.sections);
  for (const Section& section : c.sections) {
    for (const auto& [key, value] : section.keys) {
      // The profile function looks up one key at a time in the file that Open wrote, so it
      // confirms values but not their order.
      EXPECT_EQ(ReadProfileValue(section.name.c_str(), key.c_str(), m_path), value)
          << section.name << "/" << key;
    }
  }
  for (const auto& [section, key] : c.absent) {
    EXPECT_EQ(reader->HasKey(section.c_str(), key.c_str(), 0), 0) << key;
    EXPECT_EQ(ReadProfileValue(section.c_str(), key.c_str(), m_path), std::nullopt) << key;
  }
}

// Commented keys are looked up with and without the semicolon, so neither spelling may leak
// through. The trailing blank after the HomeURL value is trimmed. In Remark the file holds a
// backslash and an n, not a line break, and both characters are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, SharedConfigFileTest,
    testing::Values(
        SharedFileCase{
            "ProgramConfiguration",
            "[Global]\r\n; AppTitle2=hidden\r\nAppTitle=Velmora Writer\r\nHomeURL = http://host/pm/ "
            "\r\nComPortNum=60\r\n\r\n[ScriptList]\r\nRun test=test.vls\r\n",
            {{"Global",
              {{"AppTitle", "Velmora Writer"}, {"HomeURL", "http://host/pm/"}, {"ComPortNum", "60"}}},
             {"ScriptList", {{"Run test", "test.vls"}}}},
            {{"Global", "AppTitle2"}, {"Global", "; AppTitle2"}}},
        SharedFileCase{"Utf8MarkAndChineseText",
                       "\xEF\xBB\xBF[About]\nCaption=\xE7\x83\xA7\xE5\xBD\x95\nRemark=a\\nb\n",
                       {{"About", {{"Caption", "\xE7\x83\xA7\xE5\xBD\x95"}, {"Remark", "a\\nb"}}}},
                       {}},
        SharedFileCase{"TabsCommentsAndEqualSignsInValues",
                       "[A B]\n\tkey\t=\tx=y\t\n;key2=hidden\nkey3=\n",
                       {{"A B", {{"key", "x=y"}, {"key3", ""}}}},
                       {{"A B", "key2"}, {"A B", ";key2"}}}),
    [](const testing::TestParamInfo<SharedFileCase>& info) { return info.param.name; });

}  // namespace

}  // namespace velmora
