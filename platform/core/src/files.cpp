/*
 * Reads whole files and replaces them in one step, so that a reader finds either the old contents
 * or the new. New bytes go to a temporary file beside the target, are flushed, and are then
 * renamed over it; a replacement destroyed before Commit removes its temporary file. Failures
 * leave a Win32 code made from errno in the thread's last error.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/errors.h"

namespace velmora {

namespace {

void FailWithErrno() { SetLastError(Win32ErrorFromErrno(errno)); }

// The mode a new file gets: 0666 less the process's umask, read without changing it.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // "Umask:" is six characters long; a rest of "0022", read as octal, gives 0666 & ~0022 = 0644.
    if (line.rfind("Umask:", 0) == 0)
      return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 0600;
}

// The file a save really replaces: the target of a symbolic link, else the path itself.
bool ResolveTarget(const std::string& path, std::string* target) {
  struct stat info {};
  // rename would replace the link itself, not the file it points to. A link whose target is
  // missing fails here, with errno set by realpath.
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return false;
    *target = resolved;
  } else {
    *target = path;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take fewer bytes than it was given, so the loop goes on with the rest; a signal before
// any byte was written just repeats the call.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Makes a finished rename last through a crash. Errors are ignored, because the new file is
// already in place.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* contents) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FailWithErrno();
    return false;
  }
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Must come before close, which may change errno. The caller's string is untouched on
      // failure.
      FailWithErrno();
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  *contents = std::move(bytes);
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view contents) {
  CReplacementFile file(path);
  if (!file.IsOpen()) return false;
  if (!WriteAll(file.Descriptor(), contents)) {
    FailWithErrno();
    return false;
  }
  return file.Commit();
}

CReplacementFile::CReplacementFile(const std::string& path) {
  if (path.empty() || !ResolveTarget(path, &m_target)) {
    SetLastError(path.empty() ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(errno));
    return;
  }
  struct stat existing {};
  m_mode = stat(m_target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
  m_folder = FolderOf(m_target);
  // "/etc/app.ini" gives "/etc/.app.ini.XXXXXX"; without a slash, npos + 1 wraps to 0 and the
  // whole name is used. Sharing the target's folder keeps the rename within one filesystem.
  m_temp = m_folder + "/." + m_target.substr(m_target.rfind('/') + 1) + ".XXXXXX";
  m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
  if (m_fd < 0) FailWithErrno();
}

CReplacementFile::~CReplacementFile() { Discard(); }

bool CReplacementFile::Commit() {
  if (m_fd < 0) return false;
  // mkostemp creates the file as 0600, so the wanted mode is set before the rename makes it
  // visible.
  const bool flushed = fchmod(m_fd, m_mode) == 0 && fsync(m_fd) == 0;
  const int flushErrno = errno;
  const bool closed = close(m_fd) == 0;
  m_fd = -1;
  if (!flushed || !closed || rename(m_temp.c_str(), m_target.c_str()) != 0) {
    SetLastError(Win32ErrorFromErrno(flushed ? errno : flushErrno));
    unlink(m_temp.c_str());
    return false;
  }
  SyncFolder(m_folder);
  return true;
}

// m_fd also tells whether a temporary file is pending: Commit sets it to -1, which makes the
// destructor's call do nothing.
void CReplacementFile::Discard() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
  unlink(m_temp.c_str());
}

bool MoveFileOver(const std::string& source, const std::string& target) {
  std::string resolved;
  if (source.empty() || target.empty() || !ResolveTarget(target, &resolved)) {
    SetLastError(source.empty() || target.empty() ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(errno));
    return false;
  }
  if (rename(source.c_str(), resolved.c_str()) == 0) {
    SyncFolder(FolderOf(resolved));
    return true;
  }
  // rename cannot cross filesystems, so EXDEV leads to a copy. The source goes only after the copy
  // is committed, and the result has the replaced file's mode or the default, not the source's.
  if (errno != EXDEV) {
    FailWithErrno();
    return false;
  }
  std::string contents;
  if (!ReadWholeFile(source, &contents) || !ReplaceFileContents(resolved, contents)) return false;
  unlink(source.c_str());
  return true;
}

}  // namespace velmora
