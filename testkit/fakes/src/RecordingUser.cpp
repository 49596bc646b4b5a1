/*
 * Records what is reported to a user of devices, such as events, command results, scripts and
 * labels, and answers queries for variables and view items from prepared values. One mutex guards
 * the lists and maps, and readers get copies, so a test can look while other threads report. The
 * callbacks onEvent and onScript run after the mutex is released. New events and results wake the
 * Wait methods through changed_.
 */
#include "testkit/RecordingUser.h"

#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace velmora {

namespace {

// OnEvent reads the argument of all other kinds as the address of a string, so a kind that carries
// a number must be listed here.
bool ArgumentIsNumber(int kind) {
  return kind == velmora::WCOM_EVENT_DEVICE || kind == velmora::WCOM_EVENT_BUFFER_CHANGED;
}

Json::Value ParseReply(const std::string& text) {
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The parser's verdict is dropped, so a reply that is not JSON still gives a record, with its
  // raw text in reply.
  reader->parse(text.data(), text.data() + text.size(), &json, &errors);
  return json;
}

std::string ViewItemKey(const std::string& view, const std::string& key, int column) {
  return view + "/" + key + "/" + std::to_string(column);
}

// Copies the text with its terminator when it fits: its length, else the length it needs.
int CopyOut(const std::string& text, char* buffer, int bufferSize) {
  const int length = static_cast<int>(text.size());
  // "xyz" needs 4 bytes: with a size of 3 nothing is written and 3 comes back. A result not below
  // the buffer size therefore tells the caller that no text arrived.
  if (buffer != nullptr && bufferSize > length) std::memcpy(buffer, text.c_str(), text.size() + 1);
  return length;
}

}  // namespace

int CRecordingUser::OnEvent(uint32_t deviceId, int kind, intptr_t argument, intptr_t value) {
  WCOM_EVENT_RECORD record;
  record.deviceId = deviceId;
  record.kind = kind;
  record.value = value;
  record.thread = std::this_thread::get_id();
  if (ArgumentIsNumber(kind)) {
    record.number = argument;
  } else if (argument != 0) {
    // The string is copied here, so the record does not depend on the caller's memory. hasText
    // tells a null argument from an empty text.
    record.text = reinterpret_cast<const char*>(argument);
    record.hasText = true;
  }
  // For this kind alone the value is an address; otherwise it stays a number.
  if (kind == velmora::WCOM_EVENT_VIEW_DATA && value != 0)
    record.valueText = reinterpret_cast<const char*>(value);
  {
    // The list and the view model change under one lock, so a reader never sees an event whose
    // effect on views_ is still to come.
    std::lock_guard lock(mutex_);
    events_.push_back(record);
    if (kind == velmora::WCOM_EVENT_VIEW_DATA) {
      views_.ViewData(record.hasText ? record.text.c_str() : nullptr,
                      value != 0 ? record.valueText.c_str() : nullptr);
    } else if (kind == velmora::WCOM_EVENT_VIEW_VALUE) {
      views_.ViewValue(record.hasText ? record.text.c_str() : nullptr, value);
    }
  }
  changed_.notify_all();
  // Called without the lock, so the callback may use the other methods of this object, which lock
  // the mutex themselves.
  return onEvent ? onEvent(record) : eventAnswer.load();
}

int CRecordingUser::OnCommandResult(uint32_t deviceId, const char* caller, const char* cmd,
                                    const char* reply) {
  WCOM_RESULT_RECORD record;
  record.deviceId = deviceId;
  record.caller = caller != nullptr ? caller : "";
  record.cmd = cmd != nullptr ? cmd : "";
  record.reply = reply != nullptr ? reply : "";
  // Parsed before the lock is taken, so other threads do not wait for the parser.
  record.json = ParseReply(record.reply);
  record.thread = std::this_thread::get_id();
  {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(record));
  }
  changed_.notify_all();
  return 1;
}

// Scripts do not signal changed_, and none of the Wait methods looks at them.
int CRecordingUser::RunScript(uint32_t, const char* script, int) {
  const std::string text = script != nullptr ? script : "";
  {
    std::lock_guard lock(mutex_);
    scripts_.push_back(text);
  }
  return onScript ? onScript(text) : scriptAnswer.load();
}

int CRecordingUser::PrintLabel(uint32_t deviceId, const char* printerName, int widthMm, int heightMm,
                               const char* text, int kind) {
  PRINT_LABEL_RECORD record{
      deviceId, printerName != nullptr ? printerName : "", widthMm, heightMm, text != nullptr ? text : "",
      kind};
  {
    std::lock_guard lock(mutex_);
    labels_.push_back(std::move(record));
  }
  changed_.notify_all();
  return 1;
}

int CRecordingUser::GetVariable(uint32_t, const char* name, char* buffer, int bufferSize) {
  std::lock_guard lock(mutex_);
  const auto found = variables_.find(name != nullptr ? name : "");
  // An unknown name gives 0, the same as a variable with empty text.
  return found == variables_.end() ? 0 : CopyOut(found->second, buffer, bufferSize);
}

int CRecordingUser::GetViewItem(uint32_t, const char* view, const char* key, int column, char* buffer,
                                int bufferSize) {
  std::lock_guard lock(mutex_);
  const auto found =
      viewItems_.find(ViewItemKey(view != nullptr ? view : "", key != nullptr ? key : "", column));
  // A text prepared with SetViewItemText comes before the content of views_.
  if (found == viewItems_.end()) return views_.GetViewItem(view, key, column, buffer, bufferSize);
  if (buffer == nullptr || bufferSize <= 0) return 0;
  // Unlike CopyOut, this cuts a long text to the buffer. "abcd" in 4 bytes fills it without a
  // terminator, and in 5 bytes gets one, so the caller must limit its reading to the size.
  const size_t count = std::min(found->second.size(), static_cast<size_t>(bufferSize));
  std::memcpy(buffer, found->second.data(), count);
  if (count < static_cast<size_t>(bufferSize)) buffer[count] = '\0';
  return 1;
}

// Notes the request and then applies it to views_. The record holds a null value as its default,
// while views_ receives the null itself.
int CRecordingUser::SetViewItem(uint32_t, const char* view, const char* key, int column, const char* value) {
  std::lock_guard lock(mutex_);
  VIEW_ITEM_RECORD record;
  record.view = view != nullptr ? view : "";
  record.key = key != nullptr ? key : "";
  record.index = column;
  if (value != nullptr) record.value = value;
  viewItemsSet_.push_back(record);
  return views_.SetViewItem(view, key, column, value);
}

CViewHost CRecordingUser::Views() const {
  std::lock_guard lock(mutex_);
  return views_;
}

// Makes the same change as SetViewItem but leaves no record, so ViewItemsSet does not show a
// test's own edits.
int CRecordingUser::EditView(const char* view, const char* key, int index, const char* value) {
  std::lock_guard lock(mutex_);
  return views_.SetViewItem(view, key, index, value);
}

// Gives the data sent to one view in order of arrival; an event without data counts as an empty
// text.
std::vector<std::string> CRecordingUser::ViewTexts(const std::string& view) const {
  std::vector<std::string> texts;
  std::lock_guard lock(mutex_);
  for (const WCOM_EVENT_RECORD& event : events_) {
    if (event.kind == velmora::WCOM_EVENT_VIEW_DATA && event.text == view) texts.push_back(event.valueText);
  }
  return texts;
}

std::vector<VIEW_ITEM_RECORD> CRecordingUser::ViewItemsSet() const {
  std::lock_guard lock(mutex_);
  return viewItemsSet_;
}

void CRecordingUser::SetVariable(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  variables_[name] = value;
}

// Affects only what GetViewItem answers; views_ keeps its own content.
void CRecordingUser::SetViewItemText(const std::string& view, const std::string& key, int column,
                                     const std::string& text) {
  std::lock_guard lock(mutex_);
  viewItems_[ViewItemKey(view, key, column)] = text;
}

std::vector<WCOM_EVENT_RECORD> CRecordingUser::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<WCOM_RESULT_RECORD> CRecordingUser::Results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

std::vector<std::string> CRecordingUser::Scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::vector<PRINT_LABEL_RECORD> CRecordingUser::Labels() const {
  std::lock_guard lock(mutex_);
  return labels_;
}

// Events of this kind that carry a number or no text add an empty string, so the size equals the
// number of events.
std::vector<std::string> CRecordingUser::EventTexts(int kind) const {
  std::vector<std::string> texts;
  std::lock_guard lock(mutex_);
  for (const WCOM_EVENT_RECORD& event : events_) {
    if (event.kind == kind) texts.push_back(event.text);
  }
  return texts;
}

// Counts the results since the last Clear, including those that came before this call, so a result
// that arrives early is not missed. Gives false if the count is not reached in time.
bool CRecordingUser::WaitForResults(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return results_.size() >= count; });
}

std::vector<WCOM_RESULT_RECORD> CRecordingUser::ResultsOf(const std::string& cmd) const {
  std::vector<WCOM_RESULT_RECORD> results;
  std::lock_guard lock(mutex_);
  std::copy_if(results_.begin(), results_.end(), std::back_inserter(results),
               [&](const WCOM_RESULT_RECORD& result) { return result.cmd == cmd; });
  return results;
}

bool CRecordingUser::WaitForResultsOf(const std::string& cmd, size_t count,
                                      std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The matching results are counted afresh at each wake-up, since other commands and events
  // signal changed_ as well.
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(
               std::count_if(results_.begin(), results_.end(),
                             [&](const WCOM_RESULT_RECORD& result) { return result.cmd == cmd; })) >= count;
  });
}

// Earlier events count too. The predicate runs with the mutex held, so it must not call methods of
// this object that lock it, or it would block forever.
bool CRecordingUser::WaitForEvent(const std::function<bool(const WCOM_EVENT_RECORD&)>& predicate,
                                  std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return std::any_of(events_.begin(), events_.end(), predicate); });
}

// Empties only what was recorded. Prepared variables and view item texts stay, and so does the
// content of views_.
void CRecordingUser::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  results_.clear();
  scripts_.clear();
  labels_.clear();
  viewItemsSet_.clear();
}

}  // namespace velmora
