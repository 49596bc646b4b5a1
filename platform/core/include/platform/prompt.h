// What the program asks the operator: message boxes with the Windows button sets and results,
// file and folder choices, and the named dialogs of the dialog modules. Qt-free, so code that
// must not link a widget library still asks through it; the UI platform installs the real one
// at start-up and tests install a scripted one.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velmora {

// Button sets, icons and modality of a message box (combined with |).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;

// Results of message boxes and dialogs.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The answer a box of this type gives when it is dismissed without a choice: the result of
// its cancelling button, or of the safe one when the set has none (No, Abort, OK).
int CancelResultOf(UINT type);

enum class FileDialogMode { Open, Save };

struct FILE_DIALOG_REQUEST {
  FileDialogMode mode = FileDialogMode::Open;
  std::string title;             // empty: the platform's own caption
  std::string filter;            // "text|pattern[;pattern]|text|pattern||"
  std::string defaultExt;        // without the dot; appended to a typed name that has none
  std::string fileName;          // proposed name or path
  bool overwritePrompt = false;  // save: ask before replacing an existing file
};

class IPrompt {
 public:
  // Returns the button's ID*. An empty caption means the application's title.
  virtual int MessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
  // True with the chosen path; false when the operator cancelled.
  [[nodiscard]] virtual bool AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) = 0;
  // Folders of the file system only. path holds the start folder (may be empty) and
  // receives the choice; false when the operator cancelled.
  [[nodiscard]] virtual bool AskFolder(const std::string& title, std::string& path) = 0;
  // Runs the dialog registered under name with its JSON input; returns the dialog's result
  // (IDOK, IDCANCEL, ...) and its JSON output, or -1 for a name nobody registered.
  [[nodiscard]] virtual int RunDialog(const std::string& name, const std::string& jsonIn,
                                      std::string& jsonOut) = 0;

  // Modeless windows registered under a name, fed by a worker's loop (the write monitor).
  // Opens one with its JSON input: its handle (above 0), 0 when it cannot show (no UI, shutting
  // down), or -1 for a name nobody registered.
  [[nodiscard]] virtual int OpenWindow(const std::string& name, const std::string& jsonIn) = 0;
  // Queues a JSON update for the window and returns at once; updates arrive in order.
  virtual void PostWindowUpdate(int window, const std::string& jsonUpdate) = 0;
  // False once the operator (or a shutdown) closed the window, and for an unknown handle.
  virtual bool IsWindowOpen(int window) = 0;
  // Closes the window if it still shows and forgets the handle; returns at once.
  virtual void CloseWindow(int window) = 0;

 protected:
  ~IPrompt() = default;
};

// The process-wide prompt; without one installed it answers every question with its
// cancel result.
IPrompt& CurrentPrompt();
// Installs prompt (null restores the cancelling one) and returns the previous one. The
// caller keeps ownership and keeps the object alive while it is installed.
IPrompt* SetCurrentPrompt(IPrompt* prompt);

}  // namespace velmora
