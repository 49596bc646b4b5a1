/*
 * Plays the device side of a chip writer's request protocol, answering each request with reply
 * frames built from simulated chips, buffers and settings. Execute files every payload under its
 * command, and later requests look up the model information, write configuration and download
 * record there. Chunks gather in a staging buffer until a closing frame moves them into their
 * store; chip operations then derive the image to program from the writer buffer. OnRequest tracks
 * which transfer or read is under way and has to see a request before Execute does, or the first
 * chunk would be staged and then cleared.
 */
#include "writersim/SimWriter.h"

#include <algorithm>
#include <utility>

#include "writer/WriterIdentify.h"
#include "writersim/SimProgramImage.h"

namespace velmora {

namespace writersim {

namespace {

// The command sits at index 1 of these header bytes, and one more byte follows the payload at the
// end of the frame.
constexpr size_t kHeaderSize = 4;
// The most data bytes one read packet carries.
constexpr size_t kPacketSize = 256;
// The stored user configuration keeps this length whatever the host sends, so reading it back
// gives a reply of fixed size.
constexpr size_t kUserConfigSize = 64;

// Requests of the version 0 writer.
enum : uint8_t {
  kHostParameter = 0x01,
  kFirmwareChunk = 0x03,
  kDeviceState = 0x05,
  kDeviceInfo = 0x06,
  kProgramSummary = 0x07,
  kUserConfig = 0x08,
  kWriteConfig = 0x09,
  kFinishDownload = 0x0A,
  kMonitorState = 0x0B,
  kStartMonitor = 0x0D,
  kStopMonitor = 0x0E,
  kReadUserConfig = 0x0F,
  kModelInfo = 0x10,
  kCheckEmpty = 0x11,
  kWriteChip = 0x12,
  kVerifyChip = 0x13,
  kReadChip = 0x15,
  kProgramChunk = 0x16,
  kRollCode = 0x18,
  kTimingChunk = 0x1A,
  kChipInfo = 0x20,
  kReadBuffer = 0x26,
  kCodeOption = 0x9F,
  kTimingDone = 0x8D,
  kFirmwareDone = 0x8E,
  kProgramDone = 0xC8,
  kCodeOptionEx = 0xE0,
};

// Reply codes.
enum : uint8_t {
  kDone = 0x80,
  kDoneWithStatus = 0x81,
  kChipData = 0x84,
  kBufferData = 0x85,
  kDeviceInfoReply = 0x89,
  kSummaryReply = 0x8A,
  kFinishReply = 0x8B,
  kMonitorStateReply = 0x8C,
  // Shares its value with kMonitorStateReply, so the code alone does not tell the two replies
  // apart; the request being answered does.
  kBufferEnd = 0x8C,
  kStatusEnd = 0x8D,
  kMonitorStarted = 0x90,
  kMonitorStopped = 0x91,
  kMonitorReport = 0x92,
  kCodeOptionExReply = 0xF0,
};

// The information block of a writer-buffer read lies at a boundary of this many bytes.
constexpr size_t kInfoBoundary = 1024;
// The room behind the program space for the program file's header: the model information
// gives the writer the program's bytes and this many more.
constexpr size_t kFileHeaderRoom = 64;

// The model record's memory-type byte of a FLASH chip, which the writer erases before writing.
constexpr uint8_t kFlashMemory = 0x11;

// Appends the most significant byte first: 0x00012345 becomes 00 01 23 45.
void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Reads big-endian and stops at the end of the bytes. A cut-off value is not scaled up: with just
// 12 34 left the result is 0x1234, and with nothing left it is 0.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) value = value << 8 | bytes[i];
  return value;
}

// Unlike Get32, gives 0 unless both bytes are present.
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes.size() < at + 2 ? 0 : static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The bytes of the write configuration's word count at that payload offset (the count less one).
size_t ConfiguredBytes(const std::vector<uint8_t>& config, size_t at) {
  // Widening to 64 bits before adding keeps a stored 0xFFFFFFFF from wrapping to a count of zero.
  // A stored 0x0FFF means 0x1000 words, so 8192 bytes. A missing field would read as one word,
  // which is why callers check the payload's length first.
  return static_cast<size_t>(2 * (uint64_t{Get32(config, at)} + 1));
}

}  // namespace

// A type outside 0 to 2 falls back to the first type code. The chip list starts with one slot and
// never shrinks afterwards, which the code that indexes chips_[0] relies on.
CSimWriter::CSimWriter(int writerType)
    : CSimMcu8Device(velmora::kWriterTypeCodes[writerType >= 0 && writerType < 3 ? writerType : 0]),
      chips_(1, CSimChip()),
      userConfig_(kUserConfigSize, 0xFF) {}

SIM_V0_SETTINGS CSimWriter::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

// Replaces the settings as a whole, including the firmware version a simulated update may have
// changed. To alter one field, start from what Settings returns.
void CSimWriter::Configure(const SIM_V0_SETTINGS& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

// Channels count from 1, and channel 0 is ignored. Inserting at channel 3 when there is one slot
// adds slots 2 and 3 and leaves 2 empty; an empty slot then makes chip operations report a missing
// chip.
void CSimWriter::InsertChip(size_t channel, const CSimChip& chip) {
  std::lock_guard lock(mutex_);
  if (channel == 0) return;
  if (chips_.size() < channel) chips_.resize(channel);
  chips_[channel - 1] = chip;
}

// Empties the slot but keeps it in the list, so the channel still takes part in chip operations
// and fails them with noChipStatus.
void CSimWriter::RemoveChip(size_t channel) {
  std::lock_guard lock(mutex_);
  if (channel != 0 && channel <= chips_.size()) chips_[channel - 1].reset();
}

// Hands out a copy, so changes to it do not reach the simulated chip. A channel that does not
// exist and an empty slot both give nullopt.
std::optional<CSimChip> CSimWriter::Chip(size_t channel) const {
  std::lock_guard lock(mutex_);
  if (channel == 0 || channel > chips_.size()) return std::nullopt;
  return chips_[channel - 1];
}

std::vector<uint8_t> CSimWriter::WriterBuffer() const {
  std::lock_guard lock(mutex_);
  return writerBuffer_;
}

// Bypasses the transfer logic: the stored write configuration still limits how much of these bytes
// counts as program, and the last download record stays in place.
void CSimWriter::SetWriterBuffer(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  writerBuffer_ = bytes;
}

std::vector<uint8_t> CSimWriter::FirmwareImage() const {
  std::lock_guard lock(mutex_);
  return firmware_;
}

std::vector<uint8_t> CSimWriter::TimingData() const {
  std::lock_guard lock(mutex_);
  return timing_;
}

uint16_t CSimWriter::HostNumber() const {
  std::lock_guard lock(mutex_);
  return hostNumber_;
}

// An empty result can mean that the command never came or that it came without a payload. The
// download record is also forgotten when a new program transfer starts.
std::vector<uint8_t> CSimWriter::LastPayload(uint8_t command) const {
  std::lock_guard lock(mutex_);
  const auto found = lastPayload_.find(command);
  return found == lastPayload_.end() ? std::vector<uint8_t>() : found->second;
}

bool CSimWriter::InMonitorMode() const {
  std::lock_guard lock(mutex_);
  return monitoring_;
}

std::pair<uint32_t, uint32_t> CSimWriter::WriteCounts() const {
  std::lock_guard lock(mutex_);
  return {goodWrites_, failedWrites_};
}

// Outside monitor mode the report waits in a queue, which the next start request sends in order of
// arrival.
void CSimWriter::QueueMonitorReport(const SIM_MONITOR_REPORT& report) {
  std::lock_guard lock(mutex_);
  if (monitoring_) {
    PostUnsolicited(MonitorReportFrame(report));
  } else {
    heldReports_.push_back(report);
  }
}

std::vector<uint8_t> CSimWriter::StrayFrame() const { return MonitorReportFrame({}); }

// Has the same layout as a failed chip operation's reply: the status byte, then a 32-bit value,
// here zero.
std::vector<uint8_t> CSimWriter::RefusalFrame(const std::vector<uint8_t>&, int status) const {
  std::vector<uint8_t> payload = {static_cast<uint8_t>(status)};
  Put32(payload, 0);
  return ReplyFrame(kDoneWithStatus, payload);
}

std::vector<std::vector<uint8_t>> CSimWriter::UnaskedBeforeAnswer() const {
  if (!monitoring_ || !settings_.reportsBeforeAnswers) return {};
  return {MonitorReportFrame({})};
}

// The frame must hold at least the header and the trailing byte, or the payload range would run
// backwards. A given status matters to chip operations and read packets; the other requests ignore
// it.
std::vector<std::vector<uint8_t>> CSimWriter::Execute(const std::vector<uint8_t>& frame,
                                                      std::optional<int> status) {
  const uint8_t command = frame[1];
  const std::vector<uint8_t> payload(frame.begin() + kHeaderSize, frame.end() - 1);
  lastPayload_[command] = payload;
  switch (command) {
    case kHostParameter:
      hostNumber_ = Get16(payload, 0);
      return {Ack()};
    case kDeviceState:
      return {DeviceState(payload)};
    case kDeviceInfo:
      return {DeviceInfo()};
    case kProgramSummary:
      return {ProgramSummary()};
    case kUserConfig:
      userConfig_ = payload;
      // Pads a short configuration with 0xFF and cuts a longer one.
      userConfig_.resize(kUserConfigSize, 0xFF);
      return {Ack()};
    case kFinishDownload:
      return {ReplyFrame(kFinishReply, payload)};
    case kMonitorState:
      return {MonitorState()};
    case kStartMonitor: {
      // The start reply goes first, followed by the held reports. Each one leaves the queue as it
      // is framed, so a second start does not repeat it.
      monitoring_ = true;
      std::vector<std::vector<uint8_t>> frames = {ReplyFrame(kMonitorStarted, Unread(1))};
      for (; !heldReports_.empty(); heldReports_.pop_front())
        frames.push_back(MonitorReportFrame(heldReports_.front()));
      return frames;
    }
    case kStopMonitor:
      monitoring_ = false;
      return {ReplyFrame(kMonitorStopped, Unread(1))};
    case kReadUserConfig:
      return {ReplyFrame(kReadUserConfig, userConfig_)};
    case kModelInfo:
    case kRollCode:
      return {ReplyFrame(kDone, Unread(2))};
    case kCheckEmpty:
    case kWriteChip:
    case kVerifyChip:
      return {ChipOperation(command, status)};
    case kReadChip:
    case kReadBuffer:
      return {ReadPacket(command, status)};
    case kFirmwareChunk:
    case kProgramChunk:
    case kTimingChunk:
      // The three kinds of chunk share one staging buffer; OnRequest empties it when the kind
      // changes, so they do not mix.
      staged_.insert(staged_.end(), payload.begin(), payload.end());
      return {Ack()};
    case kFirmwareDone:
      return {FinishChunks(kFirmwareChunk, firmware_)};
    case kProgramDone:
      return {FinishChunks(kProgramChunk, writerBuffer_)};
    case kTimingDone:
      return {FinishChunks(kTimingChunk, timing_)};
    case kCodeOptionEx:
      return {ReplyFrame(kCodeOptionExReply, Unread(3))};
    default:
      // The write configuration, chip information and code option end up here: storing their
      // payload above is all that later requests need.
      return {Ack()};
  }
}

std::vector<uint8_t> CSimWriter::Ack() const { return ReplyFrame(kDone, {}); }

std::vector<uint8_t> CSimWriter::Unread(size_t count) const {
  return std::vector<uint8_t>(count, settings_.unreadByte);
}

std::vector<uint8_t> CSimWriter::DeviceState(const std::vector<uint8_t>& payload) {
  // Only remembered here; the version takes effect when a firmware transfer closes. A payload too
  // short for it gives 0, which counts as no announcement.
  announcedVersion_ = Get16(payload, 0);
  return ReplyFrame(kDone, {static_cast<uint8_t>(settings_.firmwareVersion >> 8),
                            static_cast<uint8_t>(settings_.firmwareVersion)});
}

std::vector<uint8_t> CSimWriter::DeviceInfo() const {
  std::vector<uint8_t> payload = Unread(1);
  payload.insert(payload.end(), settings_.writerId.begin(), settings_.writerId.end());
  Put32(payload, settings_.firmwareProgramVersion);
  Put32(payload, settings_.timingProgramVersion);
  return ReplyFrame(kDeviceInfoReply, payload);
}

std::vector<uint8_t> CSimWriter::ProgramSummary() const {
  // The chip name is the one the last chip-information request gave: its length byte, then
  // the text.
  const auto info = lastPayload_.find(kChipInfo);
  const uint8_t nameLength = info == lastPayload_.end() || info->second.empty() ? 0 : info->second[0];
  std::vector<uint8_t> payload = Unread(1);
  payload.push_back(nameLength);
  payload.push_back(settings_.unreadByte);
  for (size_t i = 0; i < 30; ++i) {
    // The text starts at index 2 of the request. A length of 8 copies bytes 2 to 9 and leaves the
    // other 22 of the 30 bytes zero. The second bound covers a length byte that claims more text
    // than came.
    const bool inName = info != lastPayload_.end() && i < nameLength && i + 2 < info->second.size();
    payload.push_back(inName ? info->second[i + 2] : 0);
  }
  // The checksum is the CRC of the last download record.
  const auto record = lastPayload_.find(kFinishDownload);
  // Reads as zero once a new program transfer has started, because OnRequest drops the record
  // then.
  Put32(payload, record == lastPayload_.end() ? 0 : Get32(record->second, 2));
  payload.insert(payload.end(), settings_.summaryBytes.begin(), settings_.summaryBytes.end());
  payload.insert(payload.end(), settings_.summaryWord.begin(), settings_.summaryWord.end());
  Put32(payload, goodWrites_);
  Put32(payload, failedWrites_);
  return ReplyFrame(kSummaryReply, payload);
}

std::vector<uint8_t> CSimWriter::MonitorState() const {
  std::vector<uint8_t> payload = Unread(1);
  const auto record = lastPayload_.find(kFinishDownload);
  // Echoes bytes 1 to 9 of the download record in their own positions, with zeros for those
  // absent; the filler byte stands where byte 0 was.
  for (size_t i = 1; i <= 9; ++i) {
    const bool known = record != lastPayload_.end() && i < record->second.size();
    payload.push_back(known ? record->second[i] : 0);
  }
  return ReplyFrame(kMonitorStateReply, payload);
}

std::vector<uint8_t> CSimWriter::MonitorReportFrame(const SIM_MONITOR_REPORT& report) const {
  std::vector<uint8_t> payload = Unread(1);
  for (const SIM_MONITOR_CHIP& chip : report) {
    payload.push_back(chip.chipNumber);
    payload.push_back(settings_.unreadByte);
    payload.push_back(chip.errorCode);
  }
  return ReplyFrame(kMonitorReport, payload);
}

// Any other command ends a read, so the next read starts over with fresh data. Staged chunks
// survive more chunks of the same kind and a closing frame; everything else, even a state query
// between two chunks, discards them.
void CSimWriter::OnRequest(uint8_t command) {
  if (command != readCommand_) EndRead();
  const bool chunk = command == kFirmwareChunk || command == kProgramChunk || command == kTimingChunk;
  const bool closing = command == kFirmwareDone || command == kProgramDone || command == kTimingDone;
  if (command == transfer_ || (closing && transfer_ != 0)) return;
  staged_.clear();
  transfer_ = chunk ? command : 0;
  // A writer overwrites its store as the chunks come: from the first one on, the program it
  // held is gone, and so is the record of its download, until a transfer closes whole.
  if (transfer_ == kProgramChunk) {
    writerBuffer_.clear();
    lastPayload_.erase(kFinishDownload);
  }
}

// If the closing frame does not match the open transfer, or none is open, the store ends up empty:
// kProgramDone after firmware chunks clears the writer buffer and drops those chunks.
std::vector<uint8_t> CSimWriter::FinishChunks(uint8_t chunkCommand, std::vector<uint8_t>& store) {
  // A closing frame keeps only the chunks of its own transfer.
  store = transfer_ == chunkCommand ? std::move(staged_) : std::vector<uint8_t>();
  // A moved-from vector has no guaranteed content, so it is cleared before the next transfer
  // appends to it.
  staged_.clear();
  transfer_ = 0;
  if (chunkCommand == kFirmwareChunk && !store.empty()) {
    // A firmware update takes the version announced before it, and the writer runs it once the
    // operator has unplugged it and plugged it in again.
    if (announcedVersion_ != 0) {
      settings_.firmwareVersion = announcedVersion_;
      settings_.firmwareProgramVersion = FirmwareProgramVersionOf(announcedVersion_);
    }
    // Posted for every non-empty firmware transfer, even if no version was announced and the
    // reported one stays as it was.
    PostReplug(settings_.replugAfterUpdateMs);
  }
  return Ack();
}

// A given status replaces the operation altogether: no chip is touched and no write is counted.
// The 32-bit value is the checksum after a write and zero for the other two operations.
std::vector<uint8_t> CSimWriter::ChipOperation(uint8_t command, std::optional<int> status) {
  uint32_t value = 0;
  int result = 0;
  if (status) {
    result = *status;
  } else if (command == kCheckEmpty) {
    result = BlankCheck();
  } else if (command == kWriteChip) {
    result = WriteChips(value);
  } else {
    result = VerifyChips();
  }
  std::vector<uint8_t> payload = {static_cast<uint8_t>(result)};
  Put32(payload, value);
  return ReplyFrame(result == 0 ? kDone : kDoneWithStatus, payload);
}

// The ID comparison applies when the chip has an ID and the model information is long enough;
// otherwise a chip that is present passes.
int CSimWriter::ChipFailure(const std::optional<CSimChip>& chip) const {
  if (!chip) return settings_.noChipStatus;
  const auto model = lastPayload_.find(kModelInfo);
  if (chip->Id() && model != lastPayload_.end() && model->second.size() >= 3 &&
      !std::equal(chip->Id()->begin(), chip->Id()->end(), model->second.begin())) {
    return settings_.idFailStatus;
  }
  return 0;
}

// Stops at the first channel that fails, so a single empty slot fails the whole check.
int CSimWriter::BlankCheck() const {
  for (const std::optional<CSimChip>& chip : chips_) {
    const int failure = ChipFailure(chip);
    if (failure != 0) return failure;
    if (!chip->IsBlank()) return settings_.blankFailStatus;
  }
  return 0;
}

// Goes on to the remaining channels after a failure and returns the first one. With slots good,
// empty, good, the good count rises by two and the result is noChipStatus; an empty slot enters
// neither count. An unusable program returns before any chip is touched.
int CSimWriter::WriteChips(uint32_t& value) {
  std::vector<uint8_t> program;
  const int unusable = Image(program);
  if (unusable != 0) return unusable;
  const auto model = lastPayload_.find(kModelInfo);
  const bool flash =
      model != lastPayload_.end() && model->second.size() > 5 && model->second[5] == kFlashMemory;
  int result = 0;
  for (std::optional<CSimChip>& chip : chips_) {
    int failure = ChipFailure(chip);
    if (failure == 0) {
      // Comes after the ID check, so a chip of the wrong model keeps its content. Other memory
      // types are programmed over what they already hold.
      if (flash) chip->Erase();
      if (!chip->Program(program)) failure = settings_.writeFailStatus;
    }
    if (chip) ++(failure == 0 ? goodWrites_ : failedWrites_);
    if (result == 0) result = failure;
  }
  // Covers the first channel alone, over the image's length, and is reported even if that chip's
  // write failed.
  if (chips_[0]) value = chips_[0]->Checksum(program.size());
  return result;
}

// Builds the image anew from the buffer and the stored configuration, so a configuration sent
// since the write changes what the chips are compared with.
int CSimWriter::VerifyChips() const {
  std::vector<uint8_t> program;
  const int unusable = Image(program);
  if (unusable != 0) return unusable;
  for (const std::optional<CSimChip>& chip : chips_) {
    const int failure = ChipFailure(chip);
    if (failure != 0) return failure;
    if (!chip->Holds(program)) return settings_.verifyFailStatus;
  }
  return 0;
}

std::vector<uint8_t> CSimWriter::Program() const {
  // The write configuration tells how much of the buffer is program ("ProFileSize" - 1 words).
  const auto config = lastPayload_.find(kWriteConfig);
  // Starts from the whole buffer, which applies when no complete count came. The count takes bytes
  // 6 to 9, hence the minimum of 10. A stored 0x0FFF limits a buffer of 8448 bytes to 8192, and a
  // count beyond the buffer is capped at its size.
  size_t size = writerBuffer_.size();
  if (config != lastPayload_.end() && config->second.size() >= 10)
    size = std::min(size, ConfiguredBytes(config->second, 6));
  return {writerBuffer_.begin(), writerBuffer_.begin() + static_cast<long>(size)};
}

// Returns 0 with the image filled in, or the status to report. Writing and verifying both go
// through here, so they agree on which bytes belong on the chip.
int CSimWriter::Image(std::vector<uint8_t>& image) const {
  const std::vector<uint8_t> program = Program();
  if (program.empty()) return settings_.noProgramStatus;
  if (!ProgramImage(program, image)) return settings_.badProgramStatus;
  // The program file's header right behind the chip's program space ("ProRomSpace" - 1 words),
  // which the model information counts, stays with the writer: the chip never gets it.
  const auto config = lastPayload_.find(kWriteConfig);
  if (config != lastPayload_.end() && config->second.size() >= 18) {
    const size_t space = ConfiguredBytes(config->second, 14);
    // Where the data ends: the chunks' 0xFF padding writes nothing.
    const size_t end = static_cast<size_t>(
        std::find_if(image.rbegin(), image.rend(), [](uint8_t byte) { return byte != 0xFF; }).base() -
        image.begin());
    // With a space of 8192 bytes, data ending at 8200 is within the header room, so the image is
    // cut to 8192. Data ending at 9000 reaches past 8256: the length stays, and just bytes 8192 to
    // 8255 are blanked. The fill cannot overrun, since the data's end lies beyond the header room
    // and inside the image.
    if (end <= space + kFileHeaderRoom) {
      image.resize(std::min(image.size(), space));
    } else if (space < image.size()) {
      std::fill_n(image.begin() + static_cast<long>(space), kFileHeaderRoom, 0xFF);
    }
  }
  return image.empty() ? settings_.noProgramStatus : 0;
}

// Needs a chip in the first slot, which ReadPacket checks beforehand. The kLargestRead limit
// applies when no configured size came; a configured size is capped by the memory alone.
std::vector<uint8_t> CSimWriter::ChipReadData() const {
  // A chip reads as far as the write configuration's "ReadRomSpace" - 1 words say.
  const std::vector<uint8_t>& memory = chips_[0]->Memory();
  const auto config = lastPayload_.find(kWriteConfig);
  size_t size = std::min(memory.size(), CSimChip::kLargestRead);
  if (config != lastPayload_.end() && config->second.size() >= 14)
    size = std::min(memory.size(), ConfiguredBytes(config->second, 10));
  return {memory.begin(), memory.begin() + static_cast<long>(size)};
}

// Lays out the image, 0xFF padding and then the information block. An empty image gets no block,
// so its read ends at the first request.
std::vector<uint8_t> CSimWriter::BufferReadData(const std::vector<uint8_t>& image) const {
  std::vector<uint8_t> data = image;
  if (data.empty()) return data;
  uint32_t sum = 0;
  for (const uint8_t byte : data) sum += byte;
  // Rounds up to a full boundary: 3000 bytes give 3072, while exactly 2048 stay 2048. The shift
  // setting then moves the block away from that place.
  const size_t boundary = (data.size() + kInfoBoundary - 1) / kInfoBoundary * kInfoBoundary;
  data.resize(boundary + settings_.infoBlockShift, 0xFF);
  std::vector<uint8_t> block(kInfoBlockSize, 0xFF);
  const auto word = lastPayload_.find(kCodeOption);
  if (word != lastPayload_.end())
    std::copy_n(word->second.begin(), std::min<size_t>(word->second.size(), 4),
                block.begin() + kInfoBlockCodeWord);
  // The low 16 bits of the image's byte sum, high byte first. The sum was taken before padding, so
  // the 0xFF filler does not count.
  block[kInfoBlockChecksum] = static_cast<uint8_t>(sum >> 8);
  block[kInfoBlockChecksum + 1] = static_cast<uint8_t>(sum);
  data.insert(data.end(), block.begin(), block.end());
  return data;
}

std::vector<uint8_t> CSimWriter::ReadPacket(uint8_t command, std::optional<int> status) {
  const bool chipRead = command == kReadChip;
  if (status || (chipRead && !chips_[0])) {
    // Returns without touching the read's position, so after a given status in mid-read the next
    // request gets the packet that was due.
    const int code = status ? *status : settings_.noChipStatus;
    return ReplyFrame(kStatusEnd, {static_cast<uint8_t>(code)});
  }
  // A read takes its data once, when it starts, and hands it out packet by packet.
  if (readCommand_ != command) {
    // The writer's buffer reads as the image it programs.
    std::vector<uint8_t> image;
    if (!chipRead && !ProgramImage(Program(), image))
      return ReplyFrame(kStatusEnd, {settings_.badProgramStatus});
    // Keeps a copy, so a chip exchanged or a setting changed during the read does not alter the
    // packets still to come.
    readData_ = chipRead ? ChipReadData() : BufferReadData(image);
    readCommand_ = command;
    readOffset_ = 0;
  }
  // The inner minimum keeps the unsigned subtraction from wrapping. 600 bytes go out as 256, 256
  // and 88.
  const size_t count = std::min(kPacketSize, readData_.size() - std::min(readOffset_, readData_.size()));
  if (count == 0) {
    EndRead();
    const uint8_t end = chipRead ? settings_.chipReadEnd : settings_.bufferReadEnd;
    // The buffer-end code travels without a payload; any other end code carries one zero byte.
    return end == kBufferEnd ? ReplyFrame(end, {}) : ReplyFrame(end, {0});
  }
  const auto from = readData_.begin() + static_cast<long>(readOffset_);
  std::vector<uint8_t> packet(from, from + static_cast<long>(count));
  readOffset_ += count;
  // A short packet itself marks the end, so the next request starts a new read. Data of exactly
  // 512 bytes has no short packet, and a third request gets the end reply instead.
  if (count < kPacketSize) EndRead();
  return ReplyFrame(chipRead ? kChipData : kBufferData, packet);
}

// Command 0 stands for no read under way, which makes ReadPacket fetch its data anew.
void CSimWriter::EndRead() {
  readCommand_ = 0;
  readOffset_ = 0;
  readData_.clear();
}

}  // namespace writersim

}  // namespace velmora
