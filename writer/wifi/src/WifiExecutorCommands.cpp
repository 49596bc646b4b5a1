// The wireless executor's writer commands but "program.load": describing the writer, its
// attributes, the firmware update, sending the program to the modules, reading memory back,
// programming the modules, holding the OBD data file and logging a write.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "wifi/MacRange.h"
#include "wifi/WifiExecutor.h"
#include "writer/FileUtils.h"
#include "writer/WriteLogStore.h"
#include "writer/WriterDataAccess.h"

namespace velmora::wifi {

namespace {

// Copies the text into a zero-terminated field, cut to fit.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  // N - 1 keeps room for the terminator, so a field of 13 characters holds at most 12; longer text
  // is cut without an error.
  const size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The bit of a module's channel (2 to 5): bit 3 for module 1 ... bit 0 for module 4.
uint32_t ModuleBit(int channel) { return 1u << (kModuleCount + 1 - channel); }

}  // namespace

// The check pass accepts without touching the result. The real call builds "_name" as the writer
// id followed by the model in parentheses, and "_number" falls back to 0 when no device is
// attached.
int CWifiExecutor::QueryDevInfo(int checkOnly, const Json::Value&, Json::Value& result) {
  if (checkOnly != 0) return 1;
  const std::string model = protocol_.GetWriterModelName();
  result["_name"] = protocol_.WriterIdText() + "(" + model + ")";
  result["_maxChipNum"] = kModuleCount;
  result["_canBreakRW"] = 1;
  result["_number"] = static_cast<Json::Int>(GetDevice() != nullptr ? GetDevice()->GetDeviceId() : 0);
  result["_catalog"] = "wifi";
  result["固件版本"] = protocol_.GetFirmwareVersionText();
  result["固件类型"] = model;
  result["烧录器ID"] = protocol_.WriterIdText();
  result["_dataAlign"] = 1;
  return 1;
}

// The check pass requires "get" or "set" in either case, non-empty data and a channel in range.
// The run does not repeat these tests: whatever is not "get" goes to SetItems, so a request must
// have passed the check first.
int CWifiExecutor::DevAttr(int checkOnly, const Json::Value& request, Json::Value& result) {
  const std::string method = JsonToString(request["method"]);
  const std::string data = JsonToString(request["data"]);
  const int channel = BufferIdFromName(JsonToString(request["channel"]).c_str());
  const bool get = CompareNoCase(method.c_str(), "get") == 0;
  if (checkOnly != 0) {
    const bool known = get || CompareNoCase(method.c_str(), "set") == 0;
    // The unsigned comparison also catches an unknown name: -1 becomes 4294967295 and fails. With
    // a chip count of 4, channels 0 to 5 pass.
    const bool reachable =
        static_cast<uint32_t>(channel) < static_cast<uint32_t>(protocol_.GetChipCount() + 2);
    return known && !data.empty() && reachable ? 1 : CheckRefused(0, result);
  }
  int code = 0;
  if (get) {
    Json::Value value;
    code = protocol_.GetItems(channel, data.c_str(), value);
    if (code == 1) result["result"] = value;
  } else {
    code = protocol_.SetItems(channel, data.c_str());
  }
  return code == 1 ? 1 : Failed(code, "查询失败!");
}

// The check pass reports a missing version and a malformed one as separate cases, while the run
// leaves all the work to UpdateFirmware.
int CWifiExecutor::FirmUpdate(int checkOnly, const Json::Value& request, Json::Value& result) {
  if (checkOnly == 0) return UpdateFirmware(JsonToString(request["firmver"]));
  if (!request.isMember("firmver")) return CheckRefused(0, result);
  // The version names a folder of the firmware store: nothing else may reach the path.
  if (!IsPlainVersionText(JsonToString(request["firmver"]))) {
    InvalidArgument();
    return CheckRefused(0, result);
  }
  return 1;
}

// Returns false both when the file cannot be loaded and when it is empty, so a caller that gets
// true always has at least one byte to send. The reason is left in the error text, where
// UpdateFirmware picks it up.
bool CWifiExecutor::LoadWirelessFirmware(const std::string& version, PROGRAM_BUFFER& image) {
  const std::string path = JoinPath(ProgramFolder(), "wifi/firmdata/" + version + "/firmcode.bin");
  if (LoadFirmwareFile(path.c_str(), "firmdata", image) == 0) return false;
  if (!image.data.empty()) return true;
  // An empty file holds no firmware to send.
  SetErrorText(0, FormatText("打开固件程序'%s'失败!", path.c_str()));
  return false;
}

int CWifiExecutor::UpdateFirmware(const std::string& version) {
  // The version is tested again here because it becomes part of a path in LoadWirelessFirmware;
  // this method does not count on the check pass having run.
  if (!IsPlainVersionText(version)) return InvalidArgument(0);
  PROGRAM_BUFFER image;
  if (!LoadWirelessFirmware(version, image)) {
    const std::string reason = GetErrorText();
    return Refused(0, "更新固件程序数据发生错误!", reason);
  }
  Message("开始更新固件程序数据...");
  const int total = static_cast<int>(image.data.size());
  ShowProgress("正在更新固件程序数据...", total);
  // No request reaches this method, so the transfer context carries none, only the status text and
  // the total.
  TRANSFER_CONTEXT transfer(nullptr, "正在更新固件程序数据...", static_cast<uint32_t>(total));
  const int sent = protocol_.DownloadToWriter(this, image.data.data(), total, &transfer);
  ShowProgress(nullptr, 0);
  // Zero bytes sent count as a failure just like a negative code. The version text and the updated
  // flag below must therefore change only after this test.
  if (sent <= 0) return Failed(sent, "更新固件程序数据发生错误!");
  Message("更新固件程序完成，请对烧录器重新上电!");
  // From here QueryDevInfo reports the new version, although the host has just been told to power
  // the writer off and on again.
  protocol_.SetFirmwareVersionText(version);
  firmwareUpdated_.store(1);
  return 1;
}

// Makes sure a server program has a pending grant, sends the program data, then lets SetMacRange
// report the outcome and settle the address range. Only after that are the result and the view
// filled, as both show the range. A local program needs no grant.
int CWifiExecutor::WriterDownload(int checkOnly, const Json::Value& request, Json::Value& result) {
  if (checkOnly != 0) return ValidProgram() ? 1 : CheckRefused(0, result);
  // A hook that takes over replaces the whole command: no grant is used, nothing is sent and the
  // result stays empty.
  if (HookTakesOver("Download")) return 1;
  bool granted = false;
  std::string guid;
  std::string designId;
  int32_t writeLimit = 0;
  {
    // The values are copied because FetchServerProgram takes them by reference and calls
    // ClearProgram before it uses them. Copying also lets the fetch start without this lock held.
    auto lock = BufferLock();
    granted = context_.isLocalProgram != 0 || context_.pendingFinishToken != nullptr;
    guid = context_.program.guid;
    designId = context_.program.designId;
    writeLimit = context_.writeLimit;
  }
  // A server program's grant is used up by its download: the next one asks anew.
  if (!granted) {
    // The fetch fills its own JSON value, which is dropped, so the result of this command holds
    // only the members set at the end.
    Json::Value fetched;
    if (FetchServerProgram(guid, designId, writeLimit, fetched) != 1) return 0;
  }
  RunHook("DownloadBefore");
  // Looked up only now, because a fetch replaces the program in the context and a pointer taken
  // earlier would point into the old one.
  const PROGRAM_BUFFER* program = context_.program.FindBuffer("program");
  int downloaded = 0;
  // Without program data the writer is sent nothing, and holds no program of this one.
  DownloadStarted();
  if (program != nullptr && !program->data.empty()) {
    Message("开始下载程序...");
    const int total = static_cast<int>(program->data.size());
    ShowProgress("正在下载程序...", total);
    TRANSFER_CONTEXT transfer(&request, "正在下载程序...", static_cast<uint32_t>(total));
    downloaded = protocol_.DownloadToDevice(this, program->data.data(), total, &transfer);
    ShowProgress(nullptr, 0);
    if (downloaded <= 0) {
      // The return code is taken before SetMacRange runs, so its notice cannot change what the
      // caller sees. The notice is still needed here: it hands in the ticket with the failed
      // outcome.
      const int code = Failed(downloaded, "下载程序发生错误!");
      SetMacRange(downloaded);
      return code;
    }
    DownloadCompleted();
    Message("下载程序成功!");
  } else {
    Message("无程序数据下载!");
  }
  RunHook("DownloadAfter");
  // Without program data the count is still 0, and a pending ticket is handed in with that 0.
  SetMacRange(downloaded);
  {
    // The range is read only after SetMacRange has written it. A local program is named by its
    // file path, a server program by its guid.
    auto lock = BufferLock();
    result["program_id"] = context_.isLocalProgram != 0 ? context_.program.filePath : context_.program.guid;
    result["write_num"] = context_.writeLimit;
    result["mac_begin"] = context_.macBegin;
    result["mac_end"] = context_.macEnd;
  }
  // AnalyseProgram built this view before the download; it is built again because the address
  // range may only now be known.
  BuildProgramView();
  return 1;
}

// The range has two sources: a local program's is computed from the stored base and the write
// count, a ticketed program's comes back from the finish notice. It runs after failed downloads
// too, so that the ticket is handed in either way.
void CWifiExecutor::SetMacRange(int downloaded) {
  std::unique_ptr<WRITE_TICKET> ticket;
  EXECUTOR_INFO writer;
  {
    auto lock = BufferLock();
    if (context_.isLocalProgram != 0) {
      const uint64_t base = ReadMacBase();
      CopyText(context_.macBegin, FormatMacHex(base));
      // Both ends belong to the range, hence the minus one: base 0x1000 with 16 writes ends at
      // 0x100F. ProgramLoad turns a local count of 0 into 1, so the end does not fall below the
      // base.
      CopyText(context_.macEnd, FormatMacHex(base + static_cast<uint64_t>(context_.writeLimit) - 1));
    }
    // Moving the ticket out under the lock ensures that it is reported once, and leaves the
    // context without a grant, which makes the next WriterDownload fetch again.
    ticket = std::move(context_.pendingFinishToken);
    writer = context_.writer;
  }
  if (!ticket) return;
  // A failed notice is reported by the data access and changes nothing here.
  WRITE_FINISH_MACS macs;
  if (!CWriterDataAccess::Instance().NotifyWriteFinished(writer, std::move(ticket), downloaded, macs)) return;
  // The lock is taken again only for the copy, so the notice itself runs without it.
  auto lock = BufferLock();
  CopyText(context_.macBegin, macs.macBegin);
  CopyText(context_.macEnd, macs.macEnd);
}

// With a chip count of 4 the highest channel is 5. The check pass and the run test the channel
// alike, so ReadBuffer is reached only for the writer or a module.
int CWifiExecutor::BufferRead(int checkOnly, const Json::Value& request, Json::Value& result) {
  const int channel = BufferIdFromName(JsonToString(request["channel"]).c_str());
  // A name that is no channel of this writer (-1) is a bad argument; the program (0) is no read.
  if (channel < 0 || channel > protocol_.GetChipCount() + 1) {
    if (checkOnly != 0) return CheckRefused(WRITER_E_BAD_PARAM, result);
    SetErrorCode(WRITER_E_BAD_PARAM);
    return WRITER_E_BAD_PARAM;
  }
  if (channel == BUFFER_PROGRAM) return checkOnly != 0 ? CheckRefused(0, result) : 0;
  if (checkOnly != 0) return 1;
  return ReadBuffer(channel, request, result);
}

// The upload is given this executor as its receiver; the method then looks at the buffer only to
// return it. The channel must be the writer or a module, as it is turned into an index: channel 2
// uses chip buffer 0.
int CWifiExecutor::ReadBuffer(int channel, const Json::Value& request, Json::Value& result) {
  const bool writer = channel == BUFFER_WRITER;
  std::vector<uint8_t>& buffer =
      writer ? writerBuffer_ : chipBuffers_[static_cast<size_t>(channel - BUFFER_FIRST_CHIP)];
  {
    auto lock = BufferLock();
    // The target is named and emptied before the upload starts, so bytes of an earlier read cannot
    // be returned as part of this one.
    receivingBuffer_ = channel;
    buffer.clear();
  }
  Message(writer ? "开始读取烧录器..." : "开始读取芯片数据...");
  const char* status = writer ? "正在读取烧录器..." : "正在读取芯片数据...";
  const uint32_t total = protocol_.RomSize();
  ShowProgress(status, static_cast<int>(total));
  TRANSFER_CONTEXT transfer(&request, status, total);
  const int read = writer ? protocol_.UploadFromWriter(this, &transfer)
                          : protocol_.UploadFromDevice(channel - BUFFER_FIRST_CHIP, this, &transfer);
  ShowProgress(nullptr, 0);
  if (read <= 0) return Failed(read, writer ? "读烧录器数据发生错误!" : "读芯片数据发生错误!");
  result["bufferid"] = writer ? Json::Value(1) : Json::Value(Json::UInt(channel));
  // The bytes are put into the result only on request; otherwise the caller gets just the buffer
  // id.
  if (JsonToInt64(request["retdata"]) != 0) {
    auto lock = BufferLock();
    result["data"] = BytesToHexString(buffer.data(), buffer.size());
  }
  Message(writer ? "读取烧录器完成！" : "读取芯片完成!");
  return 1;
}

// Turns the channel list into a module mask, burns those modules and lists their results. A return
// of 1 means that the command went through, not that each module was written: the caller has to
// look at "reslist".
int CWifiExecutor::ChipWrite(int checkOnly, const Json::Value& request, Json::Value& result) {
  if (checkOnly != 0) return 1;
  if (HookTakesOver("Write")) return 1;
  uint32_t modules = 0;
  if (!request.isMember("channel")) {
    // A request without "channel" means all modules: with four of them (1 << 4) - 1 is 15, bits 0
    // to 3.
    modules = (1u << kModuleCount) - 1;
  } else {
    std::vector<std::string> names;
    SplitString(JsonToString(request["channel"]).c_str(), ',', names);
    for (const std::string& name : names) {
      const int channel = BufferIdFromName(name.c_str());
      // A name that is no channel of this writer refuses the whole write.
      if (channel < 0) return Failed(WRITER_E_BAD_PARAM, "请指定烧录模块!");
      // Channels 2 and 4 set bits 3 and 1, a mask of 10. The program and writer channels are
      // skipped, not refused; if nothing else was named, the mask stays 0 and the test below
      // refuses the write.
      if (channel >= BUFFER_FIRST_CHIP && channel <= kModuleCount + 1) modules |= ModuleBit(channel);
    }
  }
  if (modules == 0) return Failed(WRITER_E_BAD_PARAM, "请指定烧录模块!");
  // Tested before the "WriteBefore" hook, so the hook does not run for a write that cannot start.
  if (const int held = RequireHeldProgram(); held < 1) return held;
  RunHook("WriteBefore");
  Message("发送烧录程序命令...");
  // A module the writer gives no result for was not written.
  uint32_t results[kModuleCount];
  std::fill(std::begin(results), std::end(results), kNoModuleResult);
  const int burned = protocol_.Burn(modules, results);
  if (burned != 1) return Failed(burned, "发送烧录命令发生错误!");
  RunHook("WriteAfter");
  std::string list;
  // A bit for each chosen module that the writer reports written, in "devlist" order.
  uint32_t written = 0;
  // With mask 10, result 0 for module 1 and 7 for module 3, the list becomes "0,7" and the message
  // shows 0008. Modules that were not chosen get no entry, so the list must be matched against the
  // chosen channels.
  for (int module = 0; module < kModuleCount; ++module) {
    const uint32_t bit = ModuleBit(module + BUFFER_FIRST_CHIP);
    if ((modules & bit) == 0) continue;
    if (!list.empty()) list += ',';
    list += FormatText("%u", results[module]);
    if (results[module] == 0) written |= bit;
  }
  result["reslist"] = list;
  Message(FormatText("发送烧录命令成功, 烧录结果: %04X!", written));
  return 1;
}

// A non-zero "lockRead" takes a hold and returns the file's path; zero gives one hold back. Holds
// are counted, so the host needs one release for each lock, and until the last one the reader
// thread appends nothing to the file.
int CWifiExecutor::LockOBDData(int checkOnly, const Json::Value& request, Json::Value& result) {
  if (checkOnly != 0) return 1;
  if (JsonToInt64(request["lockRead"]) == 0) {
    protocol_.ReleaseObdData();
    return 1;
  }
  protocol_.HoldObdData();
  result["obdfile"] = CWifiProtocol::GetObdDataPath();
  return 1;
}

// For a loaded local program the record is taken from the context. Otherwise "facid" serves as
// both station and program id, and the writer's details are asked for afresh.
int CWifiExecutor::ReportWriteState(int checkOnly, const Json::Value& request, Json::Value&) {
  if (checkOnly != 0) return 1;
  WRITE_LOG_RECORD record;
  record.stationId = JsonToString(request["facid"]);
  bool local = false;
  {
    auto lock = BufferLock();
    // The answer is kept in a local variable so that GetInfo can be called after the lock is
    // released.
    local = context_.IsValid() && context_.isLocalProgram != 0;
    if (local) {
      record.programId = JsonToString(JsonMember(context_.program.description, "file_crc"));
      record.bodyName = context_.program.bodyName;
      record.checksum = JsonToString(JsonMember(context_.program.description, "file_checksum"));
      record.writerId = context_.writer.writerId;
      record.firmwareVersion = context_.writer.firmwareVersion;
    }
  }
  if (!local) {
    EXECUTOR_INFO writer;
    GetInfo(writer);
    record.programId = record.stationId;
    record.writerId = writer.writerId;
    record.firmwareVersion = writer.firmwareVersion;
  }
  for (int module = 0; module < kModuleCount; ++module) {
    // Request members count from 1, so index 0 is filled from "rescode1" and "macaddr1". Each
    // module gets an entry, whether or not it was part of the write.
    WRITE_LOG_CHIP& chip = record.chips[module];
    chip.chipNumber = module + 1;
    chip.errorCode = static_cast<int32_t>(JsonToInt64(request[FormatText("rescode%d", module + 1)]));
    CopyText(chip.chipId, JsonToString(request[FormatText("macaddr%d", module + 1)]));
  }
  if (AddWriteLog(record) != 0) return 1;
  // The write happened; only its record is missing, and the host must hear of that.
  return Refused(WRITER_E_FAILED, "保存烧录记录失败!", GetErrorCodeText(WRITER_E_FAILED));
}

}  // namespace velmora::wifi
