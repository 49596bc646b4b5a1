// The main dialog as the writer library's host: every IWComUser call copied into a record,
// handled at once on the UI thread or queued by the library's threads and drained by timer 1,
// and what each event and each command's end does to the dialog.
#include <QLabel>
#include <QProgressBar>

#include <chrono>
#include <thread>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "console/TavistoUxDlg.h"
#include "platform/errors.h"
#include "platform/ui/bridge.h"
#include "platform/uithread.h"
#include "qzx/utilstr.h"
#include "views/CommandView.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyPropList.h"
#include "views/MyTabWnd.h"
#include "views/ScriptEngine.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

// Turns the library's calls into WUDATA records and acts on them on the UI thread. A call made on
// that thread is processed at once; one from another thread is queued, and DrainQueue later passes
// it to ProcessEvent or ProcessCommandResult. m_queueLock guards the queue, and m_bClosing makes
// each stage give up. Ends of commands may start further requests, which wait in m_followUps until
// the library is no longer busy. Reads and writes of pane items cannot be queued, since their
// caller needs the result, so they are run on the UI thread while the caller waits.
constexpr int kQueueWaitStepMs = 20;

// Valid only for event kinds whose argument is a text pointer; for the others the same integer is
// a plain number.
const char* TextOf(intptr_t argument) { return reinterpret_cast<const char*>(argument); }

// WCOM_EVENT_VIEW_DATA is left out because it carries two texts, which OnEvent copies separately.
bool HasText(int kind) {
  return kind == WCOM_EVENT_ERROR || kind == WCOM_EVENT_MESSAGE || kind == WCOM_EVENT_PROGRESS ||
         kind == WCOM_EVENT_VIEW_VALUE;
}

}  // namespace

// Returns 0 to the library when the dialog is closing or when a progress report meets a pending
// stop, otherwise 1.
int CTavistoUxDlg::OnEvent(uint32_t deviceId, int kind, intptr_t argument, intptr_t value) {
  // Device events come from the device watch, not from a writer's command.
  bool stop = false;
  if (kind == WCOM_EVENT_DEVICE) {
    // For a device event the argument is the device number, so a stop noted for that number is
    // dropped when the device comes or goes.
    m_stops.Forget(static_cast<uint32_t>(argument));
  } else {
    stop = m_stops.OnReport(deviceId);
  }
  const bool onUiThread = IsUiThread();
  // Only other threads wait here: the UI thread empties the queue itself and would be waiting for
  // its own work.
  if (!onUiThread) WaitQueueDrain();
  if (m_bClosing) return 0;
  WUDATA* record = m_pool.Alloc();
  record->bEvent = 1;
  record->nWriterId = deviceId;
  record->nKind = kind;
  record->rawArgument = argument;
  record->value = value;
  record->text.clear();
  record->valueText.clear();
  // The text is copied into the record because a queued record is read after this call has
  // returned to the library.
  if (HasText(kind) && argument != 0) record->text = TextOf(argument);
  if (kind == WCOM_EVENT_VIEW_DATA) {
    if (argument != 0) record->text = TextOf(argument);
    if (value != 0) record->valueText = TextOf(value);
  }
  // Ownership of the record splits here: processed directly it goes back to the pool at once,
  // queued it is freed by DrainQueue.
  if (onUiThread) {
    if (!m_bClosing) ProcessEvent(*record);
    m_pool.Free(record);
  } else {
    QueueRecord(record);
  }
  // The operator's stop travels back as the return value of a progress report; other kinds still
  // answer 1 while the dialog is open.
  if (kind == WCOM_EVENT_PROGRESS && stop) return 0;
  return m_bClosing ? 0 : 1;
}

// Takes the same two ways as OnEvent. Null strings become empty ones, since a std::string must not
// be assigned from a null pointer.
int CTavistoUxDlg::OnCommandResult(uint32_t deviceId, const char* caller, const char* cmd,
                                   const char* reply) {
  // The command is over, so a stop still pending for it must not hit the next command of this
  // writer.
  m_stops.Forget(deviceId);
  const bool onUiThread = IsUiThread();
  if (!onUiThread) WaitQueueDrain();
  if (m_bClosing) return 0;
  WUDATA* record = m_pool.Alloc();
  record->bDone = 1;
  record->nWriterId = deviceId;
  record->caller = caller != nullptr ? caller : "";
  record->cmd = cmd != nullptr ? cmd : "";
  record->reply = reply != nullptr ? reply : "";
  if (onUiThread) {
    if (!m_bClosing) ProcessCommandResult(*record);
    m_pool.Free(record);
  } else {
    QueueRecord(record);
  }
  return m_bClosing ? 0 : 1;
}

int CTavistoUxDlg::IsAvailable(intptr_t, intptr_t, intptr_t, intptr_t) { return m_bClosing ? 0 : 1; }

int CTavistoUxDlg::RunScript(uint32_t, const char* script, int isFile) {
  if (script == nullptr || *script == '\0') return InvalidArgument(0);
  return isFile != 0 ? RunScriptFile(script) : RunScriptString(script);
}

int CTavistoUxDlg::GetVariable(uint32_t, const char*, char*, int) { return 0; }

int CTavistoUxDlg::GetViewItem(uint32_t, const char* view, const char* key, int column, char* buffer,
                               int bufferSize) {
  // A size below 1 has no room even for the terminator (and must never reach the copy as a
  // huge unsigned size).
  if (buffer == nullptr || bufferSize < 1) return 0;
  if (IsUiThread()) return GetViewItemOnUiThread(view, key, column, buffer, bufferSize);
  // Widgets may be touched only on the UI thread. The lambda can capture by reference because this
  // call waits for its result.
  return CallOnUiThread<int>([&] { return GetViewItemOnUiThread(view, key, column, buffer, bufferSize); }, 0);
}

int CTavistoUxDlg::GetViewItemOnUiThread(const char* view, const char* key, int column, char* buffer,
                                         int bufferSize) {
  std::string value;
  // When nothing is found, value stays empty and the caller's buffer receives an empty text.
  static_cast<void>(GetPaneValue(view, key, column, value));
  return static_cast<int>(StrCopyN(buffer, static_cast<uint32_t>(bufferSize), value.c_str(), kWholeText));
}

int CTavistoUxDlg::SetViewItem(uint32_t, const char* view, const char* key, int column, const char* value) {
  if (IsUiThread()) return SetViewItemOnUiThread(view, key, column, value);
  return CallOnUiThread<int>([&] { return SetViewItemOnUiThread(view, key, column, value); }, 0);
}

// The value decides the action: null deletes the row or property, "$0" and "$1" disable or enable
// a property, a text with a line feed sets value and description, and other text sets the value.
// An answer of 0 means the pane cannot be used; a missing row or property still gives 1.
int CTavistoUxDlg::SetViewItemOnUiThread(const char* view, const char* key, int column, const char* value) {
  if (view == nullptr || *view == '\0') return 0;
  WRITERPROPWND* pane = FindPane(view, 0);
  // The built-in program and writer panes do not sit in the upper tabs, so only the other panes
  // must have a tab.
  if (pane == nullptr || pane->pControl == nullptr || (pane->bBuiltIn == 0 && PaneTabIndex(*pane) < 0))
    return 0;
  const std::string name = key != nullptr ? key : "";
  if (pane->bPropList == 0) {
    auto& list = *static_cast<CMyListCtrl*>(pane->pControl);
    // A missing row is created only when there is a value to put in it; a deletion must not insert
    // a row first.
    const int row = FindListRow(list, name.c_str(), value != nullptr);
    if (row >= 0) {
      // The row was just found; a column the list lacks is passed over, as the pane's others are.
      if (value != nullptr) {
        static_cast<void>(list.SetItemText(row, column, QString::fromUtf8(value)));
      } else {
        static_cast<void>(list.DeleteItem(row));
      }
    }
    return 1;
  }
  const std::string text = value != nullptr ? value : "";
  if (name.empty()) {
    // Without a key the text addresses the pane itself: only the wanted check state is noted, and
    // other texts are ignored.
    if (text == "$0") pane->nPendingCheckState = -1;
    if (text == "$1") pane->nPendingCheckState = 1;
    return 1;
  }
  auto& list = *static_cast<CKitPropList*>(pane->pControl);
  // A property sought by number is never created, because "id:" plus a number gives no name to
  // show.
  const bool byId = name.rfind("id:", 0) == 0;
  CKitProp* prop = FindPaneProperty(list, column, name.c_str(), value != nullptr && !byId);
  if (prop == nullptr) return 1;
  if (value == nullptr) {
    static_cast<void>(list.DeleteProperty(prop));
  } else if (text == "$0" || text == "$1") {
    prop->Enable(text == "$1");
  } else if (const size_t lineFeed = text.find('\n'); lineFeed != std::string::npos) {
    // Splits at the first line feed: "12\nPins used" sets the value 12 and the description "Pins
    // used". The value part is cut to 255 characters, the description is not.
    const QString before = QString::fromStdString(text.substr(0, lineFeed));
    prop->SetValue(before.left(255));
    prop->SetDescription(QString::fromStdString(text.substr(lineFeed + 1)));
  } else {
    prop->SetValue(QString::fromStdString(text));
  }
  list.RedrawProperty(prop);
  return 1;
}

// For a property pane, column is the index of the group; for a list it is the column to read.
// Nothing is created, and out is untouched when 0 is returned.
int CTavistoUxDlg::GetPaneValue(const char* name, const char* key, int column, std::string& out) {
  if (name == nullptr || *name == '\0' || key == nullptr || *key == '\0') return 0;
  WRITERPROPWND* pane = FindPane(name, 0);
  if (pane == nullptr || pane->pControl == nullptr || PaneTabIndex(*pane) < 0) return 0;
  if (pane->bPropList != 0) {
    CKitProp* prop = FindPaneProperty(*static_cast<CKitPropList*>(pane->pControl), column, key, false);
    if (prop == nullptr) return 0;
    out = prop->FormatValue().toStdString();
    return 1;
  }
  auto& list = *static_cast<CMyListCtrl*>(pane->pControl);
  const int row = FindListRow(list, key, false);
  if (row < 0) return 0;
  out = list.GetItemText(row, column).toStdString();
  return 1;
}

// Slows down a reporting thread while the UI is behind. The queue length at entry limits the wait:
// with 5 records it lasts about 5 steps of 20 ms, and it ends earlier once the queue is empty. The
// queue may still hold records afterwards, so callers must not count on it being empty.
void CTavistoUxDlg::WaitQueueDrain() {
  size_t waiting = QueuedRecords();
  for (size_t i = 0; i < waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kQueueWaitStepMs));
    if (QueuedRecords() == 0) break;
  }
}

size_t CTavistoUxDlg::QueuedRecords() {
  CRecursiveLockGuard guard(&m_queueLock);
  return m_queue.size();
}

void CTavistoUxDlg::QueueRecord(WUDATA* record) {
  CRecursiveLockGuard guard(&m_queueLock);
  m_queue.push_back(record);
}

// Takes records oldest first. The lock covers only the removal, so a lengthy handler does not
// block threads that want to queue.
void CTavistoUxDlg::DrainQueue() {
  while (!m_bClosing) {
    WUDATA* record = nullptr;
    {
      CRecursiveLockGuard guard(&m_queueLock);
      if (m_queue.empty()) break;
      record = m_queue.front();
      m_queue.erase(m_queue.begin());
    }
    if (!m_bClosing) {
      if (record->bEvent != 0) ProcessEvent(*record);
      if (record->bDone != 0) ProcessCommandResult(*record);
    }
    m_pool.Free(record);
  }
}

void CTavistoUxDlg::SendFollowUp(Json::Value request) {
  // Behind the ones still waiting, so the chain keeps its order.
  m_followUps.push_back(std::move(request));
  SendWaitingFollowUps();
}

// Sends from the front until the queue is empty or the library is busy. A busy request stays in
// front and keeps its turn; one refused for another reason is dropped, so it cannot hold up those
// behind it.
void CTavistoUxDlg::SendWaitingFollowUps() {
  while (!m_followUps.empty() && !m_bClosing && m_pCommander != nullptr) {
    Json::Value reply;
    const int result = CallWriter(m_pCommander, m_followUps.front(), reply, true);
    // The end that asked for it was reported before the library left the command: the
    // next tick tries again.
    if (result == WRITER_E_BUSY) return;
    // Removed before the error is shown, so a nested call during the message would not send the
    // same request again.
    m_followUps.pop_front();
    if (result <= 0) ShowRequestError(result, &reply);
  }
}

void CTavistoUxDlg::ProcessEvent(const WUDATA& record) {
  if (m_pCommander == nullptr || record.bEvent == 0 || m_bClosing) return;
  switch (record.nKind) {
    case WCOM_EVENT_DEVICE: {
      const intptr_t number = record.rawArgument;
      switch (record.value) {
        case DEVICE_ARRIVED:
          AppendOutput(FormatString("设备插入: Dev-%u\n", static_cast<unsigned>(number)));
          break;
        case DEVICE_REMOVED:
          OnDeviceClosed(static_cast<uint32_t>(number));
          AppendOutput(FormatString("设备移除: Dev-%u\n", static_cast<unsigned>(number)));
          break;
        case DEVICE_OPENED:
          // Kept so that a late close report of an earlier writer can be told apart below.
          m_nLastOpenedWriter = static_cast<uint32_t>(number);
          AppendOutput(FormatString("设备打开: Dev-%u\n", static_cast<unsigned>(number)));
          return;
        case DEVICE_CLOSED:
          // After Dev-7 was opened, a close of Dev-5 is ignored without output, while a close of
          // Dev-7 goes on to OnDeviceClosed.
          if (static_cast<uint32_t>(number) < m_nLastOpenedWriter) return;
          OnDeviceClosed(static_cast<uint32_t>(number));
          AppendOutput(FormatString("设备关闭: Dev-%u\n", static_cast<unsigned>(number)));
          return;
        default:
          return;
      }
      // Only arrivals and removals get here, as the other cases return. The timer is not armed
      // twice, nor while a writer is open.
      if (m_nOpenWriterId == 0 && m_nConnectTimer == 0) ArmConnectTimer(m_timings.reconnectMs);
      return;
    }
    case WCOM_EVENT_ERROR:
    case WCOM_EVENT_MESSAGE:
      AppendOutput(record.text + "\n");
      return;
    case WCOM_EVENT_PROGRESS:
      ShowProgress(record);
      return;
    case WCOM_EVENT_VIEW_DATA:
      // Data of a writer other than the open one must not overwrite the panes.
      if (record.nWriterId != m_nOpenWriterId) return;
      // An empty pane name clears the panes except the writer's; a named pane without a value is
      // emptied alone.
      if (record.text.empty()) {
        ClearPanes(false);
      } else {
        SetPaneContent(record.text.c_str(), record.value != 0 ? record.valueText.c_str() : nullptr);
      }
      return;
    case WCOM_EVENT_BUFFER_CHANGED:
      m_pMemory->ShowSource(static_cast<int>(record.rawArgument));
      return;
    case WCOM_EVENT_VIEW_VALUE:
      // The low 16 bits say whether to show the pane, the high 16 whether to activate it: 0x10001
      // shows and activates, 0x00001 only shows, 0 removes the tab.
      ShowPane(record.text.c_str(), static_cast<int>(record.value & 0xFFFF),
               static_cast<int>((record.value >> 16) & 0xFFFF));
      return;
    default:
      return;
  }
}

void CTavistoUxDlg::ShowProgress(const WUDATA& record) {
  auto* bar = static_cast<QProgressBar*>(m_controls.value(kProgressId));
  auto* operation = static_cast<QLabel*>(m_controls.value(kOperationTextId));
  auto* percent = static_cast<QLabel*>(m_controls.value(kPercentId));
  // Argument and value both 0 mark the end of the operation, not a progress of 0 percent.
  if (record.rawArgument == 0 && record.value == 0) {
    HideProgress();
    operation->clear();
    percent->clear();
    return;
  }
  if (!bar->isVisible()) {
    bar->show();
    if (!m_bKeepStopHidden) m_controls.value(kStopId)->show();
    operation->show();
    percent->show();
  }
  // The value packs the total into the high and the done count into the low 16 bits: 0x00C80032 is
  // 50 of 200, shown as 25%.
  const int total = static_cast<int>((record.value >> 16) & 0xFFFF);
  const int done = static_cast<int>(record.value & 0xFFFF);
  bar->setRange(0, total);
  bar->setValue(done);
  operation->setText(QString::fromStdString(record.text));
  // Handled first to avoid dividing by zero.
  if (total == 0) {
    percent->setText(QStringLiteral("0%"));
  } else if (done >= total) {
    percent->setText(QStringLiteral("100%"));
  } else {
    // The cast cuts off the fraction, so 199 of 200 gives 99% and 100% appears only when done
    // reaches the total.
    percent->setText(QStringLiteral("%1%").arg(static_cast<int>(done / static_cast<double>(total) * 100.0)));
  }
}

// Leaves the operation and percent texts alone: ShowProgress clears them, and OnDeviceClosed hides
// them itself.
void CTavistoUxDlg::HideProgress() {
  m_controls.value(kProgressId)->hide();
  m_controls.value(kStopId)->hide();
}

// Carries on the chains of requests: an opened writer is asked for its information, a read chip
// leads to the next chip. A negative errorCode ends the chain, since the function returns before
// any next step.
void CTavistoUxDlg::ProcessCommandResult(const WUDATA& record) {
  if (m_pCommander == nullptr || record.bDone == 0 || m_bClosing) return;
  Json::Value reply;
  if (!ParseJsonText(record.reply, reply)) return;
  const std::string& cmd = record.cmd;
  if (const int code = static_cast<int>(JsonToInt64(reply["errorCode"])); code < 0) {
    // The library reports every failed download itself, but not one abandoned in its dialogs.
    if (cmd == "writer.download" && IsAbandonedRequest(code, reply)) AppendOutput(kDownloadCancelled);
    if (cmd == "buffer.read") HideUnfinishedRead(record);
    return;
  }
  if (cmd == "dev.open") {
    // In this reply the entries of "devs" are plain numbers, unlike the objects with an "id" in
    // the search reply.
    if (JsonToInt64(reply["dev_num"]) > 0)
      QueryDeviceInfo(static_cast<uint32_t>(JsonToInt64(reply["devs"][0])));
  } else if (cmd == "query.devinfo") {
    ApplyDeviceInfo(reply);
  } else if (cmd == "firm.update") {
    // A writer that its operator unplugged to run the new firmware is asked nothing: its return
    // as a new writer brings the information.
    if (m_nOpenWriterId != 0 && record.nWriterId == m_nOpenWriterId) QueryDeviceInfo(m_nOpenWriterId);
    AppendOutput("\r\n");
  } else if (cmd == "buffer.read") {
    m_pMemory->ShowSource(static_cast<int>(JsonToInt64(reply["bufferid"])));
    // Reading all chips: the next one only after this one succeeded.
    if (m_readChip.nMode == READ_CHIP_STATE::kChips && m_readChip.bAllChips) {
      // With 4 chips the index runs 0, 1, 2, 3; after the last read it becomes 4, and
      // ReadChipBuffer returns without a request because 4 is not below the chip count.
      ++m_readChip.nChipIndex;
      ReadChipBuffer(true);
    }
  } else if (cmd == "program.load" || cmd == "writer.download") {
    const bool load = cmd == "program.load";
    {
      // The comparison and the state change share one lock, so the program cannot be exchanged
      // between them. A reply for another program changes nothing.
      std::lock_guard lock(m_recordLock);
      if (!IsSameProgram(JsonToString(reply["program_id"]), m_program.programId)) return;
      m_program.nState = load ? PROGRAM_RECORD::kLoaded : PROGRAM_RECORD::kDownloaded;
    }
    if (load) m_pMemory->ShowSource(0);
    UpdateControlStates();
  }
}

void CTavistoUxDlg::ShowPane(const char* name, int show, int activate) {
  WRITERPROPWND* pane = FindPane(name, 0);
  if (pane == nullptr || pane->pControl == nullptr || m_pTopTabs == nullptr) return;
  // The tab is found by its page: indices of other tabs move when a lower tab goes.
  const int tab = PaneTabIndex(*pane);
  if (show != 0) {
    if (tab < 0) AddPaneTab(*pane);
    // The index is looked up again because the tab may have been added just now.
    if (activate != 0) m_pTopTabs->SetActiveTab(PaneTabIndex(*pane));
  } else if (tab >= 0) {
    // Only the tab goes; the entry in m_panes stays, so the pane can be shown again later.
    m_pTopTabs->RemoveTab(tab);
    pane->nTabIndex = -1;
  }
}

}  // namespace velmora
