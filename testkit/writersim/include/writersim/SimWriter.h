// The device side of a simulated MCU8 version 0 writer: takes the bytes a host sends, finds the
// frames among them and answers each as the writer would, with chips in its channels, a writer
// buffer, firmware and timing stores, a monitor mode whose reports come unasked, and faults
// injected on request. Every reply byte that no host reads, and every failure status, is a
// setting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "writersim/SimChip.h"
#include "writersim/SimDevice.h"

namespace velmora {

namespace writersim {

enum class IdentifyAnswer {
  kCorrect,
  kWrongSecondByte,  // 5A 81 ...: not a writer's answer
  kWrongTypeCode,    // 5A 80 with a type code no writer has
  kSplit,            // the correct answer in pieces, with pauses between them
  kSilent,           // no answer at all
};

// The pause between the pieces of a split answer.
constexpr uint32_t kSplitPauseMs = 40;

// What goes wrong with the answer to one request.
enum class SimFault {
  kNoReply,      // the request is ignored
  kBadCheck,     // the check byte is wrong
  kSyncByte,     // the first byte is `value` (0xAA is the writers' other valid one)
  kLengthField,  // the header's length field says `value`
  kExtraByte,    // one byte more before the check byte, header and check to match
  kWrongCode,    // the reply code is `value`, the check to match
  kCut,          // only the first `value` bytes come, in a short HID report
  kSplit,        // pieces of `value` bytes with `pauseMs` before each further one
  kStrayFrame,   // a monitor report comes before the answer
  kStatus,       // the chip operation, or the read, fails with status `value`
  kDisconnect,   // the writer goes away instead of answering
};

struct SIM_FAULT {
  SimFault kind = SimFault::kNoReply;
  int value = 0;
  uint8_t command = 0;               // the command it hits; 0 for any
  uint32_t skip = 0;                 // requests it hits that pass unharmed first
  uint32_t pauseMs = kSplitPauseMs;  // kSplit: the pause before each further piece
};

// Everything about the writer that the host only reads, and the choices left to a writer.
struct SIM_V0_SETTINGS {
  uint16_t firmwareVersion = 0x0414;
  std::array<uint8_t, 12> writerId = {'V', 'L', 'W', 'R', '0', '0', '0', '0', '0', '0', '0', '1'};
  uint32_t firmwareProgramVersion = 0x01000203;
  uint32_t timingProgramVersion = 0x02000105;
  // Every reply byte that no host reads.
  uint8_t unreadByte = 0x00;
  // Statuses of failed chip operations.
  uint8_t noChipStatus = 1;
  uint8_t idFailStatus = 2;
  uint8_t blankFailStatus = 4;
  uint8_t writeFailStatus = 8;
  uint8_t verifyFailStatus = 10;
  uint8_t noProgramStatus = 23;
  // The frame that ends a read whose data filled its last packet: for a chip 0x8D (status 0)
  // or 0x81, for the writer buffer 0x8C or 0x8D.
  uint8_t chipReadEnd = 0x8D;
  uint8_t bufferReadEnd = 0x8C;
  // The program summary's bytes after its checksum.
  std::array<uint8_t, 8> summaryBytes = {};
  std::array<uint8_t, 4> summaryWord = {};
  // A writer-buffer read brings the program, then its information block at the next 1024-byte
  // boundary moved on by this shift (256 and 2 are what some chips' readers add).
  uint32_t infoBlockShift = 0;
};

// The information block behind the program in a writer-buffer read: the last code-option word
// (big-endian, 0xFFFFFFFF before one came) at offset 16, the 16-bit sum of the program's bytes
// (big-endian) at offset 20, 0xFF elsewhere.
constexpr size_t kInfoBlockSize = 32;
constexpr size_t kInfoBlockCodeWord = 16;
constexpr size_t kInfoBlockChecksum = 20;

// One chip of a monitor report: its number (0 no chip) and its error code.
struct SIM_MONITOR_CHIP {
  uint8_t chipNumber = 0;
  uint8_t errorCode = 0;
};
using SIM_MONITOR_REPORT = std::array<SIM_MONITOR_CHIP, 4>;

class CSimWriter final : public ISimDevice {
 public:
  // writerType 0, 1 or 2 picks the type code of the identify answer. One channel with a blank
  // chip of the default size, which holds every sample program.
  explicit CSimWriter(int writerType = 0);
  ~CSimWriter() override;
  CSimWriter(const CSimWriter&) = delete;
  CSimWriter& operator=(const CSimWriter&) = delete;

  void SetIdentifyAnswer(IdentifyAnswer answer);
  SIM_V0_SETTINGS Settings() const;
  void Configure(const SIM_V0_SETTINGS& settings);

  // Channels count from 1; inserting into a channel beyond the last adds empty ones before it.
  void InsertChip(size_t channel, const CSimChip& chip);
  void RemoveChip(size_t channel);
  std::optional<CSimChip> Chip(size_t channel) const;

  // The program as the writer holds it after the last download (chunks padded with 0xFF).
  // The write configuration counts the program ("ProFileSize") and what a chip read brings
  // ("ReadRomSpace") in 16-bit words: a chip gets the buffer up to the first, a chip read
  // gives the chip up to the second.
  std::vector<uint8_t> WriterBuffer() const;
  void SetWriterBuffer(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> FirmwareImage() const;
  std::vector<uint8_t> TimingData() const;
  uint16_t HostNumber() const;
  // The payload of the last request with that command; empty when none came.
  std::vector<uint8_t> LastPayload(uint8_t command) const;
  bool InMonitorMode() const;
  // Chips written without and with a failure.
  std::pair<uint32_t, uint32_t> WriteCounts() const;

  // Sent at once in monitor mode, else when monitor mode starts.
  void QueueMonitorReport(const SIM_MONITOR_REPORT& report);
  // Sent at once, whatever the host is doing.
  void SendUnsolicited(const std::vector<uint8_t>& bytes);
  // Faults wait in the order given; each hits one request.
  void InjectFault(const SIM_FAULT& fault);

  // Bytes outside frames (the padding of HID reports) are skipped; frames with a wrong check
  // byte get no answer.
  std::vector<REPLY_PIECE> Receive(const uint8_t* bytes, size_t count) override;
  int WakeDescriptor() const override { return wake_; }
  std::vector<REPLY_PIECE> TakeUnsolicited() override;
  // Every whole frame received so far, in order.
  std::vector<std::vector<uint8_t>> Requests() const;

  // A reply frame: 5A, the code, the length, the payload and the check byte.
  static std::vector<uint8_t> ReplyFrame(uint8_t code, const std::vector<uint8_t>& payload);

 private:
  std::vector<REPLY_PIECE> Answer(const std::vector<uint8_t>& frame);
  std::optional<SIM_FAULT> TakeFault(uint8_t command);
  std::vector<REPLY_PIECE> IdentifyReply() const;
  // The frames that answer the request: the reply first.
  std::vector<std::vector<uint8_t>> Execute(const std::vector<uint8_t>& frame, std::optional<int> status);
  std::vector<uint8_t> Ack() const;
  std::vector<uint8_t> Unread(size_t count) const;
  std::vector<uint8_t> DeviceState(const std::vector<uint8_t>& payload);
  std::vector<uint8_t> DeviceInfo() const;
  std::vector<uint8_t> ProgramSummary() const;
  std::vector<uint8_t> MonitorState() const;
  std::vector<uint8_t> MonitorReportFrame(const SIM_MONITOR_REPORT& report) const;
  // A transfer is the run of one command's chunks that its closing frame ends. Its chunks carry
  // no number, so the writer starts a transfer at the first chunk after any other request and
  // drops what an unfinished one left; every download sends other requests before its chunks.
  void FollowTransfer(uint8_t command);
  std::vector<uint8_t> FinishChunks(uint8_t chunkCommand, std::vector<uint8_t>& store);
  std::vector<uint8_t> ChipOperation(uint8_t command, std::optional<int> status);
  [[nodiscard]] int BlankCheck() const;
  [[nodiscard]] int WriteChips(uint32_t& value);
  [[nodiscard]] int VerifyChips() const;
  [[nodiscard]] int ChipFailure(const std::optional<CSimChip>& chip) const;
  std::vector<uint8_t> ReadPacket(uint8_t command, std::optional<int> status);
  void EndRead();
  std::vector<uint8_t> Program() const;
  std::vector<uint8_t> ChipReadData() const;
  std::vector<uint8_t> BufferReadData() const;
  void PostUnsolicited(std::vector<uint8_t> frame);

  mutable std::mutex mutex_;
  const int writerType_;
  const int wake_;
  IdentifyAnswer identify_ = IdentifyAnswer::kCorrect;
  SIM_V0_SETTINGS settings_;
  std::vector<std::optional<CSimChip>> chips_;
  std::vector<uint8_t> writerBuffer_;
  std::vector<uint8_t> firmware_;
  std::vector<uint8_t> timing_;
  std::vector<uint8_t> userConfig_;
  // The chunk command of the transfer in progress (0 none) and what its chunks brought.
  uint8_t transfer_ = 0;
  std::vector<uint8_t> staged_;
  std::map<uint8_t, std::vector<uint8_t>> lastPayload_;
  uint16_t hostNumber_ = 0;
  uint16_t announcedVersion_ = 0;
  bool monitoring_ = false;
  std::deque<SIM_MONITOR_REPORT> heldReports_;
  std::vector<REPLY_PIECE> unsolicited_;
  // The read in progress: its command, its data and the bytes already sent.
  uint8_t readCommand_ = 0;
  std::vector<uint8_t> readData_;
  size_t readOffset_ = 0;
  uint32_t goodWrites_ = 0;
  uint32_t failedWrites_ = 0;
  std::vector<SIM_FAULT> faults_;
  std::vector<uint8_t> pending_;
  std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace writersim

}  // namespace velmora
