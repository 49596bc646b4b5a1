// The last failure of an object: a writer error code (0 none) and the text shown for it.
#pragma once

#include <string>

namespace velmora {

class CErrorSupport {
 public:
  CErrorSupport() = default;
  virtual ~CErrorSupport() = default;

  virtual void CopyError(const CErrorSupport& other);
  // The text is formatted printf-style: the format must be the program's own literal, never a
  // text from outside (a server message, a device path); those go through SetErrorText.
  virtual void SetError(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  virtual void SetErrorCode(int code);
  virtual void ResetError();
  // The own text; else, for a negative code, the table's text (which is then kept).
  virtual const char* GetErrorText();

  void SetErrorText(int code, const std::string& text);
  int GetErrorCode() const { return code_; }

 private:
  int code_ = 0;
  std::string text_;
};

}  // namespace velmora
