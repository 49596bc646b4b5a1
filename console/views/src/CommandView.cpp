/*
 * Runs an interactive script console on top of an editor widget: the last line holds the prompt
 * and the input, the lines above it the output. Enter appends a line end and hands the line before
 * it to the script engine. During a run the editor is read-only and a timer pulls in the engine's
 * output; the engine's finished state, queued to the UI thread, ends the run, writes the next
 * prompt and feeds waiting pasted lines. A script's own commands come back through CallUI. Once
 * m_closing is set it stays set, and input, output and script calls are dropped.
 */
#include "views/CommandView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/JsonHelpers.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/ui/bridge.h"
#include "qzx/qzxpath.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxxml.h"
#include "qzx/utilstr.h"
#include "views/ConsoleHost.h"
#include "views/EditorHost.h"
#include "views/EditorProperties.h"
#include "views/ScriptCommands.h"
#include "views/ScriptEngine.h"

namespace velmora {

namespace {

constexpr const char* kViewFile = "config/commandview.xml";
constexpr const char* kLanguageFile = "config/global.xml";
// The console's pseudo file name; its extension picks the language in "global.xml".
constexpr const char* kPseudoFileName = "?ide?.?_cmdview_?";

// Shared by all consoles of the process: the timer's exchange lets one tick alone write the first
// prompt, until ForgetFirstPrompt resets it.
std::atomic<bool> g_firstPromptWritten{false};

// WM_USER+3: a script command posted to the console; the event owns it, so a command still
// queued when the console goes is freed unrun.
class CScriptCallEvent : public QEvent {
 public:
  // Registered once, on first use, so that posting, receiving and removing these events all
  // compare the same number.
  static QEvent::Type EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  explicit CScriptCallEvent(std::unique_ptr<SCRIPTCALL> call)
      : QEvent(EventType()), m_call(std::move(call)) {}
  // Leaves the event empty, so the command outlives the event, which Qt deletes after delivery.
  std::unique_ptr<SCRIPTCALL> Take() { return std::move(m_call); }

 private:
  std::unique_ptr<SCRIPTCALL> m_call;
};

// Also false when no application object exists.
bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool IsLoneLineEnd(const char* text) {
  return std::strcmp(text, "\r\n") == 0 || std::strcmp(text, "\r") == 0 || std::strcmp(text, "\n") == 0;
}

// Stops at CR, LF, NUL or the limit, whichever comes first: "ab\r\n" with limit 4 gives 2.
size_t LineLength(const char* bytes, size_t limit) {
  size_t length = 0;
  while (length < limit && bytes[length] != '\r' && bytes[length] != '\n' && bytes[length] != '\0') ++length;
  return length;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

// Null for a null node, a failed search or an absent child alike, so a caller can pass the result
// on without asking which it was.
CRefPtr<IQZXmlNode> FirstChild(IQZXmlNode* node, const char* name) {
  int32_t start = -1;
  CRefPtr<IQZXmlNode> child;
  if (node == nullptr || FAILED(node->FindChild(&start, name, child.Put()))) return {};
  return child;
}

// The language whose "File" entry lists the extension, or empty.
std::string LanguageOfExtension(IQZXmlNode* files, const char* extension) {
  int32_t start = -1;
  // start lives outside the loop and is passed by address, so each turn searches on from the entry
  // before; a failed or empty search ends the loop.
  for (;;) {
    CRefPtr<IQZXmlNode> file;
    if (FAILED(files->FindChild(&start, "File", file.Put())) || !file) return {};
    std::string extensions;
    // The first entry listing the extension decides, even when it names no language: the result is
    // then empty and no later entry is tried.
    if (ReadXmlChildText(file.Get(), "extension", extensions) != 0 &&
        FindInList(extensions.c_str(), extension) >= 0) {
      std::string language;
      static_cast<void>(ReadXmlChildText(file.Get(), "language", language));
      return language;
    }
    ++start;
  }
}

// The "pattern" of the language's entry, or empty.
std::string PropertyFileOfLanguage(IQZXmlNode* languages, const std::string& name) {
  int32_t start = -1;
  for (;;) {
    CRefPtr<IQZXmlNode> language;
    if (FAILED(languages->FindChild(&start, "Language", language.Put())) || !language) return {};
    std::string languageName;
    // The name must match exactly, letter case included.
    if (ReadXmlChildText(language.Get(), "name", languageName) != 0 && languageName == name) {
      std::string pattern;
      static_cast<void>(ReadXmlChildText(language.Get(), "pattern", pattern));
      return pattern;
    }
    ++start;
  }
}

// The clipboard's text split at CR LF, CR or LF; empty pieces are dropped.
std::vector<std::pair<std::string, bool>> SplitLines(const std::string& text) {
  std::vector<std::pair<std::string, bool>> lines;
  size_t begin = 0;
  // The flag tells whether a line end followed the piece. "a\r\n\r\nb" gives "a" with true and "b"
  // with false; the empty piece between the two line ends is dropped.
  while (begin < text.size()) {
    const size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) {
      lines.emplace_back(text.substr(begin), false);
      break;
    }
    if (end > begin) lines.emplace_back(text.substr(begin, end - begin), true);
    // CR LF is one line end and is stepped over as two bytes; a lone CR or LF is one byte.
    begin = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// Only null and an empty array or object count as no reply; 0, false and an empty string are still
// sent to the script.
bool IsEmptyReply(const Json::Value& reply) {
  return reply.isNull() || ((reply.isArray() || reply.isObject()) && reply.empty());
}

}  // namespace

// When the editor window cannot be created, the constructor stops early: no timer and no engine
// are started, and the methods that check the editor's handle do nothing.
CCommandView::CCommandView(QWidget* parent)
    : QWidget(parent), m_host(this, &HostProcedure, 0), m_loadTimeoutMs(SCRIPT_DISPATCH().loadTimeoutMs) {
  static_cast<void>(LoadEditorLibrary());
  HWND editor = nullptr;
  // The lower bounds keep the rectangle from turning inside out in a tiny widget: width 0 gives
  // left 2 and right 2.
  const RECT area{2, 4, std::max(width() - 2, 2), std::max(height() - 2, 4)};
  if (CreateEditorWindow(&editor, "", WS_CHILD | WS_VISIBLE, area, m_host.Handle(), kEditorId, nullptr) ==
      0) {
    return;
  }
  m_editor.Attach(editor);
  BindEditorWindow(editor, m_editorCtrl);
  // Focus given to the view goes to the editor, and the filter lets OnKey see each key press
  // before the editor does.
  if (QWidget* editorWidget = WidgetOfWindow(editor)) {
    setFocusProxy(editorWidget);
    editorWidget->installEventFilter(this);
  }
  m_editor.SetLineWrapping(1);
  LoadViewConfig();
  LoadLanguage();
  connect(&m_timer, &QTimer::timeout, this, [this] { static_cast<void>(OnTimer()); });
  m_timer.start(kTimerMs);
  // Done last, so the editor, its rules and the timer are in place before the engine is given this
  // view to call.
  m_engineLoaded = LoadScriptEngine(this) != 0;
}

// The order matters: the engine is shut down before the commander proxy it may be using is
// detached, and the editor window is destroyed before its library is released.
CCommandView::~CCommandView() {
  m_closing = 1;
  if (QWidget* editorWidget = WidgetOfWindow(m_editor.GetSafeHwnd())) editorWidget->removeEventFilter(this);
  UnbindEditorWindow(m_editorCtrl);
  static_cast<void>(StopScripts(-1));
  static_cast<void>(m_writerProxy.Detach(-1));
  setFocusProxy(nullptr);
  const HWND editor = m_editor.Detach();
  if (editor != nullptr) DestroyWindow(editor);
  ReleaseEditorLibrary();
  m_rules.clear();
}

// Final: m_closing is not cleared again. m_engineLoaded is cleared before the shutdown, so the
// engine is shut down at most once and a later call, such as the destructor's, returns true
// without asking it.
bool CCommandView::StopScripts(int timeoutMs) {
  m_closing = 1;
  m_timer.stop();
  QCoreApplication::removePostedEvents(this, CScriptCallEvent::EventType());
  if (!m_engineLoaded) return true;
  m_engineLoaded = false;
  return ShutdownScriptEngine(timeoutMs);
}

// The proxy is attached only when the owner has a commander; a null owner leaves the proxy as it
// is.
void CCommandView::SetOwner(IConsoleHost* owner) {
  m_owner = owner;
  if (owner != nullptr && owner->Commander() != nullptr) m_writerProxy.Attach(owner->Commander());
}

void CCommandView::ForgetFirstPrompt() { g_firstPromptWritten = false; }

// Returns 0 for a null text only; an empty text, or one dropped because the console is closing,
// still gives 1.
int CCommandView::AppendOutput(const char* text) {
  if (text == nullptr) return 0;
  if (*text == '\0' || IsClosing()) return 1;
  if (OnUiThread()) {
    AppendOnUiThread(text);
  } else {
    // Refused only at shutdown, when the text has nowhere to go.
    static_cast<void>(RunOnUiThread([&] { AppendOnUiThread(text); }));
  }
  return 1;
}

void CCommandView::AppendOnUiThread(const char* text) {
  if (IsClosing() || m_editor.GetSafeHwnd() == nullptr) return;
  // Length and selection are read before the append changes them. Only a caret standing at the
  // very end follows the output; an operator reading or selecting further up keeps the place.
  const int oldLength = static_cast<int>(m_editor.GetLength());
  const bool atEnd = m_editor.GetSelectionMin() == oldLength && m_editor.GetSelectionMax() == oldLength;
  // The editor is read-only during a run, so protection is lifted for the append and then worked
  // out afresh by UpdateReadOnly.
  m_editor.SetReadOnly(0);
  m_editor.AppendText(text);
  UpdateReadOnly();
  // Starting one byte before the new text recolours a line that this piece continues: after "ab",
  // appending "cd" starts at position 1 and matches the rules against "abcd". In an empty editor
  // the position is -1, which ApplyStyleRules raises to 0.
  if (!IsLoneLineEnd(text)) ApplyStyleRules(oldLength - 1);
  if (atEnd) {
    const LRESULT end = m_editor.GetLength();
    m_editor.SetSel(end, end);
    m_editor.ScrollCaret();
  }
}

// With force 0 nothing is written during a run; a nonzero force writes the prompt even then, as
// after the busy text. The write protection is updated in both cases.
int CCommandView::ShowPrompt(int force) {
  if (m_editor.GetSafeHwnd() == nullptr) return 0;
  if (force != 0 || !IsRunning()) {
    m_editor.SetReadOnly(0);
    const int oldLength = static_cast<int>(m_editor.GetLength());
    if (oldLength > 0) {
      const auto last = static_cast<char>(m_editor.GetCharAt(oldLength - 1));
      // The prompt has to begin a line, because InputStart and LastLineIsInput look for it there;
      // output without a final line end gets one first.
      if (last != '\r' && last != '\n') m_editor.AppendText("\r\n");
    }
    m_editor.AppendText(kPrompt);
    const LRESULT end = m_editor.GetLength();
    m_editor.SetSel(end, end);
    m_editor.ScrollCaret();
    m_editor.RequestStyling(oldLength, end);
  }
  return UpdateReadOnly();
}

// Read-only throughout a run. Otherwise an empty editor is writable, and so is one whose selection
// begins at or after the input: with InputStart 42, a caret at 41 protects the text and one at 42
// does not. An InputStart of -1 leaves the editor writable.
int CCommandView::UpdateReadOnly() {
  if (m_editor.GetSafeHwnd() == nullptr) return 0;
  bool readOnly = true;
  if (!IsRunning()) {
    readOnly = m_editor.GetLength() != 0 && m_editor.GetSelectionMin() < InputStart();
  }
  return static_cast<int>(m_editor.SetReadOnly(readOnly ? 1 : 0));
}

// Takes the first two bytes of the last line as the prompt without looking at them. A last line
// starting at 40 gives 42 when the text is 45 long, and -1 when it is 41 long.
int CCommandView::InputStart() const {
  const LRESULT lines = m_editor.GetLineCount();
  const LRESULT start = m_editor.PositionOfLine(lines > 0 ? lines - 1 : 0);
  return m_editor.GetLength() - start >= 2 ? static_cast<int>(start) + 2 : -1;
}

// Compares the prompt's text itself, unlike InputStart, so a last line of plain output is told
// apart from an input line.
bool CCommandView::LastLineIsInput() const {
  const LRESULT lines = m_editor.GetLineCount();
  return m_editor.GetLineString(lines > 0 ? lines - 1 : 0).rfind(kPrompt, 0) == 0;
}

bool CCommandView::EditorHasFocus() const {
  const QWidget* editorWidget = WidgetOfWindow(m_editor.GetSafeHwnd());
  return editorWidget != nullptr && editorWidget->hasFocus();
}

void CCommandView::resizeEvent(QResizeEvent*) {
  if (m_editor.GetSafeHwnd() == nullptr) return;
  // The position stays as the constructor set it, 2 from the left and 4 from the top; subtracting
  // 4 and 6 leaves 2 pixels free at the right and bottom. A 300 by 200 view gets a 296 by 194
  // editor.
  SetWindowPos(m_editor.GetSafeHwnd(), nullptr, 0, 0, width() - 4, height() - 6,
               SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  ShowWindow(m_editor.GetSafeHwnd(), SW_SHOWNA);
}

void CCommandView::focusInEvent(QFocusEvent* event) {
  if (m_editor.GetSafeHwnd() == nullptr) {
    QWidget::focusInEvent(event);
    return;
  }
  SetFocus(m_editor.GetSafeHwnd());
  if (m_editor.GetLength() == 1) m_editor.SetSel(1, 1);
}

// Static, so the view is found from the host window; a window that belongs to no console view
// skips the notice. Each view state change works out the protection again, and every message still
// goes on to DefWindowProc.
LRESULT CCommandView::HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = qobject_cast<CCommandView*>(WidgetOfWindow(window));
  if (view != nullptr && message == WM_NOTIFY && wParam == kEditorId && lParam != 0) {
    const auto* notification = reinterpret_cast<const SourceEditorNotification*>(lParam);
    if (notification->code == EDN_VIEW_STATE_CHANGED) view->UpdateReadOnly();
  }
  return DefWindowProc(window, message, wParam, lParam);
}

bool CCommandView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == WidgetOfWindow(m_editor.GetSafeHwnd())) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (OnKey(key->key(), key->modifiers())) return true;
  }
  return QWidget::eventFilter(watched, event);
}

// True when the key is swallowed.
bool CCommandView::OnKey(int key, Qt::KeyboardModifiers modifiers) {
  // While the completion list is open, every key is left to the editor.
  if (m_editor.CompletionsShown() != 0) return false;
  const bool readOnly = m_editor.GetReadOnly() != 0;
  const int inputStart = InputStart();
  const int selectionStart = static_cast<int>(m_editor.GetSelectionMin());
  const int selectionEnd = static_cast<int>(m_editor.GetSelectionMax());
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
      if (readOnly) return false;
      // Combinations such as Shift+Left or Ctrl+Backspace can reach over several characters into
      // the prompt, so they are swallowed while the input is writable.
      if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return true;
      // With the input at 42, a caret at 42 is stopped, since the key would enter or delete the
      // prompt; a caret at 43 or a selection from 42 to 45 passes.
      return !(selectionStart >= inputStart && selectionEnd > inputStart);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter above the input only brings the caret back to the end. In both cases the key is
      // swallowed, so the editor does not break the line itself.
      if (selectionStart < inputStart) {
        const LRESULT end = m_editor.GetLength();
        m_editor.SetSel(end, end);
        m_editor.ScrollCaret();
      } else {
        SubmitLine(false);
      }
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // History is recalled only for a plain caret inside a writable input; elsewhere the arrows
      // move the caret as usual.
      if (readOnly || selectionStart != selectionEnd || selectionStart < inputStart) return false;
      // At either end of the history there is no entry: the typed input stays, yet the key is
      // still swallowed.
      if (const char* entry = StepHistory(key == Qt::Key_Up)) {
        m_editor.SetSel(inputStart, m_editor.GetLength());
        m_editor.ReplaceSel(entry);
      }
      return true;
    }
    default:
      return false;
  }
}

// Position -1 means no recall is under way. With three entries, Up gives 2, 1, 0 and then null;
// Down from 0 gives 1, 2 and then null. The returned text belongs to m_history.
const char* CCommandView::StepHistory(bool backwards) {
  if (m_history.empty()) return nullptr;
  const int count = static_cast<int>(m_history.size());
  if (backwards) {
    if (m_historyPosition == -1) m_historyPosition = count;
    if (m_historyPosition == 0) return nullptr;
    --m_historyPosition;
  } else {
    if (m_historyPosition >= count - 1) return nullptr;
    ++m_historyPosition;
  }
  return m_history[static_cast<size_t>(m_historyPosition)].c_str();
}

// With send the line is executed before this returns, as the paste loop needs; without it
// execution is queued, so the key event that caused it finishes first. The focus is noted now
// because it may have moved by the time a queued call runs.
void CCommandView::SubmitLine(bool send) {
  if (IsClosing()) return;
  m_editor.AppendText("\r\n");
  const LRESULT end = m_editor.GetLength();
  m_editor.SetSel(end, end);
  const int hadFocus = EditorHasFocus() ? 1 : 0;
  if (send) {
    static_cast<void>(OnExecuteLine(hadFocus));
  } else {
    QMetaObject::invokeMethod(
        this, [this, hadFocus] { static_cast<void>(OnExecuteLine(hadFocus)); }, Qt::QueuedConnection);
  }
}

int CCommandView::OnExecuteLine(int hadFocus) {
  if (IsClosing()) return 0;
  const LRESULT lines = m_editor.GetLineCount();
  // The submitted line is the one before last, so at least two lines are needed.
  if (m_editor.GetSafeHwnd() == nullptr || lines <= 1) return InvalidArgument(0);
  // The last byte is the line end SubmitLine appended, so colouring starts at the submitted line.
  ApplyStyleRules(static_cast<int>(m_editor.GetLength()) - 1);
  if (IsRunning()) {
    AppendOnUiThread(kBusyText);
    ShowPrompt(1);
    return 0;
  }
  const std::string line = WithoutLineEnd(m_editor.GetLineString(lines - 2));
  // Only a line that begins with the prompt is run, which keeps script output from being executed.
  // Blank input runs nothing and just gets a new prompt.
  if (line.rfind(kPrompt, 0) == 0) {
    const size_t begin = line.find_first_not_of(" \t", std::strlen(kPrompt));
    if (begin != std::string::npos) {
      // Marks the run as typed here, for the history and the closing prompt. It is set before
      // RunCommand, which may end the run at once.
      m_submitted = 1;
      RunCommand(line.substr(begin));
    }
  }
  if (hadFocus == 0 || !EditorHasFocus()) SetFocus(m_editor.GetSafeHwnd());
  // Writes nothing if the command is still running; OnScriptFinished then brings the prompt.
  ShowPrompt(0);
  return 1;
}

void CCommandView::RunCommand(const std::string& text) {
  if (text.empty() || IsRunning()) return;
  // Set before the engine is asked, so that the input is already locked and a second command
  // refused when the script starts.
  m_running = 1;
  UpdateReadOnly();
  m_lastCommand = text;
  // Without an engine nothing would ever end the run: it ends here.
  if (!RunScriptReachable(false)) {
    EndRun();
    return;
  }
  static_cast<void>(RunScriptString(text.c_str()));
}

// The run is over: a console command's text joins the history.
void CCommandView::EndRun() {
  m_running = 0;
  if (m_submitted != 0 && !m_lastCommand.empty()) {
    // The oldest entry makes room, so the history does not grow past kHistorySize.
    if (m_history.size() >= static_cast<size_t>(kHistorySize)) m_history.pop_front();
    m_history.push_back(m_lastCommand);
  }
  if (m_submitted != 0) m_historyPosition = -1;
  UpdateReadOnly();
}

int CCommandView::OnScriptFinished() {
  if (IsClosing()) return 0;
  // Output not yet fetched by the timer is taken first, so that it stands above the new prompt.
  PullOutput();
  // Kept in a local because m_submitted is cleared below, after EndRun has read it to decide on
  // the history.
  const bool submitted = m_submitted != 0;
  EndRun();
  m_submitted = 0;
  // A script started elsewhere (a file run from the main window) left its last output line where
  // the operator types: without a prompt of its own Enter ran nothing.
  if (submitted || !LastLineIsInput()) ShowPrompt(1);
  emit ScriptEnded();
  // Comes after the prompt, since a pasted line is appended directly behind it.
  SubmitPastedLines();
  return 0;
}

void CCommandView::OnScriptStarted() {
  if (!IsClosing()) emit ScriptStarted();
}

int CCommandView::OnTimer() {
  // The guard turns away a tick that arrives while an earlier one is still at work, which would
  // mix their output.
  if (m_timerGuard || IsClosing()) return 0;
  m_timerGuard = true;
  // A script that ended before the first tick may have written the prompt already.
  if (!g_firstPromptWritten.exchange(true) && !LastLineIsInput()) ShowPrompt(0);
  PullOutput();
  m_timerGuard = false;
  return 1;
}

// Appends directly to the editor, so it belongs on the UI thread; both callers, the timer and the
// queued finish handler, run there.
void CCommandView::PullOutput() {
  if (IsClosing()) return;
  PullScriptOutput([this](const char* piece) { AppendOnUiThread(piece); });
}

int CCommandView::PasteCommands() {
  if (IsClosing() || m_editor.GetSafeHwnd() == nullptr || m_editor.GetReadOnly() != 0) return 1;
  const int inputStart = InputStart();
  // Input already typed is executed first, so the pasted lines begin at a fresh prompt; if it
  // starts a script, they wait for its end.
  if (inputStart >= 0 && m_editor.GetLength() > inputStart) SubmitLine(true);
  uint32_t size = 0;
  std::string text;
  if (GetClipboardTextSize(&size, m_host.Handle()) != 0 && size > 0) {
    text.resize(size);
    if (GetClipboardText(text.data(), size, m_host.Handle()) == 0) text.clear();
    // Cuts the buffer at its first NUL, so terminating or unused bytes do not end up in the last
    // line.
    text.resize(std::strlen(text.c_str()));
  }
  for (auto& [line, complete] : SplitLines(text)) m_pasted.push_back({std::move(line), complete});
  SubmitPastedLines();
  return 1;
}

// Pasted lines wait while a script runs and go on when it ends.
void CCommandView::SubmitPastedLines() {
  // A line that starts a script ends the loop, and OnScriptFinished calls this again; a line that
  // starts none lets the next follow at once.
  while (!m_pasted.empty() && !IsRunning() && !IsClosing()) {
    const PASTED_LINE line = std::move(m_pasted.front());
    m_pasted.pop_front();
    m_editor.AppendText(line.text.c_str());
    const LRESULT end = m_editor.GetLength();
    m_editor.SetSel(end, end);
    // A piece without a line end is left at the prompt for the operator to finish: pasting "a\nb"
    // runs "a" and leaves "b" as input.
    if (!line.complete) break;
    SubmitLine(true);
  }
}

// Only counts and stores on the calling thread; the handlers touch the editor and are therefore
// queued to the UI thread. The count and state are kept up to date even while closing.
int CCommandView::SetState(int state) {
  // Counted before the state is stored: whoever sees the state finished sees the count too.
  if (state == VLS_STATE_FINISHED) ++m_scriptEnds;
  m_engineState = state;
  if (IsClosing()) return 0;
  if (state == VLS_STATE_FINISHED) {
    QMetaObject::invokeMethod(
        this, [this] { static_cast<void>(OnScriptFinished()); }, Qt::QueuedConnection);
  } else if (state == VLS_STATE_RUNNING) {
    QMetaObject::invokeMethod(this, &CCommandView::OnScriptStarted, Qt::QueuedConnection);
  }
  return 1;
}

int CCommandView::CallUI(VLSREQUEST* request) {
  if (request == nullptr) return 0;
  int mode = 0;
  if (ClassifyScriptCommand(request->command, &mode) == 0) {
    // The script learns only 0; the operator learns which name was wrong.
    const std::string name = request->command != nullptr ? request->command : "";
    static_cast<void>(AppendOutput(("未知的脚本命令: \"" + name + "\"\r\n").c_str()));
    return 0;
  }
  // Cleared before the call, so the script finds null when the command gives no reply.
  request->reply = nullptr;
  auto call = std::make_unique<SCRIPTCALL>();
  // The strings are copied because a posted command runs after this call has returned, when the
  // request may be gone.
  call->command = request->command;
  call->arguments = request->arguments != nullptr ? request->arguments : "";
  call->context = request->context;
  switch (mode) {
    case SCRIPT_CALL_POSTED:
      // The script goes on at once with 1; the command's own result and reply are not reported
      // back.
      QCoreApplication::postEvent(this, new CScriptCallEvent(std::move(call)));
      return 1;
    case SCRIPT_CALL_SENT:
      // On the UI thread the call is made directly, as waiting there for the same thread would
      // never end.
      if (OnUiThread()) return OnScriptCall(std::move(call), request);
      // Refused at shutdown: answered as a closing console answers.
      return CallOnUiThread([&] { return OnScriptCall(std::move(call), request); }, 1);
    default:
      // Runs on whichever thread the script called from.
      return OnScriptCall(std::move(call), request);
  }
}

// Gives out the proxy rather than the library's commander, so a script engine that keeps the
// pointer past a detach is refused instead of reaching a released library. Without a commander the
// pointer is null, without an owner the writer id is 0, and the result is still 1.
int CCommandView::GetWriter(IWriterCommander** commander, uint32_t* writerId) {
  if (commander == nullptr || writerId == nullptr) return InvalidArgument(0);
  IConsoleHost* owner = m_owner.load();
  *commander = m_writerProxy.HasCommander() ? &m_writerProxy : nullptr;
  *writerId = owner != nullptr ? owner->TargetWriterId() : 0;
  return 1;
}

// Counterpart of the new[] in OnScriptCall; a reply's text has to come back here to be freed.
void CCommandView::FreeMemory(char* text) { delete[] text; }

int CCommandView::OnScriptCall(std::unique_ptr<SCRIPTCALL> call, VLSREQUEST* request) {
  IConsoleHost* owner = m_owner.load();
  // A closing main dialog takes no more commands: they would reach what it is tearing down.
  if (IsClosing() || call == nullptr || (owner != nullptr && owner->IsClosing())) return 1;
  SCRIPT_DISPATCH dispatch;
  dispatch.host = owner;
  // Passed as a pointer, so a close that begins during the dispatch can be noticed.
  dispatch.closing = &m_closing;
  dispatch.loadTimeoutMs = m_loadTimeoutMs.load();
  Json::Value reply;
  const int result = DispatchScriptCommand(dispatch, call->command.c_str(), call->arguments.c_str(), reply);
  // A posted command has no request, so its reply is dropped here. Otherwise the caller gets its
  // own copy, one byte longer for the closing NUL, to return through FreeMemory.
  if (request != nullptr && !IsEmptyReply(reply)) {
    const std::string text = JsonToCompactText(reply);
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    request->reply = copy;
  }
  return result;
}

void CCommandView::customEvent(QEvent* event) {
  if (event->type() == CScriptCallEvent::EventType()) {
    static_cast<void>(OnScriptCall(static_cast<CScriptCallEvent*>(event)->Take(), nullptr));
    return;
  }
  QWidget::customEvent(event);
}

void CCommandView::changeEvent(QEvent* event) {
  // The editor's styles hold the palette's colours of when they were set: every style starts
  // again from the new default, then the view file and the language apply. The input stays as
  // writable as it was.
  if (event->type() == QEvent::PaletteChange && m_editor.GetSafeHwnd() != nullptr) {
    const LRESULT readOnly = m_editor.GetReadOnly();
    m_editor.RestoreDefaultStyle();
    m_editor.CopyDefaultToAllStyles();
    LoadViewConfig();
    LoadLanguage();
    m_editor.SetReadOnly(readOnly);
  }
  QWidget::changeEvent(event);
}

void CCommandView::LoadViewConfig() {
  // Cleared first, so that reloading after a palette change does not add the same rules twice.
  m_rules.clear();
  CRefPtr<IQZXmlFile> file;
  CRefPtr<IQZXmlNode> root;
  const std::string path = JoinPath(ProgramFolder(), kViewFile);
  if (SUCCEEDED(OpenXmlFile(path.c_str(), file.Put())) && file && SUCCEEDED(file->GetRoot(root.Put())) &&
      root) {
    ReadStyleDefines(FirstChild(root.Get(), "StyleDefine").Get(), m_rules);
    ApplyViewStyles(FirstChild(root.Get(), "ViewStyle").Get(), m_editor);
  }
  m_editor.EnableContextMenu(0);
  // Done with or without a view file; it also makes the editor writable, which is why changeEvent
  // saves and restores the protection around this call.
  m_editor.SetReadOnly(0);
  m_editor.SetMarginPixels(1, 0);
  m_editor.SetMarginPixels(2, 8);
}

// Follows a chain: extension to language through "Files", language to property file through
// "Languages". A missing link ends it and leaves the editor's settings as they are.
void CCommandView::LoadLanguage() {
  const std::string name = kPseudoFileName;
  // The text after the last dot, here "?_cmdview_?".
  const std::string extension = name.substr(name.rfind('.') + 1);
  CRefPtr<IQZXmlFile> file;
  const std::string path = JoinPath(ProgramFolder(), kLanguageFile);
  if (FAILED(OpenXmlFile(path.c_str(), file.Put())) || !file) return;
  CRefPtr<IQZXmlNode> files;
  if (FindRootChild(file.Get(), "Files", files.Put()) == 0 || !files) return;
  const std::string language = LanguageOfExtension(files.Get(), extension.c_str());
  if (language.empty()) return;
  CRefPtr<IQZXmlNode> languages;
  if (FindRootChild(file.Get(), "Languages", languages.Put()) == 0 || !languages) return;
  std::string properties = PropertyFileOfLanguage(languages.Get(), language);
  if (properties.empty()) return;
  // A relative name is taken from the program's "config" folder, an absolute one as it stands.
  if (IsRelativePath(properties.c_str()) != 0)
    properties = JoinPath(JoinPath(ProgramFolder(), "config"), properties);
  NormalizePath(properties);
  LoadEditorProperties(m_editor.GetSafeHwnd(), properties.c_str());
}

// Recolours from the line holding position to the end of the text, writing straight into the
// editor's style cells. Nothing in the loop changes the text, so the two pointers fetched before
// it stay usable.
void CCommandView::ApplyStyleRules(int position) {
  const int length = static_cast<int>(m_editor.GetLength());
  if (m_rules.empty() || length <= 0) return;
  const auto* text = reinterpret_cast<const char*>(m_editor.GetFlatTextPointer());
  auto* cells = reinterpret_cast<uint32_t*>(m_editor.GetFlatStylePointer());
  if (text == nullptr || cells == nullptr) return;
  const int firstLine = static_cast<int>(m_editor.LineOfPosition(std::max(position, 0)));
  const int lastLine = static_cast<int>(m_editor.LineOfPosition(length - 1));
  for (int line = firstLine; line <= lastLine; ++line) {
    const int start = static_cast<int>(m_editor.PositionOfLine(line));
    // After a final line end the last line is empty and starts at length, past the last cell.
    if (start < 0 || start >= length) continue;
    const char* bytes = text + start;
    const size_t lineLength = LineLength(bytes, static_cast<size_t>(length - start));
    if (lineLength == 0) continue;
    // The whole-line style, 0 when no rule fits, is laid down first and also wipes older colours;
    // match rules then paint over it. In the other order their colours would be lost.
    SetCellStyles(cells + start, lineLength, FindLineStyle(m_rules, bytes, lineLength));
    ApplyMatchRules(m_rules, bytes, lineLength, cells + start);
  }
}

}  // namespace velmora
