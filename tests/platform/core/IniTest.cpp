/*
 * Describes the INI dialect by example: how values are found, how integers are parsed, and what a
 * write or delete does to the rest of the file. Tables of small files drive most tests, each
 * checking the exact resulting text. Writes run twice, once through a file and once on text in
 * memory, and both must agree. Reading is lenient and falls back to defaults, while writing
 * refuses names or values that would not read back as they were given. The last test kills a
 * writer midway to show that a save replaces the old file only when the new one is complete.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

struct ReadCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* expected;  // "DEF" is the default
};

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, FindsTheValue) {
  const ReadCase& c = GetParam();
  const std::filesystem::path file = MakeTestFolder() / "config.txt";
  WriteTextFile(file, c.file);
  char buffer[256];
  const DWORD copied = GetPrivateProfileString(c.section, c.key, "DEF", buffer, sizeof buffer, file.c_str());
  EXPECT_STREQ(buffer, c.expected);
  // The count leaves out the terminator, and a default counts like a stored value: DEF gives 3.
  EXPECT_EQ(copied, std::string(c.expected).size());
}

// Holds the awkward forms in one file: CRLF ends, blanks around names and values, an equals sign
// inside a value, an empty value, an indented comment and quotes that protect blanks.
const std::string kConfig =
    "; program configuration\r\n"
    "[Global]\r\n"
    "AppTitle = \xE7\x83\xA7\xE5\xBD\x95 \r\n"
    "HomeURL=http://example.test/writer/?a=b\r\n"
    "ComPortNum=\r\n"
    "  ; OpenComPort=1\r\n"
    "\r\n"
    "[ScriptList]\r\n"
    "Run = \"  quoted  \"\r\n";

// A line splits at its first equals sign, and names match without regard to case. The first match
// wins, and the search goes on through later sections of the same name. An empty value counts as
// present, so it gives an empty string and not the default. A byte order mark is skipped at the
// start of a later line too, as joined files can leave one there.
INSTANTIATE_TEST_SUITE_P(
    Table, IniReadTest,
    testing::Values(
        ReadCase{"TrimmedValueWithCrLf", kConfig, "Global", "AppTitle", "\xE7\x83\xA7\xE5\xBD\x95"},
        ReadCase{"EqualsInsideTheValue", kConfig, "Global", "HomeURL", "http://example.test/writer/?a=b"},
        ReadCase{"NamesIgnoreCase", kConfig, "GLOBAL", "apptitle", "\xE7\x83\xA7\xE5\xBD\x95"},
        ReadCase{"EmptyValueIsPresent", kConfig, "Global", "ComPortNum", ""},
        ReadCase{"CrThatEndsTheFileIsNoPartOfTheValue", "[A]\nx=va\r", "A", "x", "va"},
        ReadCase{"CommentIsNoEntry", kConfig, "Global", "OpenComPort", "DEF"},
        ReadCase{"QuotesAreRemoved", kConfig, "ScriptList", "Run", "  quoted  "},
        ReadCase{"MissingSection", kConfig, "About", "Caption", "DEF"},
        ReadCase{"KeyOfAnotherSection", kConfig, "ScriptList", "AppTitle", "DEF"},
        ReadCase{"FirstDuplicateKeyWins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
        ReadCase{"RepeatedSectionIsSearchedToo", "[A]\nx=1\n[B]\n[A]\nk=3\n", "A", "k", "3"},
        ReadCase{"EntryBeforeAnySection", "k=1\n[A]\n", "A", "k", "DEF"},
        ReadCase{"LineWithoutEquals", "[A]\nk\n", "A", "k", "DEF"},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[A]\nk=v", "A", "k", "v"},
        ReadCase{"ByteOrderMarkOfAJoinedFileSkipped", "[A]\nk=1\n\xEF\xBB\xBF[B]\nk=2\n", "B", "k", "2"},
        ReadCase{"PaddedSectionHeader", "  [ A ]  \nk=v\n", "A", "k", "v"},
        ReadCase{"EmptyFile", "", "A", "k", "DEF"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(IniTest, ValuesAreCutToTheBufferAndDefaultsTrimmed) {
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  const std::string longValue(1000, 'v');
  WriteTextFile(file, "[A]\nk=" + longValue + "\n");
  // Eight bytes hold seven characters and the terminator, so the 1000-character value is cut to 7;
  // ReadProfileValue has no such limit.
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileString("A", "k", nullptr, buffer, sizeof buffer, file.c_str()), 7u);
  EXPECT_STREQ(buffer, "vvvvvvv");
  EXPECT_EQ(ReadProfileValue("A", "k", file.string()), longValue);
  // The trailing blanks of the default are removed, which leaves a length of 1.
  EXPECT_EQ(GetPrivateProfileString("A", "none", "x  ", buffer, sizeof buffer, file.c_str()), 1u);
  EXPECT_STREQ(buffer, "x");
  // A null default acts like an empty one.
  EXPECT_EQ(GetPrivateProfileString("A", "none", nullptr, buffer, sizeof buffer, file.c_str()), 0u);
  EXPECT_EQ(
      GetPrivateProfileString("A", "k", "d", buffer, sizeof buffer, (file.string() + ".missing").c_str()),
      1u);
  // A null section gives 0 and an error here, not the default d.
  EXPECT_EQ(GetPrivateProfileString(nullptr, "k", "d", buffer, sizeof buffer, file.c_str()), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

struct IntegerCase {
  const char* name;
  const char* value;
  UINT expected;
};

class IniIntegerTest : public testing::TestWithParam<IntegerCase> {};

// Regression: "0x" values read as 0, and the user configuration writes its words so.
TEST_P(IniIntegerTest, IntegersWrittenWith0xReadAsHexadecimal) {
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  WriteTextFile(file, std::string("[A]\nn=") + GetParam().value + "\n");
  // No row expects 7, so a default returned by mistake would show.
  EXPECT_EQ(GetPrivateProfileInt("A", "n", 7, file.c_str()), GetParam().expected);
}

// Parsing skips leading blanks, takes a sign and an optional 0x, then reads digits up to the first
// that does not fit. A leading zero does not mean octal, so 010 is 10. A value without digits
// gives 0 and not the default, since the key is present. Negative values wrap into the unsigned
// result: -0x10 becomes 0xFFFFFFF0.
INSTANTIATE_TEST_SUITE_P(Table, IniIntegerTest,
                         testing::Values(IntegerCase{"DecimalStopsAtALetter", "12abc", 12u},
                                         IntegerCase{"NegativeDecimal", " -5", static_cast<UINT>(-5)},
                                         IntegerCase{"LeadingZeroIsStillDecimal", "010", 10u},
                                         IntegerCase{"Word", "abc", 0u},
                                         IntegerCase{"Hexadecimal", "0x12345", 0x12345u},
                                         IntegerCase{"UpperCasePrefixAndDigits", "0XfF", 0xFFu},
                                         IntegerCase{"HexadecimalStopsAtANonDigit", "0x1g", 1u},
                                         IntegerCase{"AllBitsSet", "0xFFFFFFFF", 0xFFFFFFFFu},
                                         IntegerCase{"NegativeHexadecimal", "-0x10", static_cast<UINT>(-16)},
                                         IntegerCase{"PrefixWithoutDigits", "0x", 0u}),
                         [](const testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });

TEST(IniTest, AbsentIntegerGivesTheDefault) {
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  WriteTextFile(file, "[A]\nn=1\n");
  EXPECT_EQ(GetPrivateProfileInt("A", "none", 7, file.c_str()), 7u);
  // A negative default comes back with its bits unchanged, as 0xFFFFFFFF.
  EXPECT_EQ(GetPrivateProfileInt("B", "n", -1, file.c_str()), static_cast<UINT>(-1));
}

// A header alone is enough for a section to exist; one behind a semicolon is a comment, and a
// missing file has no sections.
TEST(IniTest, SectionExistsWhetherOrNotItHasEntries) {
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  WriteTextFile(file, "[Global]\nk=v\n [ Empty ]\n; [Commented]\n");
  EXPECT_TRUE(ProfileSectionExists("global", file));
  EXPECT_TRUE(ProfileSectionExists("EMPTY", file));
  EXPECT_FALSE(ProfileSectionExists("Commented", file));
  EXPECT_FALSE(ProfileSectionExists("Global", file.string() + ".missing"));
}

TEST(IniTest, SectionEntriesComeInFileOrderEachKeyOnceAsItFirstAppears) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Both spellings of the section are read as one list. Key 2 keeps its first value b, so the
  // later 2=late is dropped; 3 is commented out and none has no equals sign.
  const std::string text = "[List]\n 2 = \"b\" \n1=a\n; 3=c\n[Other]\n4=d\n[list]\nX=e\n2=late\nnone\n";
  EXPECT_EQ(ReadProfileTextSection(text, "LIST"), (Entries{{"2", "b"}, {"1", "a"}, {"X", "e"}}));
  EXPECT_EQ(ReadProfileTextSection(text, "Absent"), Entries{});
  EXPECT_EQ(ReadProfileTextSection(text, nullptr), Entries{});
}

struct WriteCase {
  const char* name;
  std::string before;  // "<none>": no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOneLineAndKeepsTheRest) {
  const WriteCase& c = GetParam();
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  if (c.before != "<none>") WriteTextFile(file, c.before);
  EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), TRUE);
  EXPECT_EQ(ReadTextFile(file), c.after);
  // Text in memory cannot be missing, so a missing file corresponds to empty text.
  std::string text = c.before == "<none>" ? "" : c.before;
  // The result 1 means that the text was changed.
  EXPECT_EQ(WriteProfileText(text, c.section, c.key, c.value), 1);
  EXPECT_EQ(text, c.after);
}

// A new key goes right behind the last entry of its section, ahead of trailing comments and blank
// lines, so a note for the next section stays with it. A new section goes at the end after a blank
// line. A rewritten line keeps the stored spelling of its key but loses the blanks around it. New
// lines end as the file's first line does; a lone CR at the very end is first completed to CRLF,
// which is why x=va keeps its value.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWriteTest,
    testing::Values(
        WriteCase{"ReplacesTheValue", "; c\n[A]\nx=1\ny=2\n\n[B]\nx=3\n", "A", "x", "9",
                  "; c\n[A]\nx=9\ny=2\n\n[B]\nx=3\n"},
        WriteCase{"KeepsTheStoredKeySpelling", "[Global]\n  AppTitle = old \n", "global", "APPTITLE", "new",
                  "[Global]\nAppTitle=new\n"},
        WriteCase{"AddsAfterTheSectionsLastEntry", "[A]\nx=1\n; note\n\n[B]\n", "A", "y", "2",
                  "[A]\nx=1\ny=2\n; note\n\n[B]\n"},
        WriteCase{"AddsToAnEmptySection", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
        WriteCase{"AddsASectionAtTheEnd", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        WriteCase{"KeepsCrLf", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        WriteCase{"EndsAnUnterminatedLastLine", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        // The CR read as part of the value once the line feed behind it came.
        WriteCase{"RegressionLastLineEndingInACrKeepsItsValue", "[A]\t\nx=va\r", "A", "y", "2",
                  "[A]\t\nx=va\r\ny=2\n"},
        WriteCase{"FileOfOneLineEndingInACrKeepsLineFeeds", "[A]\r", "A", "k", "v", "[A]\r\nk=v\n"},
        WriteCase{"KeepsTheByteOrderMark", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "2", "\xEF\xBB\xBF[A]\nx=2\n"},
        WriteCase{"UpdatesTheKeyInARepeatedSection", "[A]\nx=1\n[A]\nk=2\n", "A", "k", "3",
                  "[A]\nx=1\n[A]\nk=3\n"},
        WriteCase{"CreatesTheFile", "<none>", "A", "k", "v", "[A]\nk=v\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

struct BadWrite {
  const char* name;
  const char* section;
  const char* key;
  const char* value;
};

class IniBadWriteTest : public testing::TestWithParam<BadWrite> {};

// The file and the text in memory must both stay byte for byte the same, so the arguments have to
// be checked before anything is altered.
TEST_P(IniBadWriteTest, IsRefusedAndChangesNothing) {
  const BadWrite& c = GetParam();
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  WriteTextFile(file, "[A]\nk=1\n");
  EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadTextFile(file), "[A]\nk=1\n");
  std::string text = "[A]\nk=1\n";
  // Clears the error left by the file call, so that the next check proves the text call sets it
  // itself.
  SetLastError(0);
  EXPECT_EQ(WriteProfileText(text, c.section, c.key, c.value), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(text, "[A]\nk=1\n");
}

// Deleting keys (null value) and sections (null key) was refused; later settings delete keys.
class IniDeleteTest : public testing::TestWithParam<WriteCase> {};

// Deleting something absent still succeeds, and the text call tells the cases apart: 1 for a
// change, 0 for none.
TEST_P(IniDeleteTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
  const WriteCase& c = GetParam();
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  if (c.before != "<none>") WriteTextFile(file, c.before);
  EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), TRUE);
  if (c.after == "<none>") {
    // Deleting from a missing file must not create an empty one.
    EXPECT_FALSE(std::filesystem::exists(file));
  } else {
    EXPECT_EQ(ReadTextFile(file), c.after);
  }
  std::string text = c.before == "<none>" ? "" : c.before;
  const std::string after = c.after == "<none>" ? "" : c.after;
  // This is a flag, not a number of lines: the row that removes three duplicates still expects 1.
  const int changes = text != after ? 1 : 0;
  EXPECT_EQ(WriteProfileText(text, c.section, c.key, c.value), changes);
  EXPECT_EQ(text, after);
}

// Since the first match wins on reading, removing only the first duplicate of x would make the
// next one visible; all of them go, in repeated sections too. A deleted section reaches from its
// header to its last entry: the comment before z=3 goes with it, while the blank line and the note
// about C stay. When nothing matches, even a missing final line end is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, IniDeleteTest,
    testing::Values(
        WriteCase{"DeletesTheKey", "; c\r\n[A]\r\nx=1\r\ny=2\r\n", "a", " X ", nullptr,
                  "; c\r\n[A]\r\ny=2\r\n"},
        WriteCase{"LeavesTheSameKeyOfAnotherSection", "[A]\nx=1\n[B]\nx=2\n", "B", "x", nullptr,
                  "[A]\nx=1\n[B]\n"},
        WriteCase{"DeletesEveryDuplicateSoNoneShowsThrough", "[A]\nx=1\nx=2\n[B]\n[A]\nx=3\n", "A", "x",
                  nullptr, "[A]\n[B]\n[A]\n"},
        WriteCase{"AbsentKeyChangesNothing", "[A]\nx=1", "A", "y", nullptr, "[A]\nx=1"},
        WriteCase{"DeletesTheSectionWithItsEntriesAndCommentsBetween",
                  "[A]\nx=1\n[B]\ny=2\n; inside\nz=3\n\n; about C\n[C]\nw=4\n", "b", nullptr, nullptr,
                  "[A]\nx=1\n\n; about C\n[C]\nw=4\n"},
        WriteCase{"DeletesAnEmptySection", "[A]\n[B]\nk=v\n", "A", nullptr, nullptr, "[B]\nk=v\n"},
        WriteCase{"DeletesARepeatedSection", "[A]\nx=1\n[B]\n[A]\ny=2\n", "A", nullptr, nullptr, "[B]\n"},
        // The header behind the mark was no header until the deletion brought it to the start.
        WriteCase{"DeletedSectionDoesNotComeBackFromBehindAByteOrderMark",
                  "[A]\nx=1\n\xEF\xBB\xBF[A]\n[B]\nz=3\n", "A", nullptr, nullptr, "[B]\nz=3\n"},
        WriteCase{"AbsentSectionChangesNothing", "[A]\nx=1\n", "Z", nullptr, nullptr, "[A]\nx=1\n"},
        WriteCase{"MissingFileStaysMissing", "<none>", "A", nullptr, nullptr, "<none>"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// Each row would change the structure or read back differently. The value with line breaks would
// add a section B with its own entry, and the key k=x would read back as k with the value x=1. A
// key of blanks is empty once trimmed, and it is refused for deletes as well. A mark at the start
// of a key would be skipped on reading, so the key would come back as plain k.
INSTANTIATE_TEST_SUITE_P(
    Table, IniBadWriteTest,
    testing::Values(BadWrite{"LineBreakInValue", "A", "k", "1\n[B]\nx=2"},
                    BadWrite{"CarriageReturnInKey", "A", "k\r", "1"},
                    BadWrite{"EqualsInKey", "A", "k=x", "1"}, BadWrite{"BracketInSection", "A]", "k", "1"},
                    BadWrite{"EmptyKey", "A", " ", "1"},
                    BadWrite{"KeyThatBeginsWithAByteOrderMark", "A", "\xEF\xBB\xBFk", "1"},
                    BadWrite{"DeleteOfAnEmptyKey", "A", " ", nullptr},
                    BadWrite{"NullSection", nullptr, "k", "1"}),
    [](const testing::TestParamInfo<BadWrite>& info) { return info.param.name; });

TEST(IniTest, WriteIntoAMissingFolderFails) {
  const std::filesystem::path file = MakeTestFolder() / "none" / "a.ini";
  EXPECT_EQ(WritePrivateProfileString("A", "k", "v", file.c_str()), FALSE);
  // The missing parent folder is not created, and no file appears.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A writer killed while it writes the new contents (here by exceeding its file-size limit)
// must leave the old file as it was.
TEST(IniTest, SaveInterruptedBeforeTheRenameKeepsTheOldFile) {
  const std::filesystem::path file = MakeTestFolder() / "a.ini";
  const std::string before = "[A]\nk=old\n";
  WriteTextFile(file, before);
  // A separate process is needed because the signal ends whoever exceeds the limit, and the limit
  // must not apply to the test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The new contents exceed 4096 bytes and the limit is 64, so the write cannot finish and the
    // signal arrives before the new file is complete.
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The signal ends the child inside the write; an exit code says it was not sent.
    _exit(WritePrivateProfileString("A", "k", std::string(4096, 'n').c_str(), file.c_str()) != FALSE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A normal exit would mean that the write was never interrupted, and the comparison below would
  // then prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // The old text survives because the new contents are written elsewhere and take over the name
  // only once they are complete.
  EXPECT_EQ(ReadTextFile(file), before);
}

}  // namespace

}  // namespace velmora
