/*
 * Stands in for the console's host in tests: operations write themselves to a call list through
 * Record, then change simple state or hand back results that the test set in advance. The test
 * prepares pane values, controls and replies, runs the code under test, then reads copies of the
 * lists and state. The lists and maps are guarded by m_mutex. Record takes that lock itself and
 * lets it go before the operation takes it again.
 */
#include "testkit/FakeConsoleHost.h"

namespace velmora {

namespace {

// Writes a null pointer as "<null>", so the call list tells it apart from an empty string.
std::string TextOrNull(const char* text) { return text != nullptr ? text : "<null>"; }

// The separator keeps neighbouring parts apart: without it, pane "ab" with key "c" and pane "a"
// with key "bc" would share one entry.
std::string PaneKey(const std::string& pane, const std::string& key, int column) {
  return pane + "\x1F" + key + "\x1F" + std::to_string(column);
}

}  // namespace

CFakeConsoleHost::CFakeConsoleHost() = default;
CFakeConsoleHost::~CFakeConsoleHost() = default;

void CFakeConsoleHost::SetPaneValue(const std::string& pane, const std::string& key, int column,
                                    const std::string& value) {
  std::lock_guard lock(m_mutex);
  m_paneValues[PaneKey(pane, key, column)] = value;
}

// A control starts enabled; adding a known one again enables it again.
void CFakeConsoleHost::AddControl(int controlId) {
  std::lock_guard lock(m_mutex);
  m_controls[controlId] = true;
}

// Answers 1 for enabled, 0 for disabled and -1 for a control that was never added.
int CFakeConsoleHost::ControlState(int controlId) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_controls.find(controlId);
  return it == m_controls.end() ? -1 : (it->second ? 1 : 0);
}

// Leaves no entry in the call list, unlike GetCaption, so a test can look without changing what it
// checks.
std::string CFakeConsoleHost::Caption() const {
  std::lock_guard lock(m_mutex);
  return m_caption;
}

std::vector<CONSOLE_HOST_CALL> CFakeConsoleHost::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

// Works on the copy that Calls returns, so it needs no lock of its own.
std::vector<std::string> CFakeConsoleHost::Operations() const {
  std::vector<std::string> names;
  for (const CONSOLE_HOST_CALL& call : Calls()) names.push_back(call.operation);
  return names;
}

std::vector<Json::Value> CFakeConsoleHost::PrintCommands() const {
  std::lock_guard lock(m_mutex);
  return m_printCommands;
}

std::vector<std::string> CFakeConsoleHost::Appended() const {
  std::lock_guard lock(m_mutex);
  return m_appended;
}

// The call list keeps the number as passed while the state keeps only zero or not: 5 is recorded
// as "5" and sets fullView to true.
void CFakeConsoleHost::SetFullView(int full) {
  Record("SetFullView", std::to_string(full));
  fullView = full != 0;
}

void CFakeConsoleHost::SetActiveLowerTab(int tab) {
  Record("SetActiveLowerTab", std::to_string(tab));
  activeTab = tab;
}

void CFakeConsoleHost::RunPrintCommand(const Json::Value& command) {
  Record("RunPrintCommand");
  std::lock_guard lock(m_mutex);
  m_printCommands.push_back(command);
}

// The prepared reply is handed over whatever the result is, so a failed login can carry one too.
int CFakeConsoleHost::Login(const char* userId, const char* password, Json::Value& reply) {
  Record("Login", TextOrNull(userId) + "|" + TextOrNull(password));
  reply = loginReply;
  return loginResult.load();
}

int CFakeConsoleHost::LoadProgram(const char* localPath, const char* programId, const char* designId,
                                  int writeCount, int async, const char* bodyName, int mode,
                                  uint32_t startAddress) {
  Record("LoadProgram", TextOrNull(localPath) + "|" + TextOrNull(programId) + "|" + TextOrNull(designId) +
                            "|" + std::to_string(writeCount) + "|" + std::to_string(async) + "|" +
                            TextOrNull(bodyName) + "|" + std::to_string(mode) + "|" +
                            std::to_string(startAddress));
  // A result below 1 is a refused load: the program id and state stay as they were and onLoad is
  // not called.
  if (loadResult.load() < 1) return loadResult.load();
  // The local path names the program when it is neither null nor empty; otherwise the program id
  // does, and with both null the name is empty. ProgramStateOf must later be asked with that same
  // string.
  SetProgramId(localPath != nullptr && *localPath != '\0' ? localPath
                                                          : (programId != nullptr ? programId : ""));
  programState = PROGRAM_STATE_LOADING;
  // Runs after the id and the loading state are set and with no lock held, so the hook may call
  // the host and change the state or the result returned below.
  if (onLoad) onLoad();
  return loadResult.load();
}

// Only the program loaded last has a state; another id gets PROGRAM_STATE_NONE.
int CFakeConsoleHost::ProgramStateOf(const std::string& programId) {
  std::lock_guard lock(m_mutex);
  return programId == m_programId ? programState.load() : PROGRAM_STATE_NONE;
}

void CFakeConsoleHost::SetProgramId(const std::string& programId) {
  std::lock_guard lock(m_mutex);
  m_programId = programId;
}

int CFakeConsoleHost::DownloadProgram(Json::Value* reply, const char* programId) {
  Record("DownloadProgram", std::string(reply != nullptr ? "reply" : "<null>") + "|" + TextOrNull(programId));
  if (reply != nullptr) *reply = downloadReply;
  return downloadResult.load();
}

// Answers 1 with the value when one was set for exactly this pane, key and column. In all other
// cases, null or empty names included, it answers 0 and leaves value empty.
int CFakeConsoleHost::GetPaneValue(const char* pane, const char* key, int column, std::string& value) {
  Record("GetPaneValue", TextOrNull(pane) + "|" + TextOrNull(key) + "|" + std::to_string(column));
  value.clear();
  if (pane == nullptr || key == nullptr || *pane == '\0' || *key == '\0') return 0;
  std::lock_guard lock(m_mutex);
  const auto it = m_paneValues.find(PaneKey(pane, key, column));
  if (it == m_paneValues.end()) return 0;
  value = it->second;
  return 1;
}

std::string CFakeConsoleHost::GetCaption() {
  Record("GetCaption");
  return Caption();
}

void CFakeConsoleHost::SetCaption(const std::string& caption) {
  Record("SetCaption", caption);
  std::lock_guard lock(m_mutex);
  m_caption = caption;
}

// An unknown control gives 0 and is not added, so ControlState still answers -1 for it.
int CFakeConsoleHost::EnableControl(int controlId, bool enable) {
  Record("EnableControl", std::to_string(controlId) + "|" + (enable ? "1" : "0"));
  std::lock_guard lock(m_mutex);
  const auto it = m_controls.find(controlId);
  if (it == m_controls.end()) return 0;
  it->second = enable;
  return 1;
}

void CFakeConsoleHost::ShowStateMessageDlg(int show) {
  Record("ShowStateMessageDlg", std::to_string(show));
  // The board is made at the first call, even one that hides it, and reused afterwards.
  if (!m_board) m_board = std::make_unique<COutputStateMsgDlg>();
  m_board->setVisible(show != 0);
}

void CFakeConsoleHost::AppendOutput(const char* text) {
  Record("AppendOutput", TextOrNull(text));
  std::lock_guard lock(m_mutex);
  m_appended.push_back(TextOrNull(text));
}

// Keeps the calling thread's id with each entry, so a test can tell which thread made the call.
// Arguments are joined with "|" by the callers.
void CFakeConsoleHost::Record(const std::string& operation, const std::string& arguments) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back({operation, arguments, std::this_thread::get_id()});
}

}  // namespace velmora
