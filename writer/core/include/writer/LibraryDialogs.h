// The writer library's own dialogs as its executors ask for them: by name through the prompt,
// with JSON in and out, so no executor links a widget library. The dialog module registers the
// windows under these names; tests answer them with a scripted prompt.
#pragma once

#include <cstdint>
#include <string>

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

// Asks "DownloadConfig" with the show fields and reads the four states back: the dialog's
// result (IDOK, IDCANCEL, or -1 when nobody shows it).
[[nodiscard]] int RunDownloadConfig(DOWNLOAD_CONFIG& config);
// Asks "FacId": IDOK with the six values read, else the dialog's result with settings unchanged.
[[nodiscard]] int RunFacIdDialog(FAC_ID_SETTINGS& settings);

}  // namespace velmora
