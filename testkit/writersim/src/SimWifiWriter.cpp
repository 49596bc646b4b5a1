/*
 * Plays a writer that takes JSON messages and raw data frames in reports. Receive joins reports
 * into a frame, TakeFrame checks it and joins the parts of a message, Respond applies at most one
 * injected fault, and Execute runs the command. Downloads and uploads span several requests:
 * phase_ tells which is open, and staged_ or uploading_ holds its bytes. One mutex guards all
 * this; the steps within Receive's locked part rely on it being held, while Pace takes it itself.
 */
#include "writersim/SimWifiWriter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include "common/JsonHelpers.h"

namespace velmora {

namespace writersim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kHostStart = 0x55;
constexpr uint8_t kWriterStart = 0xAA;
constexpr uint8_t kMessage = 1;
constexpr uint8_t kData = 2;
constexpr size_t kMaxPayload = 255;
// Start byte, length and type before the payload, the more flag and check byte after it.
constexpr size_t kOverhead = 5;
constexpr size_t kReportData = 64;

// The XOR of the first count bytes, so the caller must leave out the check byte itself.
uint8_t CheckByte(const std::vector<uint8_t>& bytes, size_t count) {
  uint8_t check = 0;
  for (size_t i = 0; i < count; ++i) check ^= bytes[i];
  return check;
}

// The length has one byte, so a payload may not exceed 255; WriterFrames and the clamp in
// Configure see to that. A last message of 2 bytes starts AA 02 01 and ends with 00 and the check
// byte.
std::vector<uint8_t> WriterFrame(uint8_t type, const uint8_t* payload, size_t length, bool more) {
  std::vector<uint8_t> frame = {kWriterStart, static_cast<uint8_t>(length), type};
  frame.insert(frame.end(), payload, payload + length);
  frame.push_back(more ? 1 : 0);
  frame.push_back(CheckByte(frame, frame.size()));
  return frame;
}

// The reply as the writer writes it: compact, without the line feed.
std::string ReplyText(const Json::Value& reply) {
  std::string text = JsonToCompactText(reply);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

Json::Value Errcode(int code, const std::string& message = "") {
  Json::Value reply(Json::objectValue);
  reply["errcode"] = code;
  if (!message.empty()) reply["errmsg"] = message;
  return reply;
}

Json::Value Ok() { return Errcode(0); }

// Gives the index into modules_, counted from 0: "dev1" is 0 and "dev4" is 3. Any other text gives
// -1.
int ModuleOfTarget(const std::string& target) {
  return target.size() == 4 && target.compare(0, 3, "dev") == 0 && target[3] >= '1' && target[3] <= '4'
             ? target[3] - '1'
             : -1;
}

}  // namespace

CSimWifiWriter::CSimWifiWriter() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) { modules_.fill(Blank()); }

CSimWifiWriter::~CSimWifiWriter() {
  if (wake_ >= 0) close(wake_);
}

std::vector<std::vector<uint8_t>> CSimWifiWriter::WriterFrames(uint8_t type, const std::string& text,
                                                               bool endless) {
  std::vector<std::vector<uint8_t>> frames;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t at = 0;
  // Runs at least once, so an empty text still makes one frame. A text of 600 bytes makes frames
  // of 255, 255 and 90, with the more flag on the first two; endless sets it on the last as well,
  // so the message never ends.
  do {
    const size_t piece = std::min(kMaxPayload, text.size() - at);
    frames.push_back(WriterFrame(type, bytes + at, piece, endless || at + piece < text.size()));
    at += piece;
  } while (at < text.size());
  return frames;
}

// Reads settings_, so a new romsize has to be stored before this is called, as Configure does.
std::vector<uint8_t> CSimWifiWriter::Blank() const { return std::vector<uint8_t>(settings_.romsize, 0xFF); }

SIM_WIFI_SETTINGS CSimWifiWriter::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void CSimWifiWriter::Configure(const SIM_WIFI_SETTINGS& settings) {
  std::lock_guard lock(mutex_);
  const bool resized = settings.romsize != settings_.romsize;
  settings_ = settings;
  // A size of 0 would never get an upload forward, and more than 255 would not fit the frame's
  // length byte.
  settings_.uploadFrameSize = std::clamp<size_t>(settings_.uploadFrameSize, 1, kMaxPayload);
  // Modules keep their contents when the size stays the same.
  if (resized) modules_.fill(Blank());
}

void CSimWifiWriter::InjectFault(const SIM_WIFI_FAULT& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void CSimWifiWriter::SendUnsolicited(uint8_t type, const std::vector<uint8_t>& payload) {
  std::lock_guard lock(mutex_);
  std::vector<REPLY_PIECE> pieces;
  for (std::vector<uint8_t>& frame : WriterFrames(type, std::string(payload.begin(), payload.end())))
    pieces.push_back(REPLY_PIECE{std::move(frame)});
  Post(std::move(pieces));
}

// Expects mutex_ to be held. One signal is enough for the whole batch, because TakeUnsolicited
// hands over the entire queue.
void CSimWifiWriter::Post(std::vector<REPLY_PIECE> pieces) {
  for (REPLY_PIECE& piece : pieces) unsolicited_.push_back(std::move(piece));
  const uint64_t one = 1;
  // Fails only when the counter is full, and the transport wakes then anyway.
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

std::vector<REPLY_PIECE> CSimWifiWriter::TakeUnsolicited() {
  std::lock_guard lock(mutex_);
  uint64_t count = 0;
  // Fails only when nothing was posted since the last time.
  [[maybe_unused]] const ssize_t taken = read(wake_, &count, sizeof count);
  return std::exchange(unsolicited_, {});
}

std::vector<uint8_t> CSimWifiWriter::Firmware() const {
  std::lock_guard lock(mutex_);
  return firmware_;
}

std::vector<uint8_t> CSimWifiWriter::Program() const {
  std::lock_guard lock(mutex_);
  return program_;
}

std::vector<uint8_t> CSimWifiWriter::Module(size_t module) const {
  std::lock_guard lock(mutex_);
  // Modules are numbered from 1 here; a number out of range gives an empty vector.
  return module >= 1 && module <= modules_.size() ? modules_[module - 1] : std::vector<uint8_t>();
}

std::map<std::string, std::string> CSimWifiWriter::Items(const std::string& target) const {
  std::lock_guard lock(mutex_);
  const auto found = items_.find(target);
  return found == items_.end() ? std::map<std::string, std::string>() : found->second;
}

std::vector<Json::Value> CSimWifiWriter::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<SIM_WIFI_FRAME> CSimWifiWriter::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

uint64_t CSimWifiWriter::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<REPLY_PIECE> CSimWifiWriter::Receive(const uint8_t* bytes, size_t count) {
  std::vector<REPLY_PIECE> answer;
  uint64_t answerReports = 0;
  {
    std::lock_guard lock(mutex_);
    // A frame starts a report of its own; a report that starts none is dropped.
    if (collecting_.empty() && (count == 0 || bytes[0] != kHostStart)) {
      // A dropped report still counts, since it crossed the link.
      ++reports_;
    } else {
      collecting_.insert(collecting_.end(), bytes, bytes + count);
      // The second byte is the payload length. A payload of 60 makes a frame of 65 bytes, so one
      // report of 64 is not enough and the next is awaited.
      if (collecting_.size() >= 2 && collecting_.size() >= collecting_[1] + kOverhead) {
        // Cuts off the padding behind the frame in its last report.
        collecting_.resize(collecting_[1] + kOverhead);
        // Emptying collecting_ makes the next report start a new frame.
        answer = TakeFrame(std::exchange(collecting_, {}));
      }
      for (const REPLY_PIECE& piece : answer) {
        // Rounds up to whole reports: a 65-byte frame takes 2. A piece without bytes, such as an
        // unplug, adds none.
        if (!piece.continues) answerReports += (piece.bytes.size() + kReportData - 1) / kReportData;
      }
      reports_ += 1 + answerReports;
    }
  }
  // Called after the lock is released, because Pace locks the same mutex and its sleep must not
  // hold up the other callers.
  Pace(answerReports);
  return answer;
}

void CSimWifiWriter::Pace(uint64_t answerReports) {
  Clock::time_point until;
  {
    std::lock_guard lock(mutex_);
    if (settings_.reportPeriod.count() <= 0) return;
    const int64_t reports = 1 + static_cast<int64_t>(answerReports);
    // The request's report and those of its answer are booked together, behind any still running.
    // With a 1 ms period and a free link, an answer of 2 reports is due 3 ms from now.
    slotFree_ = std::max(slotFree_, Clock::now()) + settings_.reportPeriod * reports;
    until = slotFree_;
  }
  // A report that gets no answer books its time without waiting; the next answer then waits for it
  // as well.
  if (answerReports > 0) std::this_thread::sleep_until(until);
}

std::vector<REPLY_PIECE> CSimWifiWriter::TakeFrame(const std::vector<uint8_t>& frame) {
  const size_t n = frame[1];
  // A frame with a wrong check byte is not answered.
  if (CheckByte(frame, n + 4) != frame[n + 4]) return {};
  // Logged as soon as the check byte fits, whatever the command makes of it later.
  SIM_WIFI_FRAME taken{
      frame[2], {frame.begin() + 3, frame.begin() + 3 + static_cast<long>(n)}, frame[3 + n] != 0};
  frames_.push_back(taken);
  // A data frame is answered on its own, whatever its more flag says; every other type is treated
  // as part of a message.
  if (taken.type == kData) return Respond("data", Json::Value(), taken.payload);
  message_.append(taken.payload.begin(), taken.payload.end());
  // Parts before the last one get no answer.
  if (taken.more) return {};
  Json::Value message;
  // Text that is no JSON object becomes null. It is still logged, and Execute answers it as a bad
  // request.
  if (!ParseJsonText(std::exchange(message_, {}), message) || !message.isObject()) message = Json::Value();
  messages_.push_back(message);
  return Respond(message.isObject() ? JsonToString(message["cmd"]) : std::string(), message, {});
}

// The search ends at the first fault that hits, so those behind it do not count down. With two
// faults for one request and skips of 0 and 1, the first hits on request 1, request 2 uses up the
// skip, and the second hits on request 3.
bool CSimWifiWriter::TakeFault(const std::string& request, SIM_WIFI_FAULT& fault) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->request.empty() && it->request != request) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    fault = *it;
    faults_.erase(it);
    return true;
  }
  return false;
}

std::vector<REPLY_PIECE> CSimWifiWriter::Respond(const std::string& request, const Json::Value& message,
                                                 const std::vector<uint8_t>& data) {
  SIM_WIFI_FAULT fault;
  const bool faulty = TakeFault(request, fault);
  FRAMES frames;
  // Leaves before Execute, as do the unplug, errcode and not-JSON faults, so the command has no
  // effect on the writer's state.
  if (faulty && fault.kind == WifiFault::kSilent) return {};
  if (faulty && fault.kind == WifiFault::kUnplug) {
    REPLY_PIECE gone;
    gone.disconnect = true;
    return {gone};
  }
  if (faulty && fault.kind == WifiFault::kErrcode) {
    Json::Value reply(Json::objectValue);
    reply["errcode"] = fault.value;
    if (fault.hexText) {
      char text[16];
      // The value 31 is sent as the text "0x1F" in place of the number.
      std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(fault.value));
      reply["errcode"] = text;
    }
    if (!fault.message.empty()) reply["errmsg"] = fault.message;
    frames = WriterFrames(kMessage, ReplyText(reply));
  } else if (faulty && fault.kind == WifiFault::kNotJson) {
    frames = WriterFrames(kMessage, "errcode=0");
  } else {
    const bool endless = faulty && fault.kind == WifiFault::kEndless;
    FRAMES further;
    const Json::Value reply = Execute(request, message, data, further);
    // A null reply means that no message is sent, as for "continue" and "break".
    if (!reply.isNull()) frames = WriterFrames(kMessage, ReplyText(reply), endless);
    // After an endless message no data frames follow, since the host is still waiting for the
    // message's end.
    if (!endless) frames.insert(frames.end(), further.begin(), further.end());
  }
  if (faulty && !frames.empty()) {
    std::vector<uint8_t>& first = frames.front();
    // Done on the finished frame, so the check byte is not computed again.
    if (fault.kind == WifiFault::kBadCheck) first.back() ^= 0xFF;
    if (fault.kind == WifiFault::kBadStart) first.front() = static_cast<uint8_t>(fault.value);
  }
  std::vector<REPLY_PIECE> pieces;
  for (std::vector<uint8_t>& frame : frames) pieces.push_back(REPLY_PIECE{std::move(frame)});
  // The pause stands before the first piece alone; the rest follow without one.
  if (faulty && fault.kind == WifiFault::kLate && !pieces.empty()) pieces.front().pauseMs = fault.pauseMs;
  return pieces;
}

Json::Value CSimWifiWriter::Execute(const std::string& request, const Json::Value& message,
                                    const std::vector<uint8_t>& data, FRAMES& further) {
  // Comes before the object check, because data frames carry a null message.
  if (request == "data") return TakeData(data);
  if (!message.isObject()) return Errcode(1, "bad request");
  if (request == "shakehand") {
    Json::Value reply = Ok();
    reply["devtype"] = settings_.devtype;
    reply["fwver"] = settings_.fwver;
    reply["romsize"] = Json::UInt(settings_.romsize);
    reply["writerid"] = settings_.writerid;
    return reply;
  }
  if (request == "download") {
    downloadType_ = JsonToString(message["filetype"]);
    if (downloadType_ != "writer" && downloadType_ != "device") return Errcode(2, "unknown file type");
    // A missing announcement of bytes is no error here: a negative length counts as 0.
    downloadLength_ = static_cast<size_t>(std::max<int64_t>(JsonToInt64(message["filelen"]), 0));
    staged_.clear();
    // With nothing to come the writer stays idle, so a data frame sent after all is answered with
    // error 4.
    phase_ = downloadLength_ == 0 ? Phase::kIdle : Phase::kDownload;
    return Ok();
  }
  if (request == "upload") return StartUpload(message, further);
  // The writer answers "continue" with the next data frame and "break" with nothing.
  if (request == "continue") {
    if (phase_ == Phase::kUpload) NextUploadFrames(further);
    return Json::Value();
  }
  if (request == "break") {
    // Bytes already staged stay until the next download clears them, but a device program whose
    // data had begun to arrive is already gone.
    phase_ = Phase::kIdle;
    return Json::Value();
  }
  if (request == "burn") return Burn(JsonToString(message["devlist"]));
  const std::string target = JsonToString(message["target"]);
  if (request == "get") {
    Json::Value reply = Ok();
    // A configured result replaces the whole answer, whatever target and items were asked for.
    if (!settings_.getResult.isNull()) {
      reply["result"] = settings_.getResult;
      return reply;
    }
    Json::Value& result = reply["result"] = Json::Value(Json::objectValue);
    const std::map<std::string, std::string>& held = items_[target];
    for (const Json::Value& name : message["items"]) {
      const auto found = held.find(JsonToString(name));
      // Items never set are answered with an empty text rather than an error.
      result[JsonToString(name)] = found == held.end() ? std::string() : found->second;
    }
    return reply;
  }
  if (request == "set") {
    const Json::Value& items = message["items"];
    if (!items.isObject()) return Errcode(3, "no items");
    // Items not named in the message keep their values.
    for (const std::string& name : items.getMemberNames()) items_[target][name] = JsonToString(items[name]);
    return Ok();
  }
  return Errcode(1, "unknown command");
}

Json::Value CSimWifiWriter::TakeData(const std::vector<uint8_t>& data) {
  if (phase_ != Phase::kDownload) return Errcode(4, "no download");
  // A writer overwrites its store as the data comes: the program it held is gone from the
  // first frame on, until one arrives whole.
  if (staged_.empty() && downloadType_ == "device") program_.clear();
  staged_.insert(staged_.end(), data.begin(), data.end());
  // The byte count decides the end, not the more flag: 300 bytes sent as 255 and 45 are complete
  // with the second frame.
  if (staged_.size() >= downloadLength_) {
    const bool firmware = downloadType_ == "writer";
    (firmware ? firmware_ : program_) = std::exchange(staged_, {});
    phase_ = Phase::kIdle;
    // The replug is queued rather than returned, so the transport sends the reply to the last data
    // frame first.
    if (firmware) Post({ReplugPiece(settings_.replugAfterUpdateMs)});
  }
  return Ok();
}

Json::Value CSimWifiWriter::StartUpload(const Json::Value& message, FRAMES& further) {
  const std::string target = JsonToString(message["target"]);
  const int module = ModuleOfTarget(target);
  if (target == "writer") {
    // The writer's memory is the program it holds for its modules.
    uploading_ = program_;
    // Fills up with 0xFF to the memory size; a program longer than that is uploaded whole.
    if (uploading_.size() < settings_.romsize) uploading_.resize(settings_.romsize, 0xFF);
  } else if (module >= 0) {
    uploading_ = modules_[static_cast<size_t>(module)];
  } else {
    return Errcode(5, "unknown target");
  }
  Json::Value reply = Ok();
  if (settings_.sendsDataLength) reply["datalen"] = Json::UInt(uploading_.size());
  uploadOffset_ = 0;
  uploadFrames_ = 0;
  // An empty memory has no data frames to send, so there is no upload to continue.
  phase_ = uploading_.empty() ? Phase::kIdle : Phase::kUpload;
  // The first data frame goes out right behind the reply; each "continue" then fetches the next.
  if (phase_ == Phase::kUpload) NextUploadFrames(further);
  return reply;
}

void CSimWifiWriter::NextUploadFrames(FRAMES& further) {
  // The message goes ahead of the data frame with this number, counted from 0; a negative setting
  // turns it off.
  if (settings_.uploadMessageAt >= 0 && uploadFrames_ == static_cast<size_t>(settings_.uploadMessageAt)) {
    for (std::vector<uint8_t>& frame : WriterFrames(kMessage, settings_.uploadMessage))
      further.push_back(std::move(frame));
  }
  // The last frame takes what is left: 600 bytes at 255 a frame go as 255, 255 and 90.
  const size_t piece = std::min(settings_.uploadFrameSize, uploading_.size() - uploadOffset_);
  further.push_back(WriterFrame(kData, uploading_.data() + uploadOffset_, piece, false));
  uploadOffset_ += piece;
  ++uploadFrames_;
  // Once the last byte is out, a further "continue" gets no answer.
  if (uploadOffset_ >= uploading_.size()) phase_ = Phase::kIdle;
}

Json::Value CSimWifiWriter::Burn(const std::string& modules) {
  // The list has one character for each module, and '1' selects it: "1010" burns the first and the
  // third.
  if (modules.size() != modules_.size()) return Errcode(6, "bad devlist");
  if (program_.empty()) return Errcode(7, "no program");
  for (size_t module = 0; module < modules_.size(); ++module) {
    if (modules[module] != '1') continue;
    // Each burn starts from blank memory, so nothing of the old program remains behind a shorter
    // new one; a longer one is cut at the memory's size.
    std::vector<uint8_t> memory = Blank();
    std::copy_n(program_.begin(), std::min(program_.size(), memory.size()), memory.begin());
    modules_[module] = std::move(memory);
  }
  std::string list;
  for (size_t i = 0; i < settings_.results.size(); ++i) {
    // The list comes from the settings, not from the burn. Where separators run out a comma is
    // used: results a, b and c with the single separator ';' give "a;b,c".
    if (i != 0) list += i - 1 < settings_.separators.size() ? settings_.separators[i - 1] : ',';
    list += settings_.results[i];
  }
  Json::Value reply = Ok();
  reply["reslist"] = list;
  return reply;
}

}  // namespace writersim

}  // namespace velmora
