/*
 * Turns calls to the server into JSON requests and reads the replies into the caller's records.
 * Most calls go through Call, which chains Post, ParseReply and CheckReply; Post wraps the request
 * in a Base64 envelope and hands it to Send. RequestWrite runs the same steps itself, because raw
 * program bytes follow the first line of its reply, and UploadLogFile sends plain bytes straight
 * through Send. The server calls clear the stored error first, so the error text belongs to the
 * latest call. Failure is returned as 0 or a null ticket.
 */
#include "writer/WriterWebAPI.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <tuple>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr char kApiPath[] = "controls/api_pm.php";
constexpr char kUploadPath[] = "controls/uploadlog.php";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineGroups = 19;  // 76 characters
constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr char kNoReplyText[] = "服务器无应答";
constexpr char kMalformedMemberText[] = "服务器应答数据错误: \"%s\"的类型不对";
constexpr char kServerCodeText[] = "错误代码: %lld";
constexpr char kPlainLoginWarning[] =
    "警告: 登录信息未加密, 将以明文发送到 %s; 请将 HomeURL 设为 https 地址!";
constexpr char kNoFileText[] = "File dont exist!";
constexpr char kNoMemoryText[] = "Not enough memory!";
constexpr char kReadFaultText[] = "File read fault!";

bool IsFilledText(const Json::Value& value) { return value.isString() && !value.asString().empty(); }

// Unsigned values are read directly, so a stamp above the signed 64-bit maximum keeps its value;
// anything else goes through JsonToInt64.
uint64_t StampOf(const Json::Value& value) {
  return value.isUInt64() ? value.asUInt64() : static_cast<uint64_t>(JsonToInt64(value));
}

// A text of the reply cut to the field, which keeps its terminating zero.
template <size_t N>
void CopyCut(const Json::Value& value, char (&field)[N]) {
  // The text ends at its first zero byte, if it has one. The limit of N - 1 leaves room for the
  // terminator: a field of 16 takes at most 15 bytes.
  const std::string text = JsonToString(value);
  const size_t length = Utf8CutLength(text.data(), strnlen(text.data(), text.size()), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The name of the first member of a write reply whose type the reply's use cannot take, or
// null when every member can be read as it is used.
const char* MalformedWriteMember(const Json::Value& reply) {
  // Null passes because JsonCpp reads any member of a null value as null, while looking up a name
  // in a text, number or array throws. The reply is const here, so these lookups do not add
  // members to it.
  const auto objectOrAbsent = [](const Json::Value& value) { return value.isNull() || value.isObject(); };
  if (!reply["req_token"].isString() && !reply["req_token"].isNumeric()) return "req_token";
  if (!objectOrAbsent(reply["body"])) return "body";
  const Json::Value& bodyData = reply["BodyData"];
  if (!objectOrAbsent(bodyData)) return "BodyData";
  if (bodyData.isObject()) {
    if (!objectOrAbsent(bodyData["BodyInfo"])) return "BodyInfo";
    if (!objectOrAbsent(bodyData["BodyPro"])) return "BodyPro";
  }
  // TakeProgram returns on the same test, so without a program the remaining members are not read
  // and need no check.
  if (!reply.isMember("program")) return nullptr;
  if (!reply["program"].isObject()) return "program";
  if (!objectOrAbsent(reply["ProgramConfig"])) return "ProgramConfig";
  const Json::Value& items = reply["ProgramData"];
  if (!items.isNull() && !items.isArray()) return "ProgramData";
  for (const Json::Value& item : items) {
    if (!item.isObject()) return "ProgramData";
  }
  return nullptr;
}

// The newer chip descriptions of a write reply.
void TakeBodyData(const Json::Value& reply, BODY_XML& body) {
  if (reply.isMember("body")) body.bodyName = JsonToString(reply["body"]["label"]);
  if (!reply.isMember("BodyData")) return;
  const Json::Value& data = reply["BodyData"];
  // Each of the two files is judged by its own stamp and replaced only by a strictly newer one:
  // with 100 stored, a reply stamped 100 changes nothing and 101 replaces both content and stamp.
  // The stored stamp is what AddStamps sends with the next request.
  for (auto [stamp, tree, file] : {std::tuple("ts_BodyInfo", "BodyInfo", &body.bodyFile),
                                   std::tuple("ts_BodyPro", "BodyPro", &body.proFile)}) {
    if (StampOf(data[stamp]) <= file->modifiedTime) continue;
    file->modifiedTime = StampOf(data[stamp]);
    file->json = data[tree];
  }
}

// The program of a write reply and the buffers whose bytes follow its first line.
void TakeProgram(const Json::Value& reply, std::string_view tail, PROGRAM_INFO& program) {
  // A reply without a program leaves the record untouched. Otherwise the description is replaced
  // as a whole, while buffers are merged by tag, so those the reply does not name keep their data.
  if (!reply.isMember("program")) return;
  program.description = reply["program"];
  program.programData = GetProgramConfig(reply);
  program.guid = JsonToString(program.description["guid"]);
  program.bodyName = JsonToString(program.description["body_name"]);
  for (const Json::Value& item : reply["ProgramData"]) {
    const std::string tag = JsonToString(item["tag"]);
    if (tag.empty()) continue;
    PROGRAM_BUFFER* buffer = program.FindBuffer(tag);
    if (buffer == nullptr) {
      buffer = program.buffers.emplace_back(std::make_unique<PROGRAM_BUFFER>()).get();
      buffer->name = tag;
    }
    const int64_t bytes = JsonToInt64(item["bytes"]);
    // Such an item leaves the buffer's data and stamp as they were and takes nothing from the
    // tail. The test for zero or less comes first, so the cast to unsigned sees only positive
    // numbers.
    if (bytes <= 0 || static_cast<uint64_t>(bytes) > tail.size() || bytes > INT32_MAX) continue;
    buffer->size = static_cast<uint32_t>(bytes);
    buffer->stamp = JsonToInt64(item["timestamp"]);
    buffer->sourceFile = JsonToString(item["file"]);
    // The bytes lie back to back in the order of the items. With a tail of 150 bytes and items of
    // 100 and 50, the first takes bytes 0 to 99 and the second 100 to 149.
    buffer->data.assign(tail.begin(), tail.begin() + bytes);
    tail.remove_prefix(static_cast<size_t>(bytes));
  }
}

// Releases a foundation object at the end of a scope.
struct Releaser {
  // std::unique_ptr does not call its deleter for a null pointer, so no check is needed.
  void operator()(IUnknown* object) const { object->Release(); }
};

}  // namespace

std::string Base64Encode(const uint8_t* bytes, size_t count) {
  std::string text;
  // Four characters for each three bytes, two for the line break after each 57 bytes (19 groups of
  // three), and four for a padded last group.
  text.reserve(count / 3 * 4 + count / 57 * 2 + 4);
  size_t groupsOnLine = 0;
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t bits = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(bits >> shift) & 0x3F];
    // The break follows each full line, even when no more text comes: 57 bytes give 76 characters
    // and a trailing line break.
    if (++groupsOnLine == kLineGroups) {
      text += "\r\n";
      groupsOnLine = 0;
    }
  }
  // One or two bytes are left over and the missing ones count as zero. The single byte 0x4D gives
  // "TQ==", and 0x4D 0x61 gives "TWE=".
  if (i < count) {
    const bool two = i + 1 < count;
    const uint32_t bits = bytes[i] << 16 | (two ? bytes[i + 1] << 8 : 0);
    text += kAlphabet[(bits >> 18) & 0x3F];
    text += kAlphabet[(bits >> 12) & 0x3F];
    text += two ? kAlphabet[(bits >> 6) & 0x3F] : '=';
    text += '=';
  }
  return text;
}

// Returns an empty string when there is nothing to encode, which Post treats as a failure.
std::string MakeRequestEnvelope(const Json::Value& request) {
  const std::string text = JsonToCompactText(request);
  std::string encoded = Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (encoded.empty()) return {};
  // Happens when the text fills its last line exactly, as 57 bytes do. Just the final character
  // becomes a space; the carriage return before it stays.
  if (encoded.back() == '\r' || encoded.back() == '\n') encoded.back() = ' ';
  // Padding is sent as '#', so "TQ==" goes out as "TQ##". The marker is put in front afterwards
  // and is not touched by this.
  std::replace(encoded.begin(), encoded.end(), '=', '#');
  Json::Value envelope;
  envelope["data"] = kRequestEnvelopeMarker + encoded;
  return JsonToCompactText(envelope);
}

CWriterWebAPI::CWriterWebAPI(IWriterManager* owner) : owner_(owner) {}

// The progress procedure and its user pointer are kept for the requests made later, so what the
// pointer refers to must outlive them.
CWriterWebAPI::CWriterWebAPI(const EXECUTOR_INFO& writer, HTTP_PROGRESS_PROC progress, void* user)
    : owner_(writer.owner),
      writerId_(writer.writerId),
      toolVersion_(writer.toolVersion),
      firmwareVersion_(writer.firmwareVersion),
      protocolName_(writer.protocolName),
      dataCatalog_(writer.dataCatalog),
      progress_(progress),
      user_(user) {}

// Asked of the owner at each use and not stored, so a login made after this object was built is
// seen.
const LOGIN_INFO* CWriterWebAPI::LoginRecord() const {
  return owner_ != nullptr ? owner_->GetLoginInfo() : nullptr;
}

bool CWriterWebAPI::HasLogin() const {
  const LOGIN_INFO* login = LoginRecord();
  return login != nullptr && !login->token.empty();
}

Json::Value CWriterWebAPI::NewRequest(const char* method) const {
  Json::Value request(Json::objectValue);
  request["Qnum"] = kServerClientNumber;
  request["method"] = method;
  return request;
}

// Overwrites members of the same names, so in RequestWrite these values win over what the caller's
// request held. Without a login the token is sent empty.
void CWriterWebAPI::AddCommonFields(Json::Value& request) const {
  const LOGIN_INFO* login = LoginRecord();
  request["login_token"] = login != nullptr ? login->token : std::string();
  request["writer_id"] = writerId_;
  request["tool_ver"] = toolVersion_;
  request["firm_ver"] = firmwareVersion_;
  request["com_prot"] = protocolName_;
  request["data_catalog"] = dataCatalog_;
}

int CWriterWebAPI::Send(const std::string& url, std::span<const uint8_t> body, std::vector<uint8_t>& reply) {
  HTTP_ERROR error;
  int result;
  // A transport that has been set takes the place of the HTTP client; it is not given the progress
  // procedure.
  if (transport_) {
    result = transport_(url, body, reply, error);
  } else {
    CHttpClient client;
    result = client.Request(url.c_str(), body, reply, progress_, user_);
    // The error must be taken over here, as the client is destroyed at the end of this block.
    error = client.LastError();
  }
  if (result == HTTP_RESULT_OK) return 1;
  SetErrorText(error.code, error.text);
  return 0;
}

int CWriterWebAPI::Post(const Json::Value& request, std::vector<uint8_t>& reply) {
  const std::string envelope = MakeRequestEnvelope(request);
  if (envelope.empty()) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(envelope.data());
  if (!Send(GetHomeUrl(kApiPath), {bytes, envelope.size()}, reply)) return 0;
  if (reply.empty()) {
    SetErrorText(WRITER_E_BAD_REPLY, kNoReplyText);
    return 0;
  }
  // A UTF-8 byte order mark is dropped so that parsing starts at the JSON itself. The size test
  // keeps the comparison from reading past a reply shorter than three bytes.
  if (reply.size() > 2 && std::equal(std::begin(kByteOrderMark), std::end(kByteOrderMark), reply.begin())) {
    reply.erase(reply.begin(), reply.begin() + 3);
  }
  return 1;
}

void CWriterWebAPI::WarnOfPlainLogin(const std::string& url) const {
  // The first seven characters are compared without regard to case; an https address already
  // differs at the fifth. This only informs the host, and the login goes on. The event uses writer
  // number 0.
  if (CompareNoCaseN(url.c_str(), "http://", 7) != 0 || owner_ == nullptr || owner_->GetUser() == nullptr)
    return;
  const std::string text = FormatText(kPlainLoginWarning, url.c_str());
  owner_->GetUser()->OnEvent(0, WCOM_EVENT_MESSAGE, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

// Reads from begin up to but not including end, which lets RequestWrite pass just the first line.
// Anything but an object is refused, because the callers look up members by name.
int CWriterWebAPI::ParseReply(const char* begin, const char* end, Json::Value& reply) {
  if (!ParseJsonText({begin, static_cast<size_t>(end - begin)}, reply) || !reply.isObject()) {
    SetErrorCode(WRITER_E_BAD_REPLY);
    return 0;
  }
  return 1;
}

int CWriterWebAPI::CheckReply(Json::Value& reply) {
  // Converts the whole reply in place before any text is taken from it, so the error message and
  // the members the callers read later are already converted.
  JsonUtf8ToAnsi(reply);
  // Lookups through a const reference do not insert missing members, as they would on the reply
  // itself.
  const Json::Value& fields = reply;
  const int64_t code = JsonToInt64(fields["errorCode"]);
  if (code == 0) return 1;
  const Json::Value& message = fields["errorMsg"];
  if (message.isString() && !message.asString().empty()) {
    SetErrorText(WRITER_E_SERVER_ERROR, message.asString());
  } else {
    SetError(WRITER_E_SERVER_ERROR, kServerCodeText, static_cast<long long>(code));
  }
  return 0;
}

int CWriterWebAPI::Call(const Json::Value& request, Json::Value& reply) {
  std::vector<uint8_t> bytes;
  if (!Post(request, bytes)) return 0;
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  // CheckReply runs only on a reply that has been parsed into an object.
  return ParseReply(text, text + bytes.size(), reply) && CheckReply(reply);
}

int CWriterWebAPI::Login(const char* user, const char* password, LOGIN_INFO& login) {
  ResetError();
  if (IsBadText(user) || IsBadText(password)) return InvalidArgument(0);
  Json::Value request = NewRequest("ts_login_ex");
  request["user_id"] = user;
  request["user_pwd"] = password;
  // Comes before Call, so the host hears of it before the password is sent.
  WarnOfPlainLogin(GetHomeUrl(kApiPath));
  Json::Value reply;
  if (!Call(request, reply)) return 0;
  // Without a token no later request could be made: a failed login, not an empty one.
  const std::string token = JsonToString(reply["login_token"]);
  if (token.empty()) {
    // The server may explain a refusal in errorMsg while its errorCode is 0, which CheckReply lets
    // pass; that text is then the reason given. From here on the caller's login record is filled,
    // and on an earlier return it is unchanged.
    const std::string reason = JsonToString(reply["errorMsg"]);
    if (reason.empty()) {
      SetErrorCode(WRITER_E_BAD_REPLY);
    } else {
      SetErrorText(WRITER_E_SERVER_ERROR, reason);
    }
    return 0;
  }
  login.token = token;
  login.userId = user;
  // The executors read members of it: anything but an object stands for none.
  login.customer = reply["customer"].isObject() ? reply["customer"] : Json::Value();
  return 1;
}

// Without a token it fails before anything is sent.
int CWriterWebAPI::CallWithLogin(const char* method, Json::Value& reply) {
  ResetError();
  if (!HasLogin()) return InvalidArgument(0);
  Json::Value request = NewRequest(method);
  AddCommonFields(request);
  return Call(request, reply);
}

int CWriterWebAPI::ListFirmwareVersions(Json::Value& items) {
  Json::Value reply;
  if (!CallWithLogin("ts_list_firm_ver", reply)) return 0;
  items = reply["items"];
  return 1;
}

int CWriterWebAPI::ListPrograms(Json::Value& bodies, Json::Value& programs) {
  Json::Value reply;
  if (!CallWithLogin("ts_list_program", reply)) return 0;
  bodies = reply["bodys"];
  programs = reply["programs"];
  return 1;
}

// Needs no login and sends no token, so the write log's upload thread can report while nobody is
// logged in. UploadLogs deletes its rows after a 1 from here, which requires a parsed reply whose
// error code is 0.
int CWriterWebAPI::WriterReport(const Json::Value& records) {
  ResetError();
  Json::Value request = NewRequest("ts_writer_report");
  request["type"] = 1;
  request["content"] = records;
  Json::Value reply;
  return Call(request, reply);
}

// Tells the server which versions are already held. Buffer stamps are keyed by the same tags under
// which TakeProgram files the buffers.
void CWriterWebAPI::AddStamps(Json::Value& request, const PROGRAM_INFO& program, const BODY_XML& body) const {
  Json::Value& stamps = request["timestamp"] = Json::objectValue;
  stamps["BodyInfo"] = Json::UInt64(body.bodyFile.modifiedTime);
  stamps["BodyPro"] = Json::UInt64(body.proFile.modifiedTime);
  for (const auto& buffer : program.buffers) stamps[buffer->name] = static_cast<Json::UInt64>(buffer->stamp);
}

std::unique_ptr<WRITE_TICKET> CWriterWebAPI::RequestWrite(Json::Value& request, PROGRAM_INFO& program,
                                                          BODY_XML& body) {
  ResetError();
  // The checks read through a const reference so that they add no empty members to the caller's
  // request. The object test comes before the lookups, which would throw on a text or an array.
  const Json::Value& asked = request;
  if (!HasLogin() || !request.isObject() ||
      !(IsFilledText(asked["p_guid"]) || IsFilledText(asked["design_guid"])) ||
      JsonToInt64(asked["write_num"]) < 0) {
    return InvalidArgument(nullptr);
  }
  // The additions go into a copy, so when Post fails the caller's request is as it was.
  Json::Value call = request;
  call["Qnum"] = kServerClientNumber;
  call["method"] = "ts_request_write";
  AddCommonFields(call);
  AddStamps(call, program, body);
  std::vector<uint8_t> bytes;
  if (!Post(call, bytes)) return nullptr;

  const auto* text = reinterpret_cast<const char*>(bytes.data());
  // The first line feed ends the JSON and the rest is raw program data. In a reply of 200 bytes
  // with the line feed at offset 40, the JSON is bytes 0 to 39 and the tail is the last 159.
  // Without a line feed the whole reply is JSON and the tail is empty. The tail points into bytes,
  // which must therefore live until TakeProgram has copied from it.
  const auto* lineEnd = static_cast<const char*>(std::memchr(text, '\n', bytes.size()));
  const std::string_view tail = lineEnd == nullptr
                                    ? std::string_view()
                                    : std::string_view(lineEnd + 1, text + bytes.size() - lineEnd - 1);
  // From here on request holds the reply instead of the question, even if a later check fails.
  request.clear();
  if (!ParseReply(text, lineEnd == nullptr ? text + bytes.size() : lineEnd, request) ||
      !CheckReply(request) || !request.isMember("req_token")) {
    return nullptr;
  }
  // Checked whole before anything is taken, so a malformed reply leaves the records as they were.
  if (const char* member = MalformedWriteMember(request)) {
    SetError(WRITER_E_BAD_REPLY, kMalformedMemberText, member);
    return nullptr;
  }
  auto ticket = std::make_unique<WRITE_TICKET>();
  CopyCut(request["req_token"], ticket->token);
  // Clamped before narrowing, so 3000000000 becomes 2147483647 and does not wrap to a negative
  // count.
  ticket->writeNum =
      static_cast<int32_t>(std::clamp<int64_t>(JsonToInt64(request["write_num"]), INT32_MIN, INT32_MAX));
  TakeBodyData(request, body);
  TakeProgram(request, tail, program);
  return ticket;
}

int CWriterWebAPI::DownloadFinish(std::unique_ptr<WRITE_TICKET> ticket, int32_t result,
                                  WRITE_FINISH_MACS& range) {
  ResetError();
  if (!HasLogin() || ticket == nullptr || ticket->token[0] == '\0') return InvalidArgument(0);
  Json::Value request = NewRequest("ts_download_finish");
  AddCommonFields(request);
  // The length is bounded by the array, so reading stops there even without a terminating zero.
  request["req_token"] = std::string(ticket->token, strnlen(ticket->token, sizeof ticket->token));
  request["result"] = result;
  Json::Value reply;
  if (!Call(request, reply)) return 0;
  CopyCut(reply["mac_begin"], range.macBegin);
  CopyCut(reply["mac_end"], range.macEnd);
  return 1;
}

int CWriterWebAPI::UploadLogFile(const char* header, const char* path) {
  ResetError();
  if (path == nullptr) {
    SetErrorText(ERROR_FILE_NOT_FOUND, kNoFileText);
    return InvalidArgument(0);
  }
  // The holder releases the archive on each return below, including the failed ones.
  const std::unique_ptr<IQZFileArchive, Releaser> file(CreateFileArchive(path, 0, kArchiveRaw, 0));
  uint64_t size = 0;
  if (!file || FAILED(file->GetSize(&size))) {
    SetErrorText(ERROR_FILE_NOT_FOUND, kNoFileText);
    return 0;
  }
  // An empty file counts as uploaded and nothing is sent.
  if (size == 0) return 1;
  std::vector<uint8_t> body;
  try {
    // A file over 4 GB is reported like a failed allocation. The limit also means that the 32-bit
    // count in the read loop cannot lose bits.
    if (size > UINT32_MAX) throw std::bad_alloc();
    body.resize(kUploadHeaderSize + size);
  } catch (const std::bad_alloc&) {
    SetErrorText(ERROR_NOT_ENOUGH_MEMORY, kNoMemoryText);
    return 0;
  }
  // resize has filled the body with zeros, so a short header is padded with them, and a longer one
  // is cut at kUploadHeaderSize.
  if (header != nullptr) std::memcpy(body.data(), header, strnlen(header, kUploadHeaderSize));
  for (uint64_t done = 0; done < size;) {
    uint32_t count = static_cast<uint32_t>(size - done);
    // count goes in as the bytes still wanted and comes back as the bytes read, which may be
    // fewer: of 10000 bytes, a first read of 4096 leaves 5904 for the next. A read of zero bytes
    // must fail here, or the loop would not end.
    if (FAILED(file->ReadBytes(body.data() + kUploadHeaderSize + done, &count)) || count == 0) {
      SetErrorText(ERROR_READ_FAULT, kReadFaultText);
      return 0;
    }
    done += count;
  }
  std::vector<uint8_t> reply;
  // Success means that the transfer went through; the content of the reply is not looked at.
  return Send(GetHomeUrl(kUploadPath), body, reply);
}

}  // namespace velmora
