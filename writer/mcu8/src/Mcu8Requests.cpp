/*
 * Turns settings, chip names and data into finished request frames, with no access to the device.
 * Each function lays its fields out through CPayload in the order they are sent, and BuildRequest
 * adds header and check byte. Multi-byte numbers go high byte first, and blocks of fixed size are
 * filled up with 0xFF. Chip names become three-byte ids through GetChipIdName.
 */
#include "mcu8/Mcu8Requests.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/numbers.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v0 {

namespace {

constexpr char kChipIdFile[] = "MCU8/chipIdInfo.ini";
constexpr char kChipIdSection[] = "ChipName";
constexpr CHIP_ID_BYTES kFixedChipId = {0x31, 0x19, 0x0B};
// The model record's memory-type byte: FLASH, and every other memory.
constexpr uint8_t kFlashMemoryCode = 0x11;
constexpr uint8_t kOtherMemoryCode = 0x10;
constexpr size_t kChipInfoTextSize = 30;
constexpr size_t kCodeOptionValues = 6;

// A request payload, built front to back; nothing is written beyond what a frame holds.
class CPayload {
 public:
  CPayload& Byte(uint8_t value) {
    // A byte beyond the capacity is dropped silently, so too long a payload is cut rather than
    // written past the array.
    if (size_ < bytes_.size()) bytes_[size_++] = value;
    return *this;
  }
  // The low `width` bytes of the value, most significant first.
  CPayload& Number(uint32_t value, int width) {
    // The width must be 1 to 4, as a shift by 32 would be undefined. Higher bits are lost: 0x12345
    // with width 2 is sent as 23 45.
    for (int i = width - 1; i >= 0; --i) Byte(static_cast<uint8_t>(value >> 8 * i));
    return *this;
  }
  CPayload& Fill(uint8_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) Byte(value);
    return *this;
  }
  CPayload& Bytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Byte(bytes[i]);
    return *this;
  }
  CPayload& ChipId(const CHIP_ID_BYTES& id) { return Byte(id.first).Byte(id.second).Byte(id.third); }
  REQUEST_FRAME Frame(uint8_t command) const { return BuildRequest(command, {bytes_.data(), size_}); }

 private:
  std::array<uint8_t, kMaxRequestFrame - kFrameOverhead> bytes_{};
  size_t size_ = 0;
};

// Two characters as a hexadecimal number, read up to the first that is no digit.
uint8_t PairValue(char high, char low) {
  // '3','F' gives 0x3F and '4','x' gives 4, while a first character that is no digit gives 0
  // whatever follows.
  const int first = HexDigit(high);
  if (first < 0) return 0;
  const int second = HexDigit(low);
  return static_cast<uint8_t>(second < 0 ? first : first * 16 + second);
}

CHIP_ID_BYTES ChipIdFromName(std::string_view name) {
  // The name must not be empty, because back() needs a character; GetChipIdName sees to that.
  const bool endsInCapital = name.back() >= 'A' && name.back() <= 'Z';
  // The name's last characters, right-aligned; a name shorter than that has no digits before.
  std::array<char, 5> window{};
  const size_t width = endsInCapital ? 5 : 4;
  const size_t taken = std::min(width, name.size());
  std::copy(name.end() - static_cast<long>(taken), name.end(),
            window.begin() + static_cast<long>(width - taken));
  CHIP_ID_BYTES id;
  // A name ending in "1234A" gives 12 34 0A, and one ending in "1234" gives 12 34 FF. The short
  // name "12A" leaves the first two places zero and gives 00 12 0A.
  id.first = PairValue(window[0], window[1]);
  id.second = PairValue(window[2], window[3]);
  // A closing capital that is no hexadecimal digit counts as 0, which keeps it apart from the 0xFF
  // of a name without one.
  id.third = endsInCapital ? static_cast<uint8_t>(std::max(HexDigit(window[4]), 0)) : 0xFF;
  return id;
}

uint8_t MemoryCode(int32_t memoryType) {
  return memoryType == kMemoryFlash ? kFlashMemoryCode : kOtherMemoryCode;
}

}  // namespace

CHIP_ID_BYTES GetChipIdName(const char* name) {
  if (name == nullptr || *name == '\0') return {0, 0, 0xFF};
  // The id list has the last word: an entry there replaces both the fixed id of the group and the
  // one derived from the name.
  CHIP_ID_BYTES id = InChipGroup(ChipGroup::MODELS_FIXED_CHIP_ID, name) ? kFixedChipId : ChipIdFromName(name);
  const std::string list = JoinPath(ProgramFolder(), kChipIdFile);
  const UINT listed = GetPrivateProfileInt(kChipIdSection, name, 0, list.c_str());
  // 0 is the default for a missing entry, so an entry of 0 has no effect. A listed 0x123456
  // becomes 12 34 56.
  if (listed != 0) {
    id.first = static_cast<uint8_t>(listed >> 16);
    id.second = static_cast<uint8_t>(listed >> 8);
    id.third = static_cast<uint8_t>(listed);
  }
  return id;
}

REQUEST_FRAME HostParameterRequest(uint16_t number) {
  return CPayload().Number(number, 2).Frame(MCU8_HOST_PARAMETER);
}

REQUEST_FRAME DeviceStateRequest(uint16_t version) {
  return CPayload().Number(version, 2).Frame(MCU8_DEVICE_STATE);
}

REQUEST_FRAME ZeroWordRequest(uint8_t command) { return CPayload().Number(0, 2).Frame(command); }

REQUEST_FRAME UserConfigRequest(const uint8_t* bytes, int count) {
  // A null pointer, a negative count and a count of 0 all send a block of nothing but 0xFF; excess
  // bytes are left out.
  const size_t sent =
      bytes == nullptr ? 0 : std::min<size_t>(static_cast<size_t>(std::max(count, 0)), kUserConfigBlockSize);
  return CPayload().Bytes(bytes, sent).Fill(0xFF, kUserConfigBlockSize - sent).Frame(MCU8_USER_CONFIG);
}

REQUEST_FRAME WriteConfigRequest(const PRO_OPTION& options, const BODY_INFO& body) {
  // The order and widths are the record's layout, 29 bytes in all. The three sizes go out less
  // one, as the last position: 0x2000 is sent as 00 00 1F FF.
  return CPayload()
      .Number(options.VoltageVPP, 2)
      .Number(options.VoltageVDD, 2)
      .Number(options.IrcTrimming, 1)
      .Number(options.WdtTrimming, 1)
      .Number(body.ProFileSize - 1, 4)
      .Number(body.ReadRomSpace - 1, 4)
      .Number(body.ProRomSpace - 1, 4)
      .Number(options.IDLEN, 1)
      .Number(options.ID1, 2)
      .Number(options.ID2, 2)
      .Number(options.ID3, 2)
      .Number(options.OffsetVPP, 2)
      .Number(options.OffsetVDD, 2)
      .Frame(MCU8_WRITE_CONFIG);
}

REQUEST_FRAME FinishDownloadRequest(const DOWNLOAD_RECORD& record) {
  // The record follows one leading zero byte.
  return CPayload().Byte(0).Bytes(record.bytes, sizeof record.bytes).Frame(MCU8_FINISH_DOWNLOAD);
}

REQUEST_FRAME ModelInfoRequest(const BODY_INFO& body) {
  uint32_t checkAddress = body.ChkHexAddrOfBytes;
  // An address of 0 means none was given, so one is derived from the file size: for 0x1000 it is
  // 0x2014, or 0x2016 for the wide group. The size field sent with it is then 0x2040.
  if (checkAddress == 0) {
    const bool wide = InChipGroup(ChipGroup::MODELS_INFO_WIDE_CHECK, body.BodyName, body.BaseBodyName);
    checkAddress = body.ProFileSize * 2 + (wide ? 22 : 20);
  }
  return CPayload()
      .ChipId(GetChipIdName(body.BodyName.c_str()))
      .Number(body.ProFileSize * 2 + 64, 2)
      .Byte(MemoryCode(body.MemoryType))
      .Number(checkAddress, 2)
      .Frame(MCU8_MODEL_INFO);
}

REQUEST_FRAME RollCodeRequest(const ROLL_CODE& settings) {
  return CPayload()
      .Number(settings.address, 2)
      .Number(settings.writeCount, 2)
      .Number(settings.begin, 4)
      .Number(settings.bytes, 1)
      .Number(settings.step, 1)
      .Frame(MCU8_ROLL_CODE);
}

REQUEST_FRAME VerifyTimingRequest(const std::string& chipName, uint16_t hostNumber) {
  return CPayload()
      .ChipId(GetChipIdName(chipName.c_str()))
      .Number(hostNumber, 2)
      .Byte(0xFF)
      .Frame(MCU8_VERIFY_TIMING);
}

REQUEST_FRAME ChipInfoRequest(const std::string& chipName, const std::string& package) {
  // For "ABC" in package "SOP8" the text is "ABC-SOP8" with lengths 3 and 8, which let a reader
  // split it again; 22 bytes of 0xFF then fill the field.
  const std::string text = package.empty() ? chipName : chipName + "-" + package;
  const size_t shown = std::min(text.size(), kChipInfoTextSize);
  return CPayload()
      .Number(static_cast<uint32_t>(chipName.size()), 1)
      .Number(static_cast<uint32_t>(text.size()), 1)
      .Bytes(reinterpret_cast<const uint8_t*>(text.data()), shown)
      .Fill(0xFF, kChipInfoTextSize - shown)
      .Frame(MCU8_CHIP_INFO);
}

REQUEST_FRAME CodeOptionRequest(uint32_t word) { return CPayload().Number(word, 4).Frame(MCU8_CODE_OPTION); }

REQUEST_FRAME CodeOptionExRequest(const PROGRAM_CODE_OPTIONS& options) {
  const int32_t count = options.options.count;
  // The upper bound keeps the values inside the six places of the record, and a negative count
  // gives none.
  const size_t values = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), kCodeOptionValues);
  CPayload payload;
  payload.Number(static_cast<uint32_t>(count), 1);
  for (size_t i = 0; i < values; ++i) payload.Number(options.options.values[i], 2);
  // The unused places are filled so that the payload is 13 bytes whatever the count: two values
  // are 4 bytes, followed by 8 of 0xFF.
  return payload.Fill(0xFF, 2 * (kCodeOptionValues - values)).Frame(MCU8_CODE_OPTION_EX);
}

REQUEST_FRAME ChunkRequest(uint8_t command, const uint8_t* data, size_t count) {
  // Chunk frames have one fixed size, so a short last piece is padded. ChunkTransfer relies on
  // this when it shows its sink a full chunk.
  const size_t taken = data == nullptr ? 0 : std::min(count, kChunkSize);
  return CPayload().Bytes(data, taken).Fill(0xFF, kChunkSize - taken).Frame(command);
}

}  // namespace velmora::mcu8v0
