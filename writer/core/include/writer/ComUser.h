// The do-nothing host: the writer manager's user when it was given none. Events go on,
// results are taken, every question gets "no".
#pragma once

#include "velmora/WriterCommander.h"

namespace velmora {

class CComUser final : public IWComUser {
 public:
  int OnEvent(uint32_t, int, intptr_t, intptr_t) override { return 1; }
  int OnCommandResult(uint32_t, const char*, const char*, const char*) override { return 1; }
  int IsAvailable(intptr_t, intptr_t, intptr_t, intptr_t) override { return 0; }
  [[nodiscard]] int RunScript(uint32_t, const char*, int) override { return 0; }
  [[nodiscard]] int GetVariable(uint32_t, const char*, char*, int) override { return 0; }
  [[nodiscard]] int PrintLabel(uint32_t, const char*, int, int, const char*, int) override { return 1; }
  [[nodiscard]] int GetViewItem(uint32_t, const char*, const char*, int, char*, int) override { return 0; }
  [[nodiscard]] int SetViewItem(uint32_t, const char*, const char*, int, const char*) override { return 0; }

  // The one shared instance; it holds no state.
  static CComUser& Instance();
};

}  // namespace velmora
