// A chip's description as read from the "Properties" section of its body file; every field is
// named after the property it comes from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Values of MemoryType.
constexpr int32_t kMemoryOtp = 1;
constexpr int32_t kMemoryMtp = 2;
constexpr int32_t kMemoryFlash = 3;
constexpr int32_t kMemoryRegister = 4;

struct BODY_INFO {
  // Empties every text and list and sets every number to 0 (the reader of the body file, not
  // Reset, gives the fields their -1 and 1 defaults).
  void Reset();

  std::string BodyName;
  std::string BodySeries;
  std::string BodyDescription;
  int32_t MemoryType = 0;
  std::string BaseBodyName;    // BodyName when the body file gives none
  std::string BaseBodySeries;  // BodySeries when the body file gives none
  int32_t ChipType = 0;
  int32_t MemoryWidth = 0;
  std::string ProFileType;
  uint32_t ProFileSize = 0;
  uint32_t AppMaxSize = 0;
  uint32_t AppMinAddress = 0;
  uint32_t APPMaxAddress = 0;
  uint32_t BootMaxSize = 0;
  uint32_t BootMinAddress = 0;
  uint32_t BootMaxAddress = 0;
  uint32_t OptionMaxSize = 0;
  uint32_t OptionMinAddress = 0;
  uint32_t OptionMaxAddress = 0;
  int32_t OptionReadHexFile = 0;
  uint32_t NVDSMaxSize = 0;
  uint32_t NVDSAddress = 0;
  uint32_t NVDSBaseAddress = 0;
  uint32_t EFUSEMaxSize = 0;
  uint32_t EFUSEMinAddress = 0;
  uint32_t EFUSEMaxAddress = 0;
  int32_t EnableChipErase = 0;
  int32_t EnablePageErase = 0;
  int32_t SelectEraseIndex = 0;
  int32_t SelectResetIndex = 0;
  int32_t ShowChecksum = 0;
  int32_t ShowCodeOption = 0;
  int32_t ShowWDTFrequency = 0;
  int32_t ShowIRCFrequency = 0;
  int32_t ShowProtectStatus = 0;
  int32_t Show3PartChecksum = 0;
  int32_t ShowARM32CodeDesc = 0;
  int32_t ShowARM32OpetionDesc = 0;
  int32_t CheckRomSpace = 0;
  int32_t AllowReadWriter = 0;
  int32_t EraseDialogType = 0;
  int32_t DownloadConfigDialogType = 0;
  uint32_t ChipRomSpace = 0;
  uint32_t ProRomSpace = 0;
  uint32_t LoadRomSpace = 0;
  uint32_t ReadRomSpace = 0;
  uint32_t DispRomSpace = 0;
  uint32_t ChecksumRomSpace = 0;
  int32_t CodeOptionNum = 0;
  int32_t ProtectReserse = 0;
  std::vector<uint32_t> CodeOptionValue;  // address, value, address, value ... (16-bit each)
  std::vector<uint32_t> CodeOptionRead;
  std::vector<std::string> Package;
  std::vector<int32_t> ProtectChipAddrOfWords;
  std::vector<int32_t> ProtectChipBitOfAddr;
  std::vector<int32_t> EnableProtectChipBitOfValue;
  uint32_t IrcTrimChipAddrOfBytes = 0;
  uint32_t WdtTrimChipAddrOfBytes = 0;
  uint32_t ChkHChipAddrOfBytes = 0;
  uint32_t ChkLChipAddrOfBytes = 0;
  uint32_t ChkHexAddrOfBytes = 0;
};

}  // namespace velmora
