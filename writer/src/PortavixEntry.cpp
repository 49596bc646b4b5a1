// The writer library's two exports. Everything else is reached through the commander that
// CreateWriterCommander hands out.
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testexec/TestExecutor.h"
#include "velmora/WriterCommander.h"
#include "writer/ExecutorFactory.h"
#include "writer/WriterManager.h"

namespace {

using velmora::CWriterManager;
using velmora::EXECUTOR_CREATORS;

// Each writer generation's executor. Until the generations' own executors join the library,
// every recognised writer is served by the identifying stand-in, which runs the commands all
// executors share.
constexpr EXECUTOR_CREATORS kExecutorCreators{
    &velmora::CTestExecutor::Create,
    &velmora::CTestExecutor::Create,
    &velmora::CTestExecutor::Create,
};

// The caption of the library's own message boxes.
constexpr char kBoxCaption[] = "TavistUx";
constexpr UINT kBoxStyle = MB_SYSTEMMODAL;

void ShowBox(const char* text, UINT icon) { CurrentPrompt().MessageBox(text, kBoxCaption, kBoxStyle | icon); }

// Merges the boot loader HEX file into the program and writes the result: 1, or 0. The boot
// merge is not part of the library yet, so every merge fails.
int MergeBootFile(const std::vector<uint8_t>&, const std::string&, const std::string&, uint32_t) { return 0; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int CreateWriterCommander(
    void* hostInstance, velmora::IWComUser* user, velmora::IWriterCommander** commander) {
  if (user == nullptr || commander == nullptr) {
    SetLastError(static_cast<DWORD>(E_INVALIDARG));
    return 0;
  }
  auto* manager = new CWriterManager(kExecutorCreators);
  if (manager->Init(static_cast<HINSTANCE>(hostInstance), user) == 0) {
    manager->Release();
    return 0;
  }
  *commander = manager;
  return 1;
}

extern "C" __attribute__((visibility("default"))) int CreateParseProgram(const char* hexPath) {
  std::vector<uint8_t> program;
  if (hexPath == nullptr || velmora::LoadFileBytes(hexPath, program) == 0) {
    ShowBox("打开文件失败!", MB_ICONERROR);
    return 0;
  }
  if (CurrentPrompt().MessageBox("导入的文件不包含Boot程序，是否需要合成Boot程序？", kBoxCaption,
                                 kBoxStyle | MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return 1;
  }
  FILE_DIALOG_REQUEST request;
  request.mode = FileDialogMode::Save;
  request.defaultExt = "hex";
  request.fileName = "MergedFile.hex";
  request.filter = "Hex File(*.hex)|*.hex||";
  request.overwritePrompt = true;
  std::string output;
  if (!CurrentPrompt().AskFile(request, output)) return 0;
  const std::string bootLoader = JoinPath(ProgramFolder(), "MCU8/Bootloader.hex");
  if (program.empty()) {
    ShowBox("合成文件失败,APP文件异常!", MB_ICONERROR);
    return 0;
  }
  if (MergeBootFile(program, bootLoader, output, 0x100000) == 0) {
    ShowBox("合成文件失败!", MB_ICONERROR);
    return 0;
  }
  ShowBox("合并完成！", MB_ICONINFORMATION);
  return 1;
}
