#include "program/BootMerge.h"

#include <string>
#include <string_view>

#include "HexRecord.h"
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

using hexrecord::HexRecord;

constexpr uint32_t kConfigRegion = 0x300000;
constexpr char kEndOfFileRecord[] = ":00000001FF\r\n";
constexpr size_t kBootBlock = 2048;
constexpr size_t kCheckBlock = 16384;
constexpr size_t kBootCheckAt = 2046;
constexpr size_t kImageCheckAt = 16404;

bool InConfigRegion(uint32_t extended) { return (extended & kConfigRegion) == kConfigRegion; }

// A record line as the merge reads it: its type (0 for a line shorter than the header), and
// its count where the type has one.
struct MERGE_RECORD {
  uint32_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;  // of 02 and 04 records
};

// False for a line whose header or value is not hexadecimal.
bool ReadMergeRecord(std::string_view line, MERGE_RECORD& record) {
  record = {};
  if (line.size() < hexrecord::kHeaderLength) return true;
  HexRecord header;
  if (!hexrecord::ParseHeader(line, header)) return false;
  record.type = header.type;
  record.count = header.count;
  if (header.type == kHexRecordSegmentBase || header.type == kHexRecordLinearBase) {
    const int32_t value = line.size() >= hexrecord::kDataStart + 4
                              ? hexrecord::WordAt(line.data() + hexrecord::kDataStart)
                              : -1;
    if (value < 0) return false;
    record.value = static_cast<uint32_t>(value);
  }
  return true;
}

uint32_t ExtendedAddress(const MERGE_RECORD& record) {
  return record.type == kHexRecordSegmentBase ? record.value << 4 : record.value << 16;
}

// The record as it is copied: its declared characters and CR LF; false when the line is
// shorter than its count declares.
bool CopyRecord(std::string_view line, uint32_t count, std::string& to) {
  const size_t length = hexrecord::kDataStart + 2 * size_t{count} + 2;
  if (line.size() < length) return false;
  to.append(line.substr(0, length)).append("\r\n");
  return true;
}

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
  mergedText_.clear();
  highPart_.clear();
  std::string bootLow;
  if (programText.empty() || bootText.empty() || !SplitBootRecords(bootText, limit, bootLow)) return 0;
  uint32_t extended = 0;
  bool inserted = false;
  bool highEmitted = false;
  uint32_t configBytes = 0;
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
  hexrecord::LineCursor lines(programText);
  std::string_view line;
  bool ended = false;
  bool endCopied = false;
  while (!ended && lines.Next(line)) {
    if (line.empty() || line[0] != ':') continue;
    MERGE_RECORD record;
    if (!ReadMergeRecord(line, record)) return 0;
    switch (record.type) {
      case kHexRecordData:
        if (InConfigRegion(extended)) configBytes += record.count;
        break;
      case kHexRecordEndOfFile:
        insert();
        emitHigh();
        ended = true;
        break;
      case kHexRecordSegmentBase:
      case kHexRecordLinearBase:
        extended = ExtendedAddress(record);
        break;
      case kHexRecordStartSegment:
        break;
      case kHexRecordStartLinear:
        emitHigh();
        break;
      default:
        return 0;
    }
    if (extended > limit) insert();
    // The program's own configuration data replaces the boot's, and is kept when the boot has
    // none: a merge never loses the program's option bytes.
    if (InConfigRegion(extended) && configBytes != 0) highEmitted = true;
    if (!CopyRecord(line, record.count, mergedText_)) return 0;
    endCopied = endCopied || record.type == kHexRecordEndOfFile;
  }
  insert();
  emitHigh();
  // A program text without an end record still gets one.
  if (!endCopied) mergedText_ += kEndOfFileRecord;
  return WriteMergedFile(outputPath) ? 1 : 0;
}

bool CProgramFileLoader::SplitBootRecords(const std::vector<uint8_t>& bootText, uint32_t limit,
                                          std::string& low) {
  highPart_.clear();
  uint32_t extended = 0;
  hexrecord::LineCursor lines(bootText);
  std::string_view line;
  while (lines.Next(line)) {
    if (line.empty() || line[0] != ':') continue;
    MERGE_RECORD record;
    if (!ReadMergeRecord(line, record) || record.type > kHexRecordStartLinear) return false;
    if (record.type == kHexRecordStartLinear) break;
    if (record.type == kHexRecordEndOfFile) continue;
    if (record.type == kHexRecordSegmentBase || record.type == kHexRecordLinearBase)
      extended = ExtendedAddress(record);
    if (!CopyRecord(line, record.count, extended > limit ? highPart_ : low)) return false;
  }
  return true;
}

bool CProgramFileLoader::WriteMergedFile(const char* outputPath) {
  if (outputPath == nullptr || *outputPath == '\0') return false;
  return ReplaceFileContents(outputPath, mergedText_);
}

int BuildBootImage(const std::vector<uint8_t>& image, const char* bootPath, const char* outputPath) {
  std::vector<uint8_t> boot;
  if (bootPath == nullptr || *bootPath == '\0' || outputPath == nullptr || *outputPath == '\0') return 0;
  if (LoadFileBytes(bootPath, boot) == 0 || boot.size() < kBootBlock || image.size() < kImageCheckAt + 2)
    return 0;
  std::vector<uint8_t> merged = image;
  std::copy(boot.begin(), boot.begin() + kBootBlock, merged.begin());
  std::vector<uint8_t> check(kCheckBlock, 0xFF);
  std::copy(boot.begin(), boot.begin() + kBootCheckAt, check.begin());
  const uint16_t bootCheck = Crc64CheckValue(check.data(), check.size());
  merged[kBootCheckAt] = static_cast<uint8_t>(bootCheck >> 8);
  merged[kBootCheckAt + 1] = static_cast<uint8_t>(bootCheck);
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
