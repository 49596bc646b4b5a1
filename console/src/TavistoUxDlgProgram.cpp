// Program loading and download: the program record, the "program.load" request for local,
// network and dropped programs, the download of the loaded program, and the program state
// that gates the download button.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "console/ProgramLocal.h"
#include "console/ProgramSelDlg.h"
#include "console/TavistoUxDlg.h"
#include "platform/errors.h"
#include "platform/ui/bridge.h"
#include "platform/uithread.h"
#include "views/WaitCursorGuard.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

constexpr char kConnectFirst[] = "请先连接烧录器!";
constexpr char kChooseProgramFirst[] = "请先选择要下载的程序!";
constexpr char kProgramReplaced[] = "另一个程序已取代了要下载的程序, 没有下载: ";
constexpr char kOtherProgramDownloaded[] = "下载到烧录器的是另一个程序, 不是要下载的程序: ";
constexpr char kSeparator[] = "----------------------------------------------\r\n";
constexpr char kSerialFileExtension[] = ".vln";
// Program and verify plus the writer's bit 32: network programs and dropped files.
constexpr int kNetLoadMode = 44;
constexpr uint32_t kWaitCursorHoldMs = 100;
// These three keys must be spelled as in the kPlaceholders list that ResetPlaceholders walks. A
// different spelling would add a new map entry and leave the script's own placeholder without the
// chosen value.
constexpr char kUuidPlaceholder[] = "$UUID$";
constexpr char kFirmwareCrcPlaceholder[] = "$FIRMWARE_CRC32$";
constexpr char kWriteCountPlaceholder[] = "$TOTAL_PROGRAM_TIME$";

bool HasText(const char* text) { return text != nullptr && *text != '\0'; }

// Case-sensitive, as the serial-number files are named.
bool IsSerialNumberFile(const std::string& path) {
  const std::string extension = kSerialFileExtension;
  // The length test comes first because the subtraction would wrap for a shorter path. "a.vln" has
  // 5 characters, so the compare starts at 1 and matches; "vln" has 3 and is refused before the
  // compare.
  return path.size() >= extension.size() &&
         path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

// The first local file of a drop, or empty.
std::string FirstLocalFile(const QMimeData* data) {
  if (data == nullptr) return {};
  // Web links in the drop are skipped, and local files after the first are ignored.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
  }
  return {};
}

}  // namespace

// On the UI thread the work is done when this returns. From another thread it may still be
// waiting, so the work must not capture references to the caller's locals.
void CTavistoUxDlg::OnUiThread(std::function<void()> work) {
  if (IsUiThread()) {
    work();
    return;
  }
  // Refused only while the window goes, and the work with it.
  static_cast<void>(PostToUiThread(std::move(work)));
}

// Returns a copy, so a caller can test several fields that belong to the same moment. The lock is
// gone by then, and a later load does not change the copy.
PROGRAM_RECORD CTavistoUxDlg::ProgramSnapshot() {
  std::lock_guard lock(m_recordLock);
  return m_program;
}

int CTavistoUxDlg::ProgramState() {
  std::lock_guard lock(m_recordLock);
  return m_program.nState;
}

bool CTavistoUxDlg::IsSameProgram(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The id test and the state read share one lock, so a load in between cannot pair the old id with
// the new state. An id that is no longer the recorded one gives kNone.
int CTavistoUxDlg::ProgramStateOf(const std::string& programId) {
  std::lock_guard lock(m_recordLock);
  return IsSameProgram(m_program.programId, programId) ? m_program.nState : PROGRAM_RECORD::kNone;
}

// Records the program first and then asks the writer to load it, so the record already names the
// new program when the request goes out. A result below 1 is shown to the operator and returned;
// this method then leaves the state at kLoadRequested, which keeps the download button disabled.
int CTavistoUxDlg::LoadProgram(const char* localPath, const char* programId, const char* designId,
                               int writeCount, int async, const char* bodyName, int mode,
                               uint32_t startAddress) {
  // 1.
  if (m_pCommander == nullptr) return InvalidArgument(0);
  // 2.
  AppendOutput(kSeparator);
  // 3.
  const bool local = HasText(localPath);
  const std::string path = local ? localPath : "";
  // A local path wins over programId and serves as the id itself. The null test is needed because
  // a std::string must not be built from a null pointer.
  const std::string id = local ? path : (programId != nullptr ? programId : "");
  {
    // The fields change under one lock so that no snapshot mixes two programs. The block ends
    // before UpdateControlStates, which takes the same lock through ProgramSnapshot and may run
    // directly on this thread.
    std::lock_guard lock(m_recordLock);
    m_program.bLocal = local;
    m_program.localPath = path;
    m_program.netProgramId = programId != nullptr ? programId : "";
    m_program.programId = id;
    m_program.nWriteCount = writeCount;
    m_program.nState = PROGRAM_RECORD::kLoadRequested;
  }
  // 4.
  m_bSerialFileAllowed = !IsSerialNumberFile(path);
  // Must follow the record and the flag, since the refresh reads both: kLoadRequested turns the
  // download button off, and a .vln path turns off the menu entry that generates such files.
  OnUiThread([this] { UpdateControlStates(); });
  // 5.
  Json::Value request = WriterRequest("program.load");
  request["source"] = local ? "local" : "net";
  request["program_id"] = id;
  if (HasText(designId)) request["design_id"] = designId;
  request["write_num"] = writeCount;
  if (HasText(bodyName)) request["body_name"] = bodyName;
  request["mode"] = mode;
  request["start_addr"] = startAddress;
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, async != 0);
  if (result < 1) ShowRequestError(result, &reply);
  return result;
}

// The flag is cleared before the checks, so an early return also reads as "no choice made".
// SelectNetProgram sets it again.
void CTavistoUxDlg::OnBnClickedNetProgram() {
  m_bNetChoiceMade = false;
  if (m_pCommander == nullptr) return;
  if (m_nOpenWriterId == 0) {
    static_cast<void>(ShowMessage(kConnectFirst));
    return;
  }
  static_cast<void>(EnsureLogin(1));
}

void CTavistoUxDlg::SelectNetProgram() {
  // 1.
  if (m_pCommander == nullptr) return;
  if (m_nOpenWriterId == 0) {
    static_cast<void>(ShowMessage(kConnectFirst));
    return;
  }
  // 2.
  CProgramSelDlg choice(m_pCommander, m_nOpenWriterId, CustomerType(), this);
  // Cancelling leaves the record, the placeholders and m_bNetChoiceMade as they were, so a script
  // run that waits for a choice stops.
  if (choice.DoModal() != IDOK) return;
  // 3. A script run only collects what its placeholders name.
  if (m_bPlaceholderMode) {
    m_placeholders[kUuidPlaceholder] = choice.ProgramId();
    m_placeholders[kFirmwareCrcPlaceholder] = choice.FirmwareCrc();
    m_placeholders[kWriteCountPlaceholder] = std::to_string(choice.WriteCount());
    m_bNetChoiceMade = true;
    return;
  }
  // 4.
  static_cast<void>(LoadProgram(nullptr, choice.ProgramId().c_str(), choice.DesignId().c_str(),
                                choice.WriteCount(), 1, choice.BodyName().c_str(), kNetLoadMode, 0));
}

void CTavistoUxDlg::OnBnClickedLocalProgram() {
  CProgramLocal local(this);
  if (local.DoModal() != IDOK) return;
  m_chipDescription = local.ChipDescription();
  // With no program id, the file path becomes the id in LoadProgram, which copies the texts into
  // the record and the request before it returns.
  static_cast<void>(LoadProgram(local.FilePath().c_str(), nullptr, nullptr, 0, 1, local.BodyName().c_str(),
                                local.Mode(), local.StartAddress()));
}

void CTavistoUxDlg::OnDropFiles(const std::string& path) {
  static_cast<void>(LoadProgram(path.c_str(), nullptr, nullptr, 0, 1, nullptr, kNetLoadMode, 0));
}

void CTavistoUxDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the drop only if the drag was accepted here.
  if (!FirstLocalFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void CTavistoUxDlg::dropEvent(QDropEvent* event) {
  const std::string path = FirstLocalFile(event->mimeData());
  if (path.empty()) return;
  event->acceptProposedAction();
  OnDropFiles(path);
}

// A null programId means whatever program is loaded; otherwise the id is checked before and after
// the download. A null reply makes the request asynchronous. Nothing loaded gives 0, a replaced
// program WRITER_E_FAILED.
int CTavistoUxDlg::DownloadProgram(Json::Value* reply, const char* programId) {
  if (m_pCommander == nullptr) return InvalidArgument(0);
  // Both checks below use this one copy, and no lock is held while a message or the writer call
  // runs.
  const PROGRAM_RECORD program = ProgramSnapshot();
  if (programId != nullptr && !IsSameProgram(program.programId, programId)) {
    static_cast<void>(ShowMessage(kProgramReplaced + std::string(programId)));
    return WRITER_E_FAILED;
  }
  if (program.programId.empty() ||
      (program.nState != PROGRAM_RECORD::kLoaded && program.nState != PROGRAM_RECORD::kDownloaded)) {
    static_cast<void>(ShowMessage(kChooseProgramFirst));
    return 0;
  }
  Json::Value answer;
  int result = CallWriter(m_pCommander, WriterRequest("writer.download"), answer, reply == nullptr);
  // A load sent between the check and the download has changed what the library holds.
  if (result >= 1 && programId != nullptr && answer.isObject() && answer.isMember("program_id") &&
      !IsSameProgram(JsonToString(answer["program_id"]), programId)) {
    // The writer reported success for another program. Asked for "A1" and answered "B2", a result
    // of 1 turns into WRITER_E_FAILED; "a1" would pass, as case is ignored.
    static_cast<void>(ShowMessage(kOtherProgramDownloaded + std::string(programId)));
    result = WRITER_E_FAILED;
  } else if (result < 1 && IsAbandonedRequest(result, answer)) {
    AppendOutput(kDownloadCancelled);
  } else if (result < 1) {
    ShowRequestError(result, &answer);
  }
  // Moved only after the checks above have read it. A failed download fills the reply too, but the
  // early returns leave it untouched.
  if (reply != nullptr) *reply = std::move(answer);
  return result;
}

void CTavistoUxDlg::OnBnClickedDownload() {
  CWaitCursorGuard wait(kWaitCursorHoldMs);
  static_cast<void>(DownloadProgram(nullptr, nullptr));
}

}  // namespace velmora
