/*
 * Each setter replaces code and text together, so no text outlasts its code; a table text is
 * looked up only when someone asks for it.
 */
#include "common/ErrorSupport.h"

#include <cstdarg>

#include "common/TextHelpers.h"
#include "common/WriterErrors.h"

namespace velmora {

void CErrorSupport::CopyError(const CErrorSupport& other) {
  code_ = other.code_;
  text_ = other.text_;
}

void CErrorSupport::SetError(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted before either member changes, so an argument may point into this object's own text.
  std::string text = FormatTextV(format, args);
  va_end(args);
  SetErrorText(code, text);
}

void CErrorSupport::SetErrorText(int code, const std::string& text) {
  text_ = text;
  code_ = code;
}

void CErrorSupport::SetErrorCode(int code) {
  code_ = code;
  text_.clear();
}

void CErrorSupport::ResetError() { SetErrorCode(0); }

const char* CErrorSupport::GetErrorText() {
  if (text_.empty() && code_ < 0) text_ = GetErrorCodeText(code_);
  return text_.c_str();
}

}  // namespace velmora
