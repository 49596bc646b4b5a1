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
#include <optional>
#include <vector>

#include "writersim/SimChip.h"
#include "writersim/SimMcu8Device.h"

namespace velmora {

namespace writersim {

// The 32-bit firmware version that a writer of the 16-bit firmware version reports: the same
// version in its high half, so that both read alike (0x0414 is "04.14" and "04.14.00.00").
constexpr uint32_t FirmwareProgramVersionOf(uint16_t firmwareVersion) {
  return uint32_t{firmwareVersion} << 16;
}

// Everything about the writer that the host only reads, and the choices left to a writer.
struct SIM_V0_SETTINGS {
  uint16_t firmwareVersion = 0x0414;
  std::array<uint8_t, 12> writerId = {'V', 'L', 'W', 'R', '0', '0', '0', '0', '0', '0', '0', '1'};
  // A firmware update sets both versions.
  uint32_t firmwareProgramVersion = FirmwareProgramVersionOf(0x0414);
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
  // Program data that is HEX text the writer cannot decode.
  uint8_t badProgramStatus = 23;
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
  // In monitor mode an empty report comes before every answer, as from a writer that keeps
  // reporting (one that a session which died while watching left in monitor mode).
  bool reportsBeforeAnswers = false;
  // A firmware update ends with the writer unplugged and plugged in again this long after it.
  uint32_t replugAfterUpdateMs = kReplugAfterUpdateMs;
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

class CSimWriter final : public CSimMcu8Device {
 public:
  // writerType 0, 1 or 2 picks the type code of the identify answer. One channel with a blank
  // chip of the default size, which holds every sample program.
  explicit CSimWriter(int writerType = 0);

  SIM_V0_SETTINGS Settings() const;
  void Configure(const SIM_V0_SETTINGS& settings);

  // Channels count from 1; inserting into a channel beyond the last adds empty ones before it.
  void InsertChip(size_t channel, const CSimChip& chip);
  void RemoveChip(size_t channel);
  std::optional<CSimChip> Chip(size_t channel) const;

  // The program as the writer holds it after the last download (chunks padded with 0xFF);
  // empty once a program transfer that did not close began.
  // The write configuration counts the program ("ProFileSize"), what a chip read brings
  // ("ReadRomSpace") and the chip's program space ("ProRomSpace") in 16-bit words: a chip gets
  // the buffer up to the first (the image of its HEX text when it is one) at its addresses,
  // but for the program file's header in the 64 bytes behind the program space; a chip read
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

 private:
  // A transfer ends when another request than its chunks comes, a read when another request
  // than its packets comes (the identify request too).
  void OnRequest(uint8_t command) override;
  std::vector<std::vector<uint8_t>> Execute(const std::vector<uint8_t>& frame,
                                            std::optional<int> status) override;
  // An empty monitor report.
  std::vector<uint8_t> StrayFrame() const override;
  // The status frame of a chip operation (0x81).
  std::vector<uint8_t> RefusalFrame(const std::vector<uint8_t>& request, int status) const override;
  std::vector<std::vector<uint8_t>> UnaskedBeforeAnswer() const override;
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
  std::vector<uint8_t> FinishChunks(uint8_t chunkCommand, std::vector<uint8_t>& store);
  std::vector<uint8_t> ChipOperation(uint8_t command, std::optional<int> status);
  [[nodiscard]] int BlankCheck() const;
  [[nodiscard]] int WriteChips(uint32_t& value);
  [[nodiscard]] int VerifyChips() const;
  [[nodiscard]] int ChipFailure(const std::optional<CSimChip>& chip) const;
  std::vector<uint8_t> ReadPacket(uint8_t command, std::optional<int> status);
  void EndRead();
  std::vector<uint8_t> Program() const;
  // The image the writer programs: 0, or the status of a program it cannot take.
  [[nodiscard]] int Image(std::vector<uint8_t>& image) const;
  std::vector<uint8_t> ChipReadData() const;
  std::vector<uint8_t> BufferReadData(const std::vector<uint8_t>& image) const;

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
  // The read in progress: its command, its data and the bytes already sent.
  uint8_t readCommand_ = 0;
  std::vector<uint8_t> readData_;
  size_t readOffset_ = 0;
  uint32_t goodWrites_ = 0;
  uint32_t failedWrites_ = 0;
};

}  // namespace writersim

}  // namespace velmora
