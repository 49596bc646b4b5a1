// The writer library's own dialogs as its executors ask for them: by name through the prompt,
// with JSON in and out, so no executor links a widget library. The dialog module registers the
// windows under these names; tests answer them with a scripted prompt. The package choice
// ("SelectPackage", RunSelectPackage) is asked by the program loader, which cannot see this
// module, so it lives with the loader.
#pragma once

#include <cstdint>
#include <string>

#include "program/BodyInfo.h"
#include "program/ProgramFileLoader.h"

namespace velmora {

// "DownloadConfig" (which parts of a program to download): in {"showApplication",
// "showOption", "showDecrypt"} (1 shown, 0 hidden; the boot choice is always shown), out
// {"downloadApplication", "downloadBoot", "downloadOption", "decrypt"} (each 0 or 1). The out
// states count whatever the answer: a cancelled dialog gives the states it held (0 unless the
// operator's decrypt click read them).
inline constexpr char kDownloadConfigDialog[] = "DownloadConfig";
// "FacId" (the production station and its labels): out on IDOK {"facId": text, "printer":
// text, "autoPrint": 0 or 1, "interval": n, "width": n, "height": n} (sizes in millimetres).
inline constexpr char kFacIdDialog[] = "FacId";
// "EraseConfig" (full-chip or page erase, and the reset pin's level as the chip sets it): in
// {"enableChipErase", "enablePageErase", "selectEraseIndex", "selectResetIndex"} (the chip
// description's switches, -1 where it gives none) and, in the dialog's second form only,
// "mode" (1 page erase not offered, 0 page erase preselected); out on IDOK {"erase": 1 full
// chip or 0 page, "reset": 1 low, 2 high or 3 not used}.
inline constexpr char kEraseConfigDialog[] = "EraseConfig";
// "WriteMonitor", a window (IPrompt::OpenWindow) that a write monitor's loop feeds: in {};
// updates {"success": total, "failed": total, "line": text to append} with "clear": 1 when
// the log empties before the line.
inline constexpr char kWriteMonitorWindow[] = "WriteMonitor";

struct DOWNLOAD_CONFIG {
  int32_t downloadBoot = 0;
  int32_t downloadApplication = 0;
  int32_t downloadOption = 0;
  int32_t showOption = 1;
  int32_t showApplication = 1;
  int32_t showDecrypt = 1;
  int32_t decrypt = 0;
};

struct FAC_ID_SETTINGS {
  std::string facId;
  std::string printer;
  int32_t autoPrint = 0;
  int32_t interval = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct ERASE_CONFIG {
  static constexpr int32_t kNoMode = -1;

  // With a mode, the dialog's second form, which starts from the erase choice 1; without, the
  // first, which starts from 0.
  explicit ERASE_CONFIG(int32_t mode = kNoMode) : eraseChoice(mode == kNoMode ? 0 : 1), mode(mode) {}

  int32_t eraseChoice;
  int32_t resetLevel = 1;
  int32_t mode;
};

// Asks "DownloadConfig" with the show fields and reads the four states back: the dialog's
// result (IDOK, IDCANCEL, or -1 when nobody shows it).
[[nodiscard]] int RunDownloadConfig(DOWNLOAD_CONFIG& config);
// Asks "FacId": IDOK with the six values read, else the dialog's result with settings unchanged.
[[nodiscard]] int RunFacIdDialog(FAC_ID_SETTINGS& settings);
// Asks "EraseConfig" with the chip's four erase switches: IDOK with the erase choice and reset
// level read, else the dialog's result with config unchanged.
[[nodiscard]] int RunEraseConfig(const BODY_INFO& body, ERASE_CONFIG& config);

}  // namespace velmora
