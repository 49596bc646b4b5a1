// Keeps libcurl (and the TLS library under it) started for as long as the writer library is
// loaded. Started on the thread that loads the library, so the TLS library's exit handler is
// registered before the host can register its own: the host then releases the library, whose
// threads end with their TLS state freed, before that handler tears the TLS library down.
// Started lazily by the first request instead, on a command thread, the handler ran first and
// each such thread's TLS state was lost at exit.
#pragma once

namespace velmora {

class CHttpLibraryHold {
 public:
  CHttpLibraryHold();
  ~CHttpLibraryHold();
  CHttpLibraryHold(const CHttpLibraryHold&) = delete;
  CHttpLibraryHold& operator=(const CHttpLibraryHold&) = delete;
};

}  // namespace velmora
