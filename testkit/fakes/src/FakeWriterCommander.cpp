/*
 * Answers writer commands from replies scripted by command name and keeps every request for the
 * test to inspect. A request is parsed, recorded, shown to the hook, answered, and, if
 * asynchronous and successful, completed on a worker thread that calls the user. Reply strings are
 * tracked until FreeString returns them, so a test can see leaks. m_mutex guards the shared state
 * but is not held while the hook or the user runs.
 */
#include "testkit/FakeWriterCommander.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

// Text that does not parse gives a null value; the request is still recorded, with an empty
// command name.
Json::Value ParseRequest(const std::string& text) {
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) return Json::Value();
  return json;
}

uint32_t TargetOf(const Json::Value& request) {
  const Json::Value& target = request["target"];
  if (target.isUInt()) return target.asUInt();
  // Base 0 lets the prefix choose the number system: "0x10" gives 16, "10" gives 10 and "010"
  // gives 8.
  if (target.isString()) return static_cast<uint32_t>(std::strtoul(target.asCString(), nullptr, 0));
  return 0;
}

}  // namespace

// Workers are joined first because destroying a running std::thread object would end the program.
// Replies nobody freed are released here without counting as freed.
CFakeWriterCommander::~CFakeWriterCommander() {
  JoinWorkers();
  for (char* text : m_outstanding) delete[] text;
}

void CFakeWriterCommander::SetReply(const std::string& cmd, int result, std::optional<std::string> reply) {
  std::lock_guard lock(m_mutex);
  m_replies[cmd] = SCRIPTED{result, std::move(reply)};
}

void CFakeWriterCommander::SetJsonReply(const std::string& cmd, int result, const Json::Value& reply) {
  Json::StreamWriterBuilder builder;
  // An empty indentation writes the reply on one line.
  builder["indentation"] = "";
  SetReply(cmd, result, Json::writeString(builder, reply));
}

void CFakeWriterCommander::SetIdle(bool idle) {
  std::lock_guard lock(m_mutex);
  m_bIdle = idle;
}

// The access object is only pointed to and never deleted here, so it must outlive its use.
void CFakeWriterCommander::SetMemoryAccess(uint32_t writerId, IMemoryAccess* access) {
  std::lock_guard lock(m_mutex);
  m_access[writerId] = access;
}

void CFakeWriterCommander::SetOnExec(std::function<void(const Json::Value&)> hook) {
  std::lock_guard lock(m_mutex);
  m_onExec = std::move(hook);
}

void CFakeWriterCommander::SetUser(IWComUser* user) {
  std::lock_guard lock(m_mutex);
  m_pUser = user;
}

void CFakeWriterCommander::SetCompletion(const std::string& cmd, const std::string& reply) {
  std::lock_guard lock(m_mutex);
  m_completions[cmd] = reply;
}

// Takes the threads out under the lock and joins them without it, since a worker's user may call
// back into the commander and need the lock. Must not be called from a worker, which cannot join
// itself.
void CFakeWriterCommander::JoinWorkers() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(m_mutex);
    workers.swap(m_workers);
  }
  for (std::thread& worker : workers) worker.join();
}

std::vector<FAKE_COMMANDER_REQUEST> CFakeWriterCommander::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

// Requests that are not JSON objects are passed over.
std::vector<Json::Value> CFakeWriterCommander::RequestsOf(const std::string& cmd) const {
  std::lock_guard lock(m_mutex);
  std::vector<Json::Value> found;
  for (const FAKE_COMMANDER_REQUEST& request : m_requests) {
    if (request.json.isObject() && request.json.get("cmd", "").asString() == cmd)
      found.push_back(request.json);
  }
  return found;
}

size_t CFakeWriterCommander::OutstandingReplies() const {
  std::lock_guard lock(m_mutex);
  return m_outstanding.size();
}

int CFakeWriterCommander::FreedReplies() const {
  std::lock_guard lock(m_mutex);
  return m_nFreed;
}

bool CFakeWriterCommander::Released() const {
  std::lock_guard lock(m_mutex);
  return m_bReleased;
}

int CFakeWriterCommander::Exec(const char* request, int async) {
  return ExecCommand(request, nullptr, async);
}

int CFakeWriterCommander::ExecCommand(const char* request, char** reply, int async) {
  const std::string text = request != nullptr ? request : "";
  const Json::Value json = ParseRequest(text);
  std::function<void(const Json::Value&)> hook;
  SCRIPTED scripted;
  const std::string cmd = json.isObject() ? json.get("cmd", "").asString() : std::string();
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(FAKE_COMMANDER_REQUEST{text, json, async != 0});
    const auto found = m_replies.find(cmd);
    // The reply is copied before the hook runs, so a SetReply made in the hook counts from the
    // next request. A SetCompletion made there already counts for this one.
    if (found != m_replies.end()) scripted = found->second;
    hook = m_onExec;
  }
  if (hook) hook(json);
  // Without a scripted reply the caller's pointer is left as it was.
  if (reply != nullptr && scripted.reply.has_value()) {
    // One byte more than the text, for the closing NUL. The caller owns the copy until it passes
    // it to FreeString.
    char* copy = new char[scripted.reply->size() + 1];
    std::memcpy(copy, scripted.reply->c_str(), scripted.reply->size() + 1);
    std::lock_guard lock(m_mutex);
    m_outstanding.insert(copy);
    *reply = copy;
  }
  if (async != 0 && scripted.result > 0) Complete(json, cmd);
  return scripted.result;
}

// Does nothing unless both a completion for the command and a user are set.
void CFakeWriterCommander::Complete(const Json::Value& request, const std::string& cmd) {
  std::lock_guard lock(m_mutex);
  const auto found = m_completions.find(cmd);
  if (found == m_completions.end() || m_pUser == nullptr) return;
  // The thread keeps its own copies of the strings, because ExecCommand may have returned before
  // the user is called. The user is held as a bare pointer and must live until the workers are
  // joined.
  m_workers.emplace_back([user = m_pUser, writerId = TargetOf(request),
                          caller = request.get("caller", "").asString(), cmd, reply = found->second] {
    static_cast<void>(user->OnCommandResult(writerId, caller.c_str(), cmd.c_str(), reply.c_str()));
  });
}

void CFakeWriterCommander::FreeString(char* reply) {
  std::lock_guard lock(m_mutex);
  // A null, foreign or already freed pointer is not in the set, so it is neither deleted nor
  // counted.
  if (m_outstanding.erase(reply) == 0) return;
  delete[] reply;
  ++m_nFreed;
}

// One setting serves all writers; the id is ignored.
int CFakeWriterCommander::IsIdle(uint32_t) {
  std::lock_guard lock(m_mutex);
  return m_bIdle ? 1 : 0;
}

int CFakeWriterCommander::IsNotBusy(uint32_t writerId) { return IsIdle(writerId); }

IMemoryAccess* CFakeWriterCommander::GetMemoryAccess(uint32_t writerId) {
  std::lock_guard lock(m_mutex);
  const auto found = m_access.find(writerId);
  return found != m_access.end() ? found->second : nullptr;
}

// Waits for the workers, then only sets a flag. The object stays, so the test can still read its
// records.
void CFakeWriterCommander::Release() {
  JoinWorkers();
  std::lock_guard lock(m_mutex);
  m_bReleased = true;
}

}  // namespace velmora
