/*
 * Carries out the JSON commands for one writer: Create performs the handshake, Execute finds the
 * command in kCommands and runs its handler, and the handlers talk to the device through
 * protocol_. The loaded program lives in ctx_, which the buffer and file commands read. Before its
 * first real command other than a firmware update, the executor reads the device's identity once
 * through CheckDevice. A finished firmware update sets firmwareUpdated_, which Execute consults
 * ahead of everything else. For the write monitor this class is also the writer side, passing
 * reports to the sink it is given.
 */
#include "mcu8v0/MCU8Executor.h"

#include <cstring>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "program/ChipGroups.h"
#include "program/SerialNumberFile.h"
#include "qzx/utilstr.h"
#include "writer/FileUtils.h"
#include "writer/LibraryDialogs.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v0 {

namespace {

constexpr char kFirmwarePackage[] = "vlpkgs";
constexpr char kCannotUpdateText[] = "无法更新固件程序!";
constexpr char kWatchUnsupportedText[] = "烧录器固件程序不支持该功能!";
// Used by DevSendCmd when the request names no timeout, one that is not positive, or one that does
// not fit 32 bits.
constexpr uint32_t kSendCommandTimeoutMs = 3000;
// "dev.sendcmd" payloads: a frame's length byte counts no more.
constexpr size_t kMaxSendCommandPayload = 255;

std::string VersionText(uint32_t version) {
  return FormatText("%02X.%02X.%02X.%02X", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                    version & 0xFF);
}

}  // namespace

// A handler is called in two ways: with checkOnly set to 1 it only tells whether the request would
// be accepted, with 0 it does the work. Execute searches the whole table, while IsSupported
// answers from the rows marked true and leaves the rest to the base class.
const CMCU8Executor::COMMAND CMCU8Executor::kCommands[] = {
    {"program.load", &CMCU8Executor::ProgramLoad, true},
    {"writer.download", &CMCU8Executor::WriterDownload, true},
    {"chip.write", &CMCU8Executor::ChipWrite, true},
    {"query.devinfo", &CMCU8Executor::QueryDevInfo, true},
    {"firm.update", &CMCU8Executor::FirmUpdate, true},
    {"buffer.read", &CMCU8Executor::BufferRead, true},
    {"chip.checkempty", &CMCU8Executor::ChipCheckEmpty, true},
    {"chip.verify", &CMCU8Executor::ChipVerify, true},
    {"dev.attr", &CMCU8Executor::DevAttrCommand, true},
    {"dev.sendcmd", &CMCU8Executor::DevSendCmd, true},
    {"GenerateVLNFile", &CMCU8Executor::GenerateVLNFile, false},
    {"write.watch", &CMCU8Executor::WriteWatch, true},
    {"EditCodeOption", &CMCU8Executor::EditCodeOption, true},
    {"EditUserConfig", &CMCU8Executor::EditUserConfig, true},
    {"EditRollCode", &CMCU8Executor::EditRollCode, true},
};

// The base class is constructed before protocol_ and ctx_, so its constructor may keep these two
// addresses but must not use the objects behind them yet.
CMCU8Executor::CMCU8Executor(CCmdQueue* writer, IDeviceObj* device)
    : CMCU8ExecutorBase(writer, device, &protocol_, &ctx_, MCU8_GENERATION::V0),
      protocol_(writer != nullptr ? writer->GetOwner() : nullptr, device) {}

CMCU8Executor::~CMCU8Executor() = default;

CProtocolExecutor* CMCU8Executor::Create(CCmdQueue* writer, IDeviceObj* device) {
  return Create(writer, device, MCU8_TIMEOUTS());
}

CProtocolExecutor* CMCU8Executor::Create(CCmdQueue* writer, IDeviceObj* device,
                                         const MCU8_TIMEOUTS& timeouts) {
  if (writer == nullptr || device == nullptr) return InvalidArgument(nullptr);
  // Owned here until release(), so each early return below destroys the half-made executor.
  std::unique_ptr<CMCU8Executor> executor(new CMCU8Executor(writer, device));
  CMCU8Protocol_V0& protocol = executor->protocol_;
  // Must come before IdentifyWriter, or the first exchange would run with other timeouts.
  protocol.SetTimeouts(timeouts);
  if (protocol.IdentifyWriter() <= 0) return nullptr;
  if (protocol.SendHostParameter(CWriterDataAccess::Instance().GetHostNumber()) <= 0) return nullptr;
  if (protocol.ReadDeviceState(0) <= 0) return nullptr;
  // Reports among the answers: an earlier session left the writer watching its writes. Only
  // then is it told to stop; one that will not has its reports passed over by every exchange.
  if (protocol.MonitorReportsSeen()) static_cast<void>(protocol.StopMonitor());
  // Ownership passes to the caller.
  return executor.release();
}

void CMCU8Executor::GetInfo(EXECUTOR_INFO& info) {
  CProtocolExecutor::GetInfo(info);
  std::string tool = FormatText("%u", protocol_.HostNumber());
  info.toolVersion = InsertThousandsSeparators(tool);
  // The version is printed as a decimal number: 0x0414 with model 1 gives "1044,1".
  info.firmwareVersion = FormatText("%u,%d", protocol_.FirmwareVersion(), protocol_.Model());
  info.protocolName = "mcu8.V0";
  info.writerId = BytesToHexString(protocol_.WriterIdBytes(), 12);
  info.dataCatalog = "MCU8";
}

const std::vector<uint8_t>* CMCU8Executor::GetBuffer(int bufferId, uint32_t& size) {
  if (bufferId != BUFFER_PROGRAM) return CProtocolExecutor::GetBuffer(bufferId, size);
  // Cleared first, so a caller that gets null for a missing program also sees size 0.
  size = 0;
  if (!ctx_.IsValid()) return nullptr;
  const bool wide =
      ctx_.bodyInfo.ChipType == 32 || InChipGroup(ChipGroup::SERIES_32BIT_DISPLAY, ctx_.bodyInfo);
  return ctx_.ShownProgram(wide, size);
}

int CMCU8Executor::IsSupported(const char* command) {
  if (command == nullptr) return 0;
  for (const COMMAND& known : kCommands) {
    if (known.listed && std::strcmp(command, known.name) == 0) return 1;
  }
  return CProtocolExecutor::IsSupported(command);
}

int CMCU8Executor::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  if (!command.isObject()) return InvalidArgument(0);
  const std::string name = JsonToString(command["cmd"]);
  // Asked before the base class's commands as well, so a refusal after a firmware update covers
  // those too.
  if (const int refused = CommandGate(firmwareUpdated_.load() != 0); refused != 0)
    return RefuseCommand(checkOnly, refused, result);
  if (CProtocolExecutor::IsSupported(name.c_str()) != 0)
    return CProtocolExecutor::Execute(checkOnly, command, result);
  const COMMAND* found = nullptr;
  for (const COMMAND& known : kCommands) {
    if (name == known.name) found = &known;
  }
  if (found == nullptr) return RefuseCommand(checkOnly, WRITER_E_UNSUPPORTED, result);
  // A check ends here, before CheckDevice, and leaves commandName_ and receivingBuffer_ untouched,
  // so it does not disturb a command that is running.
  if (checkOnly != 0) {
    const int checked = (this->*found->run)(1, command, result);
    return checked < 1 ? CheckRefused(checked, result) : checked;
  }
  ResetError();
  // A firmware update skips the identity check, so a writer whose device information cannot be
  // read can still be updated.
  if (found->run != &CMCU8Executor::FirmUpdate) {
    const int checked = CheckDevice();
    if (checked <= 0) return checked;
  }
  // Both members describe the running command only; they are reset after the handler returns,
  // whether it succeeded or not.
  commandName_ = name;
  receivingBuffer_ = -1;
  const int code = (this->*found->run)(0, command, result);
  commandName_.clear();
  receivingBuffer_ = -1;
  return code;
}

int CMCU8Executor::CheckDevice() {
  // Only success is remembered. After a failed read the next command tries again, while firmware
  // below the gate counts as checked without any exchange.
  if (deviceChecked_ != 0) return 1;
  if (protocol_.FirmwareVersion() >= kGatedFirmwareVersion) {
    Message("读取设备信息...");
    const int read = protocol_.ReadDeviceInfo();
    if (read < 1) return Failed(read, "读取设备信息失败!");
    Message(FormatText("烧录器ID: %s, 固件程序版本: %s, 时序程序版本: %s.",
                       BytesToHexString(protocol_.WriterIdBytes(), 12).c_str(),
                       VersionText(protocol_.FirmwareProgramVersion()).c_str(),
                       VersionText(protocol_.TimingProgramVersion()).c_str()));
  }
  deviceChecked_ = 1;
  return 1;
}

// ---- device commands

int CMCU8Executor::QueryDevInfo(int checkOnly, const Json::Value&, Json::Value& result) {
  if (checkOnly != 0) return 1;
  const uint16_t host = protocol_.HostNumber();
  IDeviceObj* device = GetDevice();
  result["_number"] = device != nullptr ? device->GetDeviceId() : 0u;
  result["_catalog"] = "MCU8";
  // Three hex digits from the top of the host number: 0x1234 shows as "1.2.3", and the lowest
  // digit is left out.
  result["软件版本"] = FormatText("%1X.%1X.%1X", (host >> 12) & 0xF, (host >> 8) & 0xF, (host >> 4) & 0xF);
  result["固件版本"] = VersionText(protocol_.FirmwareProgramVersion());
  result["固件类型"] = protocol_.GetWriterModelName();
  if (protocol_.FirmwareVersion() >= kGatedFirmwareVersion) {
    result["时序程序版本"] = VersionText(protocol_.TimingProgramVersion());
    const uint8_t* id = protocol_.WriterIdBytes();
    // Shows four of the id's bytes in this order: an id of 00 01 02 up to 0B gives 0A 0B 06 07.
    const uint8_t shown[] = {id[10], id[11], id[6], id[7]};
    result["烧录器ID"] = BytesToHexString(shown, sizeof shown);
  }
  result["_name"] = FormatText("MCU8Bit %s", protocol_.GetWriterModelName());
  result["_maxChipNum"] = 1;
  result["_dataAlign"] = 2;
  // The operator's stop ends a running download or read.
  result["_canBreakRW"] = 1;
  return 1;
}

int CMCU8Executor::FirmUpdate(int checkOnly, const Json::Value& request, Json::Value&) {
  // The check only asks whether the key is there; an empty or malformed version is refused when
  // the update runs.
  if (checkOnly != 0) return request.isMember("firmver") ? 1 : 0;
  // The update's own result: a failed update must not look like a flashed writer.
  return UpdateFirmware(JsonToString(request["firmver"]), request);
}

int CMCU8Executor::UpdateFirmware(const std::string& version, const Json::Value& request) {
  if (version.empty()) return InvalidArgument(0);
  PROGRAM_BUFFER package;
  // The version becomes a folder name in LoadFirmwarePackage, which does not check it, so this
  // test has to come before any path is built.
  if (!IsPlainVersionText(version)) {
    SetErrorText(0, kCannotUpdateText);
    ReportText(WCOM_EVENT_ERROR, kCannotUpdateText);
    return 0;
  }
  if (!LoadFirmwarePackage(version, package)) {
    ReportText(WCOM_EVENT_ERROR, kCannotUpdateText);
    return 0;
  }
  // The major part is read from the start of the text and the minor from offset 3, just past the
  // dot in "04.14"; a text of three characters or fewer has minor 0. Parts of 0x04 and 0x14
  // combine to 0x0414.
  const uint32_t major = static_cast<uint32_t>(ParseBool(version.c_str())) & 0xFF;
  const uint32_t minor =
      version.size() > 3 ? static_cast<uint32_t>(ParseBool(version.c_str() + 3)) & 0xFF : 0;
  const auto installing = static_cast<uint16_t>(major << 8 | minor);
  Message("开始获取设备版本");
  // Tells the writer's state query which version is about to be installed; the handshake in Create
  // passes 0 here.
  const int state = protocol_.ReadDeviceState(installing);
  if (state < 1) return Failed(state, "获取设备版本失败!");
  Message("获取设备版本成功!");
  Message(FormatText("检测到当前固件程序版本为%s,正在更新的版本为%s.", protocol_.GetFirmwareVersionText(),
                     version.c_str()));
  Message("开始更新固件程序数据...");
  package.PadTo2K();
  // The total is taken after the padding, so the progress size equals the number of bytes given to
  // DownloadFirmware.
  TRANSFER_CONTEXT transfer(&request, "正在更新固件程序数据...", static_cast<uint32_t>(package.data.size()));
  const int sent = RunTransfer(transfer, TRANSFER_DIRECTION::kFirmware, [&] {
    return protocol_.DownloadFirmware(package.data.data(), static_cast<int>(package.data.size()), this,
                                      &transfer);
  });
  if (sent < 1) return Failed(sent, "更新固件程序数据发生错误!");
  Message("更新固件程序完成，请对烧录器重新上电!");
  // Reached only after a complete transfer. A failed one leaves the old version in place and the
  // flag clear, so the update can be requested again.
  protocol_.SetFirmwareVersion(installing);
  firmwareUpdated_.store(1);
  return 1;
}

// Selects the package file: model 0 takes "vlpkgs.sl", models 1 and 2 take "vlpkgs.sc", and any
// other model takes plain "vlpkgs".
const char* CMCU8Executor::ModelSuffix() const {
  switch (protocol_.Model()) {
    case 0:
      return ".sl";
    case 1:
    case 2:
      return ".sc";
    default:
      return "";
  }
}

bool CMCU8Executor::LoadFirmwarePackage(const std::string& version, PROGRAM_BUFFER& package) {
  const std::string folder = JoinPath(JoinPath(ProgramFolder(), kFirmwareStore), version);
  const std::string path = JoinPath(folder, std::string(kFirmwarePackage) + ModelSuffix());
  return LoadFirmwareFile(path.c_str(), "firmdata", package) != 0;
}

int CMCU8Executor::DevAttrCommand(int checkOnly, const Json::Value& request, Json::Value& result) {
  return DevAttr(checkOnly, request, result);
}

int CMCU8Executor::DevSendCmd(int checkOnly, const Json::Value& request, Json::Value& result) {
  const std::string data = JsonToString(request["data"]);
  // The check looks only for the presence of data; text that is not valid hexadecimal is found
  // when the command runs, which then returns 0.
  if (checkOnly != 0) return data.empty() ? 0 : 1;
  std::vector<uint8_t> payload;
  if (HexToBytes(data.c_str(), static_cast<int>(data.size()), payload) < 0) return 0;
  // A longer payload would go out cut to its length's low byte: refused instead.
  if (payload.size() > kMaxSendCommandPayload) return InvalidArgument(0);
  const int64_t asked = JsonToInt64(request["timeout"]);
  const uint32_t timeout =
      asked <= 0 || asked > UINT32_MAX ? kSendCommandTimeoutMs : static_cast<uint32_t>(asked);
  // Only the low byte is sent: 421 (0x1A5) goes out as 0xA5.
  const auto command = static_cast<uint8_t>(JsonToInt64(request["devcmd"]));
  ReplyBuffer reply;
  const int sent =
      protocol_.SendCommand(command, payload.data(), static_cast<int>(payload.size()), reply, timeout);
  if (sent < 1) return sent;
  result["ack_cmd"] = reply.command;
  result["ack_data"] = BytesToHexString(reply.payload, reply.payloadLength);
  return 1;
}

int CMCU8Executor::GenerateVLNFile(int checkOnly, const Json::Value& request, Json::Value&) {
  if (checkOnly != 0) return 1;
  // Without a loaded program there is nothing to number, which is no failure.
  if (!ctx_.IsValid()) return 1;
  return GenerateSerialNumberFile(ctx_.program, request);
}

int CMCU8Executor::WriteWatch(int checkOnly, const Json::Value&, Json::Value& result) {
  if (checkOnly != 0) {
    if (protocol_.FirmwareVersion() >= kGatedFirmwareVersion) return 1;
    // A refused check's reply carries no code of the queue's, so the refusal names its own.
    result["errorCode"] = WRITER_E_FAILED;
    result["errorMsg"] = kWatchUnsupportedText;
    return 0;
  }
  FAC_ID_SETTINGS station;
  // Leaving the station dialog without OK is no failure: the command ends with 1 and the writer is
  // not put into monitor mode.
  if (RunFacIdDialog(station) != IDOK) return 1;
  CWriteMonitorDlg monitor(*this, station);
  monitor.SetTickInterval(monitorTickMs_);
  // Blocks this thread until the window closes or a stop arrives; meanwhile the monitor calls back
  // into this object, which therefore has to outlive it.
  static_cast<void>(monitor.DoModal());
  return 1;
}

int CMCU8Executor::ReadProgramSummary(PROGRAM_SUMMARY& summary) {
  return protocol_.ReadProgramSummary(&summary);
}

int CMCU8Executor::QueryMonitorState(MONITOR_STATE& state) { return protocol_.QueryMonitorState(&state); }

IWriterManager* CMCU8Executor::GetOwner() {
  // Null when there is no writer queue; the monitor then sleeps between polls instead of waiting
  // for a stop.
  return GetWriter() != nullptr ? GetWriter()->GetOwner() : nullptr;
}

int CMCU8Executor::SetMonitorMode(IMonitorReportSink& sink, int mode) {
  // Applies to leaving monitor mode as well: once cancelled, no stop request is sent.
  if (IsCancelled() != 0) return 0;
  if (mode == 0 || mode == 1) {
    Message(mode == 0 ? "进入烧录监视状态." : "停止烧录监视状态.");
    const int done = mode == 0 ? protocol_.StartMonitor() : protocol_.StopMonitor();
    if (done < 1) return Failed(done, mode == 0 ? "进入烧录监视状态失败!" : "停止烧录监视状态失败!");
    return done;
  }
  // One report object is reused for each round, so a sink has to copy what it wants to keep before
  // OnWriteResult returns.
  MONITOR_REPORT report{};
  while (protocol_.WaitMonitorReport(&report) > 0) sink.OnWriteResult(report);
  // The loop ends the same way when no report is left and when the wait fails, so only a cancel is
  // told apart; otherwise the result is 1 even if nothing was waiting.
  return IsCancelled() != 0 ? 0 : 1;
}

}  // namespace velmora::mcu8v0
