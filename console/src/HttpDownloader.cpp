/*
 * Fetches a URL into a local file through one getter, with fixed connection settings, and keeps
 * the failure text for a later ErrorText call. m_lock covers just that text: it is not held during
 * the transfer, so ErrorText and Cancel need not wait for a running Download.
 */
#include "console/HttpDownloader.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr char kAgent[] = "TavistoUx";
constexpr size_t kMaxErrorText = 127;

}  // namespace

bool CHttpDownloader::Download(const char* url, const char* localPath, DOWNLOAD_PROGRESS_PROC progress,
                               void* context) {
  if (url == nullptr || IsBadText(localPath)) return InvalidArgument(false);
  {
    // The guard ends with this block, before the transfer; until that finishes, ErrorText gives an
    // empty text.
    CRecursiveLockGuard guard(&m_lock);
    m_strError.clear();
  }
  HTTP_GET_OPTIONS options;
  options.agent = kAgent;
  options.reload = true;
  options.connectTimeoutMs = kConnectTimeoutMs;
  options.connectRetries = kConnectRetries;
  options.blockSize = kBlockSize;
  const int result = m_get.Get(url, localPath, options, progress, context);
  const std::string& text = m_get.LastError().text;
  CRecursiveLockGuard guard(&m_lock);
  m_strError.assign(text, 0, Utf8CutLength(text.c_str(), text.size(), kMaxErrorText));
  return result == HTTP_RESULT_OK;
}

void CHttpDownloader::Cancel() { m_get.Cancel(); }

std::string CHttpDownloader::ErrorText() const {
  CRecursiveLockGuard guard(&m_lock);
  return m_strError;
}

}  // namespace velmora
