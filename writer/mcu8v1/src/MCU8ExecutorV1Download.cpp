// "writer.download": the erase settings asked before the command is queued; then the writer's
// log saved, the program's scripts, a used server grant renewed, the download options that
// some chip families need (a boot loader merged into the program file when asked), the
// firmware checked and, when it must be, updated, and finally the download package and the
// writer configuration sent.
#include <span>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/LibraryBox.h"
#include "common/WriterErrors.h"
#include "mcu8v1/MCU8Executor_V1.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "program/ChipGroups.h"
#include "program/ProgramFileLoader.h"
#include "writer/LibraryDialogs.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v1 {

namespace {

constexpr char kMcu8Folder[] = "MCU8";
constexpr char kBootFile[] = "Bootloader.hex";
constexpr char kMergedFileName[] = "MergedFile.hex";

// The package's erase modes: the default, and the one the dialog's erase choice 1 selects.
constexpr uint8_t kChosenErase = 2;
constexpr uint8_t kDefaultErase = 3;
constexpr uint8_t kDefaultResetLevel = 1;

// The dialog's form and page-erase offer that the chip asks for.
enum class ERASE_FORM { kNone, kFirst, kKind1, kKind0 };

ERASE_FORM EraseForm(const BODY_INFO& body) {
  if (body.ChipType != 32 && !InChipGroup(ChipGroup::SERIES_V1_ERASE, body)) return ERASE_FORM::kNone;
  if (body.EraseDialogType == 3 || InChipGroup(ChipGroup::MODELS_V1_ERASE_NONE, body))
    return ERASE_FORM::kNone;
  if (body.EraseDialogType == 1 || InChipGroup(ChipGroup::MODELS_V1_ERASE_KIND1, body))
    return ERASE_FORM::kKind1;
  if (body.EraseDialogType == 0 || InChipGroup(ChipGroup::MODELS_V1_ERASE_KIND0, body))
    return ERASE_FORM::kKind0;
  return ERASE_FORM::kFirst;
}

std::string McuFile(const std::string& name) {
  return JoinPath(JoinPath(ProgramFolder(), kMcu8Folder), name);
}

// The boot file of dialog B's merge, with the limit of its family.
struct BOOT_SOURCE {
  std::string path;
  uint32_t limit;
};

BOOT_SOURCE BootSourceFor(const BODY_INFO& body) {
  const char* family = InChipGroup(ChipGroup::MODELS_V1_BOOT_1, body)   ? kBootFileV1Boot1
                       : InChipGroup(ChipGroup::MODELS_V1_BOOT_2, body) ? kBootFileV1Boot2
                                                                        : nullptr;
  if (family == nullptr) return {McuFile(kBootFile), kBootMergeLimit};
  // A derived body has its own boot file, named after it; a name that is no plain file name
  // falls back to the family's.
  if (body.BodyName != body.BaseBodyName && IsPlainBodyName(body.BodyName))
    return {McuFile("Bootloader" + body.BodyName + ".hex"), kBootMergeLimit32Bit};
  return {McuFile(family), kBootMergeLimit32Bit};
}

}  // namespace

int CMCU8Executor_V1::AskEraseSettings() {
  auto lock = BufferLock();
  if (!ctx_.IsValid()) return 0;
  ctx_.packageFlags[0] = kDefaultErase;
  ctx_.packageFlags[2] = kDefaultResetLevel;
  const ERASE_FORM form = EraseForm(ctx_.bodyInfo);
  if (form == ERASE_FORM::kNone) return 1;
  ERASE_CONFIG config(form == ERASE_FORM::kKind1   ? 1
                      : form == ERASE_FORM::kKind0 ? 0
                                                   : ERASE_CONFIG::kNoMode);
  const BODY_INFO body = ctx_.bodyInfo;
  lock.unlock();
  if (RunEraseConfig(body, config) != IDOK) return 0;
  lock.lock();
  const bool fullOnly = form == ERASE_FORM::kKind0 && InChipGroup(ChipGroup::MODELS_V1_ERASE_FULL, body);
  ctx_.packageFlags[0] = !fullOnly && config.eraseChoice == 1 ? kChosenErase : kDefaultErase;
  ctx_.packageFlags[2] = static_cast<uint8_t>(config.resetLevel);
  return 1;
}

int CMCU8Executor_V1::WriterDownload(int checkOnly, const Json::Value& request, Json::Value& result) {
  if (checkOnly != 0) return AskEraseSettings();
  Message("读取日志文件...");
  const int logged = ReadLog();
  if (logged < 1) {
    // The read kept its own error and told why.
    ReportText(WCOM_EVENT_ERROR, "读取日志文件失败!");
    return logged;
  }
  if (IsHookRunning() == 0 && RunScriptHook("Download") != 0) return 1;
  if (ctx_.isLocalProgram == 0 && !ctx_.pendingFinishToken) {
    const int renewed = RenewGrant(request, result);
    if (renewed < 1) return renewed;
  }
  ForgetDownloadChoices();
  if (AskDownloadOptionsA() == 0 || AskDownloadOptionsB() == 0 || AskDownloadOptionsC() == 0) return 0;
  int32_t downloaded = 0;
  int answer = 0;
  {
    WRITE_FINISH_MACS macs;
    BASE_DOWNLOAD_CTX::NotifyWriteFinished notice(ctx_, downloaded, macs, CWriterDataAccess::Instance());
    answer = DownloadSteps(request, downloaded);
  }
  // An update of the firmware took the program's place: nothing of it was sent.
  if (answer < 1 || firmwareUpdated_.load() != 0) return answer;
  result["program_id"] = ctx_.isLocalProgram != 0 ? ctx_.program.filePath : ctx_.program.guid;
  result["write_num"] = ctx_.writeLimit;
  return 1;
}

int CMCU8Executor_V1::RenewGrant(const Json::Value& request, Json::Value& result) {
  // A server program's grant is used up by each download: the next one asks again, as the
  // program was first loaded.
  Json::Value again = request;
  again["source"] = "net";
  if (!again.isMember("body_name")) again["body_name"] = ctx_.body.bodyName;
  const std::string guid = ctx_.program.guid;
  const std::string designId = ctx_.program.designId;
  // A grant whose program cannot be used was told so by the load.
  return LoadProgramData(guid, designId, ctx_.writeLimit, again, result);
}

void CMCU8Executor_V1::ForgetDownloadChoices() {
  auto lock = BufferLock();
  ctx_.downloadApplication = 0;
  ctx_.downloadBoot = 0;
  ctx_.downloadOption = 0;
  ctx_.decrypt = 0;
  ctx_.downloadChoiceA = 0;
  ctx_.downloadChoiceB = 0;
  ctx_.userCfgStreamLength = 0;
  if (PROGRAM_BUFFER* program = ctx_.program.FindBuffer("program")) program->bootBytes.clear();
}

int CMCU8Executor_V1::AskDownloadOptionsA() {
  const BODY_INFO& body = ctx_.bodyInfo;
  if (body.DownloadConfigDialogType != 1 && !InChipGroup(ChipGroup::SERIES_V1_OPTIONS_A, body)) return 1;
  DOWNLOAD_CONFIG choices;
  if (RunDownloadConfig(choices) != IDOK) return 0;
  {
    auto lock = BufferLock();
    ctx_.downloadChoiceA = choices.decrypt;
    ctx_.downloadChoiceB = choices.downloadApplication;
    ctx_.downloadBoot = choices.downloadBoot;
    ctx_.downloadOption = choices.downloadOption;
  }
  if (choices.downloadBoot != 0) {
    FILE_DIALOG_REQUEST open;
    open.mode = FileDialogMode::Open;
    open.defaultExt = "Hex File(*.hex)|*.hex";
    open.filter = "Hex File(*.hex)|*.hex|VLN File(*.vln)|*.vln||";
    std::string path;
    if (!CurrentPrompt().AskFile(open, path)) return 0;
    std::vector<uint8_t> boot;
    PROGRAM_BUFFER* program = ctx_.program.FindBuffer("program");
    if (program == nullptr || LoadFileBytes(path.c_str(), boot) == 0) return Warn("BOOT获取失败!");
    auto lock = BufferLock();
    program->bootBytes = std::move(boot);
  }
  if (choices.downloadOption != 0 && LoadUserConfigCsv() != 1) return Warn("用户配置文件异常!");
  return 1;
}

int CMCU8Executor_V1::AskDownloadOptionsB() {
  const BODY_INFO& body = ctx_.bodyInfo;
  if (body.DownloadConfigDialogType != 2 && body.Show3PartChecksum != 1 &&
      !InChipGroup(ChipGroup::SERIES_V1_OPTIONS_B, body)) {
    return 1;
  }
  DOWNLOAD_CONFIG choices;
  if (RunDownloadConfig(choices) != IDOK) return 0;
  {
    auto lock = BufferLock();
    ctx_.downloadApplication = choices.downloadApplication;
    ctx_.downloadBoot = choices.downloadBoot;
    ctx_.downloadOption = choices.downloadOption;
    ctx_.decrypt = choices.decrypt;
  }
  const mcu8v0::HEX_DATA_INFO& parts = ctx_.hexData;
  if (choices.downloadApplication == 0 && parts.apromprogram != 0)
    return Warn("导入的文件包含应用程序，请选择下载应用程序!");
  if (choices.downloadApplication != 0 && parts.apromprogram == 0)
    return Warn("导入的文件不包含应用程序，请选择不下载应用程序!");
  if (choices.downloadBoot == 0 && parts.bootprogram != 0)
    return Warn("导入的文件包含Boot程序，请选择下载Boot程序!");
  if (choices.downloadBoot != 0 && parts.bootprogram == 0) {
    const BOOT_SOURCE boot = BootSourceFor(body);
    OfferBootMerge({kMergedFileName, boot.path, false, boot.limit, 0});
    return 0;
  }
  if (choices.downloadOption == 0 && parts.optionprogram != 0)
    return Warn("导入的文件包含代码选项，请选择下载代码选项!");
  if (choices.downloadOption != 0 && parts.optionprogram == 0)
    return Warn("导入的文件不包含代码选项，请选择不下载代码选项!");
  return 1;
}

int CMCU8Executor_V1::AskDownloadOptionsC() {
  const BODY_INFO& body = ctx_.bodyInfo;
  if (body.DownloadConfigDialogType != 3 && !InChipGroup(ChipGroup::MODELS_V1_OPTIONS_C, body)) return 1;
  if (HasBootData() != 0) return 1;
  DOWNLOAD_CONFIG choices;
  choices.showApplication = 0;
  choices.showOption = 0;
  choices.showDecrypt = 0;
  // Only the box counts, whatever the dialog answered.
  static_cast<void>(RunDownloadConfig(choices));
  if (choices.downloadBoot == 0) return 1;
  OfferBootMerge({kMergedFileV1OptionsC, McuFile(kBootFileV1OptionsC), true, kBootMergeLimit, 0});
  return 0;
}

int CMCU8Executor_V1::DownloadSteps(const Json::Value& request, int32_t& downloaded) {
  RunHook("DownloadBefore");
  PROGRAM_BUFFER timing;
  switch (CheckFirmwareVersion(timing)) {
    case FIRMWARE_CHECK::kGoOn:
      break;
    case FIRMWARE_CHECK::kStop:
      return 0;
    case FIRMWARE_CHECK::kUpdate: {
      std::string version;
      switch (LoadFirmwareFiles(timing, version)) {
        case TIMING_FILE::kNotFound:
          return Refused(0, "找不到固件程序!");
        case TIMING_FILE::kUnusable:
          return Refused(0, "解析固件失败!");
        case TIMING_FILE::kLoaded:
          break;
      }
      // The program waits for the writer's next start; a failed or cancelled update is the
      // download's failure.
      return UpdateFirmware(version, request);
    }
  }
  // The package reads the rolling code again; this tells the operator of a write count cut.
  mcu8v0::ROLL_CODE rollCode;
  static_cast<void>(ReadRollCodeToSend(rollCode));
  downloadPackage_.clear();
  if (BuildDownloadPackage(downloadPackage_) < 1) {
    ReportText(WCOM_EVENT_ERROR, GetErrorText());
    return 0;
  }
  if (downloadPackage_.empty()) {
    Message("无程序数据下载!");
  } else {
    Message("开始下载程序...");
    DownloadStarted();
    const int sent = SendBlock(downloadPackage_, "正在下载程序...", request);
    downloaded = sent;
    BackupProject(downloadPackage_);
    if (sent < 1) return Failed(sent, "下载程序发生错误!");
    Message("下载程序成功!");
    std::vector<uint8_t> configuration;
    const uint8_t download = MCU8V1_OP_DOWNLOAD;
    BuildCommandMessage(configuration, std::span<const uint8_t>(&download, 1));
    const int configured = SendBlock(configuration, "正在下载烧录器配置文件...", request);
    if (configured < 1) return Failed(configured, "下载烧录器配置文件失败!");
    DownloadCompleted();
    Message("下载烧录器配置文件成功!");
  }
  RunHook("DownloadAfter");
  return 1;
}

int CMCU8Executor_V1::SendBlock(const std::vector<uint8_t>& block, const char* statusText,
                                const Json::Value& request, int* status) {
  int writerStatus = 0;
  TRANSFER_CONTEXT transfer(&request, statusText, static_cast<uint32_t>(block.size()));
  const int sent = RunTransfer(transfer, TRANSFER_DIRECTION::kToWriter, [&] {
    return protocol_.WriteData(&writerStatus, this, block.data(), static_cast<uint32_t>(block.size()),
                               &transfer);
  });
  if (status != nullptr) *status = writerStatus;
  return sent;
}

}  // namespace velmora::mcu8v1
