/*
 * Offers 64-bit file positions and sizes on top of lseek and fstat, returning 1 on success; when
 * the system call fails, it returns 0 and translates errno into the last error.
 */
#include "qzx/qzxhandle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace velmora {

namespace {

// Must directly follow the failed call, before something else changes errno.
int FailWithErrno() {
  SetLastError(Win32ErrorFromErrno(errno));
  return 0;
}

}  // namespace

int GetFilePointer64(HFILE file, uint64_t* position) {
  if (file == INVALID_HFILE || position == nullptr) return InvalidArgument(0);
  *position = 0;
  // Moving by 0 from the current position reads it without changing it.
  const off_t at = lseek(file, 0, SEEK_CUR);
  if (at < 0) return FailWithErrno();
  *position = static_cast<uint64_t>(at);
  return 1;
}

int SetFilePointer64(HFILE file, DWORD origin, int64_t distance) {
  if (file == INVALID_HFILE || origin > FILE_END) return InvalidArgument(0);
  // The check above leaves three origins, so the last branch stands for FILE_END.
  const int whence = origin == FILE_BEGIN ? SEEK_SET : (origin == FILE_CURRENT ? SEEK_CUR : SEEK_END);
  return lseek(file, static_cast<off_t>(distance), whence) < 0 ? FailWithErrno() : 1;
}

int GetFileSize64(HFILE file, uint64_t* size) {
  if (file == INVALID_HFILE || size == nullptr) return InvalidArgument(0);
  *size = 0;
  struct stat info {};
  if (fstat(file, &info) != 0) return FailWithErrno();
  *size = static_cast<uint64_t>(info.st_size);
  return 1;
}

}  // namespace velmora
