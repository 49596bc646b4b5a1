/*
 * Keeps the state of one download: it resets it, judges whether it is ready for use, and hands a
 * pending finish token to the notifier when the guarding object is destroyed.
 */
#include "program/DownloadContext.h"

namespace velmora {

void BASE_DOWNLOAD_CTX::Reset() {
  isLocalProgram = 0;
  programLoaded = 0;
  writeLimit = 0;
  dataSize = 0;
  pendingFinishToken.reset();
  // kLacking outlasts a reset; other values return to kAsk.
  if (writerProgram != WRITER_PROGRAM::kLacking) writerProgram = WRITER_PROGRAM::kAsk;
}

bool BASE_DOWNLOAD_CTX::IsValid() const {
  return programLoaded != 0 && writeLimit >= 0 && (!program.bodyName.empty() || !program.filePath.empty());
}

BASE_DOWNLOAD_CTX::NotifyWriteFinished::~NotifyWriteFinished() {
  if (context_.pendingFinishToken) {
    // The notifier reports its own failure; the operation's result stands.
    static_cast<void>(notifier_.NotifyWriteFinished(context_.writer, std::move(context_.pendingFinishToken),
                                                    result_, macs_));
  }
}

}  // namespace velmora
