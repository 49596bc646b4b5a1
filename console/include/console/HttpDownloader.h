// Fetches one file over HTTP into a local file, for the tool updater and the package download
// dialog: progress reported per block, and a cancel from another thread that also ends a
// connection still being made. One download at a time.
#pragma once

#include <cstdint>
#include <string>

#include "common/RecursiveLock.h"
#include "platform/net/HttpGetFile.h"

namespace velmora {

// Bytes announced and bytes written; called with 0 done before the first block and after
// every block. Answering 0 stops the download.
using DOWNLOAD_PROGRESS_PROC = int (*)(uint64_t total, uint64_t done, void* context);

class CHttpDownloader {
 public:
  // Connects are given this long, and one more try.
  static constexpr uint32_t kConnectTimeoutMs = 1000;
  static constexpr int kConnectRetries = 1;
  static constexpr size_t kBlockSize = 4096;

  // True when the whole body, as long as announced, was written to localPath. The file is
  // only created for a reply of status 200 that announces its length; a download that fails
  // after that leaves its bytes for the caller to delete. A null url or path: false with
  // E_INVALIDARG.
  [[nodiscard]] bool Download(const char* url, const char* localPath, DOWNLOAD_PROGRESS_PROC progress,
                              void* context);
  // Any thread: the download in progress stops (false).
  void Cancel();

  // Why the last download failed: the network's or the file system's reason, at most 127
  // bytes; empty when it failed on the server's status or length, or was cancelled.
  std::string ErrorText() const;

 private:
  CHttpGetFile m_get;
  mutable CRecursiveLock m_lock;
  std::string m_strError;
};

}  // namespace velmora
