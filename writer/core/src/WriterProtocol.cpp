/*
 * Extends error handling to the attached device: a reset also drops its unread input, and its
 * error text serves when the base has none.
 */
#include "writer/WriterProtocol.h"

namespace velmora {

void CWriterProtocol::ResetError() {
  CErrorSupport::ResetError();
  if (device_ != nullptr) device_->FlushInput();
}

const char* CWriterProtocol::GetErrorText() {
  const char* text = CErrorSupport::GetErrorText();
  if (*text != '\0' || device_ == nullptr) return text;
  return device_->GetLastErrorText();
}

}  // namespace velmora
