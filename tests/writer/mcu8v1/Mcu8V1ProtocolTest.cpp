// The version 1 frame layer against the simulated version 1 writer on the virtual HID
// back-end: the handshake, blocks written in chunks, blocks read in packets, and what ends them.
#include "mcu8v1/MCU8Protocol_V1.h"

#include <gtest/gtest.h>

#include "Mcu8V1TestKit.h"
#include "common/WriterErrors.h"
#include "mcu8v1/Mcu8V1Messages.h"
#include "platform/errors.h"
#include "testkit/TimeScale.h"
#include "writer/WriterIdentify.h"

namespace velmora::mcu8v1test {

namespace {

using mcu8v1::CMCU8Protocol_V1;
using writersim::IdentifyAnswer;
using writersim::SIM_FAULT;
using writersim::SimFault;

constexpr uint8_t kFirmware = 2;

// A firmware block of that size: its version record, then bytes that differ.
Bytes FirmwareBlock(size_t size) {
  Bytes block = writersim::VersionRecord({1, 0x010300, 0x010000, 1});
  for (size_t i = block.size(); i < size; ++i) block.push_back(static_cast<uint8_t>(i * 13));
  block.resize(size);
  return block;
}

class Mcu8V1ProtocolTest : public Mcu8V1DeviceTest {
 protected:
  void SetUp() override {
    Mcu8V1DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    FreshProtocol();
  }

  // A new frame layer on the device: no abort flag, no error.
  void FreshProtocol() {
    protocol_ = std::make_unique<CMCU8Protocol_V1>(&manager_, device_);
    protocol_->SetTimeouts(QuickTimeouts());
    sink_ = CRecordingSocket();
  }
  void SetPacketSize(size_t size) {
    writersim::SIM_V1_SETTINGS settings = Sim().Settings();
    settings.packetSize = size;
    Sim().Configure(settings);
  }

  int Write(const Bytes& block, int& status) {
    return protocol_->WriteData(&status, &sink_, block.data(), static_cast<uint32_t>(block.size()),
                                &transfer_);
  }
  int Read(uint8_t kind, int& status) {
    return protocol_->ReadData(&status, &sink_, &kind, 1, &transfer_, 400);
  }
  // The requests of that command since the device was opened.
  std::vector<Bytes> RequestsOf(uint8_t command) {
    std::vector<Bytes> found;
    for (const Bytes& request : Requests()) {
      if (request.at(1) == command) found.push_back(request);
    }
    return found;
  }
  void Inject(SimFault kind, uint8_t command, int value = 0, uint32_t skip = 0) {
    SIM_FAULT fault;
    fault.kind = kind;
    fault.command = command;
    fault.value = value;
    fault.skip = skip;
    Sim().InjectFault(fault);
  }

  // The writer's status of a command message of that one operation (0 when it succeeded).
  int RunOperation(uint8_t operation) {
    Bytes message;
    mcu8v1::BuildCommandMessage(message, Bytes{operation});
    int result = 0;
    return Write(message, result) == 1 ? 0 : result;
  }

  std::unique_ptr<CMCU8Protocol_V1> protocol_;
  CRecordingSocket sink_;
  TRANSFER_CONTEXT transfer_{nullptr, "", 0};
};

TEST_F(Mcu8V1ProtocolTest, DevicePathsOfTheSecondGeneration) {
  EXPECT_EQ(CMCU8Protocol_V1::IsDevicePath("\\\\?\\HID#VID_0484&PID_5753#7"), 1);
  EXPECT_EQ(CMCU8Protocol_V1::IsDevicePath("\\\\?\\hid#vid_0484&pid_5753#7"), 0);
  EXPECT_EQ(CMCU8Protocol_V1::IsDevicePath("\\\\?\\HID#VID_0484&PID_5752#7"), 0);
  EXPECT_EQ(CMCU8Protocol_V1::IsDevicePath(""), 0);
  EXPECT_EQ(CMCU8Protocol_V1::IsDevicePath(nullptr), 0);
}

TEST_F(Mcu8V1ProtocolTest, HandshakeTakesOnlyTheWritersOwnAnswer) {
  struct ROW {
    const char* name;
    IdentifyAnswer answer;
    int result;
    int errorCode;
  } rows[] = {
      {"Correct", IdentifyAnswer::kCorrect, 1, 0},
      {"Split", IdentifyAnswer::kSplit, 1, 0},
      {"WrongTypeCode", IdentifyAnswer::kWrongTypeCode, 0, 0},
      {"WrongSecondByte", IdentifyAnswer::kWrongSecondByte, 0, 0},
      {"Silent", IdentifyAnswer::kSilent, WRITER_E_IO_TIMEOUT, WRITER_E_IO_TIMEOUT},
  };
  for (const ROW& row : rows) {
    Sim().SetIdentifyAnswer(row.answer);
    EXPECT_EQ(protocol_->Handshake(), row.result) << row.name;
    EXPECT_EQ(protocol_->GetErrorCode(), row.errorCode) << row.name;
  }
  EXPECT_EQ(Requests().front(), Bytes(std::begin(kIdentifyRequest), std::end(kIdentifyRequest)));
  Sim().SetIdentifyAnswer(IdentifyAnswer::kCorrect);
  // The handshake is the first exchange of a writer just opened.
  FreshProtocol();
  Inject(SimFault::kBadCheck, kIdentifyCommand);
  EXPECT_EQ(protocol_->Handshake(), WRITER_E_BAD_DATA);
  EXPECT_EQ(protocol_->Model(), 0);
}

TEST_F(Mcu8V1ProtocolTest, BlockOf246BytesIsOneChunkAnd247AreTwo) {
  for (const size_t size : {size_t{246}, size_t{247}}) {
    SCOPED_TRACE(size);
    const size_t before = Requests().size();
    sink_ = CRecordingSocket();
    const Bytes block = FirmwareBlock(size);
    int status = 77;
    ASSERT_EQ(Write(block, status), 1);
    EXPECT_EQ(status, 0);
    const std::vector<Bytes> all = Requests();
    const std::vector<Bytes> sent(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(sent.size(), size == 246 ? 2u : 3u);
    Bytes start = {0xA5, 0x27, 0x00, 0x0A, kFirmware, 0x00, 0x00, 0x00, static_cast<uint8_t>(size)};
    start.push_back(FrameCheckByte(start.data(), start.size()));
    EXPECT_EQ(sent[0], start);
    for (size_t chunk = 1; chunk < sent.size(); ++chunk) {
      const Bytes& frame = sent[chunk];
      ASSERT_EQ(frame.size(), 256u);
      EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9),
                (Bytes{0xA5, 0x28, 0x01, 0x00, kFirmware, 0, 0, 0, static_cast<uint8_t>(chunk - 1)}));
      EXPECT_EQ(frame.back(), FrameCheckByte(frame.data(), 255));
    }
    if (size == 247) {
      const Bytes& last = sent[2];
      EXPECT_EQ(last[9], block[246]);
      EXPECT_EQ(Bytes(last.begin() + 10, last.end() - 1), Bytes(245, 0xFF));
    }
    EXPECT_EQ(sink_.counts, std::vector<uint32_t>(sent.size() - 1, 246));
    EXPECT_EQ(Sim().LastBlock(kFirmware), block);
  }
}

TEST_F(Mcu8V1ProtocolTest, StartRefusedByStatusOrWithoutTheKindSendsNoChunk) {
  int status = 0;
  Inject(SimFault::kStatus, 0x27, 0x17);
  EXPECT_EQ(Write(FirmwareBlock(300), status), 0);
  EXPECT_EQ(status, 23);
  Inject(SimFault::kStatus, 0x27, 0x100);
  EXPECT_EQ(Write(FirmwareBlock(300), status), 0);
  EXPECT_EQ(status, -1) << "a status with byte 8 zero is the whole number, unknown";

  status = 77;
  Inject(SimFault::kWrongKind, 0x27, 9);
  EXPECT_EQ(Write(FirmwareBlock(300), status), 0);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(protocol_->GetErrorCode(), 0);
  EXPECT_TRUE(RequestsOf(0x28).empty());
  EXPECT_TRUE(sink_.counts.empty());
}

TEST_F(Mcu8V1ProtocolTest, ChunkRefusedByTheWriterStopsTheBlock) {
  int status = 0;
  Inject(SimFault::kStatus, 0x28, 8, 1);
  EXPECT_EQ(Write(FirmwareBlock(600), status), 0);
  EXPECT_EQ(status, 8);
  EXPECT_EQ(RequestsOf(0x28).size(), 2u);
  EXPECT_EQ(sink_.counts.size(), 1u);

  // A block the writer cannot use is refused with the status of processing it.
  Bytes notFirmware = FirmwareBlock(300);
  notFirmware[1] = 0xFF;
  notFirmware.resize(40);
  EXPECT_EQ(Write(notFirmware, status), 0);
  EXPECT_EQ(status, 23);
}

TEST_F(Mcu8V1ProtocolTest, SinkEndsTheBlockItsWay) {
  int status = 0;
  sink_.answers = {1, -1};
  EXPECT_EQ(Write(FirmwareBlock(1000), status), WRITER_E_CANCELLED);
  EXPECT_EQ(protocol_->GetErrorCode(), 0) << "a refusing sink is no error of the writer";
  EXPECT_EQ(RequestsOf(0x28).size(), 2u);

  sink_ = CRecordingSocket();
  sink_.answers = {0};
  EXPECT_EQ(Write(FirmwareBlock(1000), status), 1);
  EXPECT_EQ(RequestsOf(0x28).size(), 3u);
}

// Regression: a removal read as the operator's cancel, and a block whose last chunk the writer
// had taken (a chip command it carried out) answered -35, "nothing was done".
TEST_F(Mcu8V1ProtocolTest, RemovalOrStopEndsABlockOnlyBeforeItsLastChunk) {
  struct ROW {
    const char* name;
    size_t call;  // the chunk after which it happens
    bool stop;    // the manager's stop, else the writer's removal
    int result;
  } rows[] = {
      {"RemovedAfterTheFirst", 0, false, WRITER_E_IO_FAILED},
      {"StoppingAfterTheFirst", 0, true, WRITER_E_CANCELLED},
      {"RemovedAfterTheLast", 3, false, 1},
      {"StoppingAfterTheLast", 3, true, 1},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    FreshProtocol();
    manager_.stop.Reset();
    const size_t before = RequestsOf(0x28).size();
    sink_.onCall = [&](size_t call) {
      if (call != row.call) return;
      if (row.stop) {
        manager_.stop.Set();
      } else {
        protocol_->SetCancel();
      }
    };
    int status = 0;
    EXPECT_EQ(Write(FirmwareBlock(4 * 246), status), row.result);
    EXPECT_EQ(protocol_->GetErrorCode(), row.result == 1 ? 0 : row.result);
    EXPECT_EQ(RequestsOf(0x28).size() - before, row.call + 1);
    EXPECT_EQ(Write(FirmwareBlock(246), status), row.stop ? WRITER_E_CANCELLED : WRITER_E_IO_FAILED)
        << "no next block starts";
    EXPECT_EQ(RequestsOf(0x28).size() - before, row.call + 1);
  }
  manager_.stop.Reset();
}

TEST_F(Mcu8V1ProtocolTest, ReadEndsAtItsAnnouncedLength) {
  SetPacketSize(20);
  const Bytes block = Sim().ReadableBlock(0x01);
  int status = 77;
  ASSERT_EQ(Read(0x01, status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sink_.received, block);
  EXPECT_EQ(RequestsOf(0x2A).size(), (block.size() + 19) / 20);
  Bytes length = {0xA5, 0x29, 0x00, 0x0A, 0x01, 0, 0, 0, 0};
  length.push_back(FrameCheckByte(length.data(), length.size()));
  EXPECT_EQ(RequestsOf(0x29).front(), length);
}

TEST_F(Mcu8V1ProtocolTest, ReadsThatCannotBeHadAnswerTheirWay) {
  struct ROW {
    const char* name;
    SimFault fault;
    uint8_t command;
    int value;
    uint32_t skip;
    int result;
  } rows[] = {
      {"NoBlockAnnounced", SimFault::kStatus, 0x29, 1, 0, 0},
      {"SilentAtTheLength", SimFault::kNoReply, 0x29, 0, 0, WRITER_E_IO_TIMEOUT},
      {"BadCheckAtTheLength", SimFault::kBadCheck, 0x29, 0, 0, WRITER_E_BAD_DATA},
      {"FallsSilentMidway", SimFault::kNoReply, 0x2A, 0, 1, 0},
      // Regression: a frame of another code was taken for the packet (-34); it is none, and the
      // writer has stopped sending.
      {"OtherCodeIsNoPacket", SimFault::kWrongCode, 0x2A, 0x92, 1, 0},
      {"BadCheckOfAPacket", SimFault::kBadCheck, 0x2A, 0, 1, WRITER_E_BAD_DATA},
      // The short report comes padded with zeros, which the check byte does not cover.
      {"CutPacket", SimFault::kCut, 0x2A, 8, 1, WRITER_E_BAD_DATA},
  };
  SetPacketSize(20);
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    FreshProtocol();
    Inject(row.fault, row.command, row.value, row.skip);
    int status = 77;
    EXPECT_EQ(Read(0x01, status), row.result);
    EXPECT_EQ(status, 0);
  }
  // A writer without a package has no buffer to give.
  int status = 0;
  EXPECT_EQ(Read(0x03, status), 0);
}

// Regression: a refusal in place of a packet or of a length was passed over, and the read
// waited out its time without the writer's status.
TEST_F(Mcu8V1ProtocolTest, RefusalEndsATransferWithTheWritersStatus) {
  SetPacketSize(20);
  int status = 0;
  Inject(SimFault::kRefuse, 0x2A, 9, 1);
  EXPECT_EQ(Read(0x01, status), 0);
  EXPECT_EQ(status, 9);
  EXPECT_EQ(sink_.counts.size(), 1u);
  Inject(SimFault::kRefuse, 0x29, 23);
  EXPECT_EQ(Read(0x01, status), 0);
  EXPECT_EQ(status, 23);
  Inject(SimFault::kRefuse, 0x27, 8);
  EXPECT_EQ(Write(FirmwareBlock(300), status), 0);
  EXPECT_EQ(status, 8) << "the chunks' status frame in place of the start's answer";
  EXPECT_TRUE(RequestsOf(0x28).empty());
}

// Regression: a chunk's answer that came after the time a late reply was given to settle
// answered the next block's start, which was then refused.
TEST_F(Mcu8V1ProtocolTest, LateAnswerIsNotTheNextBlocksAnswer) {
  mcu8v1::MCU8V1_TIMEOUTS timeouts = QuickTimeouts();
  timeouts.chunkReplyMs = testkit::Scaled(300);
  protocol_->SetTimeouts(timeouts);
  SIM_FAULT late;
  late.kind = SimFault::kLate;
  late.command = 0x28;
  late.value = 8;
  late.pauseMs = testkit::Scaled(1500);
  Sim().InjectFault(late);
  int status = 0;
  EXPECT_EQ(Write(FirmwareBlock(100), status), WRITER_E_IO_TIMEOUT);
  timeouts.replyMs = testkit::Scaled(5000);
  protocol_->SetTimeouts(timeouts);
  const size_t identified = RequestsOf(kIdentifyCommand).size();
  EXPECT_EQ(Write(FirmwareBlock(100), status), 1);
  EXPECT_EQ(status, 0) << "the block's own answers";
  EXPECT_EQ(RequestsOf(kIdentifyCommand).size(), identified + 1) << "the identify request put them in step";
}

TEST_F(Mcu8V1ProtocolTest, WriterUnpluggedMidTransferFailsIt) {
  SetPacketSize(20);
  Inject(SimFault::kDisconnect, 0x2A, 0, 1);
  int status = 0;
  EXPECT_LT(Read(0x01, status), 0);
  EXPECT_EQ(sink_.counts.size(), 1u);
}

TEST_F(Mcu8V1ProtocolTest, ReadCutShortIsNeverWhole) {
  SetPacketSize(20);
  int status = 0;
  sink_.answers = {1, -1};
  EXPECT_EQ(Read(0x01, status), WRITER_E_CANCELLED);
  EXPECT_EQ(sink_.counts.size(), 2u);

  // The writer's removal between two packets: what came is not the block, and the device failed.
  sink_ = CRecordingSocket();
  sink_.onCall = [&](size_t) { protocol_->SetCancel(); };
  EXPECT_EQ(Read(0x01, status), WRITER_E_IO_FAILED);
  EXPECT_EQ(sink_.counts.size(), 1u);
}

TEST_F(Mcu8V1ProtocolTest, TransfersNeedTheirArguments) {
  int status = 0;
  const Bytes block = FirmwareBlock(60);
  const uint8_t kind = 1;
  SetLastError(0);
  EXPECT_EQ(protocol_->WriteData(&status, nullptr, block.data(), 60, &transfer_), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(protocol_->WriteData(nullptr, &sink_, block.data(), 60, &transfer_), 0);
  EXPECT_EQ(protocol_->WriteData(&status, &sink_, block.data(), 0, &transfer_), 0);
  EXPECT_EQ(protocol_->ReadData(&status, nullptr, &kind, 1, &transfer_, 400), 0);
  EXPECT_EQ(protocol_->ReadData(nullptr, &sink_, &kind, 1, &transfer_, 400), 0);
  CMCU8Protocol_V1 detached(&manager_, nullptr);
  EXPECT_EQ(detached.Handshake(), 0);
  EXPECT_EQ(detached.ReadData(&status, &sink_, &kind, 1, &transfer_, 400), 0);
  EXPECT_TRUE(Requests().empty());
}

// The items of a package with nothing but what every package has, and the program as the chip's
// first bytes as they stand.
Bytes PackageItems(const Bytes& program) {
  Bytes data = {0, 0, 0, 0};
  data.insert(data.end(), program.begin(), program.end());
  data.insert(data.end(), {2, 0, 0, 0, 0});
  Bytes items;
  for (const ITEM& item : std::vector<ITEM>{{0x07, {0}},
                                            {0x05, {1}},
                                            {0x05, {2}},
                                            {0x06, {1}},
                                            {0x06, {2}},
                                            {0x08, {0}},
                                            {0x0B, {0}},
                                            {0x0E, {0}},
                                            {0x04, data},
                                            {0x12, {0, 1, 3}},
                                            {0x01, {2}}}) {
    items.push_back(item.tag);
    Append32(items, static_cast<uint32_t>(item.data.size()));
    items.insert(items.end(), item.data.begin(), item.data.end());
  }
  return items;
}

TEST_F(Mcu8V1ProtocolTest, CommandMessagesRunOnThePackagedProgram) {
  CLocalClock clock({2026, 3, 2, 3, 14, 5, 0, 0});
  const Bytes items = PackageItems({1, 2, 3, 4, 5, 6, 7, 8});
  int status = 0;
  ASSERT_EQ(Write(WithCrc(items), status), 1);
  EXPECT_EQ(Sim().Program(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_DOWNLOAD), 0);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_BLANK_CHECK), 0);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_VERIFY), 10);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_WRITE), 0);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_VERIFY), 0);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_BLANK_CHECK), 4);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_ERASE), 0);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_BLANK_CHECK), 0);
  EXPECT_EQ(Sim().Operations(), (Bytes{0x20, 0x01, 0x08, 0x0C, 0x08, 0x01, 0x02, 0x01}));

  // The log counts the write; the writer buffer gives the program back.
  sink_ = CRecordingSocket();
  ASSERT_EQ(Read(mcu8v1::MCU8V1_DATA_LOG, status), 1);
  ASSERT_GE(sink_.received.size(), 22u);
  EXPECT_EQ(Read32(sink_.received, 18), 1u);
  sink_ = CRecordingSocket();
  ASSERT_EQ(Read(mcu8v1::MCU8V1_DATA_WRITER_BUFFER, status), 1);
  mcu8v1::BUFFER_HEADER header;
  ASSERT_EQ(mcu8v1::ParseBufferHeader(sink_.received, header), 1);
  EXPECT_EQ(header.data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(header.trailerByte, 2);

  // A package whose CRC is wrong is refused; its chunks overwrote what the writer had.
  Bytes broken = WithCrc(items);
  broken.back() ^= 1;
  EXPECT_EQ(Write(broken, status), 0);
  EXPECT_EQ(status, 23);
  EXPECT_TRUE(Sim().Program().empty());
}

// Regression: a package cut short left the writer with the package before it, and a write after
// it programmed the old program.
TEST_F(Mcu8V1ProtocolTest, PackageCutShortLeavesNoProgramToWrite) {
  int status = 0;
  ASSERT_EQ(Write(WithCrc(PackageItems(Bytes(600, 0x11))), status), 1);
  sink_ = CRecordingSocket();
  sink_.answers = {1, -1};
  EXPECT_EQ(Write(WithCrc(PackageItems(Bytes(600, 0x22))), status), WRITER_E_CANCELLED);
  EXPECT_TRUE(Sim().Program().empty()) << "the store is overwritten from the first chunk";
  sink_ = CRecordingSocket();
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_WRITE), 23);
  EXPECT_EQ(RunOperation(mcu8v1::MCU8V1_OP_VERIFY), 23);
  EXPECT_TRUE(Sim().Chip()->IsBlank());
}

}  // namespace

}  // namespace velmora::mcu8v1test
