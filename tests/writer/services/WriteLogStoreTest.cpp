/*
 * Checks the SQLite file behind the write log: how it is created, how a record is stored in it,
 * when it is recreated or left alone, and how its rows go to the server. The fixture removes the
 * log before and after each test and sends prompts to a scripted one, which the tests search for
 * the store's messages. Tests drive a CWriteLogStore and then look at the same file through
 * connections of their own, which see just what the store has committed. The upload tests also
 * read back what the loopback server received.
 */
#include "writer/WriteLogStore.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "common/TextHelpers.h"
#include "testkit/ScriptedPrompt.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using testkit::PmReply;

// Builds a record whose parts can be told apart after a round trip: chips are numbered from 1, the
// third carries error -5, and the fourth id fills its whole array, so a reader must stop at the
// array's end by itself.
WRITE_LOG_RECORD SampleRecord(const std::string& station) {
  WRITE_LOG_RECORD record;
  record.stationId = station;
  record.programId = "5A3C";
  record.bodyName = "VX2117";
  record.checksum = "0x1234";
  record.writerId = "00112233445566778899AABB";
  record.firmwareVersion = "01.02.03.04";
  for (int i = 0; i < 4; ++i) {
    record.chips[i].chipNumber = i + 1;
    record.chips[i].errorCode = i == 2 ? -5 : 0;
    std::snprintf(record.chips[i].chipId, sizeof record.chips[i].chipId, "CHIP-%d", i + 1);
  }
  std::memset(record.chips[3].chipId, 'Z', sizeof record.chips[3].chipId);  // no terminator
  return record;
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

PmReply Refusal() {
  PmReply reply;
  reply.json["errorCode"] = 12;
  reply.json["errorMsg"] = "暂停上报";
  return reply;
}

class WriteLogStoreTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    path_ = CWriteLogStore::FilePath();
    // RemoveLog appends suffixes to this path, so an empty one would make it unlink "-wal" and
    // "-shm" in the working directory.
    ASSERT_FALSE(path_.empty());
    RemoveLog();
    previousPrompt_ = SetCurrentPrompt(&prompt_);
  }
  void TearDown() override {
    // prompt_ dies with the fixture, so the earlier prompt has to be back before then, or later
    // questions would go through a dangling pointer.
    SetCurrentPrompt(previousPrompt_);
    RemoveLog();
  }

  void RemoveLog() const {
    // SQLite keeps its write-ahead log and shared index beside the database, and committed rows
    // may still be in "-wal", so these files go together. A missing one just makes unlink fail.
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((path_ + suffix).c_str());
  }

  // A connection of the test's own to the log file.
  int Scalar(const char* sql) const {
    CppSQLite3DB db;
    db.Open(path_.c_str());
    return db.ExecScalar(sql);
  }
  int LogRows() const { return Scalar("select count(*) from log_table"); }
  int TestRows() const { return Scalar("select count(*) from test_table"); }

  void AddRows(CWriteLogStore& store, int count) {
    // Stations start from S0 again at each call.
    for (int i = 0; i < count; ++i) ASSERT_EQ(1, store.AddWriteLog(SampleRecord("S" + std::to_string(i))));
  }

  // Adds rows of the test's own until the log table holds `rows`.
  void FillLog(int rows) const {
    CppSQLite3DB db;
    db.Open(path_.c_str());
    // The recursive select yields its first row before the bound is tested, so at least one row
    // must be missing. With 2 rows present and 5 wanted, missing is 3 and n runs 1, 2, 3.
    const int missing = rows - db.ExecScalar("select count(*) from log_table");
    db.ExecDML(FormatText("with recursive n(i) as (select 1 union all select i + 1 from n where i < %d) "
                          "insert into log_table(logtime, logdata) select '', '' from n",
                          missing)
                   .c_str());
  }

  int FullLogWarnings() const {
    int shown = 0;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) {
      if (question.text.find("900000") == std::string::npos) continue;
      EXPECT_EQ(question.caption, "TavistUx");
      EXPECT_NE(question.type & MB_SYSTEMMODAL, 0u);
      ++shown;
    }
    return shown;
  }

  bool OpenFailedBoxShown() const {
    for (const PROMPT_QUESTION& question : prompt_.Asked()) {
      if (question.text == "初始化日志数据库失败!" && (question.type & MB_SYSTEMMODAL) != 0) return true;
    }
    return false;
  }

  std::string path_;
  CScriptedPrompt prompt_;
  IPrompt* previousPrompt_ = nullptr;
};

TEST_F(WriteLogStoreTest, FreshFolderGetsAPrivateFileWithBothTables) {
  { CWriteLogStore store; }

  struct stat info {};
  ASSERT_EQ(0, lstat(path_.c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  EXPECT_EQ(0, TestRows());
  EXPECT_EQ(0, LogRows());
  EXPECT_FALSE(OpenFailedBoxShown());

  { CWriteLogStore store; }
  { CWriteLogStore store; }
  // Creating the file left test_table empty; each of the two later openings added one row to it.
  EXPECT_EQ(2, TestRows());
}

TEST_F(WriteLogStoreTest, ExistingFileIsNarrowedToTheOwnerAndKeptInWriteAheadMode) {
  { CWriteLogStore store; }
  chmod(path_.c_str(), 0644);

  CWriteLogStore store;

  struct stat info {};
  ASSERT_EQ(0, stat(path_.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  CppSQLite3DB db;
  db.Open(path_.c_str());
  // The journal mode is kept in the database file, so a connection that never set it reads what
  // the store left.
  const CppSQLite3Query mode = db.ExecQuery("pragma journal_mode");
  EXPECT_STREQ("wal", mode.FieldValue(0));
}

TEST_F(WriteLogStoreTest, FileIsNeverOpenedThroughASymbolicLink) {
  const std::string target = path_ + ".elsewhere";
  std::ofstream(target) << "not the log";
  ASSERT_EQ(0, symlink(target.c_str(), path_.c_str()));

  CWriteLogStore store;

  EXPECT_TRUE(OpenFailedBoxShown());
  EXPECT_EQ(0, store.AddWriteLog(SampleRecord("S")));
  std::ifstream in(target);
  EXPECT_EQ("not the log", std::string(std::istreambuf_iterator<char>(in), {}));
  unlink(target.c_str());
}

TEST_F(WriteLogStoreTest, WriteRecordBecomesOneIndentedDocument) {
  CWriteLogStore store;

  // The station holds a quote and a whole SQL statement, which would alter an insert built by
  // joining text. It has to come back unchanged, from a table that still exists.
  ASSERT_EQ(1, store.AddWriteLog(SampleRecord("站点 'A'; drop table log_table; --")));

  CppSQLite3DB db;
  db.Open(path_.c_str());
  CppSQLite3Query row = db.ExecQuery("select logtime, logdata from log_table");
  ASSERT_FALSE(row.Eof());
  const std::string time = row.FieldValue(0);
  const std::string data = row.FieldValue(1);
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << time;
  EXPECT_NE(std::string::npos, data.find("\n\t"));
  const Json::Value document = Parse(data);
  EXPECT_EQ(time, document["wtime"].asString());
  EXPECT_EQ("站点 'A'; drop table log_table; --", document["facid"].asString());
  EXPECT_EQ("VX2117", document["bname"].asString());
  EXPECT_EQ("5A3C", document["pid"].asString());
  EXPECT_EQ("0x1234", document["chksum"].asString());
  EXPECT_EQ("00112233445566778899AABB", document["wrid"].asString());
  EXPECT_EQ("01.02.03.04", document["fwver"].asString());
  ASSERT_EQ(4u, document["data"].size());
  EXPECT_EQ("CHIP-1", document["data"][0]["chipid"].asString());
  EXPECT_EQ(3, document["data"][2]["chipnum"].asInt());
  EXPECT_EQ(-5, document["data"][2]["errcode"].asInt());
  EXPECT_EQ(std::string(39, 'Z'), document["data"][3]["chipid"].asString());
}

TEST_F(WriteLogStoreTest, RawLogIsStoredOnlyWithAWriteCount) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  };
  std::vector<uint8_t> counted(24, 0);
  counted[0] = 0xAB;
  // Byte 21 belongs to the write count. Set to 1, it gets the 24 bytes stored; thirty zero bytes
  // give 2 and store nothing, and 21 bytes end before the count.
  counted[21] = 1;
  const Row rows[] = {
      {"shorter than its header", std::vector<uint8_t>(21, 1), 0},
      {"write count 0", std::vector<uint8_t>(30, 0), 2},
      {"write count 1", counted, 1},
  };
  CWriteLogStore store;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result, store.AddRawWriteLog(row.bytes.data(), row.bytes.size()));
  }
  EXPECT_EQ(0, store.AddRawWriteLog(nullptr, 30));

  std::vector<std::string> texts;
  int64_t highestId = 0;
  ASSERT_EQ(1, store.ReadPendingLogs(texts, highestId));
  const Json::Value data = Parse(texts[0])["data"];
  ASSERT_EQ(24u, data.size());
  // Each raw byte becomes a two-digit lowercase hex string, and the array is the document's only
  // member.
  EXPECT_EQ("ab", data[0].asString());
  EXPECT_EQ("01", data[21].asString());
  EXPECT_EQ(1u, Parse(texts[0]).size());
}

TEST_F(WriteLogStoreTest, DamagedLogIsRecreated) {
  struct Row {
    const char* name;
    std::function<void()> damage;
  };
  // Each damage runs after the inner scope below has closed its store. A store still holding the
  // file would keep the next one from recreating it, as
  // SecondStoreNeverDeletesTheFileTheFirstHolds shows.
  const auto exec = [this](const char* sql) {
    CppSQLite3DB db;
    db.Open(path_.c_str());
    db.ExecDML(sql);
  };
  const Row rows[] = {
      {"log table missing", [&] { exec("drop table log_table"); }},
      {"test table missing", [&] { exec("drop table test_table"); }},
      {"not a database",
       [&] {
         RemoveLog();
         std::ofstream(path_, std::ios::binary) << std::string(8192, 'x');
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      CWriteLogStore store;
      AddRows(store, 2);
    }
    row.damage();

    CWriteLogStore store;

    EXPECT_FALSE(OpenFailedBoxShown());
    EXPECT_EQ(0, LogRows());
    // Opening a sound file adds a test row, so 0 shows that the file was made anew.
    EXPECT_EQ(0, TestRows());
    EXPECT_EQ(1, store.AddWriteLog(SampleRecord("S")));
  }
}

// A log at the row limit used to be recreated at the next opening: every row in it is unsent,
// so a station that could not reach the server lost its whole write history.
TEST_F(WriteLogStoreTest, FullLogKeepsEveryRowTakesMoreAndWarnsOncePerProcess) {
  constexpr int kLimit = CWriteLogStore::kRowLimit;
  {
    CWriteLogStore store;
    AddRows(store, 2);
  }
  FillLog(kLimit - 1);

  // A process whose adds pass the limit is told then, and only once.
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  // The warning is given once per process, so this half runs in a child. Its memory is a copy,
  // which leaves the parent still to be warned.
  if (child == 0) {
    const auto toldOnce = [this] {
      CWriteLogStore store;
      if (FullLogWarnings() != 0 || store.AddWriteLog(SampleRecord("limit")) != 1) return false;
      if (FullLogWarnings() != 1 || store.AddWriteLog(SampleRecord("beyond")) != 1) return false;
      CWriteLogStore again;
      return FullLogWarnings() == 1;
    };
    // _exit ends the child without going back into the test framework, whose TearDown would delete
    // the log the parent still needs.
    _exit(toldOnce() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A process that opens a full log is told at the opening.
  CWriteLogStore store;
  EXPECT_EQ(1, FullLogWarnings());
  AddRows(store, 1);
  EXPECT_EQ(1, FullLogWarnings());
  EXPECT_FALSE(OpenFailedBoxShown());
  EXPECT_EQ(kLimit + 2, LogRows());
  std::vector<std::string> texts;
  int64_t highestId = 0;
  ASSERT_EQ(10, store.ReadPendingLogs(texts, highestId));
  EXPECT_EQ("S0", Parse(texts[0])["facid"].asString());
}

TEST_F(WriteLogStoreTest, BusyDatabaseKeepsItsRows) {
  {
    CWriteLogStore store;
    AddRows(store, 3);
  }
  CppSQLite3DB holder;
  holder.Open(path_.c_str());
  holder.ExecDML("begin exclusive");

  {
    // A locked database is not a damaged one: the opening fails and says so, while recreating the
    // file would throw away three rows.
    CWriteLogStore store(50);
    EXPECT_TRUE(OpenFailedBoxShown());
  }

  holder.ExecDML("rollback");
  EXPECT_EQ(3, LogRows());
}

TEST_F(WriteLogStoreTest, SecondStoreNeverDeletesTheFileTheFirstHolds) {
  CWriteLogStore first;
  AddRows(first, 2);
  {
    CppSQLite3DB db;
    db.Open(path_.c_str());
    db.ExecDML("drop table test_table");
  }
  struct stat before {};
  ASSERT_EQ(0, stat(path_.c_str(), &before));

  CWriteLogStore second;

  EXPECT_TRUE(OpenFailedBoxShown());
  struct stat after {};
  ASSERT_EQ(0, stat(path_.c_str(), &after));
  // A recreated file would have another inode, since the first store holds the old one open and
  // its number cannot be reused. The first store would then be adding rows to a file that no
  // longer has a name.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(2, LogRows());
  EXPECT_EQ(1, first.AddWriteLog(SampleRecord("S")));
}

TEST_F(WriteLogStoreTest, RecordSurvivesTheProcessBeingKilledRightAfterTheAdd) {
  int added[2];
  ASSERT_EQ(0, pipe(added));
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // The child never leaves the loop below, so no destructor or exit handler helps the row into
    // the file: what the parent finds was written by the time the add returned.
    const char result = static_cast<char>(AddWriteLog(SampleRecord("killed")));
    [[maybe_unused]] const ssize_t ignored = write(added[1], &result, 1);
    for (;;) pause();
  }
  // With the parent's own write end closed, read returns 0 if the child dies early instead of
  // blocking.
  close(added[1]);
  char result = 0;
  ASSERT_EQ(1, read(added[0], &result, 1));
  close(added[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  ASSERT_EQ(1, result);
  CWriteLogStore store;
  std::vector<std::string> texts;
  int64_t highestId = 0;
  ASSERT_EQ(1, store.ReadPendingLogs(texts, highestId));
  EXPECT_EQ("killed", Parse(texts[0])["facid"].asString());
}

TEST_F(WriteLogStoreTest, UploadSendsTheTenOldestAndDeletesThemOnceAccepted) {
  CWriteLogStore store;
  AddRows(store, 3);
  {
    CppSQLite3DB db;
    db.Open(path_.c_str());
    // A row that does not parse must not hold up those behind it. It is sent as null, which
    // reports[3] shows.
    db.ExecDML("insert into log_table(logtime, logdata) values('', 'not JSON')");
  }
  std::vector<std::string> texts;
  int64_t highestId = 0;
  ASSERT_EQ(4, store.ReadPendingLogs(texts, highestId));
  server_.SetHandler("ts_writer_report", [](const Json::Value&) { return Refusal(); });

  EXPECT_FALSE(store.UploadLogs(texts, highestId));
  EXPECT_EQ(4, LogRows());

  // Twelve rows now: S0 to S2, the unparsable one, then S0 to S7. The ten oldest end with the
  // second group's S5 at index 9, and two rows remain.
  AddRows(store, 8);
  server_.SetHandler("ts_writer_report", {});
  ASSERT_EQ(10, store.ReadPendingLogs(texts, highestId));
  EXPECT_EQ("S0", Parse(texts[0])["facid"].asString());
  EXPECT_TRUE(store.UploadLogs(texts, highestId));

  EXPECT_EQ(2, LogRows());
  const std::vector<Json::Value> reports = server_.Catalogue().Reports();
  ASSERT_EQ(10u, reports.size());
  EXPECT_EQ("S0", reports[0]["facid"].asString());
  EXPECT_TRUE(reports[3].isNull());
  EXPECT_EQ("S5", reports[9]["facid"].asString());
}

TEST_F(WriteLogStoreTest, UploadThreadSendsFullBatchesAtOnceAndTheRestAfterSixtyPasses) {
  constexpr uint32_t kIntervalMs = 10;
  CWriteLogStore store;
  AddRows(store, 25);

  store.StartUpload(&manager_, kIntervalMs);
  ASSERT_TRUE(server_.WaitForRequests(2, 10000));
  const Clock::time_point second = Clock::now();
  ASSERT_TRUE(server_.WaitForRequests(3, 10000));
  const Clock::duration wait = Clock::now() - second;
  store.StopUpload();

  std::vector<size_t> batches;
  for (const Json::Value& call : Calls()) batches.push_back(call["content"].size());
  EXPECT_EQ((std::vector<size_t>{10, 10, 5}), batches);
  // Sixty passes of 10 ms make about 600 ms. The clock starts only when the test notices the
  // second request, so half of that is asked for, still far more than one pass.
  EXPECT_GE(wait, std::chrono::milliseconds(300));
  // Zero rows here needs StopUpload to return only after the batch under way is answered and its
  // rows are deleted.
  EXPECT_EQ(0, LogRows());
}

TEST_F(WriteLogStoreTest, RefusedFullBatchIsSentAgainAtTheNextPass) {
  CWriteLogStore store;
  AddRows(store, 10);
  server_.SetHandler("ts_writer_report", [](const Json::Value&) { return Refusal(); });

  store.StartUpload(&manager_, 2);
  ASSERT_TRUE(server_.WaitForRequests(2, 10000));
  store.StopUpload();

  // The refusing handler replaces the catalogue's answer, so no report is recorded and the ten
  // rows stay for a later try.
  EXPECT_EQ(10, LogRows());
  EXPECT_TRUE(server_.Catalogue().Reports().empty());
}

}  // namespace
}  // namespace velmora
