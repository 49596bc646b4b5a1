// "program.load" of the wireless executor: a local file described as an opaque block, or a
// server program, analysed into the download context and shown in the "program" view.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "program/OptionTables.h"
#include "program/ProgramDescription.h"
#include "wifi/MacRange.h"
#include "wifi/WifiExecutor.h"
#include "writer/FileUtils.h"
#include "writer/LoginInfo.h"
#include "writer/ViewDocument.h"
#include "writer/WriterDataAccess.h"

namespace velmora::wifi {

namespace {

// The customer type whose writes the server counts: it may not ask for unlimited ones.
constexpr int64_t kCountedCustomer = 2;

}  // namespace

// "program_id" is a file path for a local program and the server's id for source "net". Both ways
// end in AnalyseProgram, which tells them apart by whether a ticket comes along.
int CWifiExecutor::ProgramLoad(int checkOnly, const Json::Value& request, Json::Value& result) {
  const bool server = CompareNoCase(JsonToString(request["source"]).c_str(), "net") == 0;
  const std::string programId = JsonToString(request["program_id"]);
  const int64_t writeNum = JsonToInt64(request["write_num"]);
  if (checkOnly != 0) {
    if (programId.empty() || writeNum < 0) return CheckRefused(0, result);
    if (!server) return 1;
    const LOGIN_INFO* login = GetWriter()->GetOwner()->GetLoginInfo();
    // A count of 0 stands for unlimited writes, which a counted customer may not have. Without a
    // login this test is passed over, and the next one answers that a login is required.
    if (writeNum == 0 && login != nullptr &&
        JsonToInt64(JsonMember(login->customer, "type")) == kCountedCustomer)
      return CheckRefused(0, result);
    return login != nullptr && !login->token.empty() ? 1 : CheckRefused(WRITER_E_LOGIN_REQUIRED, result);
  }
  // The check sees the request it was given and cannot write to it, so a local program's
  // missing or zero count becomes one write here as well.
  const auto writeCount =
      static_cast<int32_t>(std::min<int64_t>(writeNum == 0 && !server ? 1 : writeNum, INT32_MAX));
  // The count has been fitted to 32 bits: 3000000000 arrives as 2147483647, and a server request's
  // 0 stays 0.
  if (server) return FetchServerProgram(programId, JsonToString(request["design_id"]), writeCount, result);
  // The held program goes before the new file is read, so a failed load does not leave the
  // previous program in place as if it were the chosen one.
  ClearProgram();
  PROGRAM_INFO program;
  BODY_XML body;
  EXECUTOR_INFO writer;
  GetInfo(writer);
  Message("正在读取程序数据...");
  LOAD_ERROR error;
  if (LoadProgramFile(error, programId.c_str(), body.bodyName, program)) {
    // The null ticket is what marks the program as local in AnalyseProgram.
    return AnalyseProgram(writer, writeCount, nullptr, program, body, result);
  }
  const std::string text = FormatText("读取程序数据失败! %s", error.text.c_str());
  SetErrorText(0, text);
  ReportText(WCOM_EVENT_ERROR, text.c_str());
  return 0;
}

// Used by ProgramLoad and again by WriterDownload once a grant has been spent. A ticket is the
// proof of success: without one nothing reaches the context.
int CWifiExecutor::FetchServerProgram(const std::string& programId, const std::string& designId,
                                      int32_t writeCount, Json::Value& result) {
  if (programId.empty() || writeCount < 0) return InvalidArgument(0);
  ClearProgram();
  EXECUTOR_INFO writer;
  GetInfo(writer);
  Message("正在获取程序数据...");
  PROGRAM_INFO program;
  BODY_XML body;
  Json::Value reply(Json::objectValue);
  std::unique_ptr<WRITE_TICKET> ticket = CWriterDataAccess::Instance().FetchProgram(
      writer, programId.c_str(), designId.c_str(), writeCount, reply, program, body);
  if (!ticket) {
    // The fetch told the host why.
    SetErrorText(0, "获取程序数据失败!");
    ReportText(WCOM_EVENT_ERROR, "获取程序数据失败!");
    return 0;
  }
  Message("获取程序数据成功!");
  // The granted count, which need not be the requested one, is read before the call. Within the
  // call, the order in which arguments are evaluated is not fixed, and the ticket could already
  // have been moved away.
  const int32_t granted = ticket->writeNum;
  return AnalyseProgram(writer, granted, std::move(ticket), program, body, result);
}

bool CWifiExecutor::LoadProgramFile(LOAD_ERROR& error, const char* path, const std::string& bodyName,
                                    PROGRAM_INFO& program) {
  error = LOAD_ERROR();
  // This case leaves the error text empty, unlike a file that cannot be opened, so the caller's
  // message then carries no detail.
  if (path == nullptr || *path == '\0') return InvalidArgument(false);
  std::vector<uint8_t> bytes;
  if (LoadFileBytes(path, bytes) == 0) {
    error.text = "打开文件失败!";
    return false;
  }
  Json::Value container;
  // Neither step can fail: the file is kept as it is.
  static_cast<void>(ParseProgramContainer(bytes, container));
  static_cast<void>(BuildProgramInfo(path, bytes, container, bodyName, program));
  // The path does more than name the program: BuildProgramView picks the local layout when it is
  // not empty, and it is returned as "program_id".
  program.filePath = path;
  return true;
}

// The file is not interpreted. Only its size is real; the other members are neutral values, there
// because ReadHexData and the view expect a container of this shape. The checksum of 0 is later
// shown as "-".
bool CWifiExecutor::ParseProgramContainer(const std::vector<uint8_t>& bytes, Json::Value& container) {
  container = Json::Value(Json::objectValue);
  container["bodyname"] = "";
  container["binver"] = 0;
  container["checksum"] = 0;
  container["codeoption"] = 0;
  container["filesize"] = Json::UInt(bytes.size());
  return true;
}

bool CWifiExecutor::BuildProgramInfo(const char* path, const std::vector<uint8_t>& bytes,
                                     const Json::Value& container, const std::string& bodyName,
                                     PROGRAM_INFO& program) {
  program.guid.clear();
  DescribeProgramFile(path, bytes, container, bodyName, kWirelessDescription, program);
  // The assignment replaces programData as a whole and binds the reference to it, so members have
  // to be added after this line.
  Json::Value& data = program.programData = Json::Value(Json::objectValue);
  InitRollCodeSettings(data["RollCode"]);
  data["HexData"] = container;
  AddProgramFileBuffer(path, bytes, program);
  return true;
}

// Takes over the ticket, stores the program in the context, then reads its header values. Only a
// program that passes ReadHexData is marked as loaded. On failure the granted ticket is reported
// as ended with the error code.
int CWifiExecutor::AnalyseProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                  std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                  const BODY_XML& body, Json::Value& result) {
  {
    auto lock = BufferLock();
    // A pending ticket must be settled before another program comes in: overwriting it would lose
    // a grant whose outcome was not reported. The refusal comes before any change to the context.
    if (writeCount < 0 || context_.pendingFinishToken) return InvalidArgument(0);
    // This must come before the move on the next line; afterwards the ticket is null and each
    // server program would look local.
    context_.isLocalProgram = ticket ? 0 : 1;
    context_.pendingFinishToken = std::move(ticket);
    context_.body = body;
    context_.program = program;
    context_.writer = writer;
    context_.writeLimit = writeCount;
  }
  Message("开始分析程序数据...");
  // The lock was released above, as ReadHexData takes it itself.
  if (!ReadHexData(program)) {
    const int32_t failed = WRITER_E_BAD_DATA;
    SetErrorCode(failed);
    ReportFormat(WCOM_EVENT_ERROR, "%s, %s", "无法分析程序和芯片数据!", "无法识读的数据格式");
    // The server hears how the program it granted ended, as of every grant it gave.
    WRITE_FINISH_MACS macs;
    BASE_DOWNLOAD_CTX::NotifyWriteFinished notice(context_, failed, macs, CWriterDataAccess::Instance());
    return failed;
  }
  Message("分析程序数据成功！");
  {
    auto lock = BufferLock();
    // Copies the size ReadHexData has just stored, so it cannot be moved ahead of that call.
    context_.dataSize = context_.fileSize;
    context_.programLoaded = 1;
    result["program_id"] = context_.isLocalProgram != 0 ? context_.program.filePath : context_.program.guid;
    result["write_num"] = context_.writeLimit;
  }
  NotifyViewsChanged();
  return 1;
}

// Returns false, with the context unchanged, when the program data is no object or has no
// "HexData".
bool CWifiExecutor::ReadHexData(const PROGRAM_INFO& program) {
  const Json::Value& hexData = JsonMember(program.programData, "HexData");
  if (!program.programData.isObject() || !program.programData.isMember("HexData")) return false;
  auto lock = BufferLock();
  context_.bodyName = JsonToString(JsonMember(hexData, "bodyname"));
  context_.fileSize = static_cast<uint32_t>(JsonToInt64(JsonMember(hexData, "filesize")));
  // The version and checksum keep only their low 16 bits: 0x12345 would be stored as 0x2345.
  context_.programVersion = static_cast<uint16_t>(JsonToInt64(JsonMember(hexData, "binver")));
  context_.checksum = static_cast<uint16_t>(JsonToInt64(JsonMember(hexData, "checksum")));
  return true;
}

// Only the "program" view gets content from this executor. The results of the four other tab calls
// are ignored, so none of them can make a load fail.
void CWifiExecutor::NotifyViewsChanged() {
  for (const char* view : {"addrvalue", "codeoption", "userconfig", "rollcode"}) {
    static_cast<void>(SetViewTab(GetWriter(), view, 0));
  }
  BuildProgramView();
}

// Builds the document under the lock, from one consistent state of the context, and sends it after
// releasing the lock. Without a writer there is no one to send it to.
void CWifiExecutor::BuildProgramView() {
  if (GetWriter() == nullptr) return;
  Json::Value view(Json::objectValue);
  {
    auto lock = BufferLock();
    const Json::Value& description = context_.program.description;
    const std::string& path = context_.program.filePath;
    view["_name"] = !path.empty() ? std::string(GetFileNamePart(path.c_str()))
                                  : JsonToString(JsonMember(description, "ver"));
    std::string count = FormatText("%d", static_cast<int>(context_.fileSize));
    // A size of 4096 is shown as 0x1000 with 4,096 in parentheses.
    const std::string size =
        FormatText("0x%04X (%s)", context_.fileSize, InsertThousandsSeparators(count).c_str());
    const std::string checksum = context_.checksum != 0 ? FormatText("0x%04X", context_.checksum) : "-";
    // JsonCpp keeps an object's members sorted by name, so the leading digits fix the order of the
    // rows; a new row needs a digit that fits.
    Json::Value& program = view["0程序信息"];
    if (!path.empty()) {
      program["0产品名称"] = JsonMember(description, "product_label");
      program["1程序版本"] = JsonMember(description, "ver");
      program["2字节数"] = size;
      program["3校验和"] = checksum;
      program["4修改时间"] = JsonMember(description, "modify_time");
      program["5联系人"] = JsonMember(description, "contacts");
      program["6联系电话"] = JsonMember(description, "tel");
      program["7备注"] = JsonMember(description, "remark");
    } else {
      program["0字节数"] = size;
      program["1校验和"] = checksum;
    }
    // An empty start means that no range is known yet, and the section is left out. SetMacRange
    // fills it during a download, after which the view is built again.
    if (context_.macBegin[0] != '\0') {
      Json::Value& written = view["1 烧录信息"];
      written["0 烧录次数"] = FormatText("%u", static_cast<uint32_t>(context_.writeLimit));
      written["1 MAC开始"] = FormatMacText(context_.macBegin);
      written["2 MAC结束"] = FormatMacText(context_.macEnd);
    }
  }
  static_cast<void>(SendViewDocument(GetWriter(), "program", view));
}

}  // namespace velmora::wifi
