/*
 * Exchanges framed messages and data with the writer: sending cuts text into checked frames, and a
 * reply is joined from frames until one is marked last. While the reader thread runs, it reads the
 * device and queues message and data frames for NextFrame; frames of other types are appended to
 * the OBD data file. Without the thread, NextFrame reads the device itself. frameLock_ guards the
 * queue and the append, while holdMutex_ guards the count of holds that pauses the reader.
 * StopReader has to finish before the object goes away.
 */
#include "wifi/WifiProtocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/uithread.h"
#include "writer/WriterGenerations.h"

namespace velmora::wifi {

namespace {

using Clock = std::chrono::steady_clock;

// The order matters: module type 1 is the first entry and type 4 the last.
constexpr const char* kModelNames[] = {"WIFI", "BLE", "Bluetooth", "NB-IoT"};

// XOR of all bytes: 0x02 and 0x03 give 0x01. Sender and receiver run it over everything ahead of
// the check byte.
uint8_t CheckByte(const uint8_t* bytes, size_t count) {
  uint8_t check = 0;
  for (size_t i = 0; i < count; ++i) check ^= bytes[i];
  return check;
}

bool IsMessageBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

CWifiProtocol::CWifiProtocol(IWriterManager* owner, IDeviceObj* device, const WIFI_TIMEOUTS& timeouts)
    : CWriterProtocol(owner, device), timeouts_(timeouts) {}

// The thread uses members of this object, and destroying a std::thread that is still joinable ends
// the process.
CWifiProtocol::~CWifiProtocol() { StopReader(); }

void CWifiProtocol::ResetError() {
  if (IsReaderRunning()) {
    CErrorSupport::ResetError();
  } else {
    CWriterProtocol::ResetError();
  }
}

int CWifiProtocol::IsDevicePath(const char* path) { return IsWifiDevicePath(path); }

const char* CWifiProtocol::GetFirmwareVersionText() { return firmwareVersion_.c_str(); }

const char* CWifiProtocol::GetWriterModelName() {
  // Type 0 and types above 4 fall outside the table and get the fallback text.
  return moduleType_ >= 1 && moduleType_ <= std::size(kModelNames) ? kModelNames[moduleType_ - 1] : "Unkown";
}

int CWifiProtocol::Fail(int code) {
  SetErrorCode(code);
  return code;
}

// Serves both as the stop test and as the pause between frames. Without an owner there is nothing
// to wait on, so it sleeps for the full time and reports no stop.
bool CWifiProtocol::Stopped(uint32_t waitMs) {
  if (IsCancelled() != 0) return true;
  IWriterManager* owner = GetOwner();
  if (owner != nullptr) return owner->WaitStop(waitMs) != 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  return false;
}

// ---- frames

int CWifiProtocol::EncodeFrame(const WIFI_FRAME& frame, uint8_t* out) {
  // The buffer must hold five bytes more than the payload. A 3-byte payload makes 8 bytes: start,
  // length and type, the payload at 3 to 5, the continuation flag at 6 and the check byte at 7,
  // taken over bytes 0 to 6.
  if (out == nullptr || frame.length < 0 || frame.length > kMaxPayload) return InvalidArgument(-1);
  const size_t n = static_cast<size_t>(frame.length);
  out[0] = kHostStart;
  out[1] = static_cast<uint8_t>(n);
  out[2] = frame.type;
  std::memcpy(out + 3, frame.payload, n);
  // On the wire the flag is inverted: 1 says that more frames follow, 0 that this is the last.
  // ReadFrame turns it back.
  out[3 + n] = frame.last == 0 ? 1 : 0;
  out[4 + n] = CheckByte(out, 4 + n);
  return static_cast<int>(n) + kFrameOverhead;
}

int CWifiProtocol::ReadFrame(WIFI_FRAME& frame, uint32_t timeoutMs) {
  IDeviceObj* device = GetDevice();
  // Returns 1 for a frame; any other value means there is none. What a report holds beyond the
  // frame is dropped, so a frame always begins with a new report.
  if (device == nullptr) return InvalidArgument(0);
  const int reportSize = device->GetFrameSize();
  if (reportSize < 2 || reportSize > kMaxReportSize) return InvalidArgument(0);
  uint8_t report[kMaxReportSize];
  std::array<uint8_t, kMaxFrameReports * kReportData> collected{};
  size_t have = 0;
  size_t total = 0;
  while (total == 0 || have < total) {
    const int read = device->Read(report, timeoutMs);
    if (read < 0) return read;
    // A short report counts as failed, as does one of no bytes; the pieces collected so far are
    // discarded.
    if (read != reportSize) return WRITER_E_IO_FAILED;
    // The report number goes; bytes after the end of the frame are padding.
    const size_t data = std::min(static_cast<size_t>(reportSize - 1), collected.size() - have);
    std::memcpy(collected.data() + have, report + 1, data);
    have += data;
    if (collected[0] != kWriterStart) return WRITER_E_BAD_DATA;
    // The length is the second byte, known only once two bytes are in. With 64-byte reports, each
    // carrying 63 bytes of data, a 100-byte payload makes 105 bytes and takes two reports.
    if (total == 0 && have >= 2) total = static_cast<size_t>(collected[1]) + kFrameOverhead;
  }
  const size_t n = total - kFrameOverhead;
  if (CheckByte(collected.data(), n + 4) != collected[n + 4]) return WRITER_E_BAD_DATA;
  frame.type = collected[2];
  frame.length = static_cast<int32_t>(n);
  std::memcpy(frame.payload, collected.data() + 3, n);
  // The added zero lets the payload be read as text; it lies just past the counted length.
  frame.payload[n] = 0;
  frame.last = collected[3 + n] == 0 ? 1 : 0;
  return 1;
}

// Takes the frame from the queue while the reader runs, since a second read of the device would
// compete with the thread for reports.
int CWifiProtocol::NextFrame(WIFI_FRAME& frame) {
  if (!IsReaderRunning()) return ReadFrame(frame, timeouts_.frameWaitMs);
  const int waited = WaitForQueuedFrame();
  if (waited != 1) return waited;
  const std::unique_ptr<WIFI_FRAME> queued = PopFrame();
  // The event may have been seen while another caller took the frame; that counts as a time-out.
  if (!queued) return WRITER_E_IO_TIMEOUT;
  frame.type = queued->type;
  frame.length = std::clamp(queued->length, 0, kMaxPayload);
  std::memcpy(frame.payload, queued->payload, static_cast<size_t>(frame.length));
  frame.payload[frame.length] = 0;
  frame.last = queued->last;
  return 1;
}

int CWifiProtocol::WaitForQueuedFrame() {
  // In steps, so a writer that goes away ends the wait at once instead of after the frame wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeouts_.frameWaitMs);
  // At least 1 ms, so that a stop wait of 0 does not turn the loop into a busy one.
  const uint32_t step = std::max<uint32_t>(timeouts_.stopWaitMs, 1);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // At the deadline the event is looked at once more without waiting, so a frame that came in at
    // the last moment is still taken.
    if (left <= 0) return frameEvent_.Wait(0) ? 1 : WRITER_E_IO_TIMEOUT;
    if (frameEvent_.Wait(static_cast<int>(std::min<int64_t>(step, left)))) return 1;
    // Tested only after the event, so a frame already queued is delivered even when a stop has
    // been asked for.
    if (IsCancelled() != 0 || (GetOwner() != nullptr && GetOwner()->WaitStop(0) != 0))
      return WRITER_E_CANCELLED;
  }
}

std::unique_ptr<WIFI_FRAME> CWifiProtocol::PopFrame() {
  CRecursiveLockGuard guard(&frameLock_);
  std::unique_ptr<WIFI_FRAME> oldest;
  if (!queue_.empty()) {
    oldest = std::move(queue_.front());
    queue_.pop_front();
  }
  // Reset under the same lock that Queue holds while it adds and sets. Otherwise a frame queued
  // between the test and the reset would lose its signal.
  if (queue_.empty()) frameEvent_.Reset();
  return oldest;
}

void CWifiProtocol::Queue(const WIFI_FRAME& frame) {
  CRecursiveLockGuard guard(&frameLock_);
  queue_.push_back(std::make_unique<WIFI_FRAME>(frame));
  frameEvent_.Set();
}

// ---- sending

int CWifiProtocol::SendText(const uint8_t* text, int length, uint8_t type, bool awaitReply,
                            IWDataSocket* sink, TRANSFER_CONTEXT* context) {
  // Returns the number of text bytes sent, 0 when there was nothing to send, 1 when the sink ended
  // the transfer early, or an error code. A text one byte longer than kMaxPayload goes out as a
  // full frame with last 0 and a one-byte frame with last 1.
  IDeviceObj* device = GetDevice();
  if (device == nullptr || length < 0 || (text == nullptr && length != 0)) return InvalidArgument(0);
  size_t begin = 0;
  size_t end = static_cast<size_t>(length);
  // Only messages lose their outer blanks; in data such bytes are content and must stay.
  if (type == WIFI_FRAME_MESSAGE) {
    while (begin < end && IsMessageBlank(text[begin])) ++begin;
    while (end > begin && IsMessageBlank(text[end - 1])) --end;
  }
  const size_t total = end - begin;
  uint8_t wire[kEncodedFrameSize];
  for (size_t sent = 0; sent < total;) {
    WIFI_FRAME frame;
    frame.type = type;
    const size_t piece = std::min(static_cast<size_t>(kMaxPayload), total - sent);
    frame.length = static_cast<int32_t>(piece);
    std::memcpy(frame.payload, text + begin + sent, piece);
    frame.last = sent + piece == total ? 1 : 0;
    const int size = EncodeFrame(frame, wire);
    const int written = device->Write(wire, size, timeouts_.writeMs);
    // A write that took nothing failed as the device did.
    if (written < 1) return Fail(written < 0 ? written : WRITER_E_IO_FAILED);
    // Each piece is answered before the next one goes out. ReadJsonReply has already set the
    // error, so its code is passed on unchanged.
    if (awaitReply) {
      Json::Value reply;
      const int answered = ReadJsonReply(reply);
      if (answered != 1) return answered;
    }
    if (sink != nullptr) {
      // The sink steers the transfer: a negative answer cancels it, 0 ends it without an error and
      // a positive one lets it go on.
      const int going = sink->OnDataSent(frame.payload, static_cast<uint32_t>(piece), context);
      if (going < 0) return Fail(WRITER_E_CANCELLED);
      if (going == 0) return 1;
    }
    // This pause follows each frame, the last one included, so a stop seen there makes the whole
    // send count as cancelled.
    if (Stopped(timeouts_.stopWaitMs)) return Fail(WRITER_E_CANCELLED);
    sent += piece;
  }
  return static_cast<int>(total);
}

// Success is the positive length of the text, not necessarily 1, and the reply has to be read
// separately.
int CWifiProtocol::SendJson(const Json::Value& value) {
  const std::string text = JsonToCompactText(value);
  return SendText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                  WIFI_FRAME_MESSAGE, false, nullptr, nullptr);
}

// Returns 1 only for an object whose error code is zero. After an error reported by the writer the
// value still holds the reply; after unreadable text it is null.
int CWifiProtocol::ReadJsonReply(Json::Value& value) {
  std::string text;
  for (;;) {
    WIFI_FRAME frame;
    const int taken = NextFrame(frame);
    if (taken != 1) return Fail(taken);
    // Appended by length and parsed only when complete, as a frame may end anywhere, even inside a
    // multi-byte character.
    text.append(reinterpret_cast<const char*>(frame.payload), static_cast<size_t>(frame.length));
    if (frame.last != 0) break;
  }
  // Only an object can carry a reply's members.
  if (!ParseJsonText(text, value) || !value.isObject()) {
    value = Json::Value();
    return Fail(WRITER_E_BAD_DATA);
  }
  const int64_t code = JsonToInt64(value["errcode"]);
  if (code == 0) return 1;
  std::string message = JsonToString(value["errmsg"]);
  if (message.empty()) message = FormatText("烧录器错误码:%d", static_cast<int>(code));
  SetErrorText(WRITER_E_FAILED, message);
  return WRITER_E_FAILED;
}

// ---- the OBD data file

std::string CWifiProtocol::GetObdDataPath() {
  return JoinPath(JoinPath(ProgramFolder(), "_obddata"), "obd.bin");
}

// The file is opened and closed for each frame and created when missing, so the host can take it
// away between frames. Bytes are dropped if it cannot be opened.
void CWifiProtocol::AppendObdData(const uint8_t* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  CRecursiveLockGuard guard(&frameLock_);
  const int fd = open(GetObdDataPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t written = 0;
  // write may take only part of the bytes, so the rest is offered again until it is all written or
  // a call fails.
  while (written < static_cast<size_t>(length)) {
    const ssize_t n = write(fd, bytes + written, static_cast<size_t>(length) - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
}

void CWifiProtocol::HoldObdData() {
  std::lock_guard lock(holdMutex_);
  ++holds_;
}

void CWifiProtocol::ReleaseObdData() {
  {
    std::lock_guard lock(holdMutex_);
    // A release without a hold is ignored, which keeps the count from going below zero and a later
    // hold from being cancelled out.
    if (holds_ == 0) return;
    --holds_;
  }
  holdReleased_.notify_all();
}

int CWifiProtocol::ObdHolds() const {
  std::lock_guard lock(holdMutex_);
  return holds_;
}

// ---- the reader thread

int CWifiProtocol::StartReader() {
  // A thread that has ended by itself is still joinable, so a new one starts only after StopReader
  // has joined it.
  if (reader_.joinable()) return 1;
  if (GetDevice() == nullptr) return InvalidArgument(0);
  // Both are reset before the thread exists; a stop left over from an earlier run would end the
  // new reader at once.
  stopEvent_.Reset();
  readerDone_.store(false);
  try {
    reader_ = std::thread([this] { ReaderProc(); });
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}

void CWifiProtocol::StopReader() {
  if (!reader_.joinable()) return;
  // The stop is set first, then all holds are dropped, so a reader waiting in WaitForNoHold wakes
  // up and finds the stop event already set.
  stopEvent_.Set();
  {
    std::lock_guard lock(holdMutex_);
    holds_ = 0;
  }
  holdReleased_.notify_all();
  // Without a time-out it returns only once the reader is done.
  if (IsUiThread()) static_cast<void>(WaitPumping([this] { return readerDone_.load(); }, -1));
  // Needed even after readerDone_ is set: only the join makes the thread object free for another
  // StartReader.
  reader_.join();
}

void CWifiProtocol::ReaderProc() {
  try {
    // An exception that left the thread function would end the whole process, hence the catch
    // around the loop.
    ReaderLoop();
  } catch (...) {
    // A reader that cannot go on ends; exchanges then run out of time as with a silent writer.
  }
  // Reached on each way out of the loop, since the wait of the UI thread in StopReader has no time
  // limit and depends on this flag.
  readerDone_.store(true);
}

bool CWifiProtocol::ReaderMustEnd() {
  return IsCancelled() != 0 || (GetOwner() != nullptr && GetOwner()->WaitStop(0) != 0) || stopEvent_.Wait(0);
}

// The caller must own the lock. It is given up during the wait and held again on return, so after
// true no hold can begin until the caller lets it go. The wait is cut into steps because a cancel
// does not notify the condition.
bool CWifiProtocol::WaitForNoHold(std::unique_lock<std::mutex>& lock) {
  while (holds_ > 0) {
    if (ReaderMustEnd()) return false;
    holdReleased_.wait_for(lock, std::chrono::milliseconds(timeouts_.readerPauseMs));
  }
  return true;
}

void CWifiProtocol::ReaderLoop() {
  for (;;) {
    {
      std::unique_lock lock(holdMutex_);
      // The lock is dropped before the device is read, so HoldObdData does not have to wait for a
      // slow read.
      if (!WaitForNoHold(lock)) return;
    }
    WIFI_FRAME frame;
    if (ReadFrame(frame, timeouts_.readerReportMs) == 1) {
      if (frame.type == WIFI_FRAME_MESSAGE || frame.type == WIFI_FRAME_DATA) {
        Queue(frame);
      } else {
        // A hold that began while the frame came in keeps it until the host is done.
        std::unique_lock lock(holdMutex_);
        if (!WaitForNoHold(lock)) return;
        // Done with holdMutex_ still held: HoldObdData can return only when the append is over, so
        // the host does not meet a half-written frame.
        AppendObdData(frame.payload, frame.length);
      }
      // After a frame the loop goes straight on without a pause, so that frames sent in a row are
      // fetched quickly.
      if (ReaderMustEnd()) return;
      continue;
    }
    if (IsCancelled() != 0 || (GetOwner() != nullptr && GetOwner()->WaitStop(0) != 0)) return;
    // A time-out, a damaged frame and a device error are treated alike: pause, then try again.
    // Waiting on the stop event makes the pause end early when StopReader is called.
    if (stopEvent_.Wait(static_cast<int>(timeouts_.readerPauseMs))) return;
  }
}

}  // namespace velmora::wifi
