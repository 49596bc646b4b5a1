// Runs a tool as a fresh process, as a benchmark's side or its anchor: the wall time from the
// start to its end and the CPU time the process itself used (user and system), so a tool is
// measured against another tool the same way.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::bench {

struct CHILD_RUN {
  bool started = false;
  int exitCode = -1;  // -1 when it did not end normally
  double wallMs = 0;
  double cpuMs = 0;
};

// Runs arguments[0] (looked up in PATH) with the other arguments and this environment; its
// standard output goes to output when one is given, else to /dev/null.
inline CHILD_RUN RunChild(const std::vector<std::string>& arguments, const std::string& output = {}) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  CHILD_RUN run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  run.started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!run.started) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
  };
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace velmora::bench
