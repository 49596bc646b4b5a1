// "program.load": a local program file through the program loader, or a server program
// through the data access; both end in the analysis that makes the program current.
#include <json/value.h>

#include <algorithm>
#include <optional>
#include <span>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/ProgramChecksum.h"
#include "mcu8v0/ChecksumView.h"
#include "mcu8v0/MCU8Executor.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "program/BodyFiles.h"
#include "program/ChipGroups.h"
#include "program/ProgramFileLoader.h"
#include "writer/LoginInfo.h"
#include "writer/ViewDocument.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v0 {

namespace {

// The customer type whose writes the server counts: it may not ask for unlimited ones.
constexpr int64_t kCountedCustomer = 2;

// The 64-bit number is cut to its low 32 bits, so -1 becomes 0xFFFFFFFF.
uint32_t Number(const Json::Value& object, const char* name) {
  return static_cast<uint32_t>(JsonToInt64(JsonMember(object, name)));
}

// The checksum that the chip's group recomputes; none for a chip of no group.
std::optional<uint32_t> GroupChecksum(const HEX_DATA_INFO& hexData, const BODY_INFO& body,
                                      std::span<const uint8_t> program) {
  const uint32_t n = body.ChecksumRomSpace;
  const std::optional<ChipGroup> group = FirstChipGroup(
      ChipGroup::MODELS_CHECKSUM_K, ChipGroup::MODELS_CHECKSUM_R, hexData.bodyname, body.BaseBodyName);
  if (!group) return std::nullopt;
  // K and W hand over n itself and are marked as word images, with W also exact. Any other group
  // in the range is summed as plain bytes over twice n: 4096 becomes 8192.
  switch (*group) {
    case ChipGroup::MODELS_CHECKSUM_K:
      return ProgramChecksum64(program, n, true, false).value;
    case ChipGroup::MODELS_CHECKSUM_W:
      return ProgramChecksum64(program, n, true, true).value;
    default:
      return ProgramChecksum64(program, 2 * n, false, false).value;
  }
}

}  // namespace

// Check mode refuses an empty id or a negative count, and for a server program also asks for a
// login with a token. A count of 0 means unlimited writes, which a counted customer may not
// request. The real run then either fetches from the server or loads the file.
int CMCU8Executor::ProgramLoad(int checkOnly, const Json::Value& request, Json::Value& result) {
  const bool server = CompareNoCase(JsonToString(request["source"]).c_str(), "net") == 0;
  const std::string programId = JsonToString(request["program_id"]);
  const int64_t writeNum = JsonToInt64(request["write_num"]);
  if (checkOnly != 0) {
    if (programId.empty() || writeNum < 0) return 0;
    if (!server) return 1;
    const LOGIN_INFO* login = GetWriter()->GetOwner()->GetLoginInfo();
    if (writeNum == 0 && login != nullptr &&
        JsonToInt64(JsonMember(login->customer, "type")) == kCountedCustomer)
      return 0;
    return login != nullptr && !login->token.empty() ? 1 : WRITER_E_LOGIN_REQUIRED;
  }
  // A count too large for 32 bits is capped rather than wrapped: 5000000000 becomes 2147483647.
  const auto writeCount = static_cast<int32_t>(std::min<int64_t>(writeNum, INT32_MAX));
  if (server) return FetchServerProgram(programId, JsonToString(request["design_id"]), writeCount, result);
  // The old program goes before the new one is read, so a failed or cancelled load leaves no
  // earlier program behind as the current one.
  ClearProgram();
  PROGRAM_INFO program;
  BODY_XML body;
  EXECUTOR_INFO writer;
  GetInfo(writer);
  Message("正在读取程序数据...");
  CProgramFileLoader loader(protocol_.Model());
  const std::string bodyName = JsonToString(request["body_name"]);
  if (loader.Load(programId.c_str(), body, program, bodyName.empty() ? nullptr : bodyName.c_str())) {
    TellLoadWarning(loader);
    return AnalyseProgram(writer, writeCount, nullptr, program, body, result);
  }
  // A cancelled load ends with 0 and no message; other failures are refused with the loader's own
  // text.
  if (loader.cancelled != 0) return 0;
  return Refused(0, FormatText("读取程序数据失败! %s", loader.errorText.c_str()));
}

// Serves both program.load and the renewal of a used ticket in WriterDownload. Like a local load,
// it clears the current program first, so a failed fetch does not bring the old one back.
int CMCU8Executor::FetchServerProgram(const std::string& programId, const std::string& designId,
                                      int32_t writeCount, Json::Value& result) {
  if (programId.empty() || writeCount < 0) return InvalidArgument(0);
  ClearProgram();
  EXECUTOR_INFO writer;
  GetInfo(writer);
  Message("正在获取程序数据...");
  PROGRAM_INFO program;
  BODY_XML body;
  Json::Value reply;
  std::unique_ptr<WRITE_TICKET> ticket = CWriterDataAccess::Instance().FetchProgram(
      writer, programId.c_str(), designId.c_str(), writeCount, reply, program, body);
  if (!ticket) return Refused(0, "获取程序数据失败!");
  Message("获取程序数据成功!");
  // The number is read before the ticket is moved. Written inside the call, it could be evaluated
  // after the move and go through a null pointer. The count granted by the ticket, not the one
  // requested, is what goes on.
  const int32_t granted = ticket->writeNum;
  return AnalyseProgram(writer, granted, std::move(ticket), program, body, result);
}

// Local and server loads both end here; a local one passes a null ticket. Any result of
// TakeProgram other than 1 is returned before the program is marked as loaded.
int CMCU8Executor::AnalyseProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                  std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                  const BODY_XML& body, Json::Value& result) {
  const int taken = TakeProgram(writer, writeCount, std::move(ticket), program, body);
  if (taken != 1) return taken;
  {
    // The flag and size are set before the views are notified and LoadAfter runs, so that both
    // meet a loaded program.
    auto lock = BufferLock();
    ctx_.programLoaded = 1;
    ctx_.dataSize = 2 * ctx_.bodyInfo.DispRomSpace;
  }
  NotifyViewsChanged();
  RunHook("LoadAfter");
  result["program_id"] = ctx_.isLocalProgram != 0 ? ctx_.program.filePath : ctx_.program.guid;
  result["write_num"] = writeCount;
  ReadRollCodeRecord();
  return 1;
}

// Returns 0 before touching hexData when the container has no HexData object. ctx_.bodyInfo must
// already describe the chip, because its base name and checksum size are used below.
int CMCU8Executor::ParseProgramContainer(const PROGRAM_INFO& program, HEX_DATA_INFO& hexData) {
  const Json::Value& hex = JsonMember(program.programData, "HexData");
  if (!hex.isObject()) return 0;
  hexData.package = JsonToString(JsonMember(program.programData, "package"));
  hexData.bodyname = JsonToString(JsonMember(hex, "bodyname"));
  hexData.codeoption = Number(hex, "codeoption");
  hexData.filesize = Number(hex, "filesize");
  // Only 16 bits are kept here, as for limitnumber: 70000 would become 4464.
  hexData.binver = static_cast<uint16_t>(Number(hex, "binver"));
  hexData.checksum = Number(hex, "checksum");
  hexData.isSpecial = static_cast<int32_t>(Number(hex, "isSpecial"));
  hexData.encryptfile = Number(program.description, "encryptfile") != 0 ? 1 : 0;
  hexData.snnumber = Number(program.description, "snnumber");
  hexData.limitnumber = static_cast<uint16_t>(Number(program.description, "limitnumber"));

  const PROGRAM_BUFFER* image = program.FindBuffer("program");
  const std::span<const uint8_t> data =
      image != nullptr ? std::span<const uint8_t>(image->data) : std::span<const uint8_t>();
  // A recomputed group checksum replaces the one stored in the file; without an image the stored
  // one stays.
  if (image != nullptr) {
    if (const std::optional<uint32_t> computed = GroupChecksum(hexData, ctx_.bodyInfo, data))
      hexData.checksum = *computed;
  }
  hexData.checksumComputed = 0;
  // If the checksum is still 0, one is computed over the plain bytes and marked as computed. Only
  // its low 16 bits are kept: 0x123ABC becomes 0x3ABC.
  if (hexData.checksum == 0 && image != nullptr) {
    hexData.checksumComputed = 1;
    hexData.checksum =
        ProgramChecksum64(data, 2 * ctx_.bodyInfo.ChecksumRomSpace, false, false).value & 0xFFFF;
  }
  if (!InChipGroup(ChipGroup::MODELS_32BIT_PARTS, hexData.bodyname, ctx_.bodyInfo.BaseBodyName)) return 1;
  ReadPartSums(hex, hexData);
  return 1;
}

std::string CMCU8Executor::RollCodeText(const char* key, int column) { return GetRollCodeText(key, column); }

// Does nothing without a writer, a valid program or the requested buffer. The bytes are a span
// into that buffer, so the view is built under the lock, while sending it waits until the lock is
// released.
void CMCU8Executor::BuildChecksumView(int bufferNumber) {
  if (GetWriter() == nullptr) return;
  CHECKSUM_VIEW view;
  {
    auto lock = BufferLock();
    if (!ctx_.IsValid()) return;
    uint32_t size = 0;
    const std::vector<uint8_t>* buffer = GetBuffer(bufferNumber, size);
    if (buffer == nullptr) return;
    const std::span<const uint8_t> bytes(buffer->data(), std::min<size_t>(size, buffer->size()));
    view = ChecksumViewDocument(ctx_, bufferNumber, bytes,
                                std::span<const uint8_t>(protocol_.UserConfigFrame(), kUserConfigReplySize));
  }
  if (view.hideBuffers) {
    for (const int bufferId : {BUFFER_PROGRAM, BUFFER_WRITER, BUFFER_FIRST_CHIP})
      SetDisplayChar(bufferId, "displaychar", "0x00");
  }
  if (view.document) static_cast<void>(SendViewDocument(GetWriter(), "addrvalue", *view.document));
}

}  // namespace velmora::mcu8v0
