#include "console/TavistoUxApp.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "console/TavistoUxDlg.h"
#include "console/TerminationSignals.h"
#include "platform/folders.h"
#include "platform/prompt.h"

namespace velmora {

namespace {

constexpr char kDeletedSuffix[] = " (deleted)";

constexpr char kRuntimeVariable[] = "XDG_RUNTIME_DIR";

// The runtime folder a process started with; empty without one.
std::string RuntimeFolderOf(const std::string& pidFolder) {
  std::ifstream environment(pidFolder + "/environ", std::ios::binary);
  const std::string prefix = std::string(kRuntimeVariable) + '=';
  std::string entry;
  while (std::getline(environment, entry, '\0')) {
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return {};
}

bool SameFolder(const std::string& one, const std::string& other) {
  if (one == other) return true;
  struct stat first {};
  struct stat second {};
  return !one.empty() && !other.empty() && stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The user's desktop is what the instance lock covers: a process of this user that shares
// this process's runtime folder. Copies of other users, or of this user's sessions that have
// a runtime folder of their own, neither count nor stop a start: the writers belong to the
// user at the seat, and a refusal the operator is never told about must come from a copy he
// can see and close.
bool OnThisDesktop(const std::string& pidFolder) {
  struct stat info {};
  if (stat(pidFolder.c_str(), &info) != 0 || info.st_uid != getuid()) return false;
  const char* ours = std::getenv(kRuntimeVariable);
  return SameFolder(RuntimeFolderOf(pidFolder), ours == nullptr ? std::string() : ours);
}

// The executable's file name of a process, or empty.
std::string ExecutableName(const std::string& pidFolder) {
  char target[PATH_MAX];
  const ssize_t length = readlink((pidFolder + "/exe").c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string path(target, static_cast<size_t>(length));
  if (path.size() > sizeof kDeletedSuffix - 1 &&
      path.compare(path.size() - (sizeof kDeletedSuffix - 1), std::string::npos, kDeletedSuffix) == 0)
    path.resize(path.size() - (sizeof kDeletedSuffix - 1));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsProcessId(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

int EnumRunningProcesses(PROCESS_MAP& processes) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = readdir(proc)) {
    if (!IsProcessId(entry->d_name)) continue;
    const std::string pidFolder = std::string("/proc/") + entry->d_name;
    const auto pid = static_cast<uint32_t>(std::strtoul(entry->d_name, nullptr, 10));
    // This process by what it runs with now, which its start environment may no longer show.
    if (pid != static_cast<uint32_t>(getpid()) && !OnThisDesktop(pidFolder)) continue;
    std::string name = ExecutableName(pidFolder);
    if (!name.empty()) processes[pid] = std::move(name);
  }
  closedir(proc);
  return 1;
}

StartDecision DecideStart(CSingleInstance& instance, const PROCESS_LISTER& lister,
                          const ACTIVATION_TOKEN& token) {
  // 1. and 2.
  if (!instance.Acquire() &&
      AskToActivate(instance.SocketPath(), token, kActivateTimeoutMs) != ActivateAnswer::kNoListener)
    return StartDecision::kEarlierCopyActivated;
  // 3.
  PROCESS_MAP processes;
  if (!lister || lister(processes) == 0) return StartDecision::kRun;
  int copies = 0;
  for (const auto& [pid, name] : processes) {
    if (name == kOlderWriterProgram) return StartDecision::kOlderProgramRuns;
    if (name == kProgramName) ++copies;
  }
  return copies > 1 ? StartDecision::kAnotherProgramRuns : StartDecision::kRun;
}

std::string ProgramFolderWarning(const std::string& folder) {
  if (!folder.empty() && access(folder.c_str(), W_OK) == 0) return {};
  return "程序文件夹不可写入: " + folder +
         "\n设置、更新和下载的文件无法保存。请把程序复制到可写的文件夹, 或用环境变量 TAVISTO_HOME "
         "指定一个可写的程序文件夹。";
}

int CTavistoUxApp::Run() {
  static_cast<void>(InitInstance());
  return ExitInstance();
}

bool CTavistoUxApp::InitInstance() {
  m_pInstance =
      std::make_unique<CSingleInstance>(QCoreApplication::applicationName().toStdString(), InstanceFolder());
  if (DecideStart(*m_pInstance, EnumRunningProcesses, StartActivationToken()) != StartDecision::kRun)
    return false;
  const std::string warning = ProgramFolderWarning(ProgramFolder());
  if (!warning.empty())
    static_cast<void>(CurrentPrompt().MessageBox(warning, std::string(), MB_OK | MB_ICONWARNING));
  CTavistoUxDlg dialog;
  dialog.SetSingleInstance(m_pInstance.get());
  // Only the lock's holder may take what a crashed run left: a copy still starting has none.
  if (m_pInstance->HoldsLock()) dialog.ScriptRuns().RemoveLeftovers();
  const CTerminationSignals termination(&dialog);
  dialog.exec();
  return false;
}

int CTavistoUxApp::ExitInstance() {
  m_pInstance.reset();
  return 0;
}

}  // namespace velmora
