// "EditUserConfig" of both MCU8 executors through the option library Larkspin, and version
// 1's import of a user-configuration file.
#include <vector>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/LibraryBox.h"
#include "common/WriterErrors.h"
#include "mcu8/MCU8ExecutorBase.h"
#include "mcu8/UserConfigImport.h"
#include "platform/library.h"
#include "velmora/CodeOption.h"

namespace velmora::mcu8v0 {

namespace {

static_assert(kUserConfigEntries == kUserConfigRecordEntries, "the table is the record's");

constexpr int32_t kNoUserOptions = -1;
constexpr int32_t kAccepted = 1;
constexpr char kNotRememberedText[] = "保存用户配置失败!";

}  // namespace

int CMCU8ExecutorBase::EditUserConfig(int checkOnly, const Json::Value&, Json::Value&) {
  if (checkOnly != 0) return 1;
  const int local = CheckLocalProgram("只有本地程序文件才能够修改用户选项!");
  if (local != 1) return local;
  USER_CFG_TABLE table;
  static_cast<void>(ReadUserCfg(context_->program, table));
  USER_CONFIG_RECORD record{};
  for (size_t i = 0; i < table.address.size(); ++i)
    SetUserConfigEntry(record, i, table.address[i], table.value[i]);
  // Freed again before the command answers: the library's start-up runs on every edit.
  const HMODULE larkspin = LoadLibraryByName("Larkspin.dll");
  const auto show = larkspin != nullptr
                        ? reinterpret_cast<PFN_LARKSPIN_SHOWCFG>(GetProcAddress(larkspin, "showcfg"))
                        : nullptr;
  if (show == nullptr) {
    if (larkspin != nullptr) static_cast<void>(FreeLibrary(larkspin));
    SetErrorText(WRITER_E_FAILED, "加载Larkspin.dll失败!");
    return WRITER_E_FAILED;
  }
  const BODY_XML& body = context_->body;
  const std::string baseBodyName =
      JsonToString(JsonMember(JsonMember(body.bodyFile.json, "Properties"), "BaseBodyName"));
  const int32_t answer = show(body.bodyName.c_str(), baseBodyName.c_str(), &record);
  int result = answer;
  if (answer == kNoUserOptions) {
    SetErrorText(WRITER_E_FAILED, "该型号没有配置选项!");
    result = WRITER_E_FAILED;
  } else if (answer == kAccepted) {
    table.count = record.count;
    for (size_t i = 0; i < table.address.size(); ++i) {
      table.address[i] = UserConfigAddress(record, i);
      table.value[i] = UserConfigValue(record, i);
    }
    // The program takes the entries all the same; only the next load of the body would quietly
    // fall back to the defaults.
    if (!SaveUserConfig(table)) ShowLibraryBox(kNotRememberedText, MB_ICONWARNING);
  }
  static_cast<void>(FreeLibrary(larkspin));
  return result;
}

int CMCU8ExecutorBase::LoadUserConfigCsv() {
  std::vector<uint8_t> text;
  const std::string path = UserConfigImportPath();
  // An unset path, or one that names no file, has nothing to read.
  if (!path.empty()) static_cast<void>(LoadFileBytes(path.c_str(), text));
  switch (PackUserConfigRows(text, *context_)) {
    case USER_CONFIG_IMPORT::kPacked:
      return 1;
    case USER_CONFIG_IMPORT::kNoHeads:
      ShowLibraryBox("用户配置文件缺失地址");
      return 0;
    case USER_CONFIG_IMPORT::kMismatch:
      ShowLibraryBox("用户配置数据与地址不符");
      return 0;
    case USER_CONFIG_IMPORT::kTooLarge:
      return 0;
  }
  return 0;
}

}  // namespace velmora::mcu8v0
