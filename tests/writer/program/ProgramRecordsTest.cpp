/*
 * Tests the records that carry a program, its body and a download through the writer. The program
 * tests cover finding, copying and padding buffers, and the body test covers a reset. The download
 * tests start from a context that is valid and holds a pending ticket, then change single fields,
 * reset it or let a guard go out of scope. A recording notifier takes the place of the real
 * receiver and keeps what the guard sends.
 */
#include "program/ProgramRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "program/BodyInfo.h"
#include "program/DownloadContext.h"

namespace velmora {
namespace {

// The size is taken before the data is moved, because a moved-from vector no longer has a
// dependable length.
std::unique_ptr<PROGRAM_BUFFER> Buffer(const char* name, std::vector<uint8_t> data) {
  auto buffer = std::make_unique<PROGRAM_BUFFER>();
  buffer->name = name;
  buffer->size = static_cast<uint32_t>(data.size());
  buffer->data = std::move(data);
  return buffer;
}

// Neither another case nor a longer name counts as a match. Of two buffers with the same name the
// first wins, so the data is {3} and not {4}.
TEST(ProgramInfoTest, FindBufferMatchesTheWholeNameWithItsCase) {
  PROGRAM_INFO program;
  EXPECT_EQ(program.FindBuffer("program"), nullptr);
  program.buffers.push_back(Buffer("Program", {1}));
  program.buffers.push_back(Buffer("program32", {2}));
  EXPECT_EQ(program.FindBuffer("program"), nullptr);
  program.buffers.push_back(Buffer("program", {3}));
  program.buffers.push_back(Buffer("program", {4}));
  ASSERT_NE(program.FindBuffer("program"), nullptr);
  EXPECT_EQ(program.FindBuffer("program")->data, std::vector<uint8_t>{3});
}

// A copy takes over the buffers' data, size and stamp, but leaves out bootBytes and the target's
// own rawFile.
TEST(ProgramInfoTest, CopyReplacesTheBuffersWithIndependentCopiesAndKeepsTheTargetsRawFlag) {
  PROGRAM_INFO source;
  source.filePath = "/p/a.hex";
  source.guid = "g";
  source.bodyName = "VLX8A01";
  source.description["ver"] = "a";
  source.optionWords[3] = 0xAABBCCDD;
  source.buffers.push_back(Buffer("program", {1, 2}));
  source.buffers.push_back(Buffer("32bit_program", {3}));
  source.buffers[0]->stamp = 77;
  source.buffers[0]->bootBytes = {9};

  PROGRAM_INFO target;
  target.rawFile = true;
  // The target starts with more buffers than the source, so any left over would show in the count
  // of two.
  for (const char* name : {"a", "b", "c"}) target.buffers.push_back(Buffer(name, {}));
  target = source;

  EXPECT_TRUE(target.rawFile);
  EXPECT_EQ(target.filePath, "/p/a.hex");
  EXPECT_EQ(target.description["ver"].asString(), "a");
  EXPECT_EQ(target.optionWords, source.optionWords);
  ASSERT_EQ(target.buffers.size(), 2u);
  EXPECT_NE(target.buffers[0].get(), source.buffers[0].get());
  EXPECT_EQ(target.buffers[0]->stamp, 77);
  EXPECT_EQ(target.buffers[0]->size, 2u);
  EXPECT_TRUE(target.buffers[0]->bootBytes.empty());
  // Changing the source afterwards proves that the bytes themselves were copied and not shared.
  source.buffers[0]->data[0] = 0xEE;
  EXPECT_EQ(target.buffers[0]->data[0], 1);
  EXPECT_EQ(target.FindBuffer("32bit_program")->data, std::vector<uint8_t>{3});
}

// A length that is already a multiple still gains a full 2048 bytes, so 2048 becomes 4096. The
// size field keeps the length before padding, and that is how the real data can still be told from
// the 0xFF filler.
TEST(ProgramBufferTest, PadTo2KAlwaysAddsUpToTheNextMultiple) {
  struct Row {
    size_t before;
    size_t after;
  };
  for (const Row row : {Row{0, 2048}, Row{1, 2048}, Row{2047, 2048}, Row{2048, 4096}, Row{2049, 4096}}) {
    PROGRAM_BUFFER buffer;
    buffer.data.assign(row.before, 0x11);
    buffer.size = static_cast<uint32_t>(row.before);
    buffer.PadTo2K();
    ASSERT_EQ(buffer.data.size(), row.after) << row.before;
    EXPECT_EQ(buffer.size, row.before);
    EXPECT_EQ(buffer.data.back(), 0xFF) << row.before;
    // An empty buffer has no last data byte, and the index would wrap around.
    if (row.before > 0) {
      EXPECT_EQ(buffer.data[row.before - 1], 0x11);
    }
  }
}

TEST(BodyInfoTest, ResetEmptiesEveryFieldAndCopiesAreIndependent) {
  BODY_INFO body;
  body.BodyName = "VLX8A01";
  body.EnableChipErase = -1;
  body.AllowReadWriter = 1;
  body.Package = {"SOP8", "DIP8"};
  body.CodeOptionValue = {0x10, 0x3F};
  // Taken before the reset, so it shows that the lists are not shared.
  const BODY_INFO copy = body;
  body.Reset();
  EXPECT_TRUE(body.BodyName.empty());
  EXPECT_EQ(body.EnableChipErase, 0);
  EXPECT_EQ(body.AllowReadWriter, 0);
  EXPECT_TRUE(body.Package.empty());
  EXPECT_EQ(copy.Package.size(), 2u);
  EXPECT_EQ(copy.CodeOptionValue, (std::vector<uint32_t>{0x10, 0x3F}));
}

// Stores the last call and counts the calls. It owns the ticket it is given, which is destroyed on
// return, so the token is copied into a string.
class RecordingNotifier : public IWriteFinishNotifier {
 public:
  bool NotifyWriteFinished(const EXECUTOR_INFO& writer, std::unique_ptr<WRITE_TICKET> ticket, int32_t result,
                           WRITE_FINISH_MACS& macs) override {
    writerId = writer.writerId;
    token = ticket->token;
    this->result = result;
    // Each address needs 13 characters of room, 12 digits and the closing zero.
    std::strcpy(macs.macBegin, "0A0B0C000001");
    std::strcpy(macs.macEnd, "0A0B0C000010");
    ++calls;
    return true;
  }

  int calls = 0;
  std::string writerId;
  std::string token;
  int32_t result = 0;
};

class DownloadContextTest : public testing::Test {
 protected:
  // Sets up everything IsValid asks for, so that each test can take away one condition at a time.
  DownloadContextTest() {
    context.programLoaded = 1;
    context.writeLimit = 10;
    context.program.bodyName = "VLX8A01";
    context.writer.writerId = "00112233";
    context.pendingFinishToken = std::make_unique<WRITE_TICKET>();
    std::strcpy(context.pendingFinishToken->token, "t-1");
  }

  BASE_DOWNLOAD_CTX context;
  RecordingNotifier notifier;
  WRITE_FINISH_MACS macs;
};

TEST_F(DownloadContextTest, ValidNeedsALoadedProgramANonNegativeLimitAndABodyOrAPath) {
  EXPECT_TRUE(context.IsValid());
  context.writeLimit = -1;
  EXPECT_FALSE(context.IsValid());
  // Zero is still a valid limit, as the check after the path is set shows. Here it is the missing
  // body name that makes the context invalid.
  context.writeLimit = 0;
  context.program.bodyName.clear();
  EXPECT_FALSE(context.IsValid());
  context.program.filePath = "/p/a.bin";
  EXPECT_TRUE(context.IsValid());
  context.programLoaded = 0;
  EXPECT_FALSE(context.IsValid());
}

TEST_F(DownloadContextTest, ResetDropsThePendingTicketUnsentAndKeepsTheRecords) {
  context.dataSize = 512;
  context.isLocalProgram = 1;
  context.Reset();
  EXPECT_EQ(context.pendingFinishToken, nullptr);
  EXPECT_EQ(context.dataSize, 0u);
  EXPECT_EQ(context.writeLimit, 0);
  EXPECT_EQ(context.isLocalProgram, 0);
  // The limit is 0 and the body name is still there, so the context can be invalid only because it
  // no longer counts as loaded.
  EXPECT_FALSE(context.IsValid());
  EXPECT_EQ(context.program.bodyName, "VLX8A01");
  EXPECT_EQ(notifier.calls, 0);
}

// The guard sends from its destructor and reads the result at that moment, not when it is made.
// The result, the addresses and the notifier must therefore outlive it.
TEST_F(DownloadContextTest, FinishGuardSendsThePendingTicketOnceWithTheResultAtItsEnd) {
  int32_t result = 0;
  {
    BASE_DOWNLOAD_CTX::NotifyWriteFinished guard(context, result, macs, notifier);
    // Set after the guard was made, yet this is the value the notifier has to receive.
    result = -35;
  }
  EXPECT_EQ(notifier.calls, 1);
  EXPECT_EQ(notifier.token, "t-1");
  EXPECT_EQ(notifier.writerId, "00112233");
  EXPECT_EQ(notifier.result, -35);
  EXPECT_STREQ(macs.macBegin, "0A0B0C000001");
  EXPECT_EQ(context.pendingFinishToken, nullptr);
  { BASE_DOWNLOAD_CTX::NotifyWriteFinished again(context, result, macs, notifier); }
  // The first guard used up the ticket, so a second one on the same context sends nothing.
  EXPECT_EQ(notifier.calls, 1);
}

}  // namespace
}  // namespace velmora
