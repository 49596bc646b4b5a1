// A host for the writer library in tests: records every event, command result and label with
// the thread that delivered it, answers events as the test says (0 cancels the running
// operation), serves script runs and variables, and keeps the views the library sends as the
// main program's panes would (GetViewItem and SetViewItem answer by the same rules). Safe to
// call from any thread.
#pragma once

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ViewHost.h"
#include "velmora/WriterCommander.h"

namespace velmora {

struct WCOM_EVENT_RECORD {
  uint32_t deviceId = 0;
  int kind = 0;
  // The argument as a number (kinds 1 and 8) or as text (other kinds; empty for null).
  intptr_t number = 0;
  std::string text;
  bool hasText = false;
  intptr_t value = 0;
  // The value as text for view data (kind 7).
  std::string valueText;
  std::thread::id thread;
};

// One SetViewItem call; no value removes the row.
struct VIEW_ITEM_RECORD {
  std::string view;
  std::string key;
  int index = 0;
  std::optional<std::string> value;
};

struct WCOM_RESULT_RECORD {
  uint32_t deviceId = 0;
  std::string caller;
  std::string cmd;
  std::string reply;
  Json::Value json;
  std::thread::id thread;
};

struct PRINT_LABEL_RECORD {
  uint32_t deviceId = 0;
  std::string printer;
  int widthMm = 0;
  int heightMm = 0;
  std::string text;
  int kind = 0;
};

// A WCOM_EVENT_DEVICE event of that writer and change (DEVICE_*).
inline bool IsDeviceEvent(const WCOM_EVENT_RECORD& event, intptr_t writerId, int change) {
  return event.kind == velmora::WCOM_EVENT_DEVICE && event.number == writerId && event.value == change;
}

class CRecordingUser : public velmora::IWComUser {
 public:
  int OnEvent(uint32_t deviceId, int kind, intptr_t argument, intptr_t value) override;
  int OnCommandResult(uint32_t deviceId, const char* caller, const char* cmd, const char* reply) override;
  int IsAvailable(intptr_t, intptr_t, intptr_t, intptr_t) override { return 1; }
  [[nodiscard]] int RunScript(uint32_t deviceId, const char* script, int isFile) override;
  [[nodiscard]] int GetVariable(uint32_t deviceId, const char* name, char* buffer, int bufferSize) override;
  [[nodiscard]] int PrintLabel(uint32_t deviceId, const char* printerName, int widthMm, int heightMm,
                               const char* text, int kind) override;
  [[nodiscard]] int GetViewItem(uint32_t deviceId, const char* view, const char* key, int column,
                                char* buffer, int bufferSize) override;
  [[nodiscard]] int SetViewItem(uint32_t deviceId, const char* view, const char* key, int column,
                                const char* value) override;

  // The answer to every event (nonzero: go on).
  std::atomic<int> eventAnswer{1};
  // The answer to every script run.
  std::atomic<int> scriptAnswer{0};
  // Called with each event after it was recorded, on the calling thread; its answer replaces
  // eventAnswer. Set it before the library runs.
  std::function<int(const WCOM_EVENT_RECORD&)> onEvent;
  // Called with each script after it was recorded, on the calling thread; its answer replaces
  // scriptAnswer. Set it before the library runs.
  std::function<int(const std::string&)> onScript;

  void SetVariable(const std::string& name, const std::string& value);
  // A cell the operator typed: GetViewItem answers it ahead of the views.
  void SetViewItemText(const std::string& view, const std::string& key, int column, const std::string& text);

  // The views as they stand now.
  CViewHost Views() const;
  // Changes the views as the host's own code would (an operator's edit of a row).
  [[nodiscard]] int EditView(const char* view, const char* key, int index, const char* value);
  // The JSON texts of the view-data events for that view (empty name: the clearing events), in order.
  std::vector<std::string> ViewTexts(const std::string& view) const;
  std::vector<VIEW_ITEM_RECORD> ViewItemsSet() const;

  std::vector<WCOM_EVENT_RECORD> Events() const;
  std::vector<WCOM_RESULT_RECORD> Results() const;
  std::vector<std::string> Scripts() const;
  std::vector<PRINT_LABEL_RECORD> Labels() const;
  // The texts of the events of one kind, in order.
  std::vector<std::string> EventTexts(int kind) const;
  // True once at least count results came within the time.
  [[nodiscard]] bool WaitForResults(size_t count,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The results of one command, in order.
  std::vector<WCOM_RESULT_RECORD> ResultsOf(const std::string& cmd) const;
  // True once at least count results of the command came within the time.
  [[nodiscard]] bool WaitForResultsOf(const std::string& cmd, size_t count,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True once an event satisfies the predicate within the time.
  [[nodiscard]] bool WaitForEvent(const std::function<bool(const WCOM_EVENT_RECORD&)>& predicate,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<WCOM_EVENT_RECORD> events_;
  std::vector<WCOM_RESULT_RECORD> results_;
  std::vector<std::string> scripts_;
  std::vector<PRINT_LABEL_RECORD> labels_;
  std::map<std::string, std::string> variables_;
  std::map<std::string, std::string> viewItems_;
  CViewHost views_;
  std::vector<VIEW_ITEM_RECORD> viewItemsSet_;
};

}  // namespace velmora
