// The firmware store of the version 1 executor: "MCU8/firmdata/<version>" folders, each with a
// "firmware.xml" naming the firmware and timing files of the chips it serves.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v1/MCU8Executor_V1.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "writer/FileUtils.h"

namespace velmora::mcu8v1 {

namespace {

// The store's path below the program folder. StorePath joins the two again on each call, so every
// search here starts from the same root.
constexpr char kFirmwareStore[] = "MCU8/firmdata";
constexpr char kFirmwareListFile[] = "firmware.xml";
constexpr char kCannotUpdateText[] = "无法更新固件程序!";
constexpr char kBadFirmwareText[] = "解析固件失败!";
constexpr char kNotServedText[] = "当前固件程序不支持该型号,请升级固件!";

std::string StorePath() { return JoinPath(ProgramFolder(), kFirmwareStore); }

// A folder name's leading decimal number, 0 when it has none.
long FolderNumber(const std::string& name) {
  // strtol reports overflow only through errno, so errno has to be cleared first. "010203" gives
  // 10203, "01000a" stops at the letter and gives 1000, and a number too large for long counts as
  // 0, like a name without one.
  errno = 0;
  const long number = std::strtol(name.c_str(), nullptr, 10);
  return errno == 0 ? number : 0;
}

// The store's folders by number; of names with the same number, the last in name order.
std::map<long, std::string> VersionFolders(const std::string& store) {
  std::vector<std::string> names;
  std::error_code failed;
  // With the error_code form, a store that is missing or can't be opened gives an empty range
  // instead of an exception. The map is then empty and LoadFirmwareFiles reports that nothing was
  // found.
  for (const auto& entry : std::filesystem::directory_iterator(store, failed)) {
    std::error_code notFolder;
    if (entry.is_directory(notFolder)) names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the sort makes the winner among equal numbers repeatable.
  // "01" and "1" both have number 1; "1" sorts later and replaces "01" in the map.
  std::sort(names.begin(), names.end());
  std::map<long, std::string> folders;
  for (const std::string& name : names) folders[FolderNumber(name)] = name;
  return folders;
}

}  // namespace

// Gives the file of the first entry whose chip list holds the loaded body's name. The name is
// upper-cased but the entries are compared as they stand, so they have to be in upper case
// already. On 0, file is empty.
int CMCU8Executor_V1::FindFirmwareForBody(const std::vector<FIRMWARE_ENTRY>& list, std::string& file) const {
  file.clear();
  const std::string body = UpperCaseAscii(ctx_.bodyInfo.BodyName);
  if (body.empty()) return 0;
  for (const FIRMWARE_ENTRY& entry : list) {
    if (std::find(entry.chips.begin(), entry.chips.end(), body) != entry.chips.end()) {
      file = entry.file;
      return 1;
    }
  }
  return 0;
}

// Loads the file of the first list entry, whatever chips it names; LoadTimingFrom, in contrast,
// picks the entry by body name. firmwareList_ is refilled here, so it holds the list of the folder
// asked for last.
int CMCU8Executor_V1::FindFirmwareFile(const std::string& version, PROGRAM_BUFFER& firmware) {
  const std::string folder = JoinPath(StorePath(), version);
  ClearFirmwareList(JoinPath(folder, kFirmwareListFile).c_str(), firmwareList_);
  if (firmwareList_.empty()) {
    // Passing GetErrorCode() back in keeps the current code and replaces only the text. The other
    // messages of the loading methods do the same.
    SetErrorText(GetErrorCode(), "找不到固件程序！");
    return 0;
  }
  return LoadFirmwareFile(JoinPath(folder, firmwareList_.front().file).c_str(), "firmdata", firmware);
}

// Takes the timing file of the loaded body from one version folder. kNotFound means that the
// folder's list has no file for the body; kUnusable means that a file is named but can't be read
// or parsed. CheckFirmwareVersion treats the two differently.
TIMING_FILE CMCU8Executor_V1::LoadTimingFrom(const std::string& folder, PROGRAM_BUFFER& timing) {
  ClearFirmwareList(JoinPath(folder, kFirmwareListFile).c_str(), firmwareList_);
  std::string file;
  if (FindFirmwareForBody(firmwareList_, file) == 0 || file.empty()) {
    SetErrorText(GetErrorCode(), FormatText("无法在‘%s'目录中找到时序文件", folder.c_str()));
    return TIMING_FILE::kNotFound;
  }
  const std::string name = GetFileNamePart(file.c_str());
  if (LoadFirmwareFile(JoinPath(folder, file).c_str(), "clkdata", timing) == 0) {
    SetErrorText(GetErrorCode(), FormatText("读取时序文件'%s'失败!", name.c_str()));
    return TIMING_FILE::kUnusable;
  }
  // This parse only proves that the data has the expected form; the values are dropped, which is
  // why LoadTimingFile parses the same data again.
  STATUS_VALUES values{};
  if (ParseStatusMessage(timing.data, values) == 0) {
    SetErrorText(GetErrorCode(), FormatText("时序文件'%s'解析失败!", name.c_str()));
    return TIMING_FILE::kUnusable;
  }
  return TIMING_FILE::kLoaded;
}

// Finds the timing file for the firmware the writer runs now, so the device information must have
// been read before. LoadFirmwareFiles, in contrast, takes the folder with the highest number.
TIMING_FILE CMCU8Executor_V1::LoadTimingFile(PROGRAM_BUFFER& timing) {
  const std::string store = StorePath();
  const uint32_t firmware = DeviceInfo().fwVersion;
  // The folder name is the version in six hex digits with leading zeros: 0x010203 looks for
  // "010203".
  const std::string version = FormatText("%06x", firmware);
  std::string found;
  if (FindFileRecursive(store.c_str(), version.c_str(), found) == 0) {
    SetErrorText(GetErrorCode(), FormatText("无法在‘%s'目录中找到固件版本%s!\r\n请更新您的固件程序",
                                            store.c_str(), version.c_str()));
    return TIMING_FILE::kNotFound;
  }
  const TIMING_FILE loaded = LoadTimingFrom(found, timing);
  if (loaded != TIMING_FILE::kLoaded) return loaded;
  STATUS_VALUES values{};
  // The timing program carries the version of the firmware it belongs to.
  if (ParseStatusMessage(timing.data, values) == 0 || values[1] != firmware) {
    SetErrorText(GetErrorCode(), FormatText("时序文件'%s'失效!", GetFileNamePart(timing.sourceFile.c_str())));
    return TIMING_FILE::kUnusable;
  }
  return TIMING_FILE::kLoaded;
}

TIMING_FILE CMCU8Executor_V1::LoadFirmwareFiles(PROGRAM_BUFFER& timing, std::string& version) {
  const std::string store = StorePath();
  const std::map<long, std::string> folders = VersionFolders(store);
  std::string found;
  // The map is ordered by number, so walking it backwards tries the highest version first and
  // stops at the first folder found. With 10203 and 10300 in the map, 10300 is tried first.
  // version is left untouched when no folder is found.
  for (auto folder = folders.rbegin(); folder != folders.rend() && found.empty(); ++folder) {
    if (FindFileRecursive(store.c_str(), folder->second.c_str(), found) != 0) version = folder->second;
  }
  if (found.empty()) {
    SetErrorText(GetErrorCode(), FormatText("无法在‘%s'目录中找到固件文件!", store.c_str()));
    return TIMING_FILE::kNotFound;
  }
  return LoadTimingFrom(found, timing);
}

bool CMCU8Executor_V1::AskOkCancel(const char* text) {
  return CurrentPrompt().MessageBox(text, "", MB_OKCANCEL | MB_SYSTEMMODAL) == IDOK;
}

// Decides before a download whether to go on, update first or stop. Only an unserved chip whose
// update is declined stops the download; a missing, unusable or newer timing file still lets it go
// on when the operator doesn't choose the update.
FIRMWARE_CHECK CMCU8Executor_V1::CheckFirmwareVersion(PROGRAM_BUFFER& timing) {
  const std::string body = UpperCaseAscii(ctx_.body.bodyName);
  const MCU8_DEVICE_INFO info = DeviceInfo();
  // An empty body name counts as not served. Both names are upper-cased, so a difference in case
  // alone doesn't raise the question.
  const bool served =
      !body.empty() && std::any_of(info.chipNames.begin(), info.chipNames.end(),
                                   [&](const std::string& chip) { return UpperCaseAscii(chip) == body; });
  if (!served) {
    if (AskOkCancel(kNotServedText)) return FIRMWARE_CHECK::kUpdate;
    // The download ends here: its reply says why.
    SetErrorText(0, kNotServedText);
    return FIRMWARE_CHECK::kStop;
  }
  const TIMING_FILE loaded = LoadTimingFile(timing);
  if (loaded == TIMING_FILE::kNotFound) {
    return AskOkCancel("找不到当前固件版本,是否需要升级固件?") ? FIRMWARE_CHECK::kUpdate
                                                               : FIRMWARE_CHECK::kGoOn;
  }
  STATUS_VALUES file{};
  if (loaded == TIMING_FILE::kUnusable || ParseStatusMessage(timing.data, file) == 0) {
    // The reason stays for the reply; the operator sees the short text.
    SetErrorText(0, GetErrorText());
    ReportText(WCOM_EVENT_ERROR, kBadFirmwareText);
    return FIRMWARE_CHECK::kGoOn;
  }
  // The order must match the values in the timing file, where index 1 is the firmware version, as
  // in LoadTimingFile. One lower value on the writer's side is enough to ask: a file with boot
  // version 3 against a writer with 2 brings up the question.
  const uint32_t writer[] = {info.tag1Version, info.fwVersion, info.bootVersion, info.tag4Version};
  for (size_t i = 0; i < file.size(); ++i) {
    if (writer[i] < file[i]) {
      return AskOkCancel("当前固件版本过低,是否需要升级固件?") ? FIRMWARE_CHECK::kUpdate
                                                               : FIRMWARE_CHECK::kGoOn;
    }
  }
  return FIRMWARE_CHECK::kGoOn;
}

// Sends the firmware of one store folder to the writer, reporting each failure to the operator. An
// empty version is an invalid argument, while one that isn't plain text ends with a message and 0.
int CMCU8Executor_V1::UpdateFirmware(const std::string& version, const Json::Value& request) {
  if (version.empty()) return InvalidArgument(0);
  PROGRAM_BUFFER firmware;
  // The version names a folder of the store: nothing else may reach a path.
  if (!IsPlainVersionText(version)) {
    SetErrorText(0, kCannotUpdateText);
    ReportText(WCOM_EVENT_ERROR, kCannotUpdateText);
    return 0;
  }
  if (FindFirmwareFile(version, firmware) == 0) {
    // Stores the text left by FindFirmwareFile again with code 0, so the reply gives the detailed
    // reason while the operator sees the short one.
    SetErrorText(0, GetErrorText());
    ReportText(WCOM_EVENT_ERROR, kCannotUpdateText);
    return 0;
  }
  Message(FormatText("检测到当前固件程序版本为%s,正在更新的版本为%s.",
                     BcdVersionText(DeviceInfo().fwVersion).c_str(), version.c_str()));
  Message("开始更新固件程序数据...");
  TRANSFER_CONTEXT transfer(&request, "正在更新固件程序数据...", static_cast<uint32_t>(firmware.data.size()));
  int status = 0;
  // An empty firmware file gives 0 without sending anything, so it ends in the same failure branch
  // as a transfer that returns 0 or a negative code.
  const int sent = RunTransfer(transfer, TRANSFER_DIRECTION::kFirmware, [&] {
    return firmware.data.empty()
               ? 0
               : protocol_.WriteData(&status, this, firmware.data.data(),
                                     static_cast<uint32_t>(firmware.data.size()), &transfer);
  });
  if (sent < 1) return Failed(sent, "更新固件程序数据发生错误!");
  ReportText(WCOM_EVENT_MESSAGE, "更新固件程序完成!");
  // Execute hands this flag to CommandGate before every later command, so it is set only once the
  // whole transfer has succeeded.
  firmwareUpdated_.store(1);
  return 1;
}

int CMCU8Executor_V1::FirmUpdate(int checkOnly, const Json::Value& request, Json::Value&) {
  // The check only asks whether "firmver" is present; whether its text is usable shows when
  // UpdateFirmware runs.
  if (checkOnly != 0) return request.isMember("firmver") ? 1 : 0;
  return UpdateFirmware(JsonToString(request["firmver"]), request);
}

}  // namespace velmora::mcu8v1
