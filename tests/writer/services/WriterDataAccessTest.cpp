/*
 * Checks the shared program and body cache that writers fetch through, and the events it sends to
 * the host. A fetch looks up what is cached, sends those stamps with a write request, reports the
 * download's progress, stores the refreshed records and hands the caller copies. Because the cache
 * is a process-wide instance, the fixture clears it on both sides of each test. Results are judged
 * from three places: the returned records, the calls the server decoded, and the events recorded
 * in manager_.user. The last tests cover the finish notice and the log file upload, which report
 * errors in the same way.
 */
#include "writer/WriterDataAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "platform/errors.h"
#include "writer/WriterWebAPI.h"

namespace velmora {
namespace {

using testkit::PmFault;

// Opening text of each failed fetch's error event; the server's or the transfer's own message
// follows when there is one.
constexpr char kFetchFailed[] = "无法从服务器获取烧录程序, ";

// What one fetch gave back. A null ticket means that it failed.
struct FETCH {
  std::unique_ptr<WRITE_TICKET> ticket;
  PROGRAM_INFO program;
  BODY_XML body;
  Json::Value reply;
};

// A progress event as the host saw it.
struct PROGRESS {
  bool hasText;
  uint32_t done;
  uint32_t total;
  uint32_t value;
};

class WriterDataAccessTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    access_.Clear();
    server_.Catalogue().AddBody({"VX2117", JsonOf(R"({"Properties":{"BodyName":"VX2117"}})"), 100,
                                 JsonOf(R"({"ProOption":{"a":"1"}})"), 200});
    AddProgram("G1",
               {{"program", "g1.hex", 300, Bytes(3000, 'a')}, {"32bit_program", "", 301, Bytes(10, 'b')}});
    AddProgram("G2", {{"program", "g2.hex", 400, Bytes(2000, 'c')}});
    CWriterWebAPI login(&manager_);
    ASSERT_EQ(1, login.Login("operator", "s3cret'%s", manager_.login));
    // Starts the event record empty, so tests may count events from zero.
    manager_.user.Clear();
    writer_ = Writer(4);
  }
  void TearDown() override { access_.Clear(); }

  // Adding a guid again replaces the program on the server, which is how tests change it behind
  // the cache. With writesLeft 0 the server refuses further writes.
  void AddProgram(const char* guid, std::vector<testkit::PmBuffer> buffers, int writesLeft = 1000) {
    testkit::PmProgram program;
    program.guid = guid;
    program.designGuid = std::string("D") + guid;
    program.bodyName = "VX2117";
    program.description = JsonOf(R"({"product_label":"产品"})");
    program.buffers = std::move(buffers);
    program.writesLeft = writesLeft;
    program.macBegin = "0123456789ABCDEF-long";
    program.macEnd = "FEDCBA";
    server_.Catalogue().AddProgram(program);
  }

  // The number ends up as deviceId in the host's events, which is how tests tell the writers
  // apart. A one-digit number makes an id of eight characters.
  EXECUTOR_INFO Writer(uint32_t number) {
    EXECUTOR_INFO writer;
    writer.owner = &manager_;
    writer.writerNumber = number;
    writer.writerId = "0011223" + std::to_string(number);
    writer.protocolName = "mcu8.V0";
    writer.dataCatalog = "MCU8";
    return writer;
  }

  FETCH Fetch(const char* guid, const char* design = nullptr, int count = 5) {
    return Fetch(writer_, guid, design, count);
  }
  FETCH Fetch(const EXECUTOR_INFO& writer, const char* guid, const char* design = nullptr, int count = 5) {
    FETCH fetch;
    fetch.reply = Json::objectValue;
    fetch.ticket = access_.FetchProgram(writer, guid, design, count, fetch.reply, fetch.program, fetch.body);
    return fetch;
  }

  std::vector<Json::Value> WriteCalls() const {
    std::vector<Json::Value> calls = Calls();
    // Drops the login and other calls, so indexes into the result count write requests alone.
    std::erase_if(calls, [](const Json::Value& call) { return call["method"] != "ts_request_write"; });
    return calls;
  }

  std::vector<PROGRESS> Progress() const {
    std::vector<PROGRESS> progress;
    for (const WCOM_EVENT_RECORD& event : manager_.user.Events()) {
      if (event.kind != WCOM_EVENT_PROGRESS) continue;
      // Holds for the fixture's own writer, number 4, so tests with other writers read the raw
      // events instead.
      EXPECT_EQ(4u, event.deviceId);
      PROGRESS step{event.hasText, 0, 0, static_cast<uint32_t>(event.value)};
      if (event.hasText) {
        EXPECT_EQ(2,
                  std::sscanf(event.text.c_str(), "正在下载程序数据(%u/%u字节)...", &step.done, &step.total))
            << event.text;
      }
      progress.push_back(step);
    }
    return progress;
  }

  // The progress display was hidden at the end of the fetch.
  void ExpectProgressHidden() const {
    // A progress event without text and with value 0 is the one that hides the display. It has to
    // be the last, after failures as well.
    const std::vector<PROGRESS> progress = Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_FALSE(progress.back().hasText);
    EXPECT_EQ(0u, progress.back().value);
  }

  std::vector<std::string> Errors() const { return manager_.user.EventTexts(WCOM_EVENT_ERROR); }

  CWriterDataAccess& access_ = CWriterDataAccess::Instance();
  EXECUTOR_INFO writer_;
};

TEST_F(WriterDataAccessTest, FetchNeedsSoundArgumentsAndALogin) {
  const size_t requests = server_.Requests().size();
  // Bad arguments set the last error and stay silent towards the host, while a missing login is
  // told to the user as an error event. Neither reaches the server.
  for (const auto& [guid, count] : {std::pair<const char*, int>{nullptr, 1}, {"", 1}, {"G1", -1}}) {
    SetLastError(0);
    EXPECT_EQ(nullptr, Fetch(guid, nullptr, count).ticket);
    EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  }
  EXPECT_TRUE(manager_.user.Events().empty());

  manager_.login.token.clear();
  EXPECT_EQ(nullptr, Fetch("G1").ticket);

  EXPECT_EQ(std::vector<std::string>{"请先登录系统!"}, Errors());
  EXPECT_EQ(4u, manager_.user.Events().front().deviceId);
  EXPECT_EQ(requests, server_.Requests().size());
}

TEST_F(WriterDataAccessTest, FirstFetchCachesTheRecordsAndHandsOutCopies) {
  FETCH fetch = Fetch("G1", "DG1", 5);

  ASSERT_NE(nullptr, fetch.ticket) << testing::PrintToString(Errors());
  EXPECT_EQ(5, fetch.ticket->writeNum);
  EXPECT_EQ(fetch.reply["req_token"].asString(), fetch.ticket->token);
  EXPECT_EQ("G1", fetch.program.guid);
  EXPECT_EQ("DG1", fetch.program.designId);
  EXPECT_EQ(Bytes(3000, 'a'), Text(fetch.program.FindBuffer("program")->data));
  EXPECT_EQ("VX2117", fetch.body.bodyName);
  EXPECT_EQ(100u, fetch.body.bodyFile.modifiedTime);
  const Json::Value call = WriteCalls().back();
  EXPECT_EQ("G1", call["p_guid"].asString());
  EXPECT_EQ("DG1", call["design_guid"].asString());
  EXPECT_EQ(5, call["write_num"].asInt());
  // The body's name is unknown until the program is cached, so a first request leaves it out and
  // sends body stamps of 0.
  EXPECT_FALSE(call.isMember("b_name"));
  EXPECT_EQ(JsonOf(R"({"BodyInfo":0,"BodyPro":0})"), call["timestamp"]);
  EXPECT_TRUE(Errors().empty());

  // Emptying the caller's copy must not touch the cache, so the buffers have to be copied and not
  // shared.
  fetch.program.FindBuffer("program")->data.clear();
  // Lookup ignores case, here and for the body below; an empty or null key finds nothing.
  const auto cached = access_.FindProgram("g1");
  ASSERT_NE(nullptr, cached);
  EXPECT_EQ("DG1", cached->designId);
  EXPECT_EQ(Bytes(3000, 'a'), Text(cached->FindBuffer("program")->data));
  ASSERT_NE(nullptr, access_.FindBody("vx2117"));
  EXPECT_EQ(nullptr, access_.FindProgram(""));
  EXPECT_EQ(nullptr, access_.FindBody(nullptr));
}

TEST_F(WriterDataAccessTest, LaterFetchSendsTheCachedStampsAndRefreshesOnlyWhatChanged) {
  const FETCH first = Fetch("G1", "DG1");
  ASSERT_NE(nullptr, first.ticket);
  // The first buffer gets a new stamp, 310. The second changes its bytes but keeps stamp 301, so
  // the old bytes must stay: the stamp alone decides.
  AddProgram("G1",
             {{"program", "g1.hex", 310, Bytes(3000, 'z')}, {"32bit_program", "", 301, Bytes(10, 'y')}});

  const FETCH second = Fetch("G1");

  ASSERT_NE(nullptr, second.ticket);
  const Json::Value call = WriteCalls().back();
  EXPECT_EQ("VX2117", call["b_name"].asString());
  EXPECT_FALSE(call.isMember("design_guid"));
  EXPECT_EQ(JsonOf(R"({"BodyInfo":100,"BodyPro":200,"program":300,"32bit_program":301})"), call["timestamp"]);
  EXPECT_EQ(Bytes(3000, 'z'), Text(second.program.FindBuffer("program")->data));
  EXPECT_EQ(Bytes(10, 'b'), Text(second.program.FindBuffer("32bit_program")->data));
  // The design id belongs to the request: without one the returned program has none, though the
  // earlier fetch was made with "DG1".
  EXPECT_EQ("", second.program.designId);
  EXPECT_EQ("VX2117", second.body.bodyFile.json["Properties"]["BodyName"].asString());
  // The earlier caller's copy is unaffected by the refresh of the cached record.
  EXPECT_EQ(Bytes(3000, 'a'), Text(first.program.FindBuffer("program")->data));
}

TEST_F(WriterDataAccessTest, EachCachedProgramFindsItsOwnRecord) {
  ASSERT_NE(nullptr, Fetch("G1").ticket);
  ASSERT_NE(nullptr, Fetch("G2").ticket);
  ASSERT_NE(nullptr, Fetch("G1").ticket);
  ASSERT_NE(nullptr, Fetch("G2").ticket);

  const std::vector<Json::Value> calls = WriteCalls();
  ASSERT_EQ(4u, calls.size());
  // A program's first fetch cannot name its body, so it does not find the cached one.
  EXPECT_EQ(JsonOf(R"({"BodyInfo":0,"BodyPro":0})"), calls[1]["timestamp"]);
  EXPECT_EQ(JsonOf(R"({"BodyInfo":100,"BodyPro":200,"program":300,"32bit_program":301})"),
            calls[2]["timestamp"]);
  // The second fetch of G2 finds its body's name in the cached program, so the shared body's
  // stamps are sent, but only G2's own buffer stamp.
  EXPECT_EQ(JsonOf(R"({"BodyInfo":100,"BodyPro":200,"program":400})"), calls[3]["timestamp"]);
  EXPECT_EQ("VX2117", calls[3]["b_name"].asString());
}

TEST_F(WriterDataAccessTest, FailedFetchReportsAndLeavesTheCachesAsTheyWere) {
  ASSERT_NE(nullptr, Fetch("G1").ticket);
  // The server now holds different bytes and no writes for G1, so the cached copy checked in each
  // row can only come from the first fetch.
  AddProgram("G1", {{"program", "g1.hex", 310, Bytes(3000, 'z')}}, 0);
  struct Row {
    const char* name;
    const char* guid;
    bool fault;
    PmFault kind;
    std::string error;
  };
  const Row rows[] = {
      {"UnknownProgram", "G9", false, PmFault::kNotFound, std::string(kFetchFailed) + "程序不存在"},
      {"WritesUsedUp", "G1", false, PmFault::kNotFound, std::string(kFetchFailed) + "烧录次数已用完"},
      {"NotFound", "G2", true, PmFault::kNotFound, kFetchFailed},
      {"NotJson", "G2", true, PmFault::kBadJson, std::string(kFetchFailed) + "服务器应答数据错误"},
      {"ShortBody", "G2", true, PmFault::kShortBody, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    manager_.user.Clear();
    if (row.fault) server_.InjectFault(row.kind);

    EXPECT_EQ(nullptr, Fetch(row.guid).ticket);

    ASSERT_EQ(1u, Errors().size());
    // An empty error in the row means that only the opening text is compared; rfind from position
    // 0 is a starts-with test.
    if (row.error.empty()) {
      EXPECT_EQ(0u, Errors()[0].rfind(kFetchFailed, 0));
    } else {
      EXPECT_EQ(row.error, Errors()[0]);
    }
    ExpectProgressHidden();
    // The G1 row looks up G2 instead, since G1 is meant to be cached. G2's own fetches fail, so it
    // must never appear.
    EXPECT_EQ(nullptr, access_.FindProgram(row.guid == std::string("G1") ? "G2" : row.guid));
    EXPECT_EQ(Bytes(3000, 'a'), Text(access_.FindProgram("G1")->FindBuffer("program")->data));
  }
}

TEST_F(WriterDataAccessTest, ProgressFollowsTheDownloadAndEndsHidden) {
  AddProgram("G3", {{"program", "g3.hex", 500, Bytes(100000, 'd')}});
  struct Row {
    const char* name;
    const char* guid;
    bool above64K;
  };
  for (const Row& row : {Row{"SmallReply", "G2", false}, Row{"ReplyAbove64K", "G3", true}}) {
    SCOPED_TRACE(row.name);
    manager_.user.Clear();

    ASSERT_NE(nullptr, Fetch(row.guid).ticket);

    ExpectProgressHidden();
    std::vector<PROGRESS> shown = Progress();
    // Removes the hiding event, which has no text and no counts to compare.
    shown.pop_back();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(0u, shown.front().value);
    for (const PROGRESS& step : shown) {
      EXPECT_TRUE(step.hasText);
      // The upper 16 bits carry the total, held to 0xFFFF; the lower 16 carry the count, scaled
      // down when the total is above that.
      EXPECT_EQ(std::min(step.total, 0xFFFFu), step.value >> 16);
    }
    const PROGRESS& last = shown.back();
    EXPECT_EQ(last.total, last.done);
    EXPECT_EQ(row.above64K, last.total > 0xFFFF);
    // Scaling may round the finished count one below the top, so one less is accepted.
    EXPECT_GE(last.value & 0xFFFF, std::min(last.done, 0xFFFFu) - 1);
  }
}

TEST_F(WriterDataAccessTest, HostCancelEndsTheFetch) {
  AddProgram("G3", {{"program", "g3.hex", 500, Bytes(100000, 'd')}});
  struct Row {
    const char* name;
    // With 0, the opening event "0/0" is already refused and no request goes out. With 4096, the
    // request is sent and the download is broken off part way.
    uint32_t cancelAt;  // the first progress event with at least this many bytes done is refused
    size_t writeCalls;
  };
  for (const Row& row : {Row{"BeforeTheRequest", 0, 0}, Row{"DuringTheDownload", 4096, 1}}) {
    SCOPED_TRACE(row.name);
    access_.Clear();
    const size_t before = WriteCalls().size();
    manager_.user.Clear();
    // Answer 0 refuses and 1 goes on. The hiding event has no counts to parse, so it is answered
    // with 1 and the display can still be cleared. The handler refers to row and is taken out
    // again before the row ends.
    manager_.user.onEvent = [&row](const WCOM_EVENT_RECORD& event) {
      uint32_t done = 0;
      uint32_t total = 0;
      const bool refused =
          event.kind == WCOM_EVENT_PROGRESS &&
          std::sscanf(event.text.c_str(), "正在下载程序数据(%u/%u字节)", &done, &total) == 2 &&
          done >= row.cancelAt;
      return refused ? 0 : 1;
    };

    EXPECT_EQ(nullptr, Fetch("G3").ticket);

    manager_.user.onEvent = nullptr;
    EXPECT_EQ(row.writeCalls, WriteCalls().size() - before);
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ(0u, Errors()[0].rfind(kFetchFailed, 0));
    ExpectProgressHidden();
    EXPECT_EQ(nullptr, access_.FindProgram("G3"));
  }
}

TEST_F(WriterDataAccessTest, WritersFetchingAtOnceTakeTurnsAndEachGetsAWholeProgram) {
  std::atomic<int> active{0};
  std::atomic<bool> overlapped{false};
  // Counts the requests being answered at the same time. The 20 ms pause gives a second writer
  // time to arrive, so fetches that did not take turns would overlap here. The catalogue then
  // answers as usual.
  server_.SetHandler("ts_request_write", [&](const Json::Value& call) {
    if (++active > 1) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --active;
    return server_.Catalogue().Answer(call);
  });
  constexpr int kFetches = 3;
  const EXECUTOR_INFO writers[2] = {Writer(1), Writer(2)};
  std::vector<FETCH> results[2];
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      // Each thread fills its own vector, so the results need no lock.
      for (int i = 0; i < kFetches; ++i) results[w].push_back(Fetch(writers[w], "G1"));
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_FALSE(overlapped.load());
  for (int w = 0; w < 2; ++w) {
    for (const FETCH& fetch : results[w]) {
      ASSERT_NE(nullptr, fetch.ticket);
      EXPECT_EQ(Bytes(3000, 'a'), Text(fetch.program.FindBuffer("program")->data));
      EXPECT_EQ(Bytes(10, 'b'), Text(fetch.program.FindBuffer("32bit_program")->data));
      EXPECT_EQ("VX2117", fetch.body.bodyName);
    }
  }
  const std::vector<Json::Value> calls = WriteCalls();
  ASSERT_EQ(2u * kFetches, calls.size());
  // Only the first of the six fetches may find the cache empty. A writer that looked before
  // getting its turn would send a second request with stamp 0.
  EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [](const Json::Value& call) {
              return call["timestamp"]["BodyInfo"].asUInt64() == 0;
            }));
  for (const WCOM_EVENT_RECORD& event : manager_.user.Events()) {
    EXPECT_TRUE(event.deviceId == 1 || event.deviceId == 2) << event.deviceId;
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(WriterDataAccessTest, ProgressValuesHoldBothHalvesTo16Bits) {
  struct Row {
    const char* name;
    uint32_t done;
    uint32_t total;
    uint32_t value;
  };
  // 5 of 10 gives 0x000A0005. For 50000 of 100000 the total is held to 65535 and the count becomes
  // 50000 * 65535 / 100000 = 32767, or 0x7FFF. A total of 60000 fits as 0xEA60, so a count of
  // 70000 is not scaled but held to 0xFFFF.
  const Row rows[] = {
      {"Fits", 5, 10, 0x000A0005},
      {"TotalAbove64KScalesTheCount", 50000, 100000, 0xFFFF7FFF},
      {"CountAbove64KUnderASmallTotal", 70000, 60000, 0xEA60FFFF},
      {"Nothing", 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    manager_.user.Clear();

    EXPECT_EQ(1, CWriterDataAccess::ReportProgress(writer_, "step", row.done, row.total));

    ASSERT_EQ(1u, manager_.user.Events().size());
    EXPECT_EQ(row.value, static_cast<uint32_t>(manager_.user.Events()[0].value));
  }

  manager_.user.Clear();
  manager_.user.eventAnswer = 0;
  // A total given in the context replaces the transfer's own: the callback receives 70000, but
  // both the text and the value show 500.
  DOWNLOAD_PROGRESS_CTX fixed{&writer_, 500};
  // The host's answer 0 is passed back to the transfer, which is how a cancel reaches the
  // download.
  EXPECT_EQ(0, CWriterDataAccess::OnDownloadProgress(20, 70000, &fixed));
  const WCOM_EVENT_RECORD event = manager_.user.Events().at(0);
  EXPECT_EQ("正在下载程序数据(20/500字节)...", event.text);
  EXPECT_EQ(500 << 16 | 20, event.value);

  SetLastError(0);
  EXPECT_EQ(0, CWriterDataAccess::OnDownloadProgress(1, 2, nullptr));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  SetLastError(0);
  // A writer without an owner has no host to tell, so it counts as a bad argument.
  EXPECT_EQ(0, CWriterDataAccess::ReportProgress(EXECUTOR_INFO(), "step", 1, 2));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
}

TEST_F(WriterDataAccessTest, DownloadGuardSendsTheWriteFinishedNotice) {
  FETCH fetch = Fetch("G1");
  ASSERT_NE(nullptr, fetch.ticket);
  const std::string token = fetch.ticket->token;
  BASE_DOWNLOAD_CTX context;
  context.writer = writer_;
  context.pendingFinishToken = std::move(fetch.ticket);
  WRITE_FINISH_MACS macs;
  {
    int32_t result = 1;
    BASE_DOWNLOAD_CTX::NotifyWriteFinished guard(context, result, macs, access_);
    // The guard keeps a reference and reads the result when the scope ends, so the server gets 3
    // and not the 1 it held when the guard was made. The result must therefore outlive the guard.
    result = 3;
  }

  // The guard hands the ticket over, so the same writes cannot be reported twice.
  EXPECT_EQ(nullptr, context.pendingFinishToken);
  EXPECT_STREQ("0123456789ABCDE", macs.macBegin);
  EXPECT_STREQ("FEDCBA", macs.macEnd);
  const auto tickets = server_.Catalogue().Tickets();
  const auto sent =
      std::find_if(tickets.begin(), tickets.end(), [&](const auto& t) { return t.token == token; });
  ASSERT_NE(tickets.end(), sent);
  EXPECT_TRUE(sent->finished);
  EXPECT_EQ(3, sent->result);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(WriterDataAccessTest, RefusedWriteFinishedNoticeIsReported) {
  auto unknown = std::make_unique<WRITE_TICKET>();
  std::strcpy(unknown->token, "unknown");
  WRITE_FINISH_MACS macs;

  EXPECT_FALSE(access_.NotifyWriteFinished(writer_, std::move(unknown), 1, macs));

  // The host sees a fixed opening followed by the server's own reason; a missing ticket below is a
  // bad argument, with no event and no request.
  EXPECT_EQ(std::vector<std::string>{"通知服务器烧录完成发生错误, 无效的烧录凭证"}, Errors());
  const size_t requests = server_.Requests().size();
  SetLastError(0);
  EXPECT_FALSE(access_.NotifyWriteFinished(writer_, nullptr, 1, macs));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  EXPECT_EQ(requests, server_.Requests().size());
}

TEST_F(WriterDataAccessTest, LogUploadSendsTheFileUnderTheProgramGuid) {
  const std::filesystem::path path = std::filesystem::path(std::getenv("TMPDIR")) / "writer.log";
  // The explicit length keeps the zero byte inside the content, which shows that the file is sent
  // as bytes and not as a C string.
  std::ofstream(path, std::ios::binary) << std::string("log\0data", 8);

  EXPECT_EQ(1, access_.UploadLogFile(writer_, "G1", path.c_str()));

  ASSERT_EQ(1u, server_.Catalogue().Uploads().size());
  // The guid takes 32 bytes at the head of the upload, filled up with zeros: 2 characters and 30
  // zeros, then the file's content.
  EXPECT_EQ(std::string("G1") + std::string(30, '\0') + std::string("log\0data", 8),
            server_.Catalogue().Uploads()[0]);
  EXPECT_TRUE(Errors().empty());

  // A file that cannot be found is an error for the host to show, unlike the empty guid and null
  // path below, which only set the last error.
  EXPECT_EQ(0, access_.UploadLogFile(writer_, "G1", (path.string() + ".missing").c_str()));
  EXPECT_EQ(std::vector<std::string>{"上传日志文件失败, File dont exist!"}, Errors());

  manager_.user.Clear();
  for (const auto& [guid, file] : {std::pair<const char*, const char*>{"", path.c_str()}, {"G1", nullptr}}) {
    SetLastError(0);
    EXPECT_EQ(0, access_.UploadLogFile(writer_, guid, file));
    EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  }
  EXPECT_TRUE(manager_.user.Events().empty());
  EXPECT_EQ(1u, server_.Catalogue().Uploads().size());
}

}  // namespace
}  // namespace velmora
