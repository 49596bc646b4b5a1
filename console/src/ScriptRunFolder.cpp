/*
 * Gives script copies private run folders and replaces text on the way from one file to another. A
 * run is a fresh folder inside a per-application container under the private temp folder, and
 * m_runs holds the run paths this object made. NewCopyPath adds a run, RemoveRun finds it again
 * from the copy's path, and the destructor removes what is still recorded. Run folders without a
 * record here are cleared by RemoveLeftovers.
 */
#include "console/ScriptRunFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "PrivateFolder.h"
#include "common/FileHelpers.h"
#include "platform/folders.h"

namespace velmora {

namespace {

constexpr char kRunPrefix[] = "run-";

bool ReadWhole(const char* path, std::string& bytes) {
  std::vector<uint8_t> data;
  if (path == nullptr || *path == '\0' || !LoadFileBytes(path, data)) return false;
  bytes.assign(data.begin(), data.end());
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

bool FileContainsText(const char* path, const char* text) {
  std::string bytes;
  if (text == nullptr || !ReadWhole(path, bytes)) return false;
  return bytes.find(text) != std::string::npos;
}

bool ReplaceTextInFile(const char* source, const char* text, const char* replacement,
                       const char* destination) {
  std::string bytes;
  if (destination == nullptr || *destination == '\0' || !ReadWhole(source, bytes)) return false;
  const std::string_view needle = text != nullptr ? text : "";
  const std::string_view with = replacement != nullptr ? replacement : "";
  std::string result;
  // An empty needle would match at the same position for ever, so the text is copied unchanged.
  if (needle.empty()) {
    result = std::move(bytes);
  } else {
    size_t from = 0;
    for (size_t at = bytes.find(needle, from); at != std::string::npos; at = bytes.find(needle, from)) {
      result.append(bytes, from, at - from);
      result.append(with);
      // Goes on behind the match in the source, so replacements are not searched again: replacing
      // "a" with "aa" in "aba" gives "aabaa".
      from = at + needle.size();
    }
    result.append(bytes, from, std::string::npos);
  }
  // The source was read in full above, so both paths may name the same file despite the
  // truncation. A symbolic link as the last path component makes the open fail.
  const int fd = open(destination, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open applies only to a file it creates; fchmod sets it on an existing one
  // before any text goes in.
  const bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, result);
  return close(fd) == 0 && written;
}

CScriptRunFolder::CScriptRunFolder(std::string appName) : m_strAppName(std::move(appName)) {}

CScriptRunFolder::~CScriptRunFolder() { RemoveAllRuns(); }

std::string CScriptRunFolder::Container() const {
  const std::string temp = PrivateTempFolder();
  if (temp.empty() || m_strAppName.empty()) return {};
  const std::string container = JoinPath(temp, m_strAppName + "-scripts");
  return MakePrivateFolder(container) ? container : std::string();
}

// Removes run folders whoever made them, live ones too, so it must not run while another copy uses
// the container.
void CScriptRunFolder::RemoveLeftovers() {
  const std::string container = Container();
  if (container.empty()) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(container, error)) {
    if (entry.path().filename().string().rfind(kRunPrefix, 0) == 0)
      std::filesystem::remove_all(entry.path(), error);
  }
  m_runs.clear();
}

std::string CScriptRunFolder::NewCopyPath(const std::string& fileName) {
  const std::string container = Container();
  // A slash would put the copy below the run folder, and RemoveRun, which looks up the parent
  // folder, would miss it.
  if (container.empty() || fileName.empty() || fileName.find('/') != std::string::npos) return {};
  std::string pattern = JoinPath(container, std::string(kRunPrefix) + "XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) return {};
  m_runs.insert(pattern);
  return JoinPath(pattern, fileName);
}

void CScriptRunFolder::RemoveRun(const std::string& copyPath) {
  const auto run = m_runs.find(FolderOf(copyPath));
  if (run == m_runs.end()) return;
  std::error_code error;
  std::filesystem::remove_all(*run, error);
  m_runs.erase(run);
}

void CScriptRunFolder::RemoveAllRuns() {
  std::error_code error;
  for (const std::string& run : m_runs) std::filesystem::remove_all(run, error);
  m_runs.clear();
}

}  // namespace velmora
