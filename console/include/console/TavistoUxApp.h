// The program's start: one copy per user's desktop, none beside the older writer program, then
// the main dialog until it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/SingleInstance.h"

namespace velmora {

// Process id -> executable file name (without its folder).
using PROCESS_MAP = std::map<uint32_t, std::string>;
using PROCESS_LISTER = std::function<int(PROCESS_MAP&)>;

// The processes of this user's desktop (this user's, started with this process's
// XDG_RUNTIME_DIR, the folder of the instance lock) from /proc: 1, or 0 (the map empty) when
// /proc cannot be read.
int EnumRunningProcesses(PROCESS_MAP& processes);

// The names the start looks for, compared exactly.
inline constexpr char kOlderWriterProgram[] = "Tavist";
inline constexpr char kProgramName[] = "TavistoUx";

enum class StartDecision {
  kRun,
  kEarlierCopyActivated,  // an earlier copy of this name was asked to show itself
  kOlderProgramRuns,      // "Tavist" runs
  kAnotherProgramRuns,    // a second "TavistoUx" runs
};

// How long a start waits for the running copy to take its request.
constexpr int kActivateTimeoutMs = 1500;

// The silent part of the start: the lock (a holder that listens is asked to show itself and
// this start ends), then the process walk in ascending id order.
StartDecision DecideStart(CSingleInstance& instance, const PROCESS_LISTER& lister,
                          const ACTIVATION_TOKEN& token);

// The operator's text when the program folder cannot be written; empty when it can.
std::string ProgramFolderWarning(const std::string& folder);

class CTavistoUxApp {
 public:
  // The start decision, the main dialog until it closes, and the exit code. Needs the
  // QApplication and the UI platform.
  int Run();

 private:
  bool InitInstance();
  int ExitInstance();

  std::unique_ptr<CSingleInstance> m_pInstance;
};

}  // namespace velmora
