/*
 * Tests the helpers that read settings, load and save JSON files, read raw bytes and group digits,
 * mostly on real files in test folders. The configuration tests write a config.txt into a program
 * folder and read it back through the helpers. The JSON tests go both ways: loading accepts JSON
 * or ini sections in several encodings, and saving must keep the encoding found in the file and
 * leave the old content when a write fails. Several tests start from a stale value, to show
 * whether a call replaces or keeps it.
 */
#include "console/SettingsHelpers.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// Uses EXPECT and not ASSERT because ASSERT returns without a value and so cannot stand in a
// function that returns one. A text that does not parse still fails the test.
Json::Value Parsed(const char* text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

// UTF-16 little-endian behind its mark, for ASCII text.
std::string Utf16Text(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  // The braces build a string of two characters, so the zero high byte is kept: 'A' becomes 41 00.
  // Appending a C string would lose it.
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

class ConfigFileTest : public testkit::ProgramFolderTest {
 protected:
  ConfigFileTest() : ProgramFolderTest(testkit::ProgramContent::kConfigFolder) {}
  void WriteConfig(const std::string& text) { WriteTextFile(home / "config/config.txt", text); }
};

// A null section means Global, and a null default gives an empty text when the key is missing.
struct ConfigStringCase {
  const char* name;
  const char* key;
  const char* section;
  const char* defaultText;
  std::string expected;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ReadConfigStringTest : public ConfigFileTest, public testing::WithParamInterface<ConfigStringCase> {};

TEST_P(ReadConfigStringTest, ReadsTheValueWithItsLineBreaks) {
  // The doubled backslashes put a backslash and an n into the file, which the reader must turn
  // into a line break; the single ones end the ini lines.
  WriteConfig(
      "[Global]\nAppTitle=Velmora\\nWriter\nInitScript=init.vls\n"
      "[About]\nCaption=关于\\n烧录工具\\n\n");
  const ConfigStringCase& c = GetParam();
  EXPECT_EQ(ReadConfigString(c.key, c.section, c.defaultText), c.expected);
}

// A written \n comes back as carriage return and line feed. The default goes through the same
// conversion, so "none\\n" gives "none\r\n".
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadConfigStringTest,
    testing::Values(ConfigStringCase{"TitleOnTwoLines", "AppTitle", nullptr, nullptr, "Velmora\r\nWriter"},
                    ConfigStringCase{"PlainValue", "InitScript", nullptr, "x", "init.vls"},
                    ConfigStringCase{"OtherSection", "Caption", "About", nullptr, "关于\r\n烧录工具\r\n"},
                    ConfigStringCase{"MissingKeyGivesTheDefault", "HomeURL", nullptr, "none\\n", "none\r\n"},
                    ConfigStringCase{"MissingKeyWithoutDefaultIsEmpty", "HomeURL", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFileTest, UpdateBaseUrlIsTheHomeUrlWithTheUpdateArea) {
  // No home URL has been written yet, so the built-in one applies. The update area is appended
  // directly, so the home URL has to end with a slash.
  EXPECT_EQ(GetUpdateBaseUrl(), std::string(kDefaultHomeUrl) + "upload/_update/");
  WriteConfig("[Global]\nHomeURL=http://127.0.0.1:8080/pm/\n");
  EXPECT_EQ(GetUpdateBaseUrl(), "http://127.0.0.1:8080/pm/upload/_update/");
}

struct JsonFileCase {
  const char* name;
  std::string bytes;
  int result;
  const char* json;  // null: a null value
};

class LoadJsonTest : public testing::TestWithParam<JsonFileCase> {
 protected:
  fs::path folder = testkit::MakeTestFolder();
};

TEST_P(LoadJsonTest, ReadsJsonOrIniSections) {
  const JsonFileCase& c = GetParam();
  const fs::path file = folder / "_remark.txt";
  WriteTextFile(file, c.bytes);
  // Starts with a stale value, so that the empty file shows that null is really stored and not
  // just left over.
  Json::Value value("stale");
  EXPECT_EQ(LoadJsonFromConfigFile(file.c_str(), value), c.result);
  if (c.result == 1) {
    EXPECT_EQ(value, c.json != nullptr ? Parsed(c.json) : Json::Value());
  }
}

// An empty file is a success with a null value, while plain text without sections is a failure.
// Ini values stay strings, and here a written \n gives a bare line feed, unlike in
// ReadConfigString. The raw strings need the j delimiter because the version text contains a
// closing bracket followed by a quote, which would end them early.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadJsonTest,
    testing::Values(JsonFileCase{"JsonObject", R"j({"ver":"V2.0(0105)","msg":"修正"})j", 1,
                                 R"j({"ver":"V2.0(0105)","msg":"修正"})j"},
                    JsonFileCase{"JsonWithComment", "// remark\n{\"a\":1}", 1, R"({"a":1})"},
                    JsonFileCase{"IniGivesAnObjectOfObjects", "[A]\nx=1\n[B]\nmsg=a\\nb\\rc\n", 1,
                                 R"({"A":{"x":"1"},"B":{"msg":"a\nb\rc"}})"},
                    JsonFileCase{"EmptyFileIsANullValue", "", 1, nullptr},
                    JsonFileCase{"NeitherJsonNorSections", "just text\n", 0, nullptr},
                    JsonFileCase{"Utf8MarkSkipped", "\xEF\xBB\xBF{\"a\":\"中\"}", 1, R"({"a":"中"})"},
                    JsonFileCase{"Utf16Converted", Utf16Text(R"({"a":[1,2]})"), 1, R"({"a":[1,2]})"}),
    [](const auto& info) { return std::string(info.param.name); });

class SaveJsonTest : public testing::Test {
 protected:
  fs::path folder = testkit::MakeTestFolder();
  fs::path file = folder / "_remark.txt";
  Json::Value value = Parsed(R"({"ver":"V2.1","msg":"第一行\n第二行","files":["a.bin"]})");
};

TEST_F(SaveJsonTest, SavesOneCompactLineThatLoadsBack) {
  ASSERT_EQ(SaveJsonToConfigFile(value, file.c_str()), 1);
  EXPECT_EQ(ReadTextFile(file), JsonToCompactText(value));
  // The first line feed is the last character, so the one inside the message must have been saved
  // as an escape.
  EXPECT_EQ(ReadTextFile(file).find('\n'), ReadTextFile(file).size() - 1);
  Json::Value loaded;
  ASSERT_EQ(LoadJsonFromConfigFile(file.c_str(), loaded), 1);
  EXPECT_EQ(loaded, value);
}

// The old content is ini text, so just its mark and encoding may survive the save.
TEST_F(SaveJsonTest, KeepsTheByteOrderMarkAndEncodingOfTheFile) {
  for (const std::string mark : {"\xEF\xBB\xBF", "\xFF\xFE"}) {
    SCOPED_TRACE(mark.size());
    WriteTextFile(file, mark == "\xFF\xFE" ? Utf16Text("[A]\nx=1\n") : mark + "[A]\nx=1\n");
    ASSERT_EQ(SaveJsonToConfigFile(value, file.c_str()), 1);
    const std::string saved = ReadTextFile(file);
    EXPECT_EQ(saved.substr(0, mark.size()), mark);
    // The bytes are compared for UTF-8 alone: Utf16Text handles ASCII and the value holds Chinese
    // text, so the UTF-16 file is checked by loading it back.
    if (mark.size() == 3) {
      EXPECT_EQ(saved.substr(3), JsonToCompactText(value));
    }
    Json::Value loaded;
    ASSERT_EQ(LoadJsonFromConfigFile(file.c_str(), loaded), 1);
    EXPECT_EQ(loaded, value);
  }
}

// Writes stop at the limit, as on a full disk.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    // The default action of SIGXFSZ ends the process. With the signal ignored a write past the
    // limit fails with an error instead, so this must come before the limit is lowered.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered; an ordinary process could not raise the hard limit again.
    const rlimit limit{bytes, previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    // The limit is lifted before the signal handler returns, the reverse of the constructor's
    // order.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
};

TEST_F(SaveJsonTest, SaveThatFailsHalfwayLeavesTheOldFile) {
  const std::string old = "{\"ver\":\"V2.0\"}\n";
  WriteTextFile(file, old);
  // 64 * 1024 = 65536 characters go far beyond the limit of 4096 bytes, so the write breaks off
  // partway.
  value["big"] = std::string(64 * 1024, 'x');
  {
    // The limit holds for the whole process, so the block ends it before the results are checked.
    ScopedFileSizeLimit limit(4096);
    EXPECT_EQ(SaveJsonToConfigFile(value, file.c_str()), 0);
  }
  EXPECT_EQ(ReadTextFile(file), old);
  // One entry in the folder means that the failed save left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(SaveJsonTest, NoPathSavesNothing) {
  EXPECT_EQ(SaveJsonToConfigFile(value, nullptr), 0);
  EXPECT_EQ(SaveJsonToConfigFile(value, ""), 0);
}

TEST(ReadFileBytesTest, ReadsTheWholeFileOrLeavesTheBytesAlone) {
  const fs::path folder = testkit::MakeTestFolder();
  // The length is given because the first byte is zero and would otherwise end the text at once.
  WriteTextFile(folder / "a.bin", std::string("\x00\x01\xFF", 3));
  std::vector<uint8_t> bytes{9};
  ASSERT_EQ(ReadFileBytes((folder / "a.bin").c_str(), bytes), 1);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 0xFF}));
  EXPECT_EQ(ReadFileBytes((folder / "missing.bin").c_str(), bytes), 0);
  // A folder is refused like a missing file, and both leave the bytes of the last successful read
  // in place.
  EXPECT_EQ(ReadFileBytes(folder.c_str(), bytes), 0);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 0xFF}));
}

// INT32_MIN is in the table because its digits, 2147483648, do not fit into an int32_t, so
// negating the value in that type would overflow.
TEST(ThousandsTextTest, GroupsDigitsByThreeAndKeepsTheSign) {
  const std::pair<int32_t, const char*> rows[] = {{0, "0"},          {999, "999"},
                                                  {1000, "1,000"},   {1234567, "1,234,567"},
                                                  {-1234, "-1,234"}, {INT32_MIN, "-2,147,483,648"}};
  for (const auto& [value, text] : rows) {
    // The record starts with other contents to show that the text is replaced and the count set to
    // 0.
    NUMBER_TEXT record{7, "old"};
    EXPECT_EQ(ThousandsText(record, value).text, text);
    EXPECT_EQ(record.count, 0);
  }
}

}  // namespace
}  // namespace velmora
