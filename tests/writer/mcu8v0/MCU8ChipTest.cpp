// The version 0 executor's chip and device operations: blank check, write and verify with the
// writer's statuses, buffer reads, display attributes, free commands and monitor reports, and
// a whole write of every sample program.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "Mcu8V0TestKit.h"
#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace mcu8v0test {

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::SimTransport;
using writersim::SIM_FAULT;
using writersim::SimFault;

// value matters for kStatus, where it is the status the writer answers with; the other kinds used
// here leave it at 0.
SIM_FAULT Fault(SimFault kind, uint8_t command, int value = 0) {
  SIM_FAULT fault;
  fault.kind = kind;
  fault.command = command;
  fault.value = value;
  return fault;
}

// A loaded and downloaded sample, ready for the chip.
class ChipTest : public Mcu8V0Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can rely on a loaded
  // program and a filled writer.
  void SetUp() override {
    ASSERT_TRUE(OpenWriter());
    ASSERT_EQ(LoadSample("VLX8A04_demo.bin", "SOP8").code, 1);
    ASSERT_EQ(Run("writer.download").code, 1);
    ASSERT_TRUE(LoadFileBytes(SamplePath("VLX8A04_demo.bin").c_str(), file_) != 0);
    // The chip's 4K words; the file's header behind them stays with the writer.
    program_.assign(file_.begin(), file_.begin() + std::min<long>(0x2000, static_cast<long>(file_.size())));
    // Forgets the events and commands of the preparation, so that a test's checks on them concern
    // only what it did itself.
    host_.Clear();
    Mark();
  }
  // The whole sample file, as the writer's buffer is expected to return it; program_ below is the
  // part that reaches the chip, at most 0x2000 bytes.
  Bytes file_;
  Bytes program_;
};

// One command with the writer or chip state it meets. prepare runs after the fixture's load and
// download, just before the command.
struct STATUS_ROW {
  const char* name;
  const char* command;
  std::function<void(writersim::CSimWriter&)> prepare;
  int code;
  const char* text;  // the last message (success) or error (failure)
};

class ChipStatusTest : public ChipTest, public testing::WithParamInterface<STATUS_ROW> {};

TEST_P(ChipStatusTest, WritersStatusDecidesTheResultAndItsText) {
  const STATUS_ROW& row = GetParam();
  row.prepare(Sim());
  const HOST_REPLY reply = Run(row.command);
  EXPECT_EQ(reply.code, row.code) << reply.text;
  if (row.code == 1) {
    // Only the last message is compared, so earlier ones from the same command do not matter.
    EXPECT_EQ(host_.EventTexts(WCOM_EVENT_MESSAGE).back(), row.text);
    EXPECT_TRUE(host_.EventTexts(WCOM_EVENT_ERROR).empty());
  } else {
    EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), row.text);
    EXPECT_FALSE(reply.json["errorMsg"].asString().empty());
    // When the writer answered with a status, the reply and the error event carry the same text
    // with its reason. For a timeout or broken reply only a non-empty reply text is required.
    if (row.code == WRITER_E_BAD_PARAM) {
      EXPECT_EQ(reply.json["errorMsg"].asString(), row.text);
    }
  }
}

// Rows that need no preparation still need something callable, because calling an empty
// std::function throws.
void Nothing(writersim::CSimWriter&) {}

// Commands 0x11, 0x12 and 0x13 are the blank check, the write and the verify. A status from the
// writer gives WRITER_E_BAD_PARAM and adds its reason to the text, as status 8 does for a write. A
// missing reply gives WRITER_E_IO_TIMEOUT, and a bad check or wrong length gives
// WRITER_E_BAD_DATA; these have no reason. A used chip is not an error for the blank check: the
// code stays 1 and only the text differs.
INSTANTIATE_TEST_SUITE_P(
    Table, ChipStatusTest,
    testing::Values(
        STATUS_ROW{"BlankChip", "chip.checkempty", Nothing, 1, "芯片查空成功：芯片为空!"},
        STATUS_ROW{"UsedChipIsACheckAllTheSame", "chip.checkempty",
                   [](writersim::CSimWriter& w) {
                     writersim::CSimChip chip;
                     // One programmed byte of 0x00 is enough for the chip to count as used.
                     EXPECT_TRUE(chip.Program({0x00}));
                     w.InsertChip(1, chip);
                   },
                   1, "芯片查空成功：芯片非空!"},
        STATUS_ROW{"BlankCheckOfAnotherChip", "chip.checkempty",
                   [](writersim::CSimWriter& w) { w.InjectFault(Fault(SimFault::kStatus, 0x11, 2)); },
                   WRITER_E_BAD_PARAM, "芯片查空发生错误! 原因:ID错误。"},
        STATUS_ROW{"BlankCheckUnanswered", "chip.checkempty",
                   [](writersim::CSimWriter& w) { w.InjectFault(Fault(SimFault::kNoReply, 0x11)); },
                   WRITER_E_IO_TIMEOUT, "芯片查空发生错误!"},
        STATUS_ROW{"Write", "chip.write", Nothing, 1, "发送烧录命令成功!"},
        STATUS_ROW{"WriteFails", "chip.write",
                   [](writersim::CSimWriter& w) { w.InjectFault(Fault(SimFault::kStatus, 0x12, 8)); },
                   WRITER_E_BAD_PARAM, "烧录程序发生错误 原因:烧录失败。"},
        STATUS_ROW{"WriteWithoutChip", "chip.write", [](writersim::CSimWriter& w) { w.RemoveChip(1); },
                   WRITER_E_BAD_PARAM, "烧录程序发生错误 原因:连接错误。"},
        STATUS_ROW{"WriteUnanswered", "chip.write",
                   [](writersim::CSimWriter& w) { w.InjectFault(Fault(SimFault::kBadCheck, 0x12)); },
                   WRITER_E_BAD_DATA, "发送烧录命令发生错误!"},
        STATUS_ROW{"VerifyOfABlankChip", "chip.verify", Nothing, WRITER_E_BAD_PARAM,
                   "验证芯片发生错误! 原因:校验失败。"},
        STATUS_ROW{"VerifyOfTheWrittenChip", "chip.verify",
                   [](writersim::CSimWriter& w) {
                     // The chip is filled from the writer's own buffer, so it matches what verify
                     // compares without a chip.write before it.
                     writersim::CSimChip chip;
                     EXPECT_TRUE(chip.Program(w.WriterBuffer()));
                     w.InsertChip(1, chip);
                   },
                   1, "验证芯片成功!"},
        STATUS_ROW{"VerifyWithAWrongLength", "chip.verify",
                   [](writersim::CSimWriter& w) { w.InjectFault(Fault(SimFault::kExtraByte, 0x13)); },
                   WRITER_E_BAD_DATA, "验证芯片发生错误!"}),
    [](const testing::TestParamInfo<STATUS_ROW>& info) { return info.param.name; });

TEST_F(ChipTest, WriteRunsItsHooksOrLeavesTheWriteToTheScript) {
  // A reference into the live context, so hooks added later in this test take effect on the next
  // command without another load.
  Json::Value& hooks = Executor().DownloadContext().program.programData["script"];
  hooks["WriteBefore"] = "before";
  hooks["WriteAfter"] = "after";
  ASSERT_EQ(Run("chip.write").code, 1);
  EXPECT_EQ(host_.Scripts(), (std::vector<std::string>{"before", "after"}));
  // Both hooks ran around a real write: the chip now holds the program.
  EXPECT_TRUE(Sim().Chip(1)->Holds(program_));

  hooks["Write"] = "write";
  // The script's answer stands in for the result of the write, so 1 here is what makes the command
  // succeed although nothing is sent to the writer.
  host_.scriptAnswer = 1;
  Mark();
  EXPECT_EQ(Run("chip.write").code, 1);
  EXPECT_TRUE(CommandsSinceMark().empty()) << "the script wrote instead";
}

// channel and retdata are JSON values because the request accepts both numbers and strings for
// retdata; a null retdata leaves the member out. bufferId and data are compared only for rows
// whose code is 1.
struct READ_ROW {
  const char* name;
  Json::Value channel;
  Json::Value retdata;
  int code;
  int bufferId;
  bool data;
};

class BufferReadTest : public ChipTest, public testing::WithParamInterface<READ_ROW> {};

TEST_P(BufferReadTest, ChannelNamesTheBufferAndRetdataBringsItsBytes) {
  const READ_ROW& row = GetParam();
  // The chip has to hold the program first, or a chip read would have nothing to compare with
  // program_.
  ASSERT_EQ(Run("chip.write").code, 1);
  Json::Value request = Command("buffer.read");
  request["channel"] = row.channel;
  if (!row.retdata.isNull()) request["retdata"] = row.retdata;
  const HOST_REPLY reply = Run(request);
  ASSERT_EQ(reply.code, row.code) << reply.text;
  // Failed reads end here, since they have no buffer to look at.
  if (row.code != 1) return;
  EXPECT_EQ(reply.json["bufferid"].asInt(), row.bufferId);
  EXPECT_EQ(reply.json.isMember("data"), row.data);
  uint32_t size = 0;
  // Takes a copy, so the comparisons below do not depend on the executor's buffer staying as it
  // is.
  const Bytes read = *Executor().GetBuffer(row.bufferId, size);
  if (row.data) {
    EXPECT_EQ(reply.json["data"].asString(), BytesToHexString(read.data(), read.size()));
  }
  if (row.bufferId == BUFFER_WRITER) {
    // The program, then the writer's information block behind it.
    ASSERT_EQ(read.size(), 0x2400u + writersim::kInfoBlockSize);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + static_cast<long>(file_.size())), file_);
    // Reading the writer also refreshes its user configuration, and that command must come last,
    // after the buffer's own reads.
    EXPECT_EQ(CommandsSinceMark().back(), 0x0F) << "the user configuration read after it";
    EXPECT_EQ(host_.EventTexts(WCOM_EVENT_MESSAGE).back(), "读取烧录器完成！");
  } else {
    // Twice the body's read space: the program without its header block.
    EXPECT_EQ(read, program_);
    EXPECT_EQ(host_.EventTexts(WCOM_EVENT_MESSAGE).back(), "读取芯片完成!");
  }
}

// Channel names ignore case, and chip1 and dev1 lead to the same buffer. A retdata of "0" counts
// as off although it is a non-empty string. program and file are known names with nothing to read
// from the device, so they give 0, while a number out of range, a missing number or an unknown
// name gives WRITER_E_BAD_PARAM.
INSTANTIATE_TEST_SUITE_P(
    Table, BufferReadTest,
    testing::Values(READ_ROW{"Writer", "writer", 1, 1, BUFFER_WRITER, true},
                    READ_ROW{"WriterWithoutData", "WRITER", "0", 1, BUFFER_WRITER, false},
                    READ_ROW{"Chip", "chip1", Json::Value(), 1, BUFFER_FIRST_CHIP, false},
                    READ_ROW{"Device", "dev1", "1", 1, BUFFER_FIRST_CHIP, true},
                    READ_ROW{"ChipBeyondTheChannels", "chip9", 0, WRITER_E_BAD_PARAM, 0, false},
                    READ_ROW{"ChipZero", "chip0", 0, WRITER_E_BAD_PARAM, 0, false},
                    READ_ROW{"DeviceWithoutNumber", "dev", 0, WRITER_E_BAD_PARAM, 0, false},
                    READ_ROW{"Program", "program", 1, 0, 0, false}, READ_ROW{"File", "file", 1, 0, 0, false},
                    READ_ROW{"NoName", "", 1, WRITER_E_BAD_PARAM, 0, false},
                    READ_ROW{"UnknownName", "flash", 1, WRITER_E_BAD_PARAM, 0, false}),
    [](const testing::TestParamInfo<READ_ROW>& info) { return info.param.name; });

TEST_F(Mcu8V0Test, WriterBufferOfAChipThatAllowsNoReadIsRefused) {
  ASSERT_TRUE(OpenWriter());
  // The body is named in the call here, unlike the loads of the .bin samples.
  ASSERT_EQ(LoadSample("VLX32M128_demo.hex", "QFN32", "VLX32M128").code, 1);
  Mark();
  Json::Value request = Command("buffer.read");
  request["channel"] = "writer";
  const HOST_REPLY refused = Run(request);
  EXPECT_EQ(refused.code, 0);
  EXPECT_EQ(refused.json["errorMsg"].asString(), "该型号不支持读取烧录器!");
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "该型号不支持读取烧录器!");
  // The refusal comes from the body's description before anything is sent, so the writer sees no
  // command at all.
  EXPECT_TRUE(CommandsSinceMark().empty());
}

TEST_F(ChipTest, ChipReadFailuresAndStatusesAreTheReadsFailure) {
  // Status 9 is answered to the chip read command 0x15, and its reason is added to the text. The
  // unanswered read that follows has the same text without a reason.
  Sim().InjectFault(Fault(SimFault::kStatus, 0x15, 9));
  Json::Value request = Command("buffer.read");
  request["channel"] = "chip1";
  EXPECT_EQ(Run(request).code, WRITER_E_BAD_PARAM);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "读芯片数据发生错误! 原因:读取失败。");
  Sim().InjectFault(Fault(SimFault::kNoReply, 0x15));
  EXPECT_EQ(Run(request).code, WRITER_E_IO_TIMEOUT);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "读芯片数据发生错误!");
  // A chip smaller than the program's read space ends its read short of it.
  Sim().InsertChip(1, writersim::CSimChip(4096));
  EXPECT_EQ(Run(request).code, WRITER_E_BAD_DATA);
  Sim().InsertChip(1, writersim::CSimChip(4000));
  EXPECT_EQ(Run(request).code, WRITER_E_BAD_DATA);
}

// Regression: a chip read stopped in its middle left the writer there, so the next read went
// on from it and came up short.
TEST_F(ChipTest, ChipReadStoppedInItsMiddleLeavesTheNextReadWhole) {
  ASSERT_EQ(Run("chip.write").code, 1);
  Json::Value read = Command("buffer.read");
  read["channel"] = "chip1";
  read["retdata"] = 1;
  bool stopped = false;
  // Returning 0 from the event handler cancels the running command. Progress with a zero low word
  // is let pass, so that the stop falls after some data has been read. The handler stays in place
  // for the second read, where the flag keeps it from cancelling again.
  host_.onEvent = [&stopped](const WCOM_EVENT_RECORD& event) {
    if (event.kind != WCOM_EVENT_PROGRESS || stopped || (event.value & 0xFFFF) == 0) return 1;
    stopped = true;
    return 0;
  };
  EXPECT_EQ(Run(read).code, WRITER_E_CANCELLED);
  // Without this a read that was never interrupted could make the rest of the test meaningless.
  ASSERT_TRUE(stopped);
  const HOST_REPLY again = Run(read);
  ASSERT_EQ(again.code, 1) << again.text;
  const std::string hex = again.json["data"].asString();
  Bytes data;
  // Requires at least one byte, because comparing an empty range would succeed whatever the chip
  // holds.
  ASSERT_GT(HexToBytes(hex.c_str(), static_cast<int>(hex.size()), data), 0);
  const Bytes memory = Sim().Chip(1)->Memory();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin())) << "the chip read from its start";
}

// One request handed straight to Execute; check is the value it must return, 1 for accepted and 0
// for refused.
struct ATTR_ROW {
  const char* name;
  const char* method;
  const char* data;
  const char* channel;
  int check;
};

TEST_F(ChipTest, DisplayAttributesAreCheckedThenSetPerBuffer) {
  // A get lists names separated by semicolons, while a set gives name:value pairs. The method
  // ignores case, and a set needs data as well as a channel that exists.
  const ATTR_ROW rows[] = {
      {"Get", "get", "displaychar;other", "chip1", 1},
      {"SetAnyCase", "SET", "displaychar:0x2A", "writer", 1},
      {"ChipBeyondTheChannels", "set", "displaychar:1", "chip7", 0},
      {"OtherMethod", "put", "displaychar:1", "chip1", 0},
      {"NoData", "set", "", "chip1", 0},
      {"UnknownChannel", "set", "displaychar:1", "flash", 0},
  };
  for (const ATTR_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    Json::Value request = Command("dev.attr");
    request["method"] = row.method;
    request["data"] = row.data;
    request["channel"] = row.channel;
    Json::Value result;
    EXPECT_EQ(Executor().Execute(1, request, result), row.check);
  }

  Json::Value get = Command("dev.attr");
  get["method"] = "get";
  get["data"] = "displaychar;other";
  get["channel"] = "chip1";
  const HOST_REPLY got = Run(get);
  ASSERT_EQ(got.code, 1);
  // One string comes back for each name asked, in the same order. Both are empty: no display
  // character has been set for chip1, and the name other has no value either.
  EXPECT_EQ(JsonToCompactText(got.json["result"]), "[\"\",\"\"]\n");

  ASSERT_EQ(Run(Command("buffer.read")).code, WRITER_E_BAD_PARAM) << "no channel, no read";
  ASSERT_EQ(Run("chip.write").code, 1);
  Json::Value read = Command("buffer.read");
  read["channel"] = "chip1";
  ASSERT_EQ(Run(read).code, 1);
  Json::Value set = Command("dev.attr");
  set["method"] = "set";
  // The unknown name is passed over without failing the request, and the space and tab before the
  // number are skipped. 0x2A is the code of the asterisk expected below.
  set["data"] = "other:1;displaychar: \t0x2A";
  set["channel"] = "chip1";
  // Clears earlier events, so the buffer change found below must come from the set and not from
  // the chip read.
  host_.Clear();
  ASSERT_EQ(Run(set).code, 1);
  IMemoryAccess* memory = host_.Commander()->GetMemoryAccess(writerId_);
  ASSERT_NE(memory, nullptr);
  uint8_t shown[4] = {};
  ASSERT_EQ(memory->ReadMemory(BUFFER_FIRST_CHIP, 0, shown, 4), 4);
  // The four bytes differ in the program but read alike here, because the display character stands
  // in for the stored data.
  EXPECT_EQ(Bytes(shown, shown + 4), Bytes(4, '*'));
  const std::vector<WCOM_EVENT_RECORD> events = host_.Events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const WCOM_EVENT_RECORD& event) {
    return event.kind == WCOM_EVENT_BUFFER_CHANGED && event.number == BUFFER_FIRST_CHIP;
  }));

  // An empty value takes the display character away. The program's own bytes come back without
  // another read, so setting it had only changed what is shown.
  set["data"] = "displaychar:";
  ASSERT_EQ(Run(set).code, 1);
  ASSERT_EQ(memory->ReadMemory(BUFFER_FIRST_CHIP, 0, shown, 4), 4);
  EXPECT_EQ(Bytes(shown, shown + 4), Bytes(program_.begin(), program_.begin() + 4));
}

// devcmd may be a number or a string such as "0x05". ackData is null where the command fails, as
// it is read only for code 1.
struct SEND_ROW {
  const char* name;
  Json::Value devcmd;
  const char* data;
  std::optional<SIM_FAULT> fault;
  int code;
  int ackCommand;
  const char* ackData;
};

TEST_F(ChipTest, FreeCommandsGoOutAsGivenAndBringTheirReply) {
  // Data must be pairs of hexadecimal digits: "0G" and "0A0" are refused with 0. The two faults
  // belong to command 0x77 and show how a lost and a damaged reply are told apart.
  const SEND_ROW rows[] = {
      {"Acknowledged", 0x77, "0A0B", std::nullopt, 1, 0x80, ""},
      {"ReplyWithData", "0x05", "0000", std::nullopt, 1, 0x80, "0414"},
      {"NotHexadecimal", 0x77, "0G", std::nullopt, 0, 0, nullptr},
      {"OddLength", 0x77, "0A0", std::nullopt, 0, 0, nullptr},
      {"Unanswered", 0x77, "01", Fault(SimFault::kNoReply, 0x77), WRITER_E_IO_TIMEOUT, 0, nullptr},
      {"BrokenReply", 0x77, "01", Fault(SimFault::kBadCheck, 0x77), WRITER_E_BAD_DATA, 0, nullptr},
  };
  for (const SEND_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    host_.Clear();
    if (row.fault) Sim().InjectFault(*row.fault);
    Json::Value request = Command("dev.sendcmd");
    request["devcmd"] = row.devcmd;
    request["data"] = row.data;
    // A short wait is enough for the simulated writer and keeps the unanswered row from holding up
    // the test.
    request["timeout"] = 200;
    const HOST_REPLY reply = Run(request);
    EXPECT_EQ(reply.code, row.code);
    if (row.code == 1) {
      EXPECT_EQ(reply.json["ack_cmd"].asInt(), row.ackCommand);
      EXPECT_EQ(reply.json["ack_data"].asString(), row.ackData);
    }
    // Holds for the failing rows too: their caller learns of the failure from the reply alone.
    EXPECT_TRUE(host_.EventTexts(WCOM_EVENT_ERROR).empty()) << "no events of its own";
  }
  const std::vector<Bytes> requests = Sim().Requests();
  // The second byte of a request is its command. Of the five rows with 0x77, two are refused
  // before sending, which leaves three. It also shows that the unanswered and the broken command
  // were not sent again.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const Bytes& r) { return r[1] == 0x77; }), 3);

  Json::Value empty = Command("dev.sendcmd");
  empty["devcmd"] = 1;
  Json::Value result;
  EXPECT_EQ(Executor().Execute(1, empty, result), 0) << "nothing to send";
  Json::Value tooLong = Command("dev.sendcmd");
  tooLong["devcmd"] = 0x77;
  // 512 digits make 256 bytes, one more than a length byte can count. The request must fail before
  // any part of it goes out.
  tooLong["data"] = std::string(512, 'A');
  Mark();
  EXPECT_EQ(Run(tooLong).code, 0) << "more than a frame's length byte counts";
  EXPECT_TRUE(CommandsSinceMark().empty());
}

// Keeps a copy of each report, since the executor passes it only by reference during the call.
class CRecordingSink final : public mcu8v0::IMonitorReportSink {
 public:
  void OnWriteResult(const mcu8v0::MONITOR_REPORT& report) override { reports.push_back(report); }
  std::vector<mcu8v0::MONITOR_REPORT> reports;
};

TEST_F(ChipTest, MonitorModeHandsEveryWaitingReportToTheSink) {
  CRecordingSink sink;
  // Queued before the mode is entered, so a report that was already waiting must reach the sink as
  // well as the one queued later.
  Sim().QueueMonitorReport({{{1, 0}, {2, 5}, {}, {3, 0}}});
  // The second argument chooses the step: 0 enters the mode, 2 collects waiting reports and 1
  // leaves it again.
  ASSERT_EQ(Executor().SetMonitorMode(sink, 0), 1);
  EXPECT_TRUE(Sim().InMonitorMode());
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_MESSAGE).back(), "进入烧录监视状态.");
  Sim().QueueMonitorReport({{{1, 8}, {}, {}, {}}});
  // The collecting call is repeated because the reports need not be there at the first try. An
  // ASSERT cannot be used inside this lambda, since it returns a value.
  ASSERT_TRUE(testkit::WaitUntil([&] {
    EXPECT_EQ(Executor().SetMonitorMode(sink, 2), 1);
    return sink.reports.size() >= 2;
  }));
  // Exactly two, so no report was delivered twice by the repeated calls.
  ASSERT_EQ(sink.reports.size(), 2u);
  // The records are packed: their members are read by value.
  EXPECT_EQ(static_cast<int>(sink.reports[0].chips[1].chipNumber), 2);
  EXPECT_EQ(static_cast<int>(sink.reports[0].chips[1].errorCode), 5);
  // The place in the array is not the chip's number: the fourth entry was queued with number 3,
  // after an empty one.
  EXPECT_EQ(static_cast<int>(sink.reports[0].chips[3].chipNumber), 3);
  EXPECT_EQ(static_cast<int>(sink.reports[1].chips[0].errorCode), 8);
  EXPECT_EQ(static_cast<int>(sink.reports[1].firmwareVersion), 0x0414);
  // The length is given, so the text is taken without relying on a terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink.reports[1].writerId), 12), "VLWR00000001");
  ASSERT_EQ(Executor().SetMonitorMode(sink, 1), 1);
  EXPECT_FALSE(Sim().InMonitorMode());

  // Once the executor is cancelled, even entering the mode again is refused, with 0 rather than an
  // error code.
  Executor().SetCancel();
  EXPECT_EQ(Executor().SetMonitorMode(sink, 0), 0) << "a removed writer";
}

TEST_F(Mcu8V0Test, MonitorModeNeedsNewerFirmware) {
  writersim::SIM_V0_SETTINGS settings;
  // One below the 0x0414 that the default simulated writer reports and that enters the mode
  // successfully, so this tests the edge of the version check.
  settings.firmwareVersion = 0x0413;
  ASSERT_TRUE(OpenWriter(SimTransport::kHid, 0, settings));
  CRecordingSink sink;
  EXPECT_EQ(Executor().SetMonitorMode(sink, 0), WRITER_E_FIRMWARE_TOO_OLD);
  // The event says only that entering the mode failed; the cause, the firmware version, is in the
  // error text.
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "进入烧录监视状态失败!");
  EXPECT_STREQ(Executor().GetErrorText(), "烧录器固件版本不支持该操作!");
}

// bodyName is null for the .bin samples, and the HEX sample has to be given its own. transport
// lets the same steps run over HID and over the serial port.
struct SAMPLE_ROW {
  const char* file;
  const char* package;
  const char* bodyName;
  SimTransport transport;
};

// The chip a sample is for: the start of its file name.
std::string SampleBody(const SAMPLE_ROW& row) {
  // For "VLX8A04_demo.bin" this gives "VLX8A04"; a name without an underscore comes back whole.
  // The result is also used as the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const std::string name = row.file;
  return name.substr(0, name.find('_'));
}

class SampleWriteTest : public Mcu8V0Test, public testing::WithParamInterface<SAMPLE_ROW> {};

// Every sample of the program folder goes whole onto a chip of its body, with the body's areas.
TEST_P(SampleWriteTest, WholeWriteOfTheSampleSucceeds) {
  const SAMPLE_ROW& row = GetParam();
  ASSERT_TRUE(OpenWriter(row.transport));
  ASSERT_TRUE(station_.InsertBodyChip(0, SampleBody(row)));
  // The answer has to be ready before the load, in case the load asks. It chooses the application
  // and the options but not the boot part.
  prompt_.AnswerDialog("DownloadConfig", IDOK,
                       R"({"downloadApplication":1,"downloadBoot":0,"downloadOption":1,"decrypt":0})");
  const HOST_REPLY loaded = LoadSample(row.file, row.package, row.bodyName);
  ASSERT_EQ(loaded.code, 1) << loaded.text;
  // The order matters: the blank check needs the chip still unwritten, the download fills the
  // writer before it can write, and verify compares what the write left. A failed step ends the
  // test and names itself.
  for (const char* step : {"chip.checkempty", "writer.download", "chip.write", "chip.verify"}) {
    const HOST_REPLY reply = Run(step);
    ASSERT_EQ(reply.code, 1) << step << reply.text;
  }
  Json::Value read = Command("buffer.read");
  read["channel"] = "chip1";
  const HOST_REPLY reply = Run(read);
  ASSERT_EQ(reply.code, 1) << reply.text;
  uint32_t size = 0;
  const Bytes chip = *Executor().GetBuffer(BUFFER_FIRST_CHIP, size);
  const Bytes held = Sim().Chip(1)->Memory();
  // An empty read would make both comparisons below pass without comparing a byte.
  ASSERT_FALSE(chip.empty());
  // First the read is checked against the simulated chip's memory, and then the chip against the
  // program. Together they confirm the write without relying on the writer's own verify.
  EXPECT_EQ(chip, Bytes(held.begin(), held.begin() + static_cast<long>(chip.size())));
  // The program as the memory viewer shows it: a HEX file's image, not its text.
  const Bytes* program = Executor().GetBuffer(BUFFER_PROGRAM, size);
  ASSERT_NE(program, nullptr);
  // The two can differ in length, for instance where a file carries more than the chip's read
  // space, so only the common start is compared.
  const size_t compared = std::min(chip.size(), program->size());
  EXPECT_EQ(Bytes(chip.begin(), chip.begin() + static_cast<long>(compared)),
            Bytes(program->begin(), program->begin() + static_cast<long>(compared)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SampleWriteTest,
    testing::Values(SAMPLE_ROW{"VLX8A04_demo.bin", "DIP8", nullptr, SimTransport::kHid},
                    SAMPLE_ROW{"VLX8B16_demo.bin", "QFN20", nullptr, SimTransport::kSerial},
                    SAMPLE_ROW{"VLX32M128_demo.hex", "LQFP48", "VLX32M128", SimTransport::kHid}),
    [](const testing::TestParamInfo<SAMPLE_ROW>& info) { return SampleBody(info.param); });

}  // namespace

}  // namespace mcu8v0test

}  // namespace velmora
