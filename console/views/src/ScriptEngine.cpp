/*
 * Binds the script engine library at run time and forwards calls to its entries. LoadScriptEngine
 * must succeed before anything runs; until then, and after ShutdownScriptEngine, the entry
 * pointers are null and the run functions return 0. The mutex guards loading and unloading, while
 * the callers of the entries read atomic pointers without it.
 */
#include "views/ScriptEngine.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/library.h"
#include "platform/uithread.h"

namespace velmora {

namespace {

constexpr const char* kEngineLibrary = "Mirtavel";
constexpr int kChunkSize = 510;

// The entries are read without the lock by threads running scripts: the library stays mapped,
// and a stopped engine answers 0, so a call that races with shutdown is harmless.
struct ENGINE_BINDING {
  std::mutex mutex;
  HMODULE module = nullptr;
  std::atomic<VLS_DoStringProc> doString{nullptr};
  std::atomic<VLS_DoFileProc> doFile{nullptr};
  std::atomic<VLS_ReadOutProc> readOut{nullptr};
  std::atomic<VLS_UninitProc> uninit{nullptr};
};

ENGINE_BINDING& Binding() {
  static ENGINE_BINDING binding;
  return binding;
}

template <class Proc>
Proc Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

}  // namespace

// Returns 1 at once when an engine is loaded, and the new site is then ignored. Only VLS_Init is
// required; another missing entry stays null and disables just its own function.
int LoadScriptEngine(IVLSSite* site) {
  ENGINE_BINDING& binding = Binding();
  std::lock_guard lock(binding.mutex);
  if (binding.module != nullptr) return 1;
  const HMODULE module = LoadLibraryByName(kEngineLibrary);
  if (module == nullptr) return 0;
  const auto init = Entry<VLS_InitProc>(module, "VLS_Init");
  // Runs under the lock, so the site must not call back into ScriptEngineLoaded or the loader from
  // here.
  if (init == nullptr || init(site) == 0) {
    static_cast<void>(FreeLibrary(module));
    return 0;
  }
  binding.module = module;
  binding.doString = Entry<VLS_DoStringProc>(module, "VLS_DoString");
  binding.doFile = Entry<VLS_DoFileProc>(module, "VLS_DoFile");
  binding.readOut = Entry<VLS_ReadOutProc>(module, "VLS_ReadOut");
  binding.uninit = Entry<VLS_UninitProc>(module, "VLS_Uninit");
  return 1;
}

bool ScriptEngineLoaded() {
  std::lock_guard lock(Binding().mutex);
  return Binding().module != nullptr;
}

int RunScriptString(const char* text) {
  // Copied once, so the pointer tested is the pointer called even if a shutdown clears the binding
  // in between.
  const VLS_DoStringProc doString = Binding().doString;
  if (text == nullptr || *text == '\0' || doString == nullptr) return 0;
  return doString(text);
}

int RunScriptFile(const char* path) {
  const VLS_DoFileProc doFile = Binding().doFile;
  if (path == nullptr || *path == '\0' || doFile == nullptr) return 0;
  return doFile(path);
}

// Asks for the one entry needed, since a loaded engine may lack it.
bool RunScriptReachable(bool file) {
  return file ? Binding().doFile.load() != nullptr : Binding().doString.load() != nullptr;
}

// A call without a buffer yields the pending amount, which is then fetched in pieces: 1200 becomes
// 510, 510 and 180. Output that arrives meanwhile is left for the next call.
void PullScriptOutput(const std::function<void(const char* piece)>& sink) {
  const VLS_ReadOutProc readOut = Binding().readOut;
  if (readOut == nullptr) return;
  const int pending = readOut(nullptr, 0);
  char buffer[kChunkSize + 2];
  for (int done = 0; done < pending;) {
    const int chunk = pending - done < kChunkSize ? pending - done : kChunkSize;
    const int got = readOut(buffer, chunk);
    if (got <= 0) return;
    // An engine that answers more than it was asked for has still written only the chunk.
    const int used = got < chunk ? got : chunk;
    buffer[used] = '\0';
    sink(buffer);
    done += used;
  }
}

// Returns true when the engine is stopped or was not loaded, and false when it did not stop in
// time.
bool ShutdownScriptEngine(int timeoutMs) {
  ENGINE_BINDING& binding = Binding();
  std::unique_lock lock(binding.mutex);
  if (binding.module == nullptr) return true;
  const HMODULE module = binding.module;
  const VLS_UninitProc uninit =
      binding.uninit.load() != nullptr ? binding.uninit.load() : Entry<VLS_UninitProc>(module, "VLS_Uninit");
  binding.module = nullptr;
  binding.doString = nullptr;
  binding.doFile = nullptr;
  binding.readOut = nullptr;
  binding.uninit = nullptr;
  // Released before the wait, because messages handled while pumping may ask for the engine state
  // on this same thread.
  lock.unlock();
  if (uninit != nullptr) {
    // The stopper may outlive this call when the engine does not stop in time.
    const auto stopped = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([uninit, stopped] {
      uninit();
      *stopped = true;
    });
    if (!WaitPumping([&] { return stopped->load(); }, timeoutMs)) {
      // The stopper is still running code of the library, so the library must stay loaded on this
      // path.
      stopper.detach();
      return false;
    }
    stopper.join();
  }
  static_cast<void>(FreeLibrary(module));
  return true;
}

}  // namespace velmora
