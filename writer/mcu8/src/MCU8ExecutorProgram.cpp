// What both MCU8 generations do alike with a program: take it into the context with its chip's
// description, and offer a boot loader to a program that lacks one.
#include "common/FileHelpers.h"
#include "common/LibraryBox.h"
#include "common/WriterErrors.h"
#include "mcu8/MCU8ExecutorBase.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "program/BodyFiles.h"
#include "program/BootMerge.h"
#include "program/HexImage.h"
#include "program/ProgramFileLoader.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v0 {

namespace {

constexpr char kMergedText[] = "合成文件成功，请重新导入合成后的文件!";
constexpr char kMergeFailedText[] = "合成文件失败!";

}  // namespace

int CMCU8ExecutorBase::Warn(const char* text) {
  ShowLibraryBox(text, MB_OK | MB_ICONWARNING);
  return 0;
}

int CMCU8ExecutorBase::EndGrant(const EXECUTOR_INFO& writer, std::unique_ptr<WRITE_TICKET> ticket,
                                int32_t result) {
  if (!ticket) return result;
  WRITE_FINISH_MACS macs;
  // The data access reports a notice that fails; the load's result stands.
  static_cast<void>(
      CWriterDataAccess::Instance().NotifyWriteFinished(writer, std::move(ticket), result, macs));
  return result;
}

void CMCU8ExecutorBase::TellLoadWarning(const CProgramFileLoader& loader) {
  if (!loader.warningText.empty()) Message(loader.warningText);
}

int CMCU8ExecutorBase::TakeProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                   std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                   const BODY_XML& body) {
  MCU8_DOWNLOAD_CTX& context = *context_;
  if (writeCount < 0 || context.pendingFinishToken)
    return EndGrant(writer, std::move(ticket), InvalidArgument(0));
  std::vector<uint8_t> image = HexProgramImage(program);
  {
    auto lock = BufferLock();
    context.programImage = std::move(image);
    context.isLocalProgram = ticket ? 0 : 1;
    context.pendingFinishToken = std::move(ticket);
    context.body = body;
    context.program = program;
    context.program.rawFile = program.rawFile;
    context.writer = writer;
    context.writeLimit = writeCount;
  }
  Message("分析程序数据...");
  bool analysed = false;
  {
    auto lock = BufferLock();
    analysed = FillBodyInfo(context.body, context.bodyInfo) != 0 &&
               ReadBodyProOption(context.body, context.proOption) != 0 &&
               ParseProgramContainer(context.program, context.hexData) != 0;
  }
  if (!analysed) {
    const int32_t refused = Refused(WRITER_E_BAD_DATA, "无法分析程序和芯片数据! 原因:无法识读的数据格式。");
    WRITE_FINISH_MACS macs;
    BASE_DOWNLOAD_CTX::NotifyWriteFinished notice(context, refused, macs, CWriterDataAccess::Instance());
    return refused;
  }
  Message("分析程序数据成功！");
  return 1;
}

void CMCU8ExecutorBase::OfferBootMerge(const BOOT_MERGE_OFFER& offer) {
  if (ShowLibraryBox("导入的文件不包含Boot程序，是否需要合成Boot程序？", MB_YESNO | MB_ICONQUESTION) !=
      IDYES) {
    Warn("导入的文件不包含Boot程序，请重新选择不下载Boot程序!");
    return;
  }
  FILE_DIALOG_REQUEST save;
  save.mode = FileDialogMode::Save;
  save.filter = "Hex File(*.hex)|*.hex||";
  save.defaultExt = "hex";
  save.fileName = offer.defaultName;
  save.overwritePrompt = true;
  std::string output;
  if (!CurrentPrompt().AskFile(save, output)) return;
  const PROGRAM_BUFFER* program = context_->program.FindBuffer("program");
  // Nothing merged is no success, whatever the merge would have said.
  if (program == nullptr || program->data.empty()) {
    Warn(kMergeFailedText);
    return;
  }
  int merged = 0;
  if (offer.bootImage) {
    // A boot image goes over what the chip would hold: for HEX text that is its image.
    uint32_t size = 0;
    const std::vector<uint8_t>* image = context_->ShownProgram(false, size);
    merged = BuildBootImage(*image, offer.bootPath.c_str(), output.c_str());
  } else {
    CProgramFileLoader loader(offer.loaderValue);
    if (IsHexText(program->data)) {
      merged = loader.MergeBootFile(program->data, offer.bootPath.c_str(), output.c_str(), offer.limit);
    } else {
      // A 32-bit program is held as its flat image: its own file still has the HEX text.
      std::vector<uint8_t> text;
      if (LoadFileBytes(context_->program.filePath.c_str(), text) != 0)
        merged = loader.MergeBootFile(text, offer.bootPath.c_str(), output.c_str(), offer.limit);
    }
  }
  Warn(merged != 0 ? kMergedText : kMergeFailedText);
}

}  // namespace velmora::mcu8v0
