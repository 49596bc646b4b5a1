// Where a script run's substituted copy lives: the copy may hold the operator's password, so
// each run gets a fresh folder of its own in the user's private temporary folder, the copy is
// made only there (never through a link) and readable only by the user, and both go when the
// run ends, at the latest when the main window closes; what a crashed program left is removed
// at the next start.
#pragma once

#include <set>
#include <string>

namespace velmora {

// Whether the file holds the text byte for byte; false when it cannot be read.
bool FileContainsText(const char* path, const char* text);

// The source's bytes with every occurrence of the text replaced, scanning on after each
// inserted replacement, written to the destination (made with mode 0600, never through a
// link, or truncated when it is there): true. False, with nothing written, when the source
// cannot be read or the destination cannot be written.
bool ReplaceTextInFile(const char* source, const char* text, const char* replacement,
                       const char* destination);

class CScriptRunFolder {
 public:
  // The runs of the program of this name go into "<private temporary folder>/<name>-scripts".
  explicit CScriptRunFolder(std::string appName);
  // Removes the runs still open.
  ~CScriptRunFolder();
  CScriptRunFolder(const CScriptRunFolder&) = delete;
  CScriptRunFolder& operator=(const CScriptRunFolder&) = delete;

  // Removes every run folder found, open ones of this process included (a start has none).
  void RemoveLeftovers();
  // The path of the copy of fileName in a new run folder; empty when none can be made.
  std::string NewCopyPath(const std::string& fileName);
  // Removes the run of that copy: the copy and its folder.
  void RemoveRun(const std::string& copyPath);
  void RemoveAllRuns();
  size_t OpenRuns() const { return m_runs.size(); }
  // The folder holding the run folders; empty when it cannot be made.
  std::string Container() const;

 private:
  std::string m_strAppName;
  std::set<std::string> m_runs;
};

}  // namespace velmora
