// The code-option library's one export. The writer library calls it on a writer's command
// thread, or on the UI thread for a synchronous edit; the dialog always runs on the UI thread.
#include <cstring>
#include <string>
#include <type_traits>

#include "optiondialog/CodeOptionDlg.h"
#include "platform/errors.h"
#include "platform/ui/bridge.h"
#include "velmora/CodeOption.h"

namespace velmora {

namespace {

constexpr int32_t kNotLoaded = -1;
constexpr int32_t kOtherEnd = 0;
constexpr int32_t kConfirmed = 1;
constexpr int32_t kCancelled = 2;

int32_t ShowCodeOptionDialog(const char* chipName, CODE_OPTION_BUFFER* buffer, const char* language,
                             const char* path) {
  if (chipName == nullptr || buffer == nullptr || language == nullptr) return InvalidArgument(kOtherEnd);
  CODE_OPTION_BUFFER words;
  std::memcpy(&words, buffer, sizeof words);
  const std::string file = path != nullptr ? path : "";
  // The dialog loads the file again as it opens; this load only keeps a window from
  // appearing for a file that cannot be read.
  if (CCodeOptionDocument document; !document.LoadFile(file)) return kNotLoaded;
  // Without a UI thread, or when the bridge refuses, the dialog counts as cancelled.
  const int result = CallOnUiThread(
      [&] {
        C_CodeOptionDlg dialog(chipName, language, words, file);
        const int end = dialog.DoModal();
        if (end == IDOK) words = dialog.Buffer();
        return end;
      },
      IDCANCEL);
  if (result == IDOK) {
    std::memcpy(buffer, &words, sizeof words);
    return kConfirmed;
  }
  return result == IDCANCEL ? kCancelled : kOtherEnd;
}

}  // namespace

}  // namespace velmora

extern "C" __attribute__((visibility("default"))) int32_t ShowCodeOption(const char* chipName,
                                                                         velmora::CODE_OPTION_BUFFER* buffer,
                                                                         const char* language,
                                                                         const char* path) {
  try {
    return velmora::ShowCodeOptionDialog(chipName, buffer, language, path);
  } catch (...) {
    // Nothing thrown may reach the caller: the dialog ended some other way.
    return 0;
  }
}
static_assert(std::is_same_v<decltype(&ShowCodeOption), PFN_BRENMOSS_SHOWCODEOPTION>);
