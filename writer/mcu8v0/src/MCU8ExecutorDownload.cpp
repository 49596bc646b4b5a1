// "writer.download": the loaded program into the writer, frame by frame: chip information,
// timing data, chip model, code options, user configuration, rolling code, write
// configuration and the program image with its closing record. For the 32-bit series the
// operator first says which parts to download, and a program without its boot part is offered
// a boot merge instead.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <span>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/LibraryBox.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v0/MCU8Executor.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "program/BodyFiles.h"
#include "program/BootMerge.h"
#include "program/ChipGroups.h"
#include "program/ProgramFileLoader.h"
#include "writer/FileUtils.h"
#include "writer/LibraryDialogs.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v0 {

namespace {

constexpr char kMcu8Folder[] = "MCU8";
constexpr char kBootFile[] = "Bootloader.hex";
constexpr char kSeparateBootFile[] = "Bootloader_15q74.hex";
constexpr char kMergedFileName[] = "MergedFile.hex";
constexpr char kSeparateBootFileName[] = "mergehex_15q74.hex";
constexpr char kNoTimingText[] = "无法在‘%s'目录中找到时序文件";

std::string BootPath(const char* file) { return JoinPath(JoinPath(ProgramFolder(), kMcu8Folder), file); }

}  // namespace

// Check mode only tells whether a valid program is loaded. A real run lets a script take over,
// renews a used server ticket, asks the operator where the chip needs it, and only then sends
// anything to the writer.
int CMCU8Executor::WriterDownload(int checkOnly, const Json::Value& request, Json::Value& result) {
  if (checkOnly != 0) {
    auto lock = BufferLock();
    return ctx_.IsValid() ? 1 : 0;
  }
  if (IsHookRunning() == 0 && RunScriptHook("Download") != 0) return 1;
  if (ctx_.isLocalProgram == 0 && !ctx_.pendingFinishToken) {
    // A server program's ticket is used up by each download: the next one asks again.
    const std::string guid = ctx_.program.guid;
    // The ids are copied because FetchServerProgram takes them by reference and calls ClearProgram
    // before it uses them for the fetch. References into ctx_.program would point at the program
    // being cleared.
    const std::string designId = ctx_.program.designId;
    const int fetched = FetchServerProgram(guid, designId, ctx_.writeLimit, result);
    if (fetched <= 0) return fetched;
  }
  if (InChipGroup(ChipGroup::SERIES_32BIT_DOWNLOAD_OPTIONS, ctx_.bodyInfo) && CheckDownloadChoices() == 0)
    return 0;
  if (CheckSeparateBoot() == 0) return 0;
  int32_t downloaded = 0;
  {
    // The notice is created before the steps and destroyed at the closing brace, when downloaded
    // already has their result. The block makes this happen for success and failure alike, before
    // the result is looked at.
    WRITE_FINISH_MACS macs;
    BASE_DOWNLOAD_CTX::NotifyWriteFinished notice(ctx_, downloaded, macs, CWriterDataAccess::Instance());
    downloaded = DownloadSteps(request);
  }
  if (downloaded < 1) return downloaded;
  result["program_id"] = ctx_.isLocalProgram != 0 ? ctx_.program.filePath : ctx_.program.guid;
  result["write_num"] = ctx_.writeLimit;
  return 1;
}

// Returns 1 only when the choices match the parts found in the file. For application and options
// this holds both ways: a part that is present must be chosen and one that is absent must not.
// With apromprogram 1 and downloadApplication 0, the second test warns and the download ends.
int CMCU8Executor::CheckDownloadChoices() {
  DOWNLOAD_CONFIG choices;
  // The dialog's cancel is not told apart from its OK: the states count either way.
  (void)RunDownloadConfig(choices);
  {
    // The choices are stored before they are checked, so they stay in ctx_ even when a warning
    // below ends the download.
    auto lock = BufferLock();
    ctx_.downloadApplication = choices.downloadApplication;
    ctx_.downloadBoot = choices.downloadBoot;
    ctx_.downloadOption = choices.downloadOption;
    ctx_.decrypt = choices.decrypt;
  }
  const HEX_DATA_INFO& parts = ctx_.hexData;
  if (choices.downloadApplication != 0 && parts.apromprogram == 0)
    return Warn("导入的文件不包含应用程序，请选择不下载应用程序!");
  if (choices.downloadApplication == 0 && parts.apromprogram != 0)
    return Warn("导入的文件包含应用程序，请选择下载应用程序!");
  if (choices.downloadOption != 0 && parts.optionprogram == 0)
    return Warn("导入的文件不包含代码选项，请选择不下载代码选项!");
  if (choices.downloadOption == 0 && parts.optionprogram != 0)
    return Warn("导入的文件包含代码选项，请选择下载代码选项!");
  if (choices.downloadBoot == 0 && parts.bootprogram != 0)
    return Warn("导入的文件包含Boot程序，请选择下载Boot程序!");
  // A missing boot part that was asked for leads to a merge offer instead of a warning. The result
  // is 0 whatever comes of the offer, so the present download does not go on with the old program.
  if (choices.downloadBoot != 0 && parts.bootprogram == 0) {
    OfferBootMerge({kMergedFileName, BootPath(kBootFile), false, kBootMergeLimit, protocol_.Model()});
    return 0;
  }
  return 1;
}

// Concerns only models of the separate-boot group whose program has no boot part; others pass with
// 1. The dialog shows no application, option or decrypt choice, and its answer is not stored in
// ctx_. Declining the boot part lets the download continue, accepting it offers the merge and
// returns 0.
int CMCU8Executor::CheckSeparateBoot() {
  if (!InChipGroup(ChipGroup::MODELS_SEPARATE_BOOT, ctx_.body.bodyName, ctx_.bodyInfo.BaseBodyName) ||
      ctx_.HasBootInProgram()) {
    return 1;
  }
  DOWNLOAD_CONFIG choices;
  choices.showApplication = 0;
  choices.showOption = 0;
  choices.showDecrypt = 0;
  (void)RunDownloadConfig(choices);
  if (choices.downloadBoot == 0) return 1;
  OfferBootMerge(
      {kSeparateBootFileName, BootPath(kSeparateBootFile), true, kBootMergeLimit, protocol_.Model()});
  return 0;
}

// The steps run in a fixed order and the first result below 1 ends them, so DownloadCompleted and
// the DownloadAfter hook are reached only when everything was sent. SendTiming, SendOptions and
// SendProgram report their own errors, which is why their results are returned as they are.
int CMCU8Executor::DownloadSteps(const Json::Value& request) {
  RunHook("DownloadBefore");
  DownloadStarted();
  const std::string& bodyName = ctx_.body.bodyName;
  Message("设置芯片信息...");
  int done = protocol_.SendChipInfo(bodyName.c_str(), ctx_.hexData.package.c_str());
  if (done < 1) return Failed(done, "设置芯片信息发生错误!");
  Message("验证时序...");
  done = protocol_.VerifyTiming(bodyName.c_str());
  if (done < 1) return Failed(done, "验证时序发生错误!");
  done = SendTiming(request);
  if (done < 1) return done;
  Message("发送型号信息...");
  done = protocol_.SendModelInfo(ctx_.bodyInfo);
  if (done < 1) return Failed(done, "发送型号信息发生错误!");
  done = SendOptions();
  if (done < 1) return done;
  done = SendProgram(request);
  if (done < 1) return done;
  DownloadCompleted();
  RunHook("DownloadAfter");
  return 1;
}

int CMCU8Executor::SendTiming(const Json::Value& request) {
  PROGRAM_BUFFER timing;
  if (!LoadTimingFile(timing)) {
    // The reason stays the error's text; the operator is told what failed.
    ReportText(WCOM_EVENT_ERROR, "加载时序文件失败!");
    return 0;
  }
  Message("开始写时序数据...");
  // Padding comes before the transfer is set up, because the progress total and the length sent
  // are both taken from the padded data.
  timing.PadTo2K();
  TRANSFER_CONTEXT transfer(&request, "正在写时序数据...", static_cast<uint32_t>(timing.data.size()));
  const int sent = RunTransfer(transfer, TRANSFER_DIRECTION::kToWriter, [&] {
    return protocol_.DownloadTiming(timing.data.data(), static_cast<int>(timing.data.size()), this,
                                    &transfer);
  });
  if (sent < 1) return Failed(sent, "写时序数据发生错误!");
  Message("写时序数据成功!");
  return 1;
}

// Code options, user configuration and rolling code are each sent only if the program has them. A
// missing one is no error: a program with none of the three still returns 1.
int CMCU8Executor::SendOptions() {
  PROGRAM_CODE_OPTIONS options;
  if (ReadBodyCodeOptions(ctx_.program, options) != 0) {
    Message("发送代码选项...");
    int sent = protocol_.SendCodeOption(options.oldValue);
    // The extended options follow only when the plain ones went through; otherwise sent keeps the
    // first failure for the report below.
    if (sent >= 1) sent = protocol_.SendCodeOptionEx(options);
    if (sent < 1) return Failed(sent, "发送代码选项发生错误!");
  }
  const ROLL_CODE_TEXT rollCodeText = [this](const char* key, int column) {
    return RollCodeText(key, column);
  };
  USER_CONFIG_BLOCK block{};
  const int words = BuildUserConfigBlock(ctx_, rollCodeText, block);
  if (words >= 1) {
    Message("发送用户配置...");
    // The block is counted in 16-bit words but sent by bytes: 16 words go out as 32 bytes.
    const int sent = protocol_.SendUserConfig(block.data(), 2 * words);
    if (sent < 1) return Failed(sent, "发送用户配置发生错误!");
  }
  ROLL_CODE rollCode;
  if (ReadRollCodeToSend(rollCode) != 0) {
    Message("发送滚动码...");
    const int sent = protocol_.SendRollCode(rollCode);
    if (sent < 1) return Failed(sent, "发送滚动码发生错误!");
  }
  return 1;
}

// The span points into ctx_.program and owns nothing, so it must not be used after the program is
// cleared or replaced. The smaller of the recorded size and the real length counts: size 6000 with
// 4096 bytes of data gives 4096. A missing buffer gives an empty span.
std::span<const uint8_t> CMCU8Executor::ProgramBytes() const {
  const PROGRAM_BUFFER* program = ctx_.program.FindBuffer("program");
  if (program == nullptr) return {};
  return std::span(program->data).first(std::min<size_t>(program->size, program->data.size()));
}

// The program's checksum goes in as the polynomial, so the result depends on hexData.checksum as
// well as on the bytes.
uint32_t CMCU8Executor::ProgramCrc() const {
  const std::span<const uint8_t> bytes = ProgramBytes();
  return CrcMsbFirst(bytes.data(), bytes.size(), ctx_.hexData.checksum);
}

// Compares the writer's record byte by byte with one built from the loaded program. Old firmware,
// a CRC of 0 or a failed query all give false. The record must be built from the same arguments as
// in SendProgram, or the two would not match.
bool CMCU8Executor::WriterHoldsLoadedProgram() {
  // The record of the last finished download tells, where the firmware reports it. A CRC of 0
  // (no program data, no polynomial) is what a writer that never took a program reports too.
  const uint32_t crc = ProgramCrc();
  if (protocol_.FirmwareVersion() < kGatedFirmwareVersion || crc == 0) return false;
  Message("查询烧录器中的程序...");
  MONITOR_STATE held{};
  if (protocol_.QueryMonitorState(&held) < 1) return false;
  const DOWNLOAD_RECORD loaded = MakeDownloadRecord(ctx_.isLocalProgram == 0, crc);
  return std::equal(std::begin(held.bytes), std::end(held.bytes), std::begin(loaded.bytes));
}

int CMCU8Executor::SendProgram(const Json::Value& request) {
  const std::span<const uint8_t> bytes = ProgramBytes();
  const auto size = static_cast<uint32_t>(bytes.size());
  {
    auto lock = BufferLock();
    // The size has to be in bodyInfo before SendWriteConfig, which is given that structure.
    ctx_.bodyInfo.ProFileSize = size;
  }
  Message("发送烧录配置...");
  int done = protocol_.SendWriteConfig(ctx_.proOption, ctx_.bodyInfo);
  if (done < 1) return Failed(done, "发送烧录配置发生错误!");
  // Without program data the write configuration has still been sent and the download counts as
  // done, but no closing record follows.
  if (size == 0) {
    Message("无程序数据下载!");
    return 1;
  }
  Message("开始下载程序...");
  TRANSFER_CONTEXT transfer(&request, "正在下载程序...", size);
  done = RunTransfer(transfer, TRANSFER_DIRECTION::kToWriter, [&] {
    return protocol_.DownloadProgram(bytes.data(), static_cast<int>(size), this, &transfer);
  });
  if (done < 1) return Failed(done, "下载程序发生错误!");
  Message("下载程序成功!");
  // The closing record goes out only after the whole image was transferred, so an interrupted
  // transfer does not get one.
  done = protocol_.FinishDownload(MakeDownloadRecord(ctx_.isLocalProgram == 0, ProgramCrc()));
  if (done < 1) return Failed(done, "下载程序发生错误!");
  return 1;
}

// Finds the store folder of the writer's firmware version, then tries the file for this body and
// package, then the generic one named in the body file. Each failure sets the error text and
// leaves the reporting to SendTiming.
bool CMCU8Executor::LoadTimingFile(PROGRAM_BUFFER& timing) {
  const std::string store = JoinPath(ProgramFolder(), kFirmwareStore);
  std::string found;
  // The search uses the version in decimal while the error text shows it in hexadecimal: version
  // 0x1234 is looked for as "4660".
  if (FindFileRecursive(store.c_str(), FormatText("%u", protocol_.FirmwareVersion()).c_str(), found) == 0) {
    SetErrorText(0, FormatText("无法在‘%s'目录中找到固件版本%X!\r\n请更新您的固件程序", store.c_str(),
                               protocol_.FirmwareVersion()));
    return false;
  }
  const std::string& bodyName = ctx_.body.bodyName;
  const std::string& package = ctx_.hexData.package;
  const std::string generic =
      JsonToString(JsonMember(JsonMember(ctx_.body.bodyFile.json, "Cmdhandler"), "ProClHex"));
  // Names from a program or a body file become one file name in the store, never a path.
  const auto usable = [](const std::string& name) { return IsPlainBodyName(name); };
  const std::string suffix = ModelSuffix();
  std::string name;
  if (!package.empty()) {
    if (!usable(bodyName) || !usable(package)) {
      SetErrorText(0, FormatText(kNoTimingText, store.c_str()));
      return false;
    }
    name = "updata" + bodyName + "-" + package + suffix;
  }
  std::error_code error;
  // The generic name serves when the program names no package or the specific file is not there.
  // Passing an error code keeps exists from throwing on a file system error, which then counts as
  // not found.
  if (name.empty() || !std::filesystem::exists(JoinPath(found, name), error)) {
    if (!usable(generic)) {
      SetErrorText(0, FormatText(kNoTimingText, store.c_str()));
      return false;
    }
    name = generic + suffix;
  }
  const std::string path = JoinPath(found, name);
  if (LoadFirmwareFile(path.c_str(), "clkdata", timing) == 0) {
    SetErrorText(0, FormatText("读取时序文件'%s'失败!", name.c_str()));
    return false;
  }
  return true;
}

}  // namespace velmora::mcu8v0
