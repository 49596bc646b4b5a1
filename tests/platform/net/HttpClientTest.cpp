/*
 * Drives the HTTP client against a local test server and checks the result code, the reply bytes,
 * the error left in LastError and the progress calls. Each test gets a fresh server holding one
 * 3000-byte file, and faults are injected just before the request they should hit. ProgressLog
 * serves both as recorder and as the switch that cancels a request at a chosen call.
 */
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testkit/PmServer.h"
#include "testkit/TimeScale.h"

namespace velmora {
namespace {

using testkit::PmFault;
using Call = std::pair<uint32_t, uint32_t>;

// Records every progress call and answers 0 at the call numbered `cancelAt` (0 = never).
struct ProgressLog {
  std::vector<Call> calls;
  size_t cancelAt = 0;

  // The call is logged before the comparison, so the count includes the current one: cancelAt 1
  // stops at the first call, and 0 cannot match because the count is at least 1 here.
  static int Proc(uint32_t done, uint32_t total, void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    log->calls.emplace_back(done, total);
    return log->calls.size() == log->cancelAt ? 0 : 1;
  }
};

// Byte i is i * 7 + 3 modulo 256, so 3, 10, 17 and so on, wrapping from 255 at i = 36 to 6 at i =
// 37. Neighbouring bytes differ, so a shifted or damaged reply shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class HttpClientTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.AddFile("reply.bin", Pattern(3000));
  }

  // The path is appended without a separator, so the base URL has to end in a slash.
  std::string Url(const char* path) const { return server_.BaseUrl() + path; }

  testkit::CPmServer server_;
  CHttpClient client_;
  std::vector<uint8_t> reply_;
  ProgressLog progress_;
};

TEST_F(HttpClientTest, ReportsProgressPerPieceOfAtMost1024Bytes) {
  EXPECT_EQ(HTTP_RESULT_OK,
            client_.Request(Url("reply.bin").c_str(), "{}", reply_, ProgressLog::Proc, &progress_));

  EXPECT_EQ(Pattern(3000), AsText(reply_));
  // The (0, 0) call comes before anything is sent and (0, 3000) once the length is known. Pieces
  // then end at 1024, 2048 and 3000, the last one being 952 bytes.
  EXPECT_EQ((std::vector<Call>{{0, 0}, {0, 3000}, {1024, 3000}, {2048, 3000}, {3000, 3000}}),
            progress_.calls);
}

// The first call precedes any contact with the server, so a cancel there leaves no request behind.
// Cancelling is not an error and leaves no error text.
TEST_F(HttpClientTest, CancelAtTheFirstCallSendsNothing) {
  progress_.cancelAt = 1;

  EXPECT_EQ(HTTP_RESULT_CANCELLED,
            client_.Request(Url("reply.bin").c_str(), "{}", reply_, ProgressLog::Proc, &progress_));

  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(reply_.empty());
  EXPECT_EQ("", client_.LastError().text);
}

TEST_F(HttpClientTest, CancelDuringTheReplyKeepsTheBytesReceived) {
  // The third call is the (1024, 3000) one, so at least 1024 bytes have arrived. More may have,
  // hence the check of the size as a lower bound and of the content as a prefix.
  progress_.cancelAt = 3;

  EXPECT_EQ(HTTP_RESULT_CANCELLED,
            client_.Request(Url("reply.bin").c_str(), "{}", reply_, ProgressLog::Proc, &progress_));

  EXPECT_EQ(3u, progress_.calls.size());
  ASSERT_GE(reply_.size(), 1024u);
  EXPECT_EQ(Pattern(3000).substr(0, reply_.size()), AsText(reply_));
}

TEST_F(HttpClientTest, NotFoundFailsWithoutErrorTextAndKeepsTheBody) {
  server_.InjectFault(PmFault::kNotFound);

  EXPECT_EQ(HTTP_RESULT_FAILED, client_.Request(Url("reply.bin").c_str(), "{}", reply_, nullptr, nullptr));

  EXPECT_NE(std::string::npos, AsText(reply_).find("404 Not Found"));
  // The exchange itself worked, so an HTTP error status fails the request without a transport code
  // or text.
  EXPECT_EQ(0, client_.LastError().code);
  EXPECT_EQ("", client_.LastError().text);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreContacted) {
  for (const char* url : {"ftp://127.0.0.1/reply.bin", "file:///etc/passwd", "127.0.0.1/reply.bin", ""}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(HTTP_RESULT_FAILED, client_.Request(url, "{}", reply_, ProgressLog::Proc, &progress_));
    EXPECT_EQ("", client_.LastError().text);
  }
  // These URLs are turned down before the initial (0, 0) call, unlike a cancelled request, which
  // does make that call.
  EXPECT_TRUE(progress_.calls.empty());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpClientTest, UnreachableServerFailsWithTheTransportMessage) {
  // Taken while the server still runs, so the URL names an address that nobody listens on after
  // Stop.
  const std::string url = Url("reply.bin");
  server_.Stop();

  EXPECT_EQ(HTTP_RESULT_FAILED, client_.Request(url.c_str(), "{}", reply_, nullptr, nullptr));

  EXPECT_NE(0, client_.LastError().code);
  // Leaves out the first letter to match both "Connect" and "connect".
  EXPECT_NE(std::string::npos, client_.LastError().text.find("onnect"));
}

TEST_F(HttpClientTest, StalledReplyTimesOut) {
  server_.InjectFault(PmFault::kStall);
  client_.SetTimeouts(kHttpConnectTimeoutMs, testkit::Scaled(200));

  EXPECT_EQ(HTTP_RESULT_TIMEOUT, client_.Request(Url("reply.bin").c_str(), "{}", reply_, nullptr, nullptr));

  EXPECT_NE(0, client_.LastError().code);
  EXPECT_NE("", client_.LastError().text);
  // The stalled server has sent half of the 3000 bytes, and a timeout keeps them in the reply.
  EXPECT_EQ(Pattern(1500), AsText(reply_));

  // The fault was injected once: the next request succeeds and carries no stale reason.
  EXPECT_EQ(HTTP_RESULT_OK, client_.Request(Url("reply.bin").c_str(), "{}", reply_, nullptr, nullptr));
  EXPECT_EQ(0, client_.LastError().code);
  EXPECT_EQ("", client_.LastError().text);
}

// Runs each kind of reply framing through the same request. A reply without a length ends
// successfully when the connection closes, while one that falls short of its announced length
// fails even though the bytes received are kept.
TEST_F(HttpClientTest, ReplyFramingFaults) {
  struct Row {
    const char* name;
    PmFault fault;
    int result;
    std::string reply;
  };
  const Row rows[] = {
      {"no Content-Length, ended by closing", PmFault::kNoContentLength, HTTP_RESULT_OK, Pattern(3000)},
      {"body shorter than announced", PmFault::kShortBody, HTTP_RESULT_FAILED, Pattern(3000)},
      {"byte-order mark kept for the caller", PmFault::kBom, HTTP_RESULT_OK, "\xEF\xBB\xBF" + Pattern(3000)},
      {"empty body", PmFault::kEmptyBody, HTTP_RESULT_OK, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server_.InjectFault(row.fault);
    // The rows share these members; clearing them makes the checks below speak for the current
    // row.
    reply_.clear();
    progress_.calls.clear();

    EXPECT_EQ(row.result,
              client_.Request(Url("reply.bin").c_str(), "{}", reply_, ProgressLog::Proc, &progress_));

    EXPECT_EQ(row.reply, AsText(reply_));
    ASSERT_FALSE(progress_.calls.empty());
    EXPECT_EQ(Call(0, 0), progress_.calls.front());
  }
}

TEST_F(HttpClientTest, PostsTheBodyWithTheServerHeaders) {
  // The length is given explicitly, as the constructor would otherwise stop at the embedded zero:
  // 4 + 1 + 4 = 9 bytes.
  const std::string body("head\0tail", 9);

  EXPECT_EQ(HTTP_RESULT_OK,
            client_.Request(Url("reply.bin").c_str(),
                            std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), reply_,
                            nullptr, nullptr));
  // A null body is accepted and reaches the server as an empty one.
  EXPECT_EQ(HTTP_RESULT_OK, client_.Request(Url("reply.bin").c_str(), nullptr, reply_, nullptr, nullptr));

  const std::vector<testkit::PmRequest> requests = server_.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("POST", requests[0].verb);
  EXPECT_EQ("/reply.bin", requests[0].path);
  EXPECT_EQ(body, requests[0].body);
  EXPECT_EQ("application/json", requests[0].headers.at("content-type"));
  EXPECT_EQ("*/*,application/json", requests[0].headers.at("accept"));
  EXPECT_EQ("UTF8", requests[0].headers.at("accept-charset"));
  EXPECT_EQ("zh-cn;q=0.8,en;q=0.6,ja;q=0.4", requests[0].headers.at("accept-language"));
  // With an Expect header a client may hold the body back until the server sends an interim
  // answer.
  EXPECT_EQ(0u, requests[0].headers.count("expect"));
  EXPECT_EQ("", requests[1].body);
}

TEST_F(HttpClientTest, LargeBodyIsSentWhole) {
  // 3 MiB, too much to count on a single socket write taking it whole.
  const std::string body = Pattern(3 * 1024 * 1024);

  EXPECT_EQ(HTTP_RESULT_OK,
            client_.Request(Url("reply.bin").c_str(),
                            std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), reply_,
                            nullptr, nullptr));

  ASSERT_EQ(1u, server_.Requests().size());
  EXPECT_EQ(body, server_.Requests()[0].body);
}

}  // namespace
}  // namespace velmora
