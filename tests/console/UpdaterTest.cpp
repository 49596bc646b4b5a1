/*
 * Runs the updater against a test server and checks what it leaves in the program folder. Chained
 * setters build each row; the parameterised test lays out server and installed files from it,
 * calls RunUpdate once, then compares message, count and files. The server has to be filled before
 * the run, because the updater fetches ver.txt and then the items it names. Separate tests cover a
 * destination folder that is a symbolic link and the reading and checking of version lists on
 * their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/CheckUpdateDlg.h"
#include "console/VersionList.h"
#include "testkit/PmServer.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::ReadTextFile;
using testkit::WriteTextFile;
using Files = std::map<std::string, std::optional<std::string>>;  // nullopt: absent

// One row: what is installed and what the server offers, and what the run must leave.
struct UpdateCase {
  // The name becomes part of the gtest test name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  explicit UpdateCase(const char* rowName) : name(rowName) {}
  UpdateCase& Component(std::string text) { return Set(component, std::move(text)); }
  UpdateCase& SubFolder(std::string text) { return Set(subFolder, std::move(text)); }
  // Wrapping the text makes the optional hold a value even for an empty text, which keeps an empty
  // list apart from no list at all.
  UpdateCase& Local(std::string text) { return Set(localList, std::optional(std::move(text))); }
  UpdateCase& Server(std::string text) { return Set(serverList, std::optional(std::move(text))); }
  UpdateCase& Serve(std::string path, std::string bytes) {
    return Set(served[std::move(path)], std::move(bytes));
  }
  // Takes a plain string although Files allows nullopt, because the test dereferences each value
  // of before without a check.
  UpdateCase& Before(std::string path, std::string bytes) {
    return Set(before[std::move(path)], std::optional(std::move(bytes)));
  }
  UpdateCase& Message(std::string text) { return Set(message, std::move(text)); }
  UpdateCase& Updated(int count) { return Set(updated, count); }
  UpdateCase& After(std::string path, std::optional<std::string> bytes) {
    return Set(after[std::move(path)], std::move(bytes));
  }

  const char* name;
  std::string component = "GorvenUx";
  std::string subFolder;
  std::optional<std::string> localList;  // the installed ver.txt
  // Left at nullopt, no ver.txt is put on the server, which is how ListAnswered404 makes the list
  // request fail.
  std::optional<std::string> serverList;
  std::map<std::string, std::string> served;  // below the component's URL
  Files before;                               // below the program folder
  std::string message;
  int updated = 0;
  Files after;  // below the program folder; nullopt: absent

 private:
  // T comes from the field and V from the argument, so one template serves strings, counts and
  // optionals. Returning the row lets the setters chain inside testing::Values.
  template <class T, class V>
  UpdateCase& Set(T& field, V&& value) {
    field = std::forward<V>(value);
    return *this;
  }
};

class RunUpdateTest : public testkit::ProgramFolderTest, public testing::WithParamInterface<UpdateCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  testkit::CPmServer server_;
  CHttpDownloader downloader_;
};

TEST_P(RunUpdateTest, InstallsWhatIsNewer) {
  const UpdateCase& c = GetParam();
  // The base URL ends in a slash and the component is joined with one more.
  const std::string area = "upload/_update//" + c.component + "/";
  if (c.serverList) server_.AddFile(area + "ver.txt", *c.serverList);
  for (const auto& [path, bytes] : c.served) server_.AddFile(area + path, bytes);
  if (c.localList) {
    fs::create_directories(home / c.component);
    WriteTextFile(home / c.component / "ver.txt", *c.localList);
  }
  for (const auto& [path, bytes] : c.before) {
    fs::create_directories((home / path).parent_path());
    WriteTextFile(home / path, *bytes);
  }

  UPDATE_RUN run = MakeUpdateRun(server_.BaseUrl() + "upload/_update/", c.component, c.subFolder);
  // The run only borrows the downloader; it has to be set before RunUpdate, and the fixture member
  // outlives the run.
  run.downloader = &downloader_;
  RunUpdate(run);

  EXPECT_EQ(run.message, c.message);
  EXPECT_EQ(run.updated, c.updated);
  for (const auto& [path, bytes] : c.after) {
    SCOPED_TRACE(path);
    // symlink_status looks at the entry itself, so a link with a missing target still counts as
    // present. The fatal check stops before a missing file would be read.
    ASSERT_EQ(fs::exists(fs::symlink_status(home / path)), bytes.has_value());
    if (bytes) {
      EXPECT_EQ(ReadTextFile(home / path), *bytes);
    }
  }
  // Checked for successes and failures alike: the list fetched to _temp, such as
  // _temp/_verGorvenUx.txt, must not stay behind.
  EXPECT_FALSE(fs::exists(home / "_temp" / ("_ver" + c.component + ".txt")));
}

// Spacing around the equals sign differs between the items, while the rewritten ver.txt has one
// form for both. Without a path a.bin goes straight into the component folder; b.bin is fetched
// from fw/b.bin and installed under fw.
const char kTwoItems[] = "[a.bin]\nversion=1.0\n[b.bin]\nversion = 2\npath = fw\n";

// Versions are compared as text: 1.10 against 1.9 differs first at the third character, where 1
// sorts below 9, so nothing is installed. Equal versions leave ver.txt with its old spacing, which
// shows it was not rewritten. A failing item ends the run, yet items finished before it stay
// recorded: with b.bin missing on the server, the count is 1 and the list holds keep.bin and
// a.bin. Rows with climbing or absolute paths expect a refusal, even for an obsolete item.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunUpdateTest,
    testing::Values(UpdateCase("NoLocalListInstallsEverything")
                        .Server(kTwoItems)
                        .Serve("a.bin", "A")
                        .Serve("fw/b.bin", "B")
                        .Updated(2)
                        .After("GorvenUx/a.bin", "A")
                        .After("GorvenUx/fw/b.bin", "B")
                        .After("GorvenUx/ver.txt",
                               "[a.bin]\nversion = 1.0\npath = \nobsolete = 0\n"
                               "[b.bin]\nversion = 2\npath = fw\nobsolete = 0\n"),
                    UpdateCase("ToolGoesToItsSubFolder")
                        .SubFolder("temp")
                        .Server("[GorvenUx.bin]\nversion=3\n")
                        .Serve("GorvenUx.bin", "tool")
                        .Updated(1)
                        .After("GorvenUx/temp/GorvenUx.bin", "tool")
                        .After("GorvenUx/GorvenUx.bin", std::nullopt),
                    UpdateCase("LowerVersionTextIsNotNewer")
                        .Local("[a.bin]\nversion=1.9\n")
                        .Server("[a.bin]\nversion=1.10\n")
                        .Serve("a.bin", "A")
                        .After("GorvenUx/a.bin", std::nullopt),
                    UpdateCase("EqualVersionsInstallNothing")
                        .Local("[a.bin]\nversion=1.0\n[b.bin]\nversion=2\n")
                        .Server(kTwoItems)
                        .After("GorvenUx/ver.txt", "[a.bin]\nversion=1.0\n[b.bin]\nversion=2\n"),
                    UpdateCase("NamesMatchWithLetterCase")
                        .Local("[A.BIN]\nversion=9\n")
                        .Server("[a.bin]\nversion=1\n")
                        .Serve("a.bin", "A")
                        .Updated(1)
                        .After("GorvenUx/a.bin", "A"),
                    UpdateCase("ObsoleteItemIsRemoved")
                        .Local("[old.bin]\nversion=1\n")
                        .Server("[old.bin]\nversion=2\nobsolete=YES\n")
                        .Before("GorvenUx/old.bin", "old")
                        .Updated(1)
                        .After("GorvenUx/old.bin", std::nullopt)
                        .After("GorvenUx/ver.txt", "[old.bin]\nversion = 2\npath = \nobsolete = 1\n"),
                    UpdateCase("ObsoleteItemAlreadyGoneFails")
                        .Server("[old.bin]\nversion=2\nobsolete=0x1\n[a.bin]\nversion=1\n")
                        .Serve("a.bin", "A")
                        .Message("更新old.bin失败")
                        .After("GorvenUx/a.bin", std::nullopt)
                        .After("GorvenUx/ver.txt", std::nullopt),
                    UpdateCase("SecondItemFailingKeepsTheFirstRecorded")
                        .Local("[keep.bin]\nversion=1\n")
                        .Server(kTwoItems)
                        .Serve("a.bin", "A")
                        .Message("更新b.bin失败")
                        .Updated(1)
                        .After("GorvenUx/a.bin", "A")
                        .After("GorvenUx/fw/b.bin", std::nullopt)
                        .After("_temp/b.bin", std::nullopt)
                        .After("GorvenUx/ver.txt",
                               "[keep.bin]\nversion = 1\npath = \nobsolete = 0\n"
                               "[a.bin]\nversion = 1.0\npath = \nobsolete = 0\n"),
                    // Failures without a reason of their own must not read as "up to date".
                    UpdateCase("ListAnswered404").Message("无法获取版本更新信息!"),
                    UpdateCase("ListWithoutSections").Server("version=1\n").Message("无法获取版本更新信息!"),
                    UpdateCase("NameThatClimbsOutIsRefused")
                        .Server("[..]\nversion=1\n")
                        .Serve("..", "X")
                        .Message("更新..失败"),
                    UpdateCase("PathThatClimbsOutIsRefused")
                        .Server("[x.bin]\nversion=1\npath=../..\n")
                        .Serve("../../x.bin", "X")
                        .Message("更新x.bin失败")
                        .After("x.bin", std::nullopt),
                    UpdateCase("AbsolutePathIsRefused")
                        .Server("[x.bin]\nversion=1\npath=/tmp\n")
                        .Message("更新x.bin失败"),
                    UpdateCase("PathWithBackslashesThatClimbsIsRefused")
                        .Server("[x.bin]\nversion=1\npath=fw\\..\\..\n")
                        .Message("更新x.bin失败")
                        .After("x.bin", std::nullopt),
                    UpdateCase("ObsoleteItemOutsideIsNotDeleted")
                        .Server("[victim.bin]\nversion=1\nobsolete=1\npath=..\n")
                        .Before("victim.bin", "mine")
                        .Message("更新victim.bin失败")
                        .After("victim.bin", "mine"),
                    UpdateCase("ComponentThatClimbsOutIsRefused")
                        .Component("..")
                        .Server("[x.bin]\nversion=1\n")
                        .Message("更新..失败")),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunUpdateTest, AFolderLinkedOutOfTheDestinationIsNotWrittenThrough) {
  const std::string area = "upload/_update//MCU8/";
  server_.AddFile(area + "ver.txt", "[x.bin]\nversion=1\npath=fw\n");
  // The file is really served, so a refusal cannot be mistaken for a failed download.
  server_.AddFile(area + "fw/x.bin", "X");
  fs::create_directories(home / "MCU8");
  fs::create_directories(home / "elsewhere");
  // The link itself lies inside the component folder, and the path text fw has nothing climbing in
  // it; only resolving the link shows that the file would land in elsewhere.
  fs::create_directory_symlink(home / "elsewhere", home / "MCU8/fw");

  UPDATE_RUN run = MakeUpdateRun(server_.BaseUrl() + "upload/_update/", "MCU8", "");
  run.downloader = &downloader_;
  RunUpdate(run);

  EXPECT_EQ(run.message, "更新x.bin失败");
  EXPECT_FALSE(fs::exists(home / "elsewhere/x.bin"));
}

TEST(VersionListTest, ReadsItemsInFileOrderWithTheirFlags) {
  const fs::path file = testkit::MakeTestFolder() / "ver.txt";
  // Covers the spellings of the flag (TRUE and yes give 1, false and 0 give 0), a key with a
  // capital letter, an unknown key that must not disturb the item, and items without a version.
  WriteTextFile(file,
                "[a.bin]\nversion=1.0\npath=fw\nobsolete=TRUE\nsize=5\n"
                "[b.bin]\nVersion=2\nobsolete=false\n[c.bin]\nobsolete=0\n[d.bin]\nobsolete=yes\n");
  std::vector<UPDATEITEM> items;
  ASSERT_TRUE(ReadVersionList(file.string(), items));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].name, "a.bin");
  EXPECT_EQ(items[0].version, "1.0");
  EXPECT_EQ(items[0].path, "fw");
  EXPECT_EQ(items[0].obsolete, 1);
  EXPECT_EQ(items[1].version, "2");
  EXPECT_EQ(items[1].obsolete, 0);
  EXPECT_EQ(items[2].obsolete, 0);
  EXPECT_EQ(items[3].obsolete, 1);
  EXPECT_FALSE(ReadVersionList((file.parent_path() / "missing.txt").string(), items));
}

// Item texts end up as lines of the local ver.txt. A version of 1.0 followed by a line break and
// [evil] would become a section of its own at the next read, so a line break in the name, version
// or path makes the item unsafe.
TEST(VersionListTest, ItemsWhoseTextsWouldBreakTheLocalListAreNotSafe) {
  EXPECT_TRUE(IsSafeItem({"a.bin", "1.0", "fw/sub", 0}));
  EXPECT_FALSE(IsSafeItem({"a.bin", "1.0\n[evil]", "", 0}));
  EXPECT_FALSE(IsSafeItem({"a\r.bin", "1.0", "", 0}));
  EXPECT_FALSE(IsSafeItem({"a.bin", "1.0", "fw\n", 0}));
  // An empty part between two slashes is refused as well, though it breaks no line.
  EXPECT_FALSE(IsSafeItem({"a.bin", "1.0", "fw//sub", 0}));
}

}  // namespace
}  // namespace velmora
