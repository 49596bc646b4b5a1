/*
 * Answers the block transfers of a simulated version 1 writer and acts on the blocks against a
 * simulated chip. For a write, StartBlock opens the transfer, TakeChunk gathers numbered chunks in
 * staged_, and ProcessBlock handles the block once its announced length is there. A package must
 * come before the commands that use it: TakePackage splits it into program_ and boot_, from which
 * Image builds the bytes that RunOperation writes or verifies. For a read, StartRead copies the
 * block and NextPacket hands it out in slices. The accessors lock mutex_; Execute and its helpers
 * take no lock themselves.
 */
#include "writersim/SimWriterV1.h"

#include <zlib.h>

#include <algorithm>

#include "writer/WriterIdentify.h"
#include "writersim/SimProgramImage.h"

namespace velmora {

namespace writersim {

namespace {

// Requests and replies of the block transfers.
enum : uint8_t {
  kStartBlock = 0x27,
  kChunk = 0x28,
  kReadLength = 0x29,
  kReadPacket = 0x2A,
  kStartReply = 0x89,
  kChunkReply = 0x8A,
  kLengthReply = 0x90,
  kPacketReply = 0x91,
};

// Kinds of blocks either way.
enum : uint8_t {
  kDeviceInfo = 1,
  kFirmware = 2,
  kPackage = 3,
  kChipImage = 4,
  kLog = 5,
  kCommand = 6,
};

// Operations of a command message.
enum : uint8_t {
  kBlankCheck = 0x01,
  kErase = 0x02,
  kVerify = 0x08,
  kWrite = 0x0C,
  kConfigure = 0x20,
};

constexpr size_t kChunkData = 246;
constexpr size_t kHeaderSize = 4;
// The four version items start at 17 and lie ten bytes apart, so the last one has its tag at 47
// and its value in bytes 48 to 51, which is where the record's 52 bytes end.
constexpr size_t kVersionRecordSize = 52;
constexpr size_t kVersionItems = 17;
constexpr size_t kValueStep = 10;
constexpr size_t kLogCountOffset = 18;
// The four count bytes at offset 18 end here; a shorter log would have its count cut off by the
// last resize in Log.
constexpr size_t kSmallestLog = 22;
constexpr size_t kLargestPacket = 246;
// The package item of program data.
constexpr uint8_t kProgramDataItem = 0x04;
// The trailer of program data that is the chip's first data-size bytes as they stand.
constexpr uint8_t kSizedImageTrailer = 2;

// The items of a package in order; optional ones may be missing.
struct PACKAGE_SLOT {
  uint8_t tag;
  bool required;
};
constexpr PACKAGE_SLOT kPackageOrder[] = {
    {0x07, true},  {0x05, true},  {0x05, true},  {0x06, true}, {0x06, true},  {0x08, true},
    {0x09, false}, {0x09, false}, {0x0A, false}, {0x0B, true}, {0x0F, false}, {0x0E, true},
    {0x04, false}, {0x04, false}, {0x12, true},  {0x01, true}, {0x13, false},
};

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  // Stops at the end of the bytes instead of reading past it, so a short field yields just what is
  // there: 12 34 alone gives 0x1234, and an offset past the end gives 0.
  for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) value = value << 8 | bytes[i];
  return value;
}

uint32_t StandardCrc(const uint8_t* bytes, size_t count) {
  return static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(count)));
}

// Matches each item to the next slot with its tag and passes over optional slots on the way. After
// 0x08, an item 0x0A skips both 0x09 slots, but 0x0E fails there, because the required 0x0B stands
// between.
bool InPackageOrder(const std::vector<SIM_PACKAGE_ITEM>& items) {
  size_t slot = 0;
  for (const SIM_PACKAGE_ITEM& item : items) {
    while (slot < std::size(kPackageOrder) && kPackageOrder[slot].tag != item.tag) {
      if (kPackageOrder[slot].required) return false;
      ++slot;
    }
    if (slot == std::size(kPackageOrder)) return false;
    ++slot;
  }
  for (; slot < std::size(kPackageOrder); ++slot) {
    if (kPackageOrder[slot].required) return false;
  }
  return true;
}

// A type 3 message of the items: its length, the items and their CRC.
std::vector<uint8_t> TaggedMessage(const std::vector<const SIM_PACKAGE_ITEM*>& items) {
  std::vector<uint8_t> body;
  for (const SIM_PACKAGE_ITEM* item : items) {
    body.push_back(item->tag);
    Put32(body, static_cast<uint32_t>(item->data.size()));
    body.insert(body.end(), item->data.begin(), item->data.end());
  }
  // The CRC does not cover itself, but the length in the head counts it: one item of 3 bytes gives
  // a body of 1 + 4 + 3 + 4 = 12 and a message of 17.
  Put32(body, StandardCrc(body.data(), body.size()));
  std::vector<uint8_t> message = {kPackage};
  Put32(message, static_cast<uint32_t>(body.size()));
  message.insert(message.end(), body.begin(), body.end());
  return message;
}

}  // namespace

// After a failure items can hold those read so far, and reason is written only then, so callers
// must go by the result.
bool ParseDownloadPackage(const std::vector<uint8_t>& block, std::vector<SIM_PACKAGE_ITEM>& items,
                          std::string& reason) {
  items.clear();
  if (block.size() < 9 || block[0] != kPackage) {
    reason = "not a package";
    return false;
  }
  if (Get32(block, 1) != block.size() - 5) {
    reason = "its length is not the bytes after its head";
    return false;
  }
  const size_t crcAt = block.size() - 4;
  if (StandardCrc(block.data() + 5, crcAt - 5) != Get32(block, crcAt)) {
    reason = "its CRC does not match";
    return false;
  }
  for (size_t at = 5; at < crcAt;) {
    // The first test makes sure that crcAt - at - 5 cannot wrap before the second uses it. In a
    // 20-byte block the CRC is at 16, so an item at 5 may have at most 6 data bytes.
    if (at + 5 > crcAt || Get32(block, at + 1) > crcAt - at - 5) {
      reason = "an item runs past the CRC";
      return false;
    }
    const size_t length = Get32(block, at + 1);
    items.push_back(
        {block[at],
         {block.begin() + static_cast<long>(at + 5), block.begin() + static_cast<long>(at + 5 + length)}});
    at += 5 + length;
  }
  if (!InPackageOrder(items)) {
    reason = "its items are not in the package's order";
    return false;
  }
  return true;
}

// Builds the record that TakeFirmware reads back: tags 1 to 4, each followed by its value, high
// byte first. Bytes outside the head and the items stay zero.
std::vector<uint8_t> VersionRecord(const std::array<uint32_t, 4>& values) {
  std::vector<uint8_t> record(kVersionRecordSize, 0);
  record[0] = kFirmware;
  record[4] = static_cast<uint8_t>(kVersionRecordSize - 5);
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t at = kVersionItems + i * kValueStep;
    record[at] = static_cast<uint8_t>(i + 1);
    for (size_t b = 0; b < 4; ++b) record[at + 1 + b] = static_cast<uint8_t>(values[i] >> (24 - 8 * b));
  }
  return record;
}

CSimWriterV1::CSimWriterV1() : CSimMcu8Device(velmora::kWriterTypeCodes[0]), chip_(CSimChip()) {}

SIM_V1_SETTINGS CSimWriterV1::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

// Limits are applied to the stored copy, so Settings returns the corrected values. A packet size
// of 0 would leave NextPacket at the same offset for ever.
void CSimWriterV1::Configure(const SIM_V1_SETTINGS& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  settings_.packetSize = std::clamp<size_t>(settings_.packetSize, 1, kLargestPacket);
  settings_.logSize = std::max(settings_.logSize, kSmallestLog);
}

void CSimWriterV1::InsertChip(const CSimChip& chip) {
  std::lock_guard lock(mutex_);
  chip_ = chip;
}

void CSimWriterV1::RemoveChip() {
  std::lock_guard lock(mutex_);
  chip_.reset();
}

std::optional<CSimChip> CSimWriterV1::Chip() const {
  std::lock_guard lock(mutex_);
  return chip_;
}

std::vector<uint8_t> CSimWriterV1::LastBlock(uint8_t kind) const {
  std::lock_guard lock(mutex_);
  return lastBlocks_[kind];
}

std::vector<SIM_PACKAGE_ITEM> CSimWriterV1::Package() const {
  std::lock_guard lock(mutex_);
  return package_;
}

std::vector<uint8_t> CSimWriterV1::Program() const {
  std::lock_guard lock(mutex_);
  return program_;
}

std::vector<uint8_t> CSimWriterV1::Operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

uint32_t CSimWriterV1::WriteCount() const {
  std::lock_guard lock(mutex_);
  return writeCount_;
}

std::vector<uint8_t> CSimWriterV1::WriterBuffer() const {
  std::lock_guard lock(mutex_);
  return BlockFor(kPackage);
}

std::vector<uint8_t> CSimWriterV1::ReadableBlock(uint8_t kind) const {
  std::lock_guard lock(mutex_);
  return BlockFor(kind);
}

// New versions from TakeFirmware take effect at the next identify request; until then DeviceInfo
// reports the old ones.
void CSimWriterV1::OnRequest(uint8_t command) {
  if (command != velmora::kIdentifyCommand || !flashedVersions_) return;
  settings_.versions = *flashedVersions_;
  flashedVersions_.reset();
}

std::vector<uint8_t> CSimWriterV1::StrayFrame() const { return ReplyFrame(kLengthReply, {0, 0, 0, 0, 0}); }

// The kind sits right after the 4-byte header and the frame's last byte is not payload, so a frame
// needs 6 bytes to have a kind; a shorter one is answered with 0.
std::vector<uint8_t> CSimWriterV1::RefusalFrame(const std::vector<uint8_t>& request, int status) const {
  const uint8_t kind = request.size() > kHeaderSize + 1 ? request[kHeaderSize] : 0;
  return TransferReply(kChunkReply, kind, static_cast<uint32_t>(status));
}

std::vector<uint8_t> CSimWriterV1::TransferReply(uint8_t code, uint8_t kind, uint32_t number) const {
  std::vector<uint8_t> payload = {kind};
  Put32(payload, number);
  return ReplyFrame(code, payload);
}

std::vector<std::vector<uint8_t>> CSimWriterV1::Execute(const std::vector<uint8_t>& frame,
                                                        std::optional<int> status) {
  // Cuts off the 4-byte header and the last byte, so the frame must have at least 5 bytes; with
  // fewer the range would run backwards.
  const std::vector<uint8_t> payload(frame.begin() + kHeaderSize, frame.end() - 1);
  switch (frame[1]) {
    case kStartBlock:
      return {StartBlock(payload, status)};
    case kChunk:
      return {TakeChunk(payload, status)};
    case kReadLength:
      return {StartRead(payload, status)};
    case kReadPacket:
      return {NextPacket(payload)};
    default:
      return {ReplyFrame(0x80, std::vector<uint8_t>(2, settings_.unreadByte))};
  }
}

// A start drops any half-received block, even if it is then refused.
std::vector<uint8_t> CSimWriterV1::StartBlock(const std::vector<uint8_t>& payload,
                                              std::optional<int> status) {
  const uint8_t kind = payload.empty() ? 0 : payload[0];
  writing_ = false;
  staged_.clear();
  const bool known = kind == kFirmware || kind == kPackage || kind == kCommand;
  // A given status overrides the checks; otherwise the kind must be known and the payload must
  // hold it and the 32-bit length.
  const int refused = status ? *status : known && payload.size() >= 5 ? 0 : settings_.badBlockStatus;
  if (refused == 0) {
    writing_ = true;
    writeKind_ = kind;
    writeLength_ = Get32(payload, 1);
    nextChunk_ = 0;
  }
  return TransferReply(kStartReply, kind, static_cast<uint32_t>(refused));
}

std::vector<uint8_t> CSimWriterV1::TakeChunk(const std::vector<uint8_t>& payload, std::optional<int> status) {
  const uint8_t kind = payload.empty() ? 0 : payload[0];
  // A chunk out of turn ends the transfer, so later chunks are refused too until StartBlock opens
  // a new one; a repeated chunk counts as out of turn.
  if (!writing_ || payload.size() < 5 || kind != writeKind_ || Get32(payload, 1) != nextChunk_) {
    writing_ = false;
    return TransferReply(kChunkReply, kind, settings_.chunkOrderStatus);
  }
  // A writer overwrites its store as the chunks come: from the first chunk of a package on, the
  // package it held is gone until one arrives whole.
  if (nextChunk_ == 0 && kind == kPackage) {
    package_.clear();
    program_.clear();
    programIsImage_ = false;
    boot_.clear();
  }
  ++nextChunk_;
  // Bytes past the announced length are ignored: a block of 500 is taken as 246, 246 and 8,
  // whatever pads the last chunk. A block of length 0 still needs one chunk to complete it.
  const size_t piece = std::min<size_t>({kChunkData, payload.size() - 5, writeLength_ - staged_.size()});
  staged_.insert(staged_.end(), payload.begin() + 5, payload.begin() + 5 + static_cast<long>(piece));
  if (staged_.size() < writeLength_) return TransferReply(kChunkReply, kind, status ? *status : 0);
  writing_ = false;
  lastBlocks_[kind] = staged_;
  // A given status stands in for the processing, so a package then shows up in lastBlocks_ only
  // and package_ stays empty.
  const int processed = status ? *status : ProcessBlock(kind, staged_);
  return TransferReply(kChunkReply, kind, static_cast<uint32_t>(processed));
}

int CSimWriterV1::ProcessBlock(uint8_t kind, const std::vector<uint8_t>& block) {
  switch (kind) {
    case kFirmware:
      return TakeFirmware(block);
    case kPackage:
      return TakePackage(block);
    default:
      return RunCommands(block);
  }
}

int CSimWriterV1::TakeFirmware(const std::vector<uint8_t>& block) {
  if (block.size() < kVersionRecordSize || block[0] != kFirmware) return settings_.badBlockStatus;
  std::array<uint32_t, 4> versions = settings_.versions;
  for (size_t i = 0; i < versions.size(); ++i) {
    const size_t at = kVersionItems + i * kValueStep;
    if (block[at] >= 1 && block[at] <= 4) versions[block[at] - 1] = Get32(block, at + 1);
  }
  flashedVersions_ = versions;
  PostReplug(settings_.replugAfterUpdateMs);
  return 0;
}

int CSimWriterV1::TakePackage(const std::vector<uint8_t>& block) {
  std::vector<SIM_PACKAGE_ITEM> items;
  std::string reason;
  if (!ParseDownloadPackage(block, items, reason)) return settings_.badBlockStatus;
  package_ = std::move(items);
  program_.clear();
  programIsImage_ = false;
  boot_.clear();
  // The program, then the boot loader: each four zero bytes, the data, a trailer byte and a
  // 32-bit checksum.
  const std::array<std::vector<uint8_t>*, 2> parts = {&program_, &boot_};
  size_t taken = 0;
  for (const SIM_PACKAGE_ITEM& item : package_) {
    if (item.tag != kProgramDataItem || taken == parts.size()) continue;
    // Nine bytes are the framing alone. An item of 14 has data in bytes 4 to 8 and its trailer at
    // 9; a shorter item leaves its part empty but still counts, so the second item remains the
    // boot loader.
    if (item.data.size() >= 9) {
      parts[taken]->assign(item.data.begin() + 4, item.data.end() - 5);
      if (taken == 0) programIsImage_ = *(item.data.end() - 5) == kSizedImageTrailer;
    }
    ++taken;
  }
  return 0;
}

int CSimWriterV1::RunCommands(const std::vector<uint8_t>& block) {
  // Type, length, the 11-byte time item, six bytes per operation, CRC.
  if (block.size() < 20 || block[0] != kCommand || Get32(block, 1) != block.size() - 5)
    return settings_.badBlockStatus;
  const size_t crcAt = block.size() - 4;
  if (StandardCrc(block.data() + 5, crcAt - 5) != Get32(block, crcAt)) return settings_.badBlockStatus;
  // The time item is 0x0C, a length of 6 and six bytes, so operations begin at 16. With two of
  // them the block has 32 bytes, the CRC is at 28 and 12 divides by 6.
  if (block[5] != 0x0C || Get32(block, 6) != 6 || (crcAt - 16) % 6 != 0) return settings_.badBlockStatus;
  int status = 0;
  for (size_t at = 16; at < crcAt; at += 6) {
    if (block[at] != 0x0E) return settings_.badBlockStatus;
    const uint8_t code = block[at + 5];
    operations_.push_back(code);
    const int result = RunOperation(code);
    // The first failure is what the host gets, yet later operations still run: a failed blank
    // check followed by a good write reports the blank check and the chip is written.
    if (status == 0) status = result;
  }
  return status;
}

int CSimWriterV1::RunOperation(uint8_t code) {
  // Answered before the chip test, because this operation needs a package but no chip.
  if (code == kConfigure) return package_.empty() ? settings_.badBlockStatus : 0;
  if (!chip_) return settings_.noChipStatus;
  switch (code) {
    case kBlankCheck:
      return chip_->IsBlank() ? 0 : settings_.blankFailStatus;
    case kErase:
      chip_->Erase();
      return 0;
    case kVerify:
    case kWrite:
      break;
    default:
      return settings_.badBlockStatus;
  }
  std::vector<uint8_t> image;
  const int unusable = Image(image);
  if (unusable != 0) return unusable;
  if (code == kVerify) return chip_->Holds(image) ? 0 : settings_.verifyFailStatus;
  if (!chip_->Program(image)) return settings_.writeFailStatus;
  ++writeCount_;
  return 0;
}

int CSimWriterV1::Image(std::vector<uint8_t>& image) const {
  if (program_.empty()) return settings_.badBlockStatus;
  if (programIsImage_) {
    image = program_;
  } else if (!ProgramImage(program_, image)) {
    return settings_.badProgramStatus;
  }
  if (!boot_.empty()) {
    std::vector<uint8_t> boot;
    if (!IsHexText(boot_) || !DecodeHexText(boot_, boot)) return settings_.badProgramStatus;
    // The boot loader's bytes where its text has them; the program's elsewhere.
    if (image.size() < boot.size()) image.resize(boot.size(), 0xFF);
    // A 0xFF in boot counts as no byte: program 00 01 02 with boot FF AA gives 00 AA 02.
    for (size_t i = 0; i < boot.size(); ++i) {
      if (boot[i] != 0xFF) image[i] = boot[i];
    }
  }
  return image.empty() ? settings_.badBlockStatus : 0;
}

std::vector<uint8_t> CSimWriterV1::StartRead(const std::vector<uint8_t>& payload, std::optional<int> status) {
  readKind_ = payload.empty() ? 0 : payload[0];
  // The data is copied here, so packets stay consistent if the package or the chip changes during
  // the read. A given status is not sent as such; it shows as a length of 0.
  readData_ = status ? std::vector<uint8_t>() : BlockFor(readKind_);
  readOffset_ = 0;
  packetNumber_ = 0;
  return TransferReply(kLengthReply, readKind_, static_cast<uint32_t>(readData_.size()));
}

std::vector<uint8_t> CSimWriterV1::NextPacket(const std::vector<uint8_t>& payload) {
  const uint8_t kind = payload.empty() ? 0 : payload[0];
  std::vector<uint8_t> reply = {kind};
  // The number advances even when the kind is wrong or the data has run out. With 300 bytes and
  // packets of 246 the host gets 246, 54 and then packets without data.
  Put32(reply, packetNumber_++);
  if (kind == readKind_) {
    const size_t count = std::min(settings_.packetSize, readData_.size() - readOffset_);
    reply.insert(reply.end(), readData_.begin() + static_cast<long>(readOffset_),
                 readData_.begin() + static_cast<long>(readOffset_ + count));
    readOffset_ += count;
  }
  return ReplyFrame(kPacketReply, reply);
}

std::vector<uint8_t> CSimWriterV1::BlockFor(uint8_t kind) const {
  switch (kind) {
    case kDeviceInfo:
      return DeviceInfo();
    case kPackage: {
      // The program data, then the option items.
      std::vector<const SIM_PACKAGE_ITEM*> items;
      const auto data = std::find_if(package_.begin(), package_.end(), [](const SIM_PACKAGE_ITEM& item) {
        return item.tag == kProgramDataItem;
      });
      if (data == package_.end()) return {};
      // The pointers go into package_, which must not change until TaggedMessage has copied the
      // items.
      items.push_back(&*data);
      for (const SIM_PACKAGE_ITEM& item : package_) {
        if (item.tag == 0x09) items.push_back(&item);
      }
      return TaggedMessage(items);
    }
    case kChipImage: {
      if (!chip_) return {};
      const std::vector<uint8_t>& memory = chip_->Memory();
      return {memory.begin(),
              memory.begin() + static_cast<long>(std::min(memory.size(), CSimChip::kLargestRead))};
    }
    case kLog:
      return Log();
    default:
      return {};
  }
}

std::vector<uint8_t> CSimWriterV1::DeviceInfo() const {
  const uint8_t unread = settings_.unreadByte;
  const std::vector<uint8_t>& id = settings_.writerId;
  const uint32_t header = static_cast<uint32_t>(8 + id.size());
  std::vector<uint8_t> message = {kDeviceInfo, 0, 0, 0, 0, unread};
  Put32(message, header);
  message.push_back(unread);
  message.insert(message.end(), id.begin(), id.end());
  message.insert(message.end(), 12, unread);
  // Four tagged values ten bytes apart; the chip records start six bytes into the last one.
  for (size_t i = 0; i < 4; ++i) {
    message.push_back(static_cast<uint8_t>(i + 1));
    Put32(message, settings_.versions[i]);
    message.insert(message.end(), i < 3 ? 5 : 1, unread);
  }
  for (const std::string& name : settings_.chipNames) {
    // The record's length counts itself, the length byte and the name: ABC gives 8, 3 and the
    // three letters. Names are cut at 255 because their length has one byte.
    const size_t length = std::min<size_t>(name.size(), 0xFF);
    Put32(message, static_cast<uint32_t>(5 + length));
    message.push_back(static_cast<uint8_t>(length));
    message.insert(message.end(), name.begin(), name.begin() + static_cast<long>(length));
  }
  // The total counts what follows the head, the trailer too: the CRC of those bytes, which the
  // last record's end passes.
  const uint32_t total = static_cast<uint32_t>(message.size() + 4 - 5);
  // Filled in last, since the size is known only now; 100 bytes so far give 99, which with the
  // 5-byte head makes the 104 sent.
  for (size_t b = 0; b < 4; ++b) message[1 + b] = static_cast<uint8_t>(total >> (24 - 8 * b));
  Put32(message, StandardCrc(message.data() + 5, message.size() - 5));
  return message;
}

std::vector<uint8_t> CSimWriterV1::Log() const {
  std::vector<uint8_t> log = {kLog};
  Put32(log, static_cast<uint32_t>(settings_.logSize - 5));
  log.resize(kLogCountOffset, 0);
  Put32(log, writeCount_);
  log.resize(settings_.logSize, 0);
  return log;
}

}  // namespace writersim

}  // namespace velmora
