// The main dialog as the console and its script commands see it: the writer library's
// commander and target, the program state, the toolbar handlers, the panes and the state
// board. The main dialog implements it; the console holds it as its owner.
//
// Threads: Login, LoadProgram, DownloadProgram, ProgramState, ProgramStateOf and IsClosing are
// called on the script engine's thread (and must be safe there); everything else on the UI
// thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "velmora/WriterCommander.h"

namespace velmora {

class COutputStateMsgDlg;

// The main dialog's program state.
constexpr int PROGRAM_STATE_NONE = 0;
constexpr int PROGRAM_STATE_LOADING = 1;
constexpr int PROGRAM_STATE_LOADED = 2;
constexpr int PROGRAM_STATE_DOWNLOADED = 3;

// The lower tab window's pages.
constexpr int LOWER_TAB_OUTPUT = 0;
constexpr int LOWER_TAB_COMMAND = 1;

class IConsoleHost {
 public:
  // The writer library's commander, null when it did not load, and the writer the dialog's own
  // requests address.
  virtual IWriterCommander* Commander() = 0;
  virtual uint32_t TargetWriterId() = 0;
  virtual int ProgramState() = 0;
  // The program state while that program (its id compared without case) is the current one,
  // else PROGRAM_STATE_NONE: another load has taken its place.
  virtual int ProgramStateOf(const std::string& programId) = 0;
  // True once the main dialog has begun to close.
  virtual bool IsClosing() = 0;

  // The toolbar's handlers.
  virtual void OnBnClickedDownload() = 0;
  virtual void OnBnClickedLocalProgram() = 0;
  virtual void OnBnClickedCheckEmpty() = 0;
  virtual void OnBnClickedAbout() = 0;
  virtual void OnBnClickedFirmwareUpdate() = 0;
  virtual void OnBnClickedCheckUpdate() = 0;
  virtual void OnBnClickedWrite() = 0;
  virtual void OnBnClickedErase() = 0;
  virtual void OnBnClickedRunScript() = 0;
  virtual void OnBnClickedVerify() = 0;
  virtual void OnBnClickedNetProgram() = 0;

  virtual void ClearActivePane() = 0;
  virtual bool IsFullView() = 0;
  virtual void SetFullView(int full) = 0;
  virtual void SetActiveLowerTab(int tab) = 0;
  virtual void RunPrintCommand(const Json::Value& command) = 0;

  // 1, or the failure code after the error text is shown; the library's reply into reply.
  virtual int Login(const char* userId, const char* password, Json::Value& reply) = 0;
  // Below 1 when the load request was not sent or failed; sets the program state to loading.
  virtual int LoadProgram(const char* localPath, const char* programId, const char* designId, int writeCount,
                          int async, const char* bodyName, int mode, uint32_t startAddress) = 0;
  // Synchronous with a reply document, whose content the library's reply becomes. With a
  // program id, only that program is downloaded: a failure code when another program has taken
  // its place, before the download or in the library's reply.
  virtual int DownloadProgram(Json::Value* reply, const char* programId) = 0;
  // 1 with the value of the key's row in the named pane, 0 when nothing matches.
  virtual int GetPaneValue(const char* pane, const char* key, int column, std::string& value) = 0;
  // The dialog's callback interface of the writer library (SetViewItem, OnEvent).
  virtual IWComUser* ComUser() = 0;

  virtual std::string GetCaption() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // 1 when a child control has the id (then enabled or disabled), else 0.
  virtual int EnableControl(int controlId, bool enable) = 0;
  // Creates the state board on first use; shows it for nonzero, hides it for 0.
  virtual void ShowStateMessageDlg(int show) = 0;
  // Null until ShowStateMessageDlg created it.
  virtual COutputStateMsgDlg* StateMessageDlg() = 0;
  virtual void AppendOutput(const char* text) = 0;

 protected:
  ~IConsoleHost() = default;
};

}  // namespace velmora
