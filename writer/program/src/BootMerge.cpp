/*
 * Joins a boot loader with a program, in two forms. For hex text, the boot records are split at an
 * address limit into a low and a high part, which are woven into a copy of the program's records;
 * the result is built in memory and written only if neither input was refused by the reader. For
 * binary images, the boot bytes overwrite the start of the image and two check values are stored
 * in it. OfferBootMerge leads the operator through the hex form.
 */
#include "program/BootMerge.h"

#include <string>
#include <string_view>

#include "HexRecordReader.h"
#include "common/FileHelpers.h"
#include "common/LibraryBox.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "program/Checksums.h"
#include "program/HexFile.h"
#include "program/ProgramFileLoader.h"

namespace velmora {

namespace {

constexpr uint32_t kConfigRegion = 0x300000;
constexpr size_t kBootBlock = 2048;
constexpr size_t kCheckBlock = 16384;
constexpr size_t kBootCheckAt = 2046;
constexpr size_t kImageCheckAt = 16404;

// Both bits of the mask must be set: a base of 0x1FF00000 passes, 0x08000000 and 0x200000 do not.
bool InConfigRegion(uint32_t extended) { return (extended & kConfigRegion) == kConfigRegion; }

using hexrecord::HEX_LINE;

// The record as it is copied: its characters and CR LF.
void CopyRecord(const HEX_LINE& record, std::string& to) { to.append(record.text).append("\r\n"); }

void Tell(const char* text) { ShowLibraryBox(text); }

}  // namespace

int CProgramFileLoader::MergeBootFile(const std::vector<uint8_t>& programText, const char* bootPath,
                                      const char* outputPath, uint32_t limit) {
  std::vector<uint8_t> bootText;
  if (programText.empty() || bootPath == nullptr || *bootPath == '\0' ||
      LoadFileBytes(bootPath, bootText) == 0)
    return 0;
  return MergeHexText(programText, bootText, outputPath, limit);
}

int CProgramFileLoader::MergeHexText(const std::vector<uint8_t>& programText,
                                     const std::vector<uint8_t>& bootText, const char* outputPath,
                                     uint32_t limit) {
  // Both texts are members, so what an earlier merge left must go first.
  mergedText_.clear();
  highPart_.clear();
  std::string bootLow;
  if (programText.empty() || bootText.empty() || !SplitBootRecords(bootText, limit, bootLow)) return 0;
  uint32_t extended = 0;
  bool inserted = false;
  bool highEmitted = false;
  uint32_t configBytes = 0;
  // The flags let each boot part enter the text at most once, although several records can ask for
  // it.
  const auto insert = [&] {
    if (inserted) return;
    mergedText_ += bootLow;
    inserted = true;
  };
  const auto emitHigh = [&] {
    if (highEmitted || highPart_.empty()) return;
    mergedText_ += highPart_;
    highEmitted = true;
  };
  hexrecord::CHexRecordReader reader;
  hexrecord::ReadRecords(programText, reader, [&](const HEX_LINE& record) {
    switch (record.type) {
      case kHexRecordData:
        if (InConfigRegion(extended)) configBytes += record.count;
        break;
      case kHexRecordEndOfFile:
        insert();
        emitHigh();
        break;
      case kHexRecordSegmentBase:
      case kHexRecordLinearBase:
        extended = record.base;
        break;
      case kHexRecordStartLinear:
        emitHigh();
        break;
      default:
        break;
    }
    // The base is updated before this test, so the low boot records go in ahead of the base record
    // that first exceeds the limit. Placed after it, they could be read against the wrong base.
    if (extended > limit) insert();
    // The program's own configuration data replaces the boot's, and is kept when the boot has
    // none: a merge never loses the program's option bytes.
    if (InConfigRegion(extended) && configBytes != 0) highEmitted = true;
    CopyRecord(record, mergedText_);
    return true;
  });
  if (reader.refused()) return 0;
  return WriteMergedFile(outputPath) ? 1 : 0;
}

bool CProgramFileLoader::SplitBootRecords(const std::vector<uint8_t>& bootText, uint32_t limit,
                                          std::string& low) {
  highPart_.clear();
  uint32_t extended = 0;
  hexrecord::CHexRecordReader reader;
  hexrecord::ReadRecords(bootText, reader, [&](const HEX_LINE& record) {
    // The boot's closing records are not copied; those of the program end the merged text.
    if (record.type == kHexRecordStartLinear || record.type == kHexRecordEndOfFile) return false;
    // The base changes before the record is filed, so a base record travels with the data it
    // governs. A base equal to the limit still counts as low.
    if (record.type == kHexRecordSegmentBase || record.type == kHexRecordLinearBase) extended = record.base;
    CopyRecord(record, extended > limit ? highPart_ : low);
    return true;
  });
  return !reader.refused();
}

bool CProgramFileLoader::WriteMergedFile(const char* outputPath) {
  if (outputPath == nullptr || *outputPath == '\0') return false;
  return ReplaceFileContents(outputPath, mergedText_);
}

int BuildBootImage(const std::vector<uint8_t>& image, const char* bootPath, const char* outputPath) {
  std::vector<uint8_t> boot;
  if (bootPath == nullptr || *bootPath == '\0' || outputPath == nullptr || *outputPath == '\0') return 0;
  // The image must reach past the last byte written below: 16404 + 2 = 16406 bytes.
  if (LoadFileBytes(bootPath, boot) == 0 || boot.size() < kBootBlock || image.size() < kImageCheckAt + 2)
    return 0;
  std::vector<uint8_t> merged = image;
  std::copy(boot.begin(), boot.begin() + kBootBlock, merged.begin());
  // The boot check covers 16384 bytes: the first 2046 from the boot file and the other 14338 as
  // 0xFF. Its two bytes then replace bytes 2046 and 2047, high byte first.
  std::vector<uint8_t> check(kCheckBlock, 0xFF);
  std::copy(boot.begin(), boot.begin() + kBootCheckAt, check.begin());
  const uint16_t bootCheck = Crc64CheckValue(check.data(), check.size());
  merged[kBootCheckAt] = static_cast<uint8_t>(bootCheck >> 8);
  merged[kBootCheckAt + 1] = static_cast<uint8_t>(bootCheck);
  // This sum has to follow the storing of the boot check, which lies in its range. Its own place,
  // 16404, is beyond the 16384 bytes summed.
  const uint16_t imageCheck = Crc64CheckValue(merged.data(), kCheckBlock);
  merged[kImageCheckAt] = static_cast<uint8_t>(imageCheck >> 8);
  merged[kImageCheckAt + 1] = static_cast<uint8_t>(imageCheck);
  return WriteFileBytes(outputPath, merged);
}

bool OfferBootMerge(const char* hexPath) {
  // A missing path is a file that cannot be opened: the operator is told so too.
  std::vector<uint8_t> program;
  if (LoadFileBytes(hexPath, program) == 0) {
    Tell("打开文件失败!");
    return false;
  }
  // Declining the merge returns true, whereas cancelling the save dialog further down returns
  // false.
  if (ShowLibraryBox("导入的文件不包含Boot程序，是否需要合成Boot程序？", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return true;
  FILE_DIALOG_REQUEST request;
  request.mode = FileDialogMode::Save;
  request.defaultExt = "hex";
  request.fileName = "MergedFile.hex";
  request.filter = "Hex File(*.hex)|*.hex||";
  request.overwritePrompt = true;
  std::string output;
  if (!CurrentPrompt().AskFile(request, output)) return false;
  const std::string bootPath = JoinPath(ProgramFolder(), "MCU8/Bootloader.hex");
  if (program.empty()) {
    Tell("合成文件失败,APP文件异常!");
    return false;
  }
  CProgramFileLoader loader;
  if (loader.MergeBootFile(program, bootPath.c_str(), output.c_str(), kBootMergeLimit) == 0) {
    Tell("合成文件失败!");
    return false;
  }
  Tell("合并完成！");
  return true;
}

}  // namespace velmora
