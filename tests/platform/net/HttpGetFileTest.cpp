/*
 * Downloads a 2500-byte file from a local test server to disk and checks the block reports, the
 * file size and the error text. The fixture's Get passes Record as the callback, which appends to
 * calls_.
 */
#include "platform/net/HttpGetFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testkit/PmServer.h"
#include "testkit/TestFolder.h"
#include "testkit/TimeScale.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using BlockReport = std::pair<uint64_t, uint64_t>;

// Takes the total first and the amount done second, and returns 1 to let the download go on.
int Record(uint64_t total, uint64_t done, void* calls) {
  static_cast<std::vector<BlockReport>*>(calls)->emplace_back(total, done);
  return 1;
}

class HttpGetFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.AddFile("file.bin", std::string(2500, 'x'));
  }

  int Get(const HTTP_GET_OPTIONS& options) {
    return get_.Get((server_.BaseUrl() + "file.bin").c_str(), file_.c_str(), options, Record, &calls_);
  }

  testkit::CPmServer server_;
  CHttpGetFile get_;
  fs::path file_ = testkit::MakeTestFolder() / "file.bin";
  std::vector<BlockReport> calls_;
};

TEST_F(HttpGetFileTest, ReportsBlocksOfTheChosenSizeAndTheShorterLastOne) {
  HTTP_GET_OPTIONS options;
  options.blockSize = 1000;
  ASSERT_EQ(Get(options), HTTP_RESULT_OK);
  // The start is reported as 0 done, then two full blocks of 1000 and the remaining 500.
  EXPECT_EQ(calls_, (std::vector<BlockReport>{{2500, 0}, {2500, 1000}, {2500, 2000}, {2500, 2500}}));
  EXPECT_EQ(fs::file_size(file_), 2500u);
}

TEST_F(HttpGetFileTest, AReplyThatStopsMovingTimesOutAndKeepsWhatCame) {
  server_.InjectFault(testkit::PmFault::kStall);
  HTTP_GET_OPTIONS options;
  options.stallMs = testkit::Scaled(200);
  EXPECT_EQ(Get(options), HTTP_RESULT_TIMEOUT);
  EXPECT_EQ(get_.LastError().text, "No data moved for " + std::to_string(options.stallMs) + " milliseconds");
  // The server stalls after half of the 2500 bytes; the partial file is left on disk.
  EXPECT_EQ(fs::file_size(file_), 1250u);
}

}  // namespace
}  // namespace velmora
