/*
 * Keeps one last-error code per thread and translates errno values into Win32 codes. A failing
 * call stores a code with SetLastError and its caller reads it with GetLastError on the same
 * thread; the code stays until the next store, so it means something only right after a failure.
 */
#include "platform/errors.h"

#include <cerrno>

namespace velmora {

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

void SetLastError(DWORD error) { t_lastError = error; }

DWORD GetLastError() { return t_lastError; }

DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENODEV:
    case ENXIO:
      return ERROR_DEVICE_NOT_CONNECTED;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case ECANCELED:
      return ERROR_OPERATION_ABORTED;
    case ENOSPC:
      return ERROR_WRITE_FAULT;
    case EIO:
      return ERROR_READ_FAULT;
    default:
      // An errno without a case of its own, such as EXDEV, becomes this general code, and the
      // original number is lost to the caller.
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace velmora
