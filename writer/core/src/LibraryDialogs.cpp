/*
 * Runs three dialogs through the current prompt. Settings go out as JSON text, the reply comes
 * back as JSON text, and its fields are copied into the caller's struct. The prompt's own result
 * is returned unchanged. The download dialog copies its fields whatever that result is; the other
 * two leave the struct alone unless it is IDOK.
 */
#include "writer/LibraryDialogs.h"

#include <json/value.h>

#include "common/JsonHelpers.h"
#include "platform/prompt.h"

namespace velmora {

namespace {

// The dialog's answer as an object; anything else reads as an empty one.
Json::Value Answer(const std::string& text) {
  Json::Value value;
  // Looking up a member by name works only on an object, so an array or a plain text must not
  // reach the callers.
  if (!ParseJsonText(text, value) || !value.isObject()) return Json::Value(Json::objectValue);
  return value;
}

// Folds every non-zero number to 1, so 5 reads as 1.
int32_t Flag(const Json::Value& answer, const char* name) { return JsonToInt64(answer[name]) != 0 ? 1 : 0; }

int32_t Number(const Json::Value& answer, const char* name) {
  return static_cast<int32_t>(JsonToInt64(answer[name]));
}

}  // namespace

int RunDownloadConfig(DOWNLOAD_CONFIG& config) {
  Json::Value request(Json::objectValue);
  request["showApplication"] = config.showApplication;
  request["showOption"] = config.showOption;
  request["showDecrypt"] = config.showDecrypt;
  std::string reply;
  const int result = CurrentPrompt().RunDialog(kDownloadConfigDialog, JsonToCompactText(request), reply);
  // These four flags are overwritten after a cancel too, so the caller has to look at the result
  // before using them.
  const Json::Value answer = Answer(reply);
  config.downloadApplication = Flag(answer, "downloadApplication");
  config.downloadBoot = Flag(answer, "downloadBoot");
  config.downloadOption = Flag(answer, "downloadOption");
  config.decrypt = Flag(answer, "decrypt");
  return result;
}

int RunFacIdDialog(FAC_ID_SETTINGS& settings) {
  std::string reply;
  // This dialog is given none of the current settings, only an empty object.
  const int result = CurrentPrompt().RunDialog(kFacIdDialog, "{}", reply);
  if (result != IDOK) return result;
  const Json::Value answer = Answer(reply);
  settings.facId = JsonToString(answer["facId"]);
  settings.printer = JsonToString(answer["printer"]);
  settings.autoPrint = Flag(answer, "autoPrint");
  settings.interval = Number(answer, "interval");
  settings.width = Number(answer, "width");
  settings.height = Number(answer, "height");
  return result;
}

int RunEraseConfig(const BODY_INFO& body, ERASE_CONFIG& config) {
  Json::Value request(Json::objectValue);
  request["enableChipErase"] = body.EnableChipErase;
  request["enablePageErase"] = body.EnablePageErase;
  request["selectEraseIndex"] = body.SelectEraseIndex;
  request["selectResetIndex"] = body.SelectResetIndex;
  // The member is left out when no mode is set, so the dialog can tell that from a real mode
  // value.
  if (config.mode != ERASE_CONFIG::kNoMode) request["mode"] = config.mode;
  std::string reply;
  const int result = CurrentPrompt().RunDialog(kEraseConfigDialog, JsonToCompactText(request), reply);
  if (result != IDOK) return result;
  const Json::Value answer = Answer(reply);
  config.eraseChoice = Number(answer, "erase");
  config.resetLevel = Number(answer, "reset");
  return result;
}

}  // namespace velmora
