/*
 * Downloads from a local test server with injected faults and checks four things together: the
 * result, the file on disk, the progress calls and the error text. An empty error text marks a
 * failure that is a refused reply or the caller's own stop, while transport errors carry a text.
 * The cancel and time-out tests run the download on a worker thread, wait until it has reached a
 * known point, act from the test thread and join before reading the results.
 */
#include "console/HttpDownloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/FullBacklogListener.h"
#include "testkit/PmServer.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::PmFault;
using testkit::ReadTextFile;
using testkit::WaitUntil;
using testkit::WriteTextFile;
using Call = std::pair<uint64_t, uint64_t>;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The bytes repeat every 256 positions and take each value once in that span, zero and line
  // feeds included, so text handling of the body would show.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// Records every progress call (from the downloading thread) and answers 0 at the call
// numbered stopAt (0: never).
struct ProgressLog {
  // Guards calls while a worker thread downloads. Tests read calls directly only once Download has
  // returned or the worker has been joined.
  std::mutex mutex;
  std::vector<Call> calls;
  size_t stopAt = 0;

  static int Proc(uint64_t total, uint64_t done, void* context) {
    auto* log = static_cast<ProgressLog*>(context);
    std::lock_guard lock(log->mutex);
    log->calls.emplace_back(total, done);
    // The call is stored before the comparison, so the size is at least 1 here and a stopAt of 0
    // never matches. With stopAt 2 the second call answers 0.
    return log->calls.size() == log->stopAt ? 0 : 1;
  }
  size_t Count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

class HttpDownloaderTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }
  bool Download(const std::string& url) {
    return downloader_.Download(url.c_str(), file_.c_str(), ProgressLog::Proc, &progress_);
  }

  // Members are destroyed in reverse order, so the server outlives the downloader that talks to
  // it.
  testkit::CPmServer server_;
  CHttpDownloader downloader_;
  ProgressLog progress_;
  // Must stay above file_, whose initialiser uses it.
  fs::path folder_ = testkit::MakeTestFolder();
  fs::path file_ = folder_ / "firmware.bin";
};

TEST_F(HttpDownloaderTest, WritesTheBodyInBlocksOf4096BytesAndAsksForAFreshCopy) {
  server_.AddFile("fw/firmware.bin", Pattern(10000));
  ASSERT_TRUE(Download(Url("fw/firmware.bin")));

  EXPECT_TRUE(ReadTextFile(file_) == Pattern(10000));
  // The first call comes before any data with done at 0. Two full blocks reach 8192, and the
  // remaining 1808 bytes bring the last call to 10000.
  EXPECT_EQ(progress_.calls, (std::vector<Call>{{10000, 0}, {10000, 4096}, {10000, 8192}, {10000, 10000}}));
  ASSERT_EQ(server_.Requests().size(), 1u);
  testkit::PmRequest request = server_.Requests()[0];
  EXPECT_EQ(request.verb, "GET");
  EXPECT_EQ(request.headers["user-agent"], "TavistoUx");
  EXPECT_EQ(request.headers["cache-control"], "no-cache");
  EXPECT_EQ(request.headers["pragma"], "no-cache");
  EXPECT_EQ(downloader_.ErrorText(), "");
}

TEST_F(HttpDownloaderTest, AnEmptyFileIsAWholeDownload) {
  server_.AddFile("empty.bin", "");
  // The old content shows that an empty body still replaces the file rather than leaving it as it
  // was.
  WriteTextFile(file_, "old");
  ASSERT_TRUE(Download(Url("empty.bin")));
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_EQ(fs::file_size(file_), 0u);
  EXPECT_EQ(progress_.calls, (std::vector<Call>{{0, 0}}));
}

TEST_F(HttpDownloaderTest, ARefusedReplyFailsWithoutTextAndLeavesTheFileAlone) {
  server_.AddFile("firmware.bin", Pattern(100));
  const std::pair<const char*, PmFault> faults[] = {{"NotFound", PmFault::kNotFound},
                                                    {"NoLength", PmFault::kNoContentLength}};
  // The file is written anew in each round, so it shows that the output is not truncated before
  // the reply has been accepted.
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    WriteTextFile(file_, "the version fetched before");
    server_.InjectFault(fault);
    EXPECT_FALSE(Download(Url("firmware.bin")));
    EXPECT_EQ(downloader_.ErrorText(), "");
    EXPECT_EQ(ReadTextFile(file_), "the version fetched before");
  }
  // Neither round reached the body, so not even the opening call with done at 0 was made.
  EXPECT_TRUE(progress_.calls.empty());
}

TEST_F(HttpDownloaderTest, AShortBodyFailsAndLeavesThePartialFile) {
  server_.AddFile("firmware.bin", Pattern(5000));
  server_.InjectFault(PmFault::kShortBody);
  EXPECT_FALSE(Download(Url("firmware.bin")));
  // What arrived stays on disk although the call fails, so a caller has to go by the result and
  // not by the presence of the file.
  EXPECT_TRUE(ReadTextFile(file_) == Pattern(5000));
  EXPECT_NE(downloader_.ErrorText(), "");
  EXPECT_LE(downloader_.ErrorText().size(), 127u);
}

TEST_F(HttpDownloaderTest, AProgressAnswerOfZeroStopsTheDownload) {
  server_.AddFile("firmware.bin", Pattern(10000));
  // The first call reports 0 bytes and the second 4096, so the download is stopped after one
  // block.
  progress_.stopAt = 2;
  EXPECT_FALSE(Download(Url("firmware.bin")));
  EXPECT_EQ(progress_.calls.size(), 2u);
  EXPECT_EQ(downloader_.ErrorText(), "");
}

TEST_F(HttpDownloaderTest, CancelDuringTheBodyStopsAfterTheCurrentBlock) {
  server_.AddFile("firmware.bin", Pattern(1 << 20));
  server_.InjectFault(PmFault::kStall);
  // Starts as true so that the false expected below can only come from Download.
  std::atomic<bool> result{true};
  std::thread worker([&] { result = Download(Url("firmware.bin")); });
  // The first progress call comes before the body, so a second one proves that a block has
  // arrived. Count takes the lock because the worker may be adding a call.
  ASSERT_TRUE(WaitUntil([&] { return progress_.Count() > 1; }));
  downloader_.Cancel();
  worker.join();

  EXPECT_FALSE(result);
  EXPECT_EQ(downloader_.ErrorText(), "");
  EXPECT_LT(fs::file_size(file_), 1u << 20);
}

TEST_F(HttpDownloaderTest, CancelWhileTheConnectionIsBeingMadeEndsItAtOnce) {
  testkit::CFullBacklogListener listener;
  ASSERT_TRUE(listener.Ready());
  // Taken before the download starts, so that a client appearing later can be told from those
  // already waiting.
  const std::set<uint16_t> fillers = listener.PendingClients();
  std::atomic<bool> result{true};
  std::thread worker(
      [&] { result = Download("http://127.0.0.1:" + std::to_string(listener.Port()) + "/a.bin"); });
  // One more pending client means that the connect is under way, which is the state Cancel has to
  // interrupt.
  ASSERT_TRUE(WaitUntil([&] { return listener.PendingClients().size() > fillers.size(); }));
  downloader_.Cancel();
  worker.join();

  // A connect that ran into its time-out would say so.
  EXPECT_FALSE(result);
  EXPECT_EQ(downloader_.ErrorText(), "");
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(HttpDownloaderTest, AConnectThatTimesOutIsTriedOnceMore) {
  testkit::CFullBacklogListener listener;
  ASSERT_TRUE(listener.Ready());
  const std::set<uint16_t> fillers = listener.PendingClients();
  std::atomic<bool> done{false};
  std::set<uint16_t> tries;
  std::thread worker([&] {
    EXPECT_FALSE(Download("http://127.0.0.1:" + std::to_string(listener.Port()) + "/a.bin"));
    done = true;
  });
  // An EXPECT rather than an ASSERT, so that the worker is still joined when the wait fails.
  EXPECT_TRUE(WaitUntil([&] {
    // Each poll gathers the clients that were not there at the start. The set holds a client seen
    // in many polls once, so its size counts connection attempts.
    for (uint16_t client : listener.PendingClients())
      if (!fillers.contains(client)) tries.insert(client);
    return done.load();
  }));
  worker.join();

  // The first attempt and its single repeat.
  EXPECT_EQ(tries.size(), 2u);
  // libcurl words it by the path that ran out of time: "Timeout was reached", "Connection
  // timeout after 1000 ms" or "Connection timed out after ...".
  EXPECT_THAT(downloader_.ErrorText(), testing::ContainsRegex("[Tt]ime(out|d out)"));
}

TEST_F(HttpDownloaderTest, RedirectsAreFollowedOnlyToHttpAndHttps) {
  server_.AddFile("files/firmware.bin", Pattern(300));
  server_.AddRedirect("moved.bin", Url("files/firmware.bin"));
  ASSERT_TRUE(Download(Url("moved.bin")));
  EXPECT_TRUE(ReadTextFile(file_) == Pattern(300));

  server_.AddRedirect("elsewhere.bin", "file:///etc/passwd");
  // Removes the result of the first download, so a file found below could only come from the
  // refused redirect.
  fs::remove(file_);
  EXPECT_FALSE(Download(Url("elsewhere.bin")));
  EXPECT_NE(downloader_.ErrorText(), "");
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(HttpDownloaderTest, OnlyHttpAndHttpsUrlsAreFetched) {
  // The source exists, so the failure comes from the URL scheme and not from a missing file.
  WriteTextFile(folder_ / "source.bin", "local");
  EXPECT_FALSE(Download("file://" + (folder_ / "source.bin").string()));
  EXPECT_NE(downloader_.ErrorText(), "");
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(HttpDownloaderTest, AMissingUrlOrPathIsAnInvalidArgument) {
  // No progress function is passed here, and the arguments under test are a null URL and an empty
  // path.
  EXPECT_FALSE(downloader_.Download(nullptr, file_.c_str(), nullptr, nullptr));
  EXPECT_FALSE(downloader_.Download(Url("a").c_str(), "", nullptr, nullptr));
}

}  // namespace
}  // namespace velmora
