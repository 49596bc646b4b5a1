/*
 * Maps command names used by scripts to calls on the console host. ClassifyScriptCommand tells a
 * caller how a command is to be delivered, as posted, sent or direct, and DispatchScriptCommand
 * then carries it out. Button commands, CLEAR and FULLVIEW take no arguments; the rest get a
 * parsed JSON document through CArguments and may fill the reply. WriteFile is the one that
 * blocks, since it waits for a load to finish before it downloads.
 */
#include "views/ScriptCommands.h"

#include <string>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/codepage.h"
#include "platform/ticks.h"
#include "views/ConsoleHost.h"
#include "views/OutputStateMsgDlg.h"

namespace velmora {

namespace {

constexpr int kWriteFileLoadMode = 44;
// Pause between two looks at the program state while WriteFile waits.
constexpr uint32_t kLoadPollMs = 10;
// The caption a script reads: at most 128 bytes with the NUL.
constexpr size_t kCaptionBytes = 127;

// Pairs a command name with the host method that handles the matching button.
struct BUTTON_COMMAND {
  const char* name;
  void (IConsoleHost::*handler)();
};

constexpr BUTTON_COMMAND kButtonCommands[] = {
    {"DOWNLOAD", &IConsoleHost::OnBnClickedDownload},
    {"LOCAL_PROGRAM", &IConsoleHost::OnBnClickedLocalProgram},
    {"CHECKEMPTY", &IConsoleHost::OnBnClickedCheckEmpty},
    {"ABOUT", &IConsoleHost::OnBnClickedAbout},
    {"UPDATE_FIRMWARE", &IConsoleHost::OnBnClickedFirmwareUpdate},
    {"CHECK_UPDATE", &IConsoleHost::OnBnClickedCheckUpdate},
    {"WRITE", &IConsoleHost::OnBnClickedWrite},
    {"WRITE_WATCH", &IConsoleHost::OnBnClickedErase},
    {"RUN_SCRIPT", &IConsoleHost::OnBnClickedRunScript},
    {"VERIFY", &IConsoleHost::OnBnClickedVerify},
    {"WEB_PROGRAM", &IConsoleHost::OnBnClickedNetProgram},
};

// Gives the delivery of a command that is not a plain button. A command handled at the end of
// DispatchScriptCommand needs an entry here too, or it is refused as unsupported before its branch
// is reached. WriteFile has to stay off the UI thread, because the load reports it waits for
// arrive there.
struct COMMAND_MODE {
  const char* name;
  int mode;
};

constexpr COMMAND_MODE kCommandModes[] = {
    {"CLEAR", SCRIPT_CALL_POSTED},        {"FULLVIEW", SCRIPT_CALL_POSTED},
    {"PRINT", SCRIPT_CALL_POSTED},        {"ButtonState", SCRIPT_CALL_POSTED},
    {"SHOWSTATEDLG", SCRIPT_CALL_POSTED}, {"WRITERPROP", SCRIPT_CALL_SENT},
    {"Caption", SCRIPT_CALL_SENT},        {"LOGIN", SCRIPT_CALL_DIRECT},
    {"WriteFile", SCRIPT_CALL_DIRECT},
};

bool Is(const char* name, const char* command) { return CompareNoCase(name, command) == 0; }

// Arguments that parse to something other than an object have no fields.
class CArguments {
 public:
  explicit CArguments(const Json::Value& document) : m_document(document) {}
  // The object test comes first because isMember may only be asked of an object or a null value.
  bool Has(const char* field) const { return m_document.isObject() && m_document.isMember(field); }
  int64_t Int(const char* field) const { return Has(field) ? JsonToInt64(m_document[field]) : 0; }
  std::string Text(const char* field) const {
    return Has(field) ? JsonToString(m_document[field]) : std::string();
  }
  // An absent field reads as 0, so it counts as not set. Where a 0 differs from a missing field,
  // Has must be used.
  bool IsSet(const char* field) const { return Int(field) != 0; }

 private:
  // Borrowed, so the document must outlive this object.
  const Json::Value& m_document;
};

// The first of get, set, show and hide that is non-zero decides, in that order; with none of them
// the arguments are refused. A missing key or value is passed on as null, which keeps it distinct
// from an empty string.
int WriterProp(IConsoleHost& host, const CArguments& args, Json::Value& reply) {
  const std::string pane = args.Text("winname");
  const int column = static_cast<int>(args.Int("column"));
  if (args.IsSet("get")) {
    const std::string key = args.Text("key");
    std::string value;
    const int result =
        host.GetPaneValue(pane.c_str(), args.Has("key") ? key.c_str() : nullptr, column, value);
    reply = Json::Value(Json::objectValue);
    // The field is present even when the host found nothing, with an empty string as its value.
    reply[key] = result == 1 ? value : std::string();
    return result;
  }
  IWComUser* user = host.ComUser();
  if (args.IsSet("set")) {
    const std::string key = args.Text("key");
    const std::string value = args.Text("value");
    if (user == nullptr) return 0;
    return user->SetViewItem(0xFFFFFFFFu, pane.c_str(), args.Has("key") ? key.c_str() : nullptr, column,
                             args.Has("value") ? value.c_str() : nullptr);
  }
  const bool show = args.IsSet("show");
  if (!show && !args.IsSet("hide")) return WRITER_E_BAD_PARAM;
  // Packs the low 16 bits of "active" above a 1 that means show; hide is plain 0. With active 3
  // the value is 3 * 65536 + 1 = 196609.
  const intptr_t value =
      show ? ((static_cast<intptr_t>(static_cast<uint16_t>(args.Int("active"))) << 16) | 1) : 0;
  if (user != nullptr) {
    // The pane name is passed as a pointer into a local string, so it is valid only until this
    // function returns.
    static_cast<void>(
        user->OnEvent(0, WCOM_EVENT_VIEW_VALUE, reinterpret_cast<intptr_t>(pane.c_str()), value));
  }
  return 1;
}

// A reading request wins when both get and set are given.
int Caption(IConsoleHost& host, const CArguments& args, Json::Value& reply) {
  if (args.IsSet("get")) {
    const std::string caption = host.GetCaption();
    reply = Json::Value(Json::objectValue);
    reply["caption"] = caption.substr(0, Utf8CutLength(caption.data(), caption.size(), kCaptionBytes));
    return 1;
  }
  if (args.IsSet("set")) {
    host.SetCaption(args.Text("caption"));
    return 1;
  }
  return WRITER_E_BAD_PARAM;
}

// Disable is tested first and wins over enable. The host's own result is returned.
int ButtonState(IConsoleHost& host, const CArguments& args) {
  const int control = static_cast<int>(args.Int("ctrlid"));
  if (args.IsSet("disable")) return host.EnableControl(control, false);
  if (args.IsSet("enable")) return host.EnableControl(control, true);
  return WRITER_E_BAD_PARAM;
}

// Chosen by the presence of a field, not its value, so that "show": 0 can hide the dialog.
// Clearing needs both "clear" and "clearinfo". Without a dialog the info and clear requests do
// nothing and still return 1.
int ShowStateDlg(IConsoleHost& host, const CArguments& args) {
  if (args.Has("show")) {
    host.ShowStateMessageDlg(args.IsSet("show") ? 1 : 0);
    return 1;
  }
  if (args.Has("info")) {
    if (COutputStateMsgDlg* board = host.StateMessageDlg()) board->ShowInfo(args.Text("info").c_str());
    return 1;
  }
  if (args.Has("clear") && args.Has("clearinfo")) {
    if (COutputStateMsgDlg* board = host.StateMessageDlg()) board->ClearInfo(args.Text("clearinfo").c_str());
    return 1;
  }
  return WRITER_E_BAD_PARAM;
}

// The flag is optional, but the host must not be null.
bool Closing(const SCRIPT_DISPATCH& dispatch) {
  return (dispatch.closing != nullptr && dispatch.closing->load() != 0) || dispatch.host->IsClosing();
}

// The load's reports reach the main dialog on the UI thread; this thread only watches the
// program state it keeps for this program. A load started meanwhile (by the operator or a
// hook) takes its place and ends the wait.
int WaitForLoadedProgram(const SCRIPT_DISPATCH& dispatch, const std::string& programId) {
  const uint32_t start = GetTickCount();
  for (;;) {
    if (Closing(dispatch)) return WRITER_E_CANCELLED;
    const int state = dispatch.host->ProgramStateOf(programId);
    if (state == PROGRAM_STATE_LOADED) return 1;
    if (state != PROGRAM_STATE_LOADING) return WRITER_E_FAILED;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    if (GetTickCount() - start >= dispatch.loadTimeoutMs) return WRITER_E_FAILED;
    SleepMs(kLoadPollMs);
  }
}

// Loads, waits, then downloads, and returns the first result that is not a success. When both
// fields are given, "filepath" wins over "programguid". The reply is filled only by the download.
int WriteFile(const SCRIPT_DISPATCH& dispatch, const CArguments& args, Json::Value& reply) {
  std::string localPath;
  std::string programId;
  if (args.Has("filepath")) {
    localPath = args.Text("filepath");
  } else if (args.Has("programguid")) {
    programId = args.Text("programguid");
  } else {
    return WRITER_E_BAD_PARAM;
  }
  const int writeCount = static_cast<int>(args.Int("writenum"));
  IConsoleHost& host = *dispatch.host;
  const bool local = args.Has("filepath");
  const int loaded =
      host.LoadProgram(local ? localPath.c_str() : nullptr, local ? nullptr : programId.c_str(), nullptr,
                       writeCount, 0, nullptr, kWriteFileLoadMode, 0);
  if (loaded < 1) return loaded;
  // The main dialog names a local program by its path.
  const std::string loadedId = local ? localPath : programId;
  const int waited = WaitForLoadedProgram(dispatch, loadedId);
  if (waited != 1) return waited;
  return host.DownloadProgram(&reply, loadedId.c_str());
}

}  // namespace

// Returns 1 for a known name. An unknown one returns 0 and sets the mode to 0, while a null or
// empty name leaves the mode as it was.
int ClassifyScriptCommand(const char* name, int* mode) {
  if (name == nullptr || *name == '\0') return 0;
  int found = -1;
  for (const BUTTON_COMMAND& command : kButtonCommands) {
    if (Is(name, command.name)) found = SCRIPT_CALL_POSTED;
  }
  for (const COMMAND_MODE& command : kCommandModes) {
    if (Is(name, command.name)) found = command.mode;
  }
  if (mode != nullptr) *mode = found < 0 ? 0 : found;
  return found < 0 ? 0 : 1;
}

// Without a host, the commands that take no arguments still return 1 although nothing happens, and
// the others return 0.
int DispatchScriptCommand(const SCRIPT_DISPATCH& dispatch, const char* name, const char* arguments,
                          Json::Value& reply) {
  if (name == nullptr || *name == '\0') return 0;
  IConsoleHost* host = dispatch.host;
  for (const BUTTON_COMMAND& command : kButtonCommands) {
    if (!Is(name, command.name)) continue;
    if (host != nullptr) (host->*command.handler)();
    return 1;
  }
  if (Is(name, "CLEAR")) {
    if (host != nullptr) host->ClearActivePane();
    return 1;
  }
  if (Is(name, "FULLVIEW")) {
    if (host != nullptr) {
      host->SetActiveLowerTab(LOWER_TAB_COMMAND);
      // Toggles the view, so sending the command twice restores it.
      host->SetFullView(host->IsFullView() ? 0 : 1);
    }
    return 1;
  }
  int mode = 0;
  // Comes before the parsing, so an unknown name is reported as unsupported even when its
  // arguments are malformed.
  if (ClassifyScriptCommand(name, &mode) == 0) return WRITER_E_UNSUPPORTED;

  Json::Value document;
  // Missing or empty arguments are allowed and leave a null document, in which no field is found.
  if (arguments != nullptr && *arguments != '\0' && !ParseJsonTextNoComments(arguments, document)) {
    return WRITER_E_BAD_PARAM;
  }
  if (host == nullptr) return 0;
  const CArguments args(document);
  if (Is(name, "PRINT")) {
    host->RunPrintCommand(document);
    return 1;
  }
  if (Is(name, "LOGIN")) return host->Login(args.Text("userid").c_str(), args.Text("pwd").c_str(), reply);
  if (Is(name, "WriteFile")) return WriteFile(dispatch, args, reply);
  if (Is(name, "WRITERPROP")) return WriterProp(*host, args, reply);
  if (Is(name, "Caption")) return Caption(*host, args, reply);
  if (Is(name, "ButtonState")) return ButtonState(*host, args);
  if (Is(name, "SHOWSTATEDLG")) return ShowStateDlg(*host, args);
  return WRITER_E_UNSUPPORTED;
}

}  // namespace velmora
