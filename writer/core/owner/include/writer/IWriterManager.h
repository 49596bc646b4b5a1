// The owner that the writer manager gives each command queue and, through them, the executors,
// the server requests and the write log. Only the writer library's own modules use it.
#pragma once

#include <cstdint>

#include "velmora/WriterCommander.h"

namespace velmora {

class IDeviceMangager;
struct LOGIN_INFO;

class IWriterManager {
 public:
  // 1 when the manager's stop event is set within the time (0 only tests).
  [[nodiscard]] virtual int WaitStop(uint32_t milliseconds) = 0;
  virtual IWComUser* GetUser() = 0;
  // Null before the first device search.
  virtual IDeviceMangager* GetDeviceManager() = 0;
  virtual LOGIN_INFO* GetLoginInfo() = 0;

 protected:
  ~IWriterManager() = default;
};

}  // namespace velmora
