// What an executor carries from loading a program to downloading it, and the guard that
// reports a server program's write back to the server however the download ends.
#pragma once

#include <cstdint>
#include <memory>

#include "program/ProgramRecords.h"

namespace velmora {

// The server's "mac_begin" and "mac_end" of a finished write, at most 15 characters each.
struct WRITE_FINISH_MACS {
  char macBegin[16] = {};
  char macEnd[16] = {};
};

// Sends the write-finished notice of a server program. The writer library's server access
// implements it; the program records cannot reach that process-wide object themselves.
class IWriteFinishNotifier {
 public:
  // Takes over the ticket and frees it; fills macs from the server's reply. A failure is
  // reported by the implementation and answers false.
  [[nodiscard]] virtual bool NotifyWriteFinished(const EXECUTOR_INFO& writer,
                                                 std::unique_ptr<WRITE_TICKET> ticket, int32_t result,
                                                 WRITE_FINISH_MACS& macs) = 0;

 protected:
  ~IWriteFinishNotifier() = default;
};

// What the writer is known to hold of the loaded program. A writer programs chips with the
// program it holds, whatever the host shows: only a download of the loaded program that
// completed, or the writer's own report of it, lets a chip be written or verified.
enum class WRITER_PROGRAM {
  kAsk,      // nothing in this session tells: what the writer reports decides
  kHeld,     // the writer holds the loaded program
  kOther,    // the writer holds another program, or tells nothing of what it holds
  kLacking,  // a download began and did not complete: nothing the writer reports counts
};

class BASE_DOWNLOAD_CTX {
 public:
  BASE_DOWNLOAD_CTX() = default;
  BASE_DOWNLOAD_CTX(const BASE_DOWNLOAD_CTX&) = delete;
  BASE_DOWNLOAD_CTX& operator=(const BASE_DOWNLOAD_CTX&) = delete;
  // A pending ticket is released unsent.
  virtual ~BASE_DOWNLOAD_CTX() = default;

  // Back to the state without a program: numbers 0, a pending ticket released unsent; body,
  // program and writer stay as they are. What the writer holds is asked of it again for the
  // next program, unless a download was left unfinished.
  virtual void Reset();
  // A program was analysed, the write limit is not negative and the program has a body name
  // or a file path.
  virtual bool IsValid() const;

  // Created by a download operation: when it ends, however the download ends, a pending
  // ticket goes to the notifier with the operation's result code at that moment.
  class NotifyWriteFinished {
   public:
    NotifyWriteFinished(BASE_DOWNLOAD_CTX& context, const int32_t& result, WRITE_FINISH_MACS& macs,
                        IWriteFinishNotifier& notifier)
        : context_(context), result_(result), macs_(macs), notifier_(notifier) {}
    NotifyWriteFinished(const NotifyWriteFinished&) = delete;
    NotifyWriteFinished& operator=(const NotifyWriteFinished&) = delete;
    ~NotifyWriteFinished();

   private:
    BASE_DOWNLOAD_CTX& context_;
    const int32_t& result_;
    WRITE_FINISH_MACS& macs_;
    IWriteFinishNotifier& notifier_;
  };

  int32_t isLocalProgram = 0;  // 1: loaded from a local file, no server ticket
  int32_t programLoaded = 0;   // nonzero once the program was analysed
  BODY_XML body;
  PROGRAM_INFO program;
  uint32_t dataSize = 0;  // bytes of program data the executor works with
  EXECUTOR_INFO writer;
  int32_t writeLimit = 0;  // chips that may be written ("write_num"); negative is invalid
  std::unique_ptr<WRITE_TICKET> pendingFinishToken;  // a server program's grant until noticed
  // Kept for the writer's life, across programs; the download and the chip operations use it.
  WRITER_PROGRAM writerProgram = WRITER_PROGRAM::kAsk;
};

}  // namespace velmora
