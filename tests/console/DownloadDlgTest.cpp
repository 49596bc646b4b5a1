/*
 * Runs the download dialog against a local test server and checks the run state it ends in, the
 * messages it shows and what is left in a firmware version's folder. The fixture fills that folder
 * with an earlier download, serves plain files or built zip packages, and turns the event loop
 * until the dialog closes by itself. A good package replaces the folder's contents with its
 * flattened entries, while a plain file joins what is there. The failed and cancelled runs must
 * leave the old files untouched. The last tests call UnpackPackage directly, for a blocked scratch
 * folder, a small size limit and a damaged entry.
 */
#include "console/DownloadDlg.h"

#include <QLabel>
#include <QPushButton>

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/UnpackPackage.h"
#include "testkit/PmServer.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"
#include "testkit/UiTestHelpers.h"
#include "testkit/ZipBuilder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::CZipBuilder;
using testkit::PmFault;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// Lists the direct entries only, so a subfolder that was not flattened shows up under its own
// name. The set makes the order of the directory listing irrelevant, and a missing folder throws.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The builder's result is taken through a file, which is removed again. The scratch folder must
// lie outside firmdata, or the file could be mistaken for a leftover of the unpacking.
std::string ZipBytes(const CZipBuilder& zip, const fs::path& scratch) {
  const fs::path file = scratch / "built.zip";
  EXPECT_TRUE(zip.Save(file));
  std::string bytes = ReadTextFile(file);
  fs::remove(file);
  return bytes;
}

// A firmware version's folder with what an earlier download left in it.
class DownloadDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    // The dialog's messages go to whichever prompt is current, so the scripted one is installed
    // before any dialog exists.
    previous_ = SetCurrentPrompt(&prompt_);
    fs::create_directories(folder_);
    WriteTextFile(folder_ / "old.bin", "old firmware");
    WriteTextFile(folder_ / "_remark.txt", R"({"ver":"V1"})");
  }
  // The scripted prompt dies with the fixture and must not stay current after it.
  void TearDown() override { SetCurrentPrompt(previous_); }

  std::string Url(const std::string& name) const { return server_.BaseUrl() + "files/" + name; }
  void Serve(const std::string& name, const std::string& bytes) { server_.AddFile("files/" + name, bytes); }
  void ServeZip(const std::string& name, const CZipBuilder& zip) { Serve(name, ZipBytes(zip, scratch_)); }

  // Runs the dialog until it closes by itself; its run state.
  int Run(const std::vector<std::string>& urls) {
    // The dialog is shown without blocking, so the loop below drives the transfers until the
    // dialog hides itself.
    CDownloadDlg dialog(folder_.string(), urls);
    dialog.show();
    EXPECT_TRUE(RunEventsUntil([&] { return !dialog.isVisible(); }));
    return dialog.RunState();
  }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) texts.push_back(question.text);
    return texts;
  }

  // Nothing of the unpacking is left beside the folder.
  void ExpectNoScratchFolders() const { EXPECT_EQ(Names(top_), (std::set<std::string>{"V1"})); }

  testkit::CPmServer server_;
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  // The three paths build on each other and are initialised in the order of their declaration, so
  // that order must stay.
  fs::path scratch_ = testkit::MakeTestFolder();
  fs::path top_ = scratch_ / "firmdata";
  fs::path folder_ = top_ / "V1";
};

// The package replaces everything: the old files, the firmware.bin fetched just before and
// pack.zip itself are gone. The entry sub/ leaves no folder, and sub/b.bin becomes b.bin.
TEST_F(DownloadDlgTest, FirmwareThenPackageLeavesOnlyThePackageEntries) {
  Serve("firmware.bin", "new firmware");
  ServeZip("pack.zip", CZipBuilder().Add("a.bin", "A").Add("sub/", "").Add("sub/b.bin", "B"));

  EXPECT_EQ(Run({Url("firmware.bin"), Url("pack.zip")}), CDownloadDlg::kAllDone);

  EXPECT_EQ(Names(folder_), (std::set<std::string>{"a.bin", "b.bin"}));
  EXPECT_EQ(ReadTextFile(folder_ / "b.bin"), "B");
  ExpectNoScratchFolders();
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DownloadDlgTest, EntriesThatFlattenToOneNameKeepTheLaterOne) {
  ServeZip("pack.zip", CZipBuilder().Add("a/x.bin", "first").Add("b/x.bin", "second"));
  EXPECT_EQ(Run({Url("pack.zip")}), CDownloadDlg::kAllDone);
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"x.bin"}));
  EXPECT_EQ(ReadTextFile(folder_ / "x.bin"), "second");
}

// Nothing is unpacked here, so the old files stay beside the new one.
TEST_F(DownloadDlgTest, AUrlWhoseLastPartHasNoDotIsAPlainFile) {
  Serve("README", "read me");
  EXPECT_EQ(Run({Url("README")}), CDownloadDlg::kAllDone);
  EXPECT_EQ(ReadTextFile(folder_ / "README"), "read me");
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"README", "old.bin", "_remark.txt"}));
}

struct BadPackage {
  const char* name;
  const char* file;
  CZipBuilder zip;  // empty: the bytes below
  std::string bytes;
};

class DownloadDlgBadPackageTest : public DownloadDlgTest, public testing::WithParamInterface<BadPackage> {};

TEST_P(DownloadDlgBadPackageTest, FailsAndKeepsTheOldFolderWhole) {
  const BadPackage& row = GetParam();
  // Rows with raw bytes serve them as they are, for packages that the zip builder cannot make.
  if (row.bytes.empty()) {
    ServeZip(row.file, row.zip);
  } else {
    Serve(row.file, row.bytes);
  }

  EXPECT_EQ(Run({Url(row.file)}), CDownloadDlg::kFailed);

  EXPECT_EQ(Names(folder_), (std::set<std::string>{"old.bin", "_remark.txt"}));
  EXPECT_EQ(ReadTextFile(folder_ / "old.bin"), "old firmware");
  ExpectNoScratchFolders();
  // Entries that climb one level from V1, or from a scratch folder beside it, would land in
  // firmdata, where the check above finds them. This one looks a level higher.
  EXPECT_FALSE(fs::exists(scratch_ / "x"));
  EXPECT_FALSE(fs::exists("/etc/x"));
  ASSERT_EQ(Boxes().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(Boxes()[0].rfind("文件下载失败: ", 0), 0u) << Boxes()[0];
  EXPECT_GT(Boxes()[0].size(), std::string("文件下载失败: ").size()) << "no reason given";
}

const std::string kPayload = "payload";

INSTANTIATE_TEST_SUITE_P(
    Rows, DownloadDlgBadPackageTest,
    testing::Values(
        BadPackage{
            "CrcMismatch",
            "pack.zip",
            CZipBuilder().Add("a.bin", "A").AddRaw("b.bin", kPayload, testkit::Crc32Of(kPayload) ^ 1, 7),
            {}},
        BadPackage{"ShorterThanItsHeader",
                   "pack.zip",
                   CZipBuilder().AddRaw("b.bin", kPayload, testkit::Crc32Of(kPayload), 9),
                   {}},
        BadPackage{"NotAZip", "pack.zip", {}, "PK but no zip"},
        BadPackage{"Rar", "pack.rar", {}, "Rar!\x1A\x07\x00"},
        BadPackage{"ClimbsOut", "pack.zip", CZipBuilder().Add("a.bin", "A").Add("../x", "X"), {}},
        BadPackage{"Absolute", "pack.zip", CZipBuilder().Add("/etc/x", "X"), {}},
        BadPackage{"ClimbsWithBackslashes", "pack.zip", CZipBuilder().Add("a\\..\\..\\x", "X"), {}},
        BadPackage{"DotDot", "pack.zip", CZipBuilder().Add("..", "X"), {}},
        BadPackage{"ControlCharacter", "pack.zip", CZipBuilder().Add("a\x01.bin", "X"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A small package that would fill the disk: its entry inflates past the limit.
TEST_F(DownloadDlgTest, APackageThatInflatesPastTheLimitIsRefusedAndTheFolderKept) {
  // One byte more than the limit, all zeros, so the package stays small while its entry does not.
  // The expected message spells the limit out as 67108864 and has to change together with the
  // constant.
  ServeZip("pack.zip", CZipBuilder().Add("huge.bin", std::string(kPackageSizeLimit + 1, '\0')));

  EXPECT_EQ(Run({Url("pack.zip")}), CDownloadDlg::kFailed);

  EXPECT_EQ(Names(folder_), (std::set<std::string>{"old.bin", "_remark.txt"}));
  ExpectNoScratchFolders();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"文件下载失败: 压缩包内容过大: 解压后超过67108864字节的上限"});
}

TEST_F(DownloadDlgTest, AFailedDownloadKeepsTheFileFetchedBeforeAndLeavesNoPart) {
  WriteTextFile(folder_ / "firmware.bin", "complete firmware");
  Serve("firmware.bin", "new firmware, cut short");
  // The body ends early, so the new bytes must not take the place of firmware.bin before the
  // transfer is complete.
  server_.InjectFault(PmFault::kShortBody);

  EXPECT_EQ(Run({Url("firmware.bin")}), CDownloadDlg::kFailed);

  EXPECT_EQ(ReadTextFile(folder_ / "firmware.bin"), "complete firmware");
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"firmware.bin", "old.bin", "_remark.txt"}));
  ASSERT_EQ(Boxes().size(), 1u);
}

TEST_F(DownloadDlgTest, AFileThatIsNotThereFailsAndLaterFilesAreNotFetched) {
  Serve("b.bin", "B");
  EXPECT_EQ(Run({Url("missing.bin"), Url("b.bin")}), CDownloadDlg::kFailed);
  // The single request is the one for missing.bin; the failure ends the run before b.bin is asked
  // for. The message carries no reason in this case, unlike that of a bad package.
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"文件下载失败: "});
}

TEST_F(DownloadDlgTest, AUrlThatNamesNoPlainFileFailsWithItsReason) {
  // The last parts are an empty name, the parent folder and a name with a tab. They are refused
  // from the URL alone, before the server gets a request.
  for (const char* url : {"files/", "files/..", "files/a\tb.bin"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Run({server_.BaseUrl() + url}), CDownloadDlg::kFailed);
  }
  EXPECT_TRUE(server_.Requests().empty());
  for (const std::string& box : Boxes()) EXPECT_EQ(box.rfind("文件下载失败: 无效的文件名", 0), 0u) << box;
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"old.bin", "_remark.txt"}));
}

TEST_F(DownloadDlgTest, CancelDuringTheLastFileEndsCancelledWithoutAMessage) {
  // The server stalls within this body, so some bytes arrive but the file never completes, which
  // leaves the dialog open for the cancel.
  Serve("firmware.bin", std::string(256 * 1024, 'F'));
  server_.InjectFault(PmFault::kStall);
  CDownloadDlg dialog(folder_.string(), {Url("firmware.bin")});
  dialog.show();
  // The bytes that came before the count of files was first shown are not lost.
  ASSERT_TRUE(RunEventsUntil([&] {
    // The label must show the byte count, and the count must have left zero, before the other
    // texts are compared.
    const QString bytes = dialog.Text(CDownloadDlg::kBytesTextId)->text();
    return bytes.startsWith(QStringLiteral("已下载字节数: ")) && bytes != QStringLiteral("已下载字节数: 0");
  }));
  // The count is of finished files, so it stays at 0 while the only file is under way.
  EXPECT_EQ(dialog.Text(CDownloadDlg::kFilesTextId)->text(), QStringLiteral("文件数: 0 / 1"));
  EXPECT_EQ(dialog.Text(CDownloadDlg::kFileTextId)->text(),
            QString::fromStdString("正在下载" + Url("firmware.bin")));

  dialog.CancelButton()->click();
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog.isVisible(); }));

  EXPECT_EQ(dialog.RunState(), CDownloadDlg::kCancelled);
  EXPECT_TRUE(Boxes().empty());
  // The bytes that had arrived are dropped; no partial firmware.bin remains.
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"old.bin", "_remark.txt"}));
}

TEST(UnpackPackageTest, AnyScratchFolderInTheWayGoesWithoutBeingFollowed) {
  const fs::path scratch = testkit::MakeTestFolder();
  const fs::path folder = scratch / "firmdata/V1";
  fs::create_directories(folder);
  fs::create_directories(scratch / "outside");
  WriteTextFile(scratch / "outside/keep.bin", "keep");
  // UnpackPackage uses a scratch folder beside V1 named tmp and the process id. The test occupies
  // that name with a link to a folder outside.
  const fs::path fresh = scratch / ("firmdata/tmp" + std::to_string(getpid()));
  fs::create_directory_symlink(scratch / "outside", fresh);
  // The entry has the same name as the outside file, so unpacking through the link would overwrite
  // that file.
  ASSERT_TRUE(CZipBuilder().Add("keep.bin", "replaced?").Save(folder / "pack.zip"));

  std::string reason;
  ASSERT_TRUE(UnpackPackage((folder / "pack.zip").string(), &reason)) << reason;

  EXPECT_EQ(ReadTextFile(scratch / "outside/keep.bin"), "keep");
  EXPECT_EQ(ReadTextFile(folder / "keep.bin"), "replaced?");
  // The status of the link itself is asked for, because a plain exists would follow it and report
  // on its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(fresh)));
}

struct SizedPackage {
  const char* name;
  CZipBuilder zip;
  // The expected return value of UnpackPackage.
  bool unpacked;
  std::set<std::string> files;  // the folder's afterwards
};

class UnpackSizeLimitTest : public testing::TestWithParam<SizedPackage> {};

// The limit counts every entry, also one that a later entry of the same name replaces.
TEST_P(UnpackSizeLimitTest, EntriesUpToTheLimitUnpackAndMoreAreRefusedBeforeAnythingIsWritten) {
  // Passing a limit of its own keeps the rows at about a thousand bytes.
  constexpr uint64_t kLimit = 1000;
  const fs::path scratch = testkit::MakeTestFolder();
  const fs::path folder = scratch / "firmdata/V1";
  fs::create_directories(folder);
  WriteTextFile(folder / "old.bin", "old firmware");
  ASSERT_TRUE(GetParam().zip.Save(folder / "pack.zip"));

  std::string reason;
  EXPECT_EQ(UnpackPackage((folder / "pack.zip").string(), &reason, kLimit), GetParam().unpacked) << reason;

  // The package was saved in this folder, yet no row lists pack.zip: it is removed after a refusal
  // as well as after a success.
  EXPECT_EQ(Names(folder), GetParam().files);
  if (!GetParam().unpacked) {
    EXPECT_EQ(reason, "压缩包内容过大: 解压后超过1000字节的上限");
  }
  EXPECT_EQ(Names(scratch / "firmdata"), (std::set<std::string>{"V1"}));
}

// 600 and 400 bytes make exactly 1000 and pass, while 600 and 401 make 1001 and are refused. In
// the last row both entries flatten to a.bin and only 401 bytes would remain, but the sum of 1001
// still counts.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnpackSizeLimitTest,
    testing::Values(
        SizedPackage{
            "OneEntryAtTheLimit", CZipBuilder().Add("a.bin", std::string(1000, 'a')), true, {"a.bin"}},
        SizedPackage{
            "OneEntryPastTheLimit", CZipBuilder().Add("a.bin", std::string(1001, 'a')), false, {"old.bin"}},
        SizedPackage{"EntriesThatAddUpToTheLimit",
                     CZipBuilder().Add("a.bin", std::string(600, 'a')).Add("b.bin", std::string(400, 'b')),
                     true,
                     {"a.bin", "b.bin"}},
        SizedPackage{"EntriesThatAddUpPastTheLimit",
                     CZipBuilder().Add("a.bin", std::string(600, 'a')).Add("b.bin", std::string(401, 'b')),
                     false,
                     {"old.bin"}},
        SizedPackage{
            "ASameNameEntryCountsToo",
            CZipBuilder().Add("x/a.bin", std::string(600, 'a')).Add("y/a.bin", std::string(401, 'b')),
            false,
            {"old.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Text-like bytes that deflate to about half: an entry of several megabytes spans several of
// the pieces its data is read and written in.
std::string LargeEntry() {
  // This makes 3145728 bytes.
  std::string bytes(3u << 20, '\0');
  uint32_t state = 20240611;
  for (char& byte : bytes) {
    // The unsigned arithmetic wraps at 32 bits and the start value is fixed, so each run gets the
    // same bytes. The top four bits select one of 16 letters, a to p; four bits of content in each
    // eight-bit byte give the ratio of about a half.
    state = state * 1664525 + 1013904223;
    byte = static_cast<char>('a' + (state >> 28));
  }
  return bytes;
}

TEST(UnpackPackageTest, ALargeDeflatedEntryComesOutWholeAndADamagedOneLeavesTheFolder) {
  const fs::path scratch = testkit::MakeTestFolder();
  const fs::path folder = scratch / "firmdata/V1";
  fs::create_directories(folder);
  const std::string large = LargeEntry();
  const CZipBuilder zip = CZipBuilder().Add("small.bin", "small").Add("large.bin", large);
  ASSERT_TRUE(zip.Save(folder / "pack.zip"));
  std::string reason;
  ASSERT_TRUE(UnpackPackage((folder / "pack.zip").string(), &reason)) << reason;
  EXPECT_EQ(Names(folder), (std::set<std::string>{"small.bin", "large.bin"}));
  EXPECT_EQ(ReadTextFile(folder / "large.bin"), large);

  // Bytes changed in the middle of the large entry's deflated data.
  ASSERT_TRUE(zip.Save(folder / "pack.zip"));
  std::string damaged = ReadTextFile(folder / "pack.zip");
  // The small entry takes only a few bytes at the front, so the middle of the file lies in the
  // data of large.bin. Inverting changes every one of the 64 bytes.
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = static_cast<char>(~damaged[i]);
  WriteTextFile(folder / "pack.zip", damaged);
  EXPECT_FALSE(UnpackPackage((folder / "pack.zip").string(), &reason));
  EXPECT_EQ(reason, "解压缩large.bin失败");
  // The files of the first unpacking must still be there whole, although small.bin in the damaged
  // package could be read.
  EXPECT_EQ(Names(folder), (std::set<std::string>{"small.bin", "large.bin"}));
  EXPECT_EQ(ReadTextFile(folder / "large.bin"), large);
}

}  // namespace
}  // namespace velmora
