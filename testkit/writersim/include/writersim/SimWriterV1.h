// The device side of a simulated MCU8 version 1 writer: the identify handshake, blocks the host
// writes (0x27 announces, 0x28 chunks of 246 bytes, each acknowledged, the last with the status
// of processing the block) and blocks it reads (0x29 length, 0x2A packets). It takes firmware
// images (kind 2: the writer is unplugged and plugged in again after one, and its version
// record becomes the writer's once the host opens it again), download packages
// (kind 3, checked by its own parser and kept item by item) and command messages (kind 6:
// configuration, blank check, erase, verify, write); it gives its device information (kind 1),
// its buffer (3), its chip's image (4) and its log (5). What the protocol leaves to a writer is
// a setting, and faults are injected on request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writersim/SimChip.h"
#include "writersim/SimMcu8Device.h"

namespace velmora {

namespace writersim {

// One item of a download package as the writer decoded it.
struct SIM_PACKAGE_ITEM {
  uint8_t tag = 0;
  std::vector<uint8_t> data;
};

// The items of a download package (type 3) in order: false, with the reason, when its length
// is not the bytes after its head, its CRC-32 does not match, an item runs past the CRC, or
// the items are not in the package's order (required ones missing, or out of place).
[[nodiscard]] bool ParseDownloadPackage(const std::vector<uint8_t>& block,
                                        std::vector<SIM_PACKAGE_ITEM>& items, std::string& reason);

// The version record a firmware or timing file begins with: type 2, its length, and the four
// tagged values at bytes 17, 27, 37 and 47 (52 bytes in all).
std::vector<uint8_t> VersionRecord(const std::array<uint32_t, 4>& values);

struct SIM_V1_SETTINGS {
  std::vector<uint8_t> writerId = {'V', 'L', 'W', '1', '0', '0', '0', '0', '0', '0', '0', '1'};
  // Tagged values 1 to 4 of the device information: value 2 is the firmware version and value
  // 3 the boot loader's, three BCD bytes each.
  std::array<uint32_t, 4> versions = {0x00000001, 0x00010203, 0x00010000, 0x00000001};
  std::vector<std::string> chipNames = {"VLX8A04", "VLX8B16", "VLX32M128"};
  // Data bytes per packet of a read (1 to 246): 54 fill one HID report with the packet's frame,
  // 246 four, as a chunk does.
  size_t packetSize = 54;
  // Bytes of the log (at least 22); the write count lies at 18 to 21.
  size_t logSize = 22;
  // Every reply byte that no host reads.
  uint8_t unreadByte = 0x00;
  // Statuses of what fails.
  uint8_t noChipStatus = 1;
  uint8_t blankFailStatus = 4;
  uint8_t writeFailStatus = 8;
  uint8_t verifyFailStatus = 10;
  uint8_t badBlockStatus = 23;
  // Program data that is HEX text the writer cannot decode, or a boot loader that is no HEX
  // text (nothing tells the writer where it goes).
  uint8_t badProgramStatus = 23;
  // A chunk out of turn (another kind, a number not next, no block announced).
  uint8_t chunkOrderStatus = 1;
  // A firmware update ends with the writer unplugged and plugged in again this long after it.
  uint32_t replugAfterUpdateMs = kReplugAfterUpdateMs;
};

class CSimWriterV1 final : public CSimMcu8Device {
 public:
  // One channel with a blank chip of the default size.
  CSimWriterV1();

  SIM_V1_SETTINGS Settings() const;
  void Configure(const SIM_V1_SETTINGS& settings);

  void InsertChip(const CSimChip& chip);
  void RemoveChip();
  std::optional<CSimChip> Chip() const;

  // The last whole block of the kind the host wrote; empty when none came.
  std::vector<uint8_t> LastBlock(uint8_t kind) const;
  // The items of the last package that passed the parser; none once a package that did not
  // arrive whole began.
  std::vector<SIM_PACKAGE_ITEM> Package() const;
  // The program the last package brought, as its first program-data item carried it (HEX
  // text or an image); a chip is written with its image and the boot loader's of the second.
  std::vector<uint8_t> Program() const;
  // The operations of the command messages, in order.
  std::vector<uint8_t> Operations() const;
  uint32_t WriteCount() const;
  // The buffer a read of kind 3 gives: the last package's program data and option items.
  std::vector<uint8_t> WriterBuffer() const;
  // The blocks the writer gives for a kind, as it would give them now.
  std::vector<uint8_t> ReadableBlock(uint8_t kind) const;

 private:
  // The versions of a flashed firmware take effect when the host opens the writer again.
  void OnRequest(uint8_t command) override;
  std::vector<std::vector<uint8_t>> Execute(const std::vector<uint8_t>& frame,
                                            std::optional<int> status) override;
  // The reply to a read's length request.
  std::vector<uint8_t> StrayFrame() const override;
  // A chunk's answer with the status, of the kind the request names.
  std::vector<uint8_t> RefusalFrame(const std::vector<uint8_t>& request, int status) const override;

  std::vector<uint8_t> StartBlock(const std::vector<uint8_t>& payload, std::optional<int> status);
  std::vector<uint8_t> TakeChunk(const std::vector<uint8_t>& payload, std::optional<int> status);
  // The status of processing a whole block.
  [[nodiscard]] int ProcessBlock(uint8_t kind, const std::vector<uint8_t>& block);
  [[nodiscard]] int TakeFirmware(const std::vector<uint8_t>& block);
  [[nodiscard]] int TakePackage(const std::vector<uint8_t>& block);
  [[nodiscard]] int RunCommands(const std::vector<uint8_t>& block);
  [[nodiscard]] int RunOperation(uint8_t code);
  // The image a write programs and a verify compares: 0, or the status of a program the
  // writer cannot take.
  [[nodiscard]] int Image(std::vector<uint8_t>& image) const;
  std::vector<uint8_t> StartRead(const std::vector<uint8_t>& payload, std::optional<int> status);
  std::vector<uint8_t> NextPacket(const std::vector<uint8_t>& payload);
  std::vector<uint8_t> BlockFor(uint8_t kind) const;
  std::vector<uint8_t> DeviceInfo() const;
  std::vector<uint8_t> Log() const;
  std::vector<uint8_t> TransferReply(uint8_t code, uint8_t kind, uint32_t number) const;

  SIM_V1_SETTINGS settings_;
  std::optional<CSimChip> chip_;
  // The block being written: its kind, announced length, next chunk and bytes so far.
  bool writing_ = false;
  uint8_t writeKind_ = 0;
  uint32_t writeLength_ = 0;
  uint32_t nextChunk_ = 0;
  std::vector<uint8_t> staged_;
  std::array<std::vector<uint8_t>, 256> lastBlocks_;
  std::optional<std::array<uint32_t, 4>> flashedVersions_;
  std::vector<SIM_PACKAGE_ITEM> package_;
  std::vector<uint8_t> program_;
  // The program item's trailer says the first data-size bytes of the image itself.
  bool programIsImage_ = false;
  std::vector<uint8_t> boot_;
  std::vector<uint8_t> operations_;
  uint32_t writeCount_ = 0;
  // The read in progress: its kind, data and the bytes and packets already sent.
  uint8_t readKind_ = 0;
  std::vector<uint8_t> readData_;
  size_t readOffset_ = 0;
  uint32_t packetNumber_ = 0;
};

}  // namespace writersim

}  // namespace velmora
