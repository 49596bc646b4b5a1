/*
 * Plays the station's server side of the API from data held in memory. Load fills the accounts,
 * bodies, programs and firmware list from JSON, and Answer turns a call into a reply. A login
 * hands out a token that listing and writing must bring back; a write request then takes writes
 * from a program and opens a ticket, which the finishing call closes. The server's threads share
 * this state under one mutex: Login and WriterReport lock it themselves, while the other call
 * methods run under the lock that Answer holds.
 */
#include "testkit/PmCatalogue.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace velmora {

namespace testkit {

namespace {

// A refusal is an ordinary reply with a nonzero errorCode and no tail; this catalogue uses the
// codes 1 to 8, and 0 means success.
PmReply Refusal(int code, const char* message) {
  PmReply reply;
  reply.json["errorCode"] = code;
  reply.json["errorMsg"] = message;
  return reply;
}

PmReply Success() {
  PmReply reply;
  reply.json["errorCode"] = 0;
  return reply;
}

// Reading a missing member gives null, so an absent field and one of the wrong type both come out
// as an empty string and callers need no check of their own.
std::string Text(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// The type check comes first because asInt64 throws on a string or an out-of-range number; such
// values count as 0 here.
int64_t Integer(const Json::Value& value) { return value.isInt64() ? value.asInt64() : 0; }

// A negative number is no UInt64 and so reads as 0 as well.
uint64_t Unsigned(const Json::Value& value) { return value.isUInt64() ? value.asUInt64() : 0; }

// Looking up a name in a JSON value that is no object fails, hence the check. A stamp the client
// did not send is 0, which makes data with any positive stamp newer than the client's.
uint64_t Stamp(const Json::Value& stamps, const std::string& name) {
  return stamps.isObject() ? Unsigned(stamps[name]) : 0;
}

// Case does not matter, but an empty GUID equals nothing, not even another empty one. Without
// that, a call lacking design_guid would match the first program that lacks one too.
bool SameGuid(const std::string& a, const std::string& b) {
  return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Appends one byte for each pair of digits: "0aff" gives 0x0a, then 0xff. An empty string is valid
// and adds nothing; after a failure the bytes read so far stay in the output.
bool HexToBytes(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) return false;
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

// Fails only when the file cannot be opened; an empty file loads as zero bytes.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool LoadBuffer(const Json::Value& item, const std::string& folder, PmBuffer* buffer, std::string* error) {
  buffer->tag = Text(item["tag"]);
  buffer->file = Text(item["file"]);
  // The default of 1 is above the 0 of a client that names no stamp, so such a client is sent the
  // buffer. A stamp of 0 in the catalogue would keep it from ever being sent.
  buffer->stamp = item.isMember("timestamp") ? Unsigned(item["timestamp"]) : 1;
  // Inline hex wins over a path when both are given; the path is taken relative to the catalogue's
  // folder.
  const bool loaded = item.isMember("hex") ? HexToBytes(Text(item["hex"]), &buffer->bytes)
                                           : ReadFile(folder + "/" + Text(item["path"]), &buffer->bytes);
  if (!loaded) *error = "unreadable data of buffer \"" + buffer->tag + "\"";
  return loaded;
}

bool LoadProgram(const Json::Value& item, const std::string& folder, PmProgram* program, std::string* error) {
  program->guid = Text(item["guid"]);
  program->designGuid = Text(item["design_guid"]);
  program->bodyName = Text(item["body_name"]);
  program->description = item["program"];
  program->config = item["ProgramConfig"];
  program->listing = item["listing"];
  program->macBegin = Text(item["mac_begin"]);
  program->macEnd = Text(item["mac_end"]);
  // Without a usable number the default of PmProgram stays.
  if (item["writes_left"].isInt()) program->writesLeft = item["writes_left"].asInt();
  // The GUID is required because AddProgram replaces by it and tickets refer to their program by
  // it.
  if (program->guid.empty()) {
    *error = "a program without \"guid\"";
    return false;
  }
  for (const Json::Value& buffer : item["buffers"]) {
    // The buffer is filled in place, so a failure leaves a half-read program behind, which Load
    // drops without adding it.
    if (!LoadBuffer(buffer, folder, &program->buffers.emplace_back(), error)) return false;
  }
  return true;
}

// A program file's header as the station's loader reads it: the last 1024-byte block of the
// image, when it holds a full header (big-endian checksum at offset 20, format version at 24).
struct FILE_HEADER {
  uint16_t checksum;
  uint8_t version;
};

std::optional<FILE_HEADER> ReadFileHeader(const std::string& bytes) {
  constexpr size_t kBlock = 1024;
  constexpr size_t kFullHeader = 25;
  constexpr size_t kChecksum = 20;
  constexpr size_t kVersion = 24;
  // Integer division rounds down to a block start: 2500 bytes give 2 * 1024 = 2048, leaving 452
  // bytes, enough for a header. With 2048 bytes nothing is left after that offset, so there is no
  // header.
  const size_t at = bytes.size() / kBlock * kBlock;
  if (bytes.size() - at < kFullHeader) return std::nullopt;
  // The cast to unsigned matters where char is signed: a byte of 0x80 or more would turn negative
  // and overwrite the high half of the checksum with ones. Bytes 0x12 and 0x34 make 0x1234.
  const auto byte = [&](size_t offset) { return static_cast<uint8_t>(bytes[at + offset]); };
  return FILE_HEADER{static_cast<uint16_t>(byte(kChecksum) << 8 | byte(kChecksum + 1)), byte(kVersion)};
}

// What the server knows of a program from its file, as a station that loaded the file would
// describe it: its size, and the checksum and format version of its header, in the program
// list and in the program data that a write request hands out. What the catalogue gives stays.
void DescribeProgramFile(PmProgram& program) {
  const auto file = std::find_if(program.buffers.begin(), program.buffers.end(),
                                 [](const PmBuffer& buffer) { return buffer.tag == "program"; });
  if (file == program.buffers.end()) return;
  const auto fill = [](Json::Value& object, const char* name, const Json::Value& value) {
    if (!object.isMember(name)) object[name] = value;
  };
  // The members below can be set only on an object, so any other listing is replaced by an empty
  // one.
  if (!program.listing.isObject()) program.listing = Json::Value(Json::objectValue);
  fill(program.listing, "file_size", Json::UInt64(file->bytes.size()));
  const std::optional<FILE_HEADER> header = ReadFileHeader(file->bytes);
  // A file too short for a header still gets its size listed, but no checksum or version.
  if (!header) return;
  fill(program.listing, "file_checksum", header->checksum);
  fill(program.listing, "file_fmtver", header->version);
  if (program.config.isObject() && program.config["HexData"].isObject())
    fill(program.config["HexData"], "checksum", header->checksum);
}

}  // namespace

void CPmCatalogue::AddAccount(const PmAccount& account) {
  std::lock_guard lock(mutex_);
  accounts_.push_back(account);
}

void CPmCatalogue::AddBody(const PmBody& body) {
  std::lock_guard lock(mutex_);
  bodies_.push_back(body);
}

void CPmCatalogue::AddProgram(const PmProgram& program) {
  std::lock_guard lock(mutex_);
  // A program with the same GUID is replaced, not merged: the new one goes to the end of the list
  // and brings its own count of writes left.
  std::erase_if(programs_, [&](const PmProgram& old) { return SameGuid(old.guid, program.guid); });
  // The description is added to the stored copy; the caller's program stays as it was.
  DescribeProgramFile(programs_.emplace_back(program));
}

void CPmCatalogue::SetFirmwareList(const Json::Value& items) {
  std::lock_guard lock(mutex_);
  firmware_ = items;
}

// Takes no lock itself, since each Add call does. When a program fails to load, whatever was added
// before it stays in the catalogue.
bool CPmCatalogue::Load(const Json::Value& catalogue, const std::string& folder, std::string* error) {
  for (const Json::Value& item : catalogue["accounts"]) {
    AddAccount({Text(item["user"]), Text(item["password"]), item["customer"]});
  }
  if (catalogue.isMember("firmware")) SetFirmwareList(catalogue["firmware"]);
  for (const Json::Value& item : catalogue["bodies"]) {
    AddBody({Text(item["name"]), item["BodyInfo"], Unsigned(item["ts_BodyInfo"]), item["BodyPro"],
             Unsigned(item["ts_BodyPro"])});
  }
  for (const Json::Value& item : catalogue["programs"]) {
    PmProgram program;
    if (!LoadProgram(item, folder, &program, error)) return false;
    AddProgram(program);
  }
  return true;
}

PmReply CPmCatalogue::Answer(const Json::Value& call) {
  // The order of the tests matters: members can be read only from an object, and asInt throws on
  // text that is no number.
  if (!call.isObject() || !call["Qnum"].isInt() || call["Qnum"].asInt() != kPmClientNumber) {
    return Refusal(7, "客户端未授权");
  }
  const std::string method = Text(call["method"]);
  // These two calls need no login and lock the mutex themselves, so they must be handled before
  // the lock below is taken.
  if (method == "ts_login_ex") return Login(call);
  if (method == "ts_writer_report") return WriterReport(call);

  std::lock_guard lock(mutex_);
  const std::string token = Text(call["login_token"]);
  // A call without a token looks for an empty string, which NewToken never produces. The lock
  // stays held until the reply is built, so the methods called below must not take it again.
  if (std::find(logins_.begin(), logins_.end(), token) == logins_.end()) return Refusal(2, "请先登录");
  if (method == "ts_list_firm_ver") {
    PmReply reply = Success();
    reply.json["items"] = firmware_;
    return reply;
  }
  if (method == "ts_list_program") return ListPrograms();
  if (method == "ts_request_write") return RequestWrite(call);
  if (method == "ts_download_finish") return DownloadFinish(call);
  return Refusal(6, "未知方法");
}

PmReply CPmCatalogue::Login(const Json::Value& call) {
  std::lock_guard lock(mutex_);
  const std::string user = Text(call["user_id"]);
  const std::string password = Text(call["user_pwd"]);
  for (const PmAccount& account : accounts_) {
    if (account.user != user || account.password != password) continue;
    PmReply reply = Success();
    // Every login adds a token and none is removed, so earlier logins of the same user stay valid.
    reply.json["login_token"] = logins_.emplace_back(NewToken());
    reply.json["customer"] = account.customer.isObject() ? account.customer : Json::Value(Json::objectValue);
    return reply;
  }
  return Refusal(1, "用户名或密码错误");
}

PmReply CPmCatalogue::ListPrograms() const {
  PmReply reply = Success();
  Json::Value& bodys = reply.json["bodys"] = Json::arrayValue;
  for (const PmBody& body : bodies_) bodys.append(Json::Value(Json::objectValue))["label"] = body.name;
  Json::Value& programs = reply.json["programs"] = Json::arrayValue;
  for (const PmProgram& program : programs_) {
    // The listing is copied first and the identifiers set afterwards, so these win over members of
    // the same name in the listing.
    Json::Value entry = program.listing.isObject() ? program.listing : Json::Value(Json::objectValue);
    entry["guid"] = program.guid;
    entry["design_guid"] = program.designGuid;
    entry["body_label"] = program.bodyName;
    programs.append(entry);
  }
  return reply;
}

PmReply CPmCatalogue::RequestWrite(const Json::Value& call) {
  PmProgram* program = FindProgramLocked(call);
  if (program == nullptr) return Refusal(3, "程序不存在");
  if (program->writesLeft <= 0) return Refusal(4, "烧录次数已用完");
  const int64_t asked = Integer(call["write_num"]);
  // With 10 writes left, asking for 3 grants 3, asking for 20 grants 10, and asking for 0 or
  // nothing grants all 10. The minimum is taken in 64 bits, so a huge request is not cut down to
  // int before it is compared.
  const int granted =
      asked <= 0 ? program->writesLeft : static_cast<int>(std::min<int64_t>(asked, program->writesLeft));
  // The writes are used up by the request itself; DownloadFinish gives none back, whatever result
  // it is told.
  program->writesLeft -= granted;
  const PmTicket& ticket = tickets_.emplace_back(PmTicket{NewToken(), program->guid, granted});

  PmReply reply = Success();
  reply.json["req_token"] = ticket.token;
  reply.json["write_num"] = granted;
  const Json::Value& stamps = call["timestamp"];
  // A program whose body is not in the catalogue is still granted, just without body members in
  // the reply.
  if (const PmBody* body = FindBodyLocked(program->bodyName)) {
    reply.json["body"]["label"] = body->name;
    Json::Value data(Json::objectValue);
    // Data goes out only when strictly newer: with a stamp of 5 here, a client holding 4 gets it
    // and one holding 5 does not.
    if (body->infoStamp > Stamp(stamps, "BodyInfo")) {
      data["ts_BodyInfo"] = Json::UInt64(body->infoStamp);
      data["BodyInfo"] = body->info;
    }
    if (body->proStamp > Stamp(stamps, "BodyPro")) {
      data["ts_BodyPro"] = Json::UInt64(body->proStamp);
      data["BodyPro"] = body->pro;
    }
    if (!data.empty()) reply.json["BodyData"] = data;
  }
  Json::Value& description = reply.json["program"] =
      program->description.isObject() ? program->description : Json::Value(Json::objectValue);
  description["guid"] = program->guid;
  description["body_name"] = program->bodyName;
  if (!program->config.isNull()) reply.json["ProgramConfig"] = program->config;
  Json::Value& items = reply.json["ProgramData"] = Json::arrayValue;
  for (const PmBuffer& buffer : program->buffers) {
    if (buffer.stamp <= Stamp(stamps, buffer.tag)) continue;
    Json::Value& item = items.append(Json::Value(Json::objectValue));
    item["tag"] = buffer.tag;
    item["bytes"] = static_cast<Json::UInt64>(buffer.bytes.size());
    item["timestamp"] = Json::UInt64(buffer.stamp);
    item["file"] = buffer.file;
    // The raw bytes follow one another in the order of the items, and each item's "bytes" tells
    // where to cut: with 10 and 20 bytes, the second buffer starts at offset 10 of a tail of 30. A
    // skipped buffer must therefore add neither item nor bytes.
    reply.tail += buffer.bytes;
  }
  return reply;
}

PmReply CPmCatalogue::DownloadFinish(const Json::Value& call) {
  const std::string token = Text(call["req_token"]);
  // Finished tickets are passed over, so a token works once and a second report with it is
  // refused.
  auto ticket = std::find_if(tickets_.begin(), tickets_.end(),
                             [&](const PmTicket& t) { return !t.finished && t.token == token; });
  if (ticket == tickets_.end()) return Refusal(5, "无效的烧录凭证");
  ticket->finished = true;
  ticket->result = Integer(call["result"]);
  PmReply reply = Success();
  // The program may have been replaced since the ticket was issued; if its GUID is no longer
  // found, both addresses are sent empty and the call still succeeds.
  auto program = std::find_if(programs_.begin(), programs_.end(),
                              [&](const PmProgram& p) { return p.guid == ticket->programGuid; });
  reply.json["mac_begin"] = program == programs_.end() ? "" : program->macBegin;
  reply.json["mac_end"] = program == programs_.end() ? "" : program->macEnd;
  return reply;
}

PmReply CPmCatalogue::WriterReport(const Json::Value& call) {
  const Json::Value& content = call["content"];
  // An empty array is accepted and adds nothing; the records are kept as they come, without a
  // check of their content.
  if (!content.isArray()) return Refusal(8, "上报数据错误");
  std::lock_guard lock(mutex_);
  for (const Json::Value& record : content) reports_.push_back(record);
  return Success();
}

void CPmCatalogue::KeepUpload(const std::string& body) {
  std::lock_guard lock(mutex_);
  uploads_.push_back(body);
}

// Returns a copy made under the lock, so a test can read it while connections add more.
std::vector<Json::Value> CPmCatalogue::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<std::string> CPmCatalogue::Uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

std::vector<PmTicket> CPmCatalogue::Tickets() const {
  std::lock_guard lock(mutex_);
  return tickets_;
}

// Hands out a copy showing the writes left at this moment. It locks the mutex, so code already
// under the lock uses FindProgramLocked.
std::optional<PmProgram> CPmCatalogue::FindProgram(const std::string& guid) const {
  std::lock_guard lock(mutex_);
  for (const PmProgram& program : programs_) {
    if (SameGuid(program.guid, guid)) return program;
  }
  return std::nullopt;
}

// Two passes let a match by GUID anywhere in the list win over an earlier program that matches
// only by design GUID. The pointer leads into programs_ and holds only while the caller keeps the
// lock.
PmProgram* CPmCatalogue::FindProgramLocked(const Json::Value& call) {
  const std::string guid = Text(call["p_guid"]);
  const std::string design = Text(call["design_guid"]);
  for (PmProgram& program : programs_) {
    if (SameGuid(program.guid, guid)) return &program;
  }
  for (PmProgram& program : programs_) {
    if (SameGuid(program.designGuid, design)) return &program;
  }
  return nullptr;
}

const PmBody* CPmCatalogue::FindBodyLocked(const std::string& name) const {
  for (const PmBody& body : bodies_) {
    if (strcasecmp(body.name.c_str(), name.c_str()) == 0) return &body;
  }
  return nullptr;
}

// Builds 2 + 14 + 16 = 32 characters, and the array has one more for the ending null. The serial
// keeps tokens of one catalogue apart, the object's address those of catalogues living side by
// side. Callers hold the mutex while the serial is raised.
std::string CPmCatalogue::NewToken() {
  char token[33];
  std::snprintf(token, sizeof token, "5e%014llx%016llx", static_cast<unsigned long long>(++tokenSerial_),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  return token;
}

}  // namespace testkit

}  // namespace velmora
