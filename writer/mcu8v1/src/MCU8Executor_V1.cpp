/*
 * Runs the commands of the version 1 writer and keeps the buffers that its replies fill. Execute
 * passes a command through the gate, offers it to the base class, then finds it in a table and,
 * except for a firmware update, reads the device information before running it. Reads go through
 * ReadBlock, which empties the target buffer and names it as the receiver. The memory viewer asks
 * for buffers from another thread, so buffers, device information and program context are shared
 * under BufferLock.
 */
#include "mcu8v1/MCU8Executor_V1.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/WriterStatus.h"
#include "mcu8v1/ChecksumTable.h"
#include "mcu8v1/DownloadPackage.h"
#include "platform/errors.h"
#include "program/ChipGroups.h"
#include "program/SerialNumberFile.h"
#include "writer/ViewDocument.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v1 {

namespace {

// Blocks of the buffer list: as many chips as the memory viewer shows.
constexpr int kMaxChipBuffers = 16;

}  // namespace

std::string BcdVersionText(uint32_t version) {
  VERSION_TEXT text;
  VersionText(text, version, 3);
  return text.text;
}

// Execute and IsSupported both search this table, so a new command needs just an entry here. Each
// method is called with checkOnly 1 to test a request and 0 to run it.
const CMCU8Executor_V1::COMMAND CMCU8Executor_V1::kCommands[] = {
    {"program.load", &CMCU8Executor_V1::ProgramLoad},
    {"query.devinfo", &CMCU8Executor_V1::QueryDevInfo},
    {"firm.update", &CMCU8Executor_V1::FirmUpdate},
    {"dev.attr", &CMCU8Executor_V1::DevAttrCommand},
    {"GenerateVLNFile", &CMCU8Executor_V1::GenerateVLNFile},
    {"writer.download", &CMCU8Executor_V1::WriterDownload},
    {"chip.write", &CMCU8Executor_V1::ChipWrite},
    {"chip.checkempty", &CMCU8Executor_V1::ChipCheckEmpty},
    {"chip.verify", &CMCU8Executor_V1::ChipVerify},
    {"write.watch", &CMCU8Executor_V1::ChipErase},
    {"buffer.read", &CMCU8Executor_V1::BufferRead},
    {"EditUserConfig", &CMCU8Executor_V1::EditUserConfig},
    {"EditCodeOption", &CMCU8Executor_V1::EditCodeOption},
    {"EditRollCode", &CMCU8Executor_V1::EditRollCode},
};

// The base class is built before protocol_ and ctx_, so it gets the addresses of members that
// don't exist yet and may store them but not use them during construction.
CMCU8Executor_V1::CMCU8Executor_V1(CCmdQueue* writer, IDeviceObj* device)
    : CMCU8ExecutorBase(writer, device, &protocol_, &ctx_, mcu8v0::MCU8_GENERATION::V1),
      protocol_(writer != nullptr ? writer->GetOwner() : nullptr, device) {
  protocol_.SetChipCount(1);
  // The download's defaults: erase mode 3, reset level 1.
  ctx_.packageFlags = {3, 0, 1};
}

CMCU8Executor_V1::~CMCU8Executor_V1() = default;

// Builds the checksum table for one buffer and sends it to the views. The table is made under the
// lock, from data a read could change, and sent after the lock is released.
void CMCU8Executor_V1::BuildChecksumView(int bufferNumber) {
  if (GetWriter() == nullptr) return;
  mcu8v0::CHECKSUM_VIEW view;
  {
    auto lock = BufferLock();
    if (!ctx_.IsValid()) return;
    // The writer's program data as the last read parsed it; the other buffers as shown.
    uint32_t size = 0;
    // GetBuffer takes BufferLock again while it is held here, so the lock has to allow nested use
    // by one thread.
    const std::vector<uint8_t>* buffer =
        bufferNumber == BUFFER_WRITER ? &writerBufferHeader_.data : GetBuffer(bufferNumber, size);
    if (buffer == nullptr) return;
    if (bufferNumber == BUFFER_WRITER) size = static_cast<uint32_t>(buffer->size());
    // The smaller of the two sizes keeps the span inside the vector even when the reported size is
    // larger.
    const std::span<const uint8_t> bytes(buffer->data(), std::min<size_t>(size, buffer->size()));
    view = ChecksumTableDocument(ctx_, bufferNumber, bytes, {writerBufferHeader_, writerBufferList_});
  }
  if (view.hideBuffers) {
    for (const int bufferId : {BUFFER_PROGRAM, BUFFER_WRITER, BUFFER_FIRST_CHIP})
      SetDisplayChar(bufferId, "displaychar", "0x00");
  }
  if (view.document) static_cast<void>(SendViewDocument(GetWriter(), "addrvalue", *view.document));
}

CProtocolExecutor* CMCU8Executor_V1::Create(CCmdQueue* writer, IDeviceObj* device) {
  return Create(writer, device, MCU8V1_TIMEOUTS());
}

// Returns an executor only after the writer has answered the handshake. The timeouts are set first
// because the handshake already uses the protocol. On failure the unique_ptr deletes the executor;
// on success the caller owns it.
CProtocolExecutor* CMCU8Executor_V1::Create(CCmdQueue* writer, IDeviceObj* device,
                                            const MCU8V1_TIMEOUTS& timeouts) {
  if (writer == nullptr || device == nullptr) return InvalidArgument(nullptr);
  std::unique_ptr<CMCU8Executor_V1> executor(new CMCU8Executor_V1(writer, device));
  executor->protocol_.SetTimeouts(timeouts);
  if (executor->protocol_.Handshake() <= 0) return nullptr;
  executor->toolNumber_ = CWriterDataAccess::Instance().GetHostNumber();
  return executor.release();
}

// Returns a copy made under the lock, so callers can go on using it while CheckDevice parses a new
// reply.
MCU8_DEVICE_INFO CMCU8Executor_V1::DeviceInfo() {
  auto lock = BufferLock();
  return deviceInfo_;
}

// The base class fills its part first, and the fields set here then replace or complete it. The
// lock is taken only for the part that reads deviceInfo_.
void CMCU8Executor_V1::GetInfo(EXECUTOR_INFO& info) {
  CProtocolExecutor::GetInfo(info);
  std::string tool = FormatText("%d", toolNumber_);
  info.toolVersion = InsertThousandsSeparators(tool);
  auto lock = BufferLock();
  info.firmwareVersion = FormatText("%u", deviceInfo_.fwVersion);
  info.protocolName = "mcu8.V0";
  info.writerId = BytesToHexString(deviceInfo_.writerIdBytes.data(), deviceInfo_.writerIdBytes.size());
  info.dataCatalog = "MCU8";
}

// ---- buffers

void CMCU8Executor_V1::ParseWriterBuffer() {
  // Old results are cleared first, so a buffer that fails to parse can't leave the previous read's
  // data in the views. The caller must hold BufferLock, as GetBuffer does.
  writerBufferHeader_.data.clear();
  writerBufferList_.clear();
  // A buffer without the program item or the option list leaves them empty: the views then
  // show none, which is what such a buffer holds.
  static_cast<void>(ParseBufferHeader(writerBuffer_, writerBufferHeader_));
  static_cast<void>(ParseBufferList(writerBuffer_, writerBufferList_));
}

// The pointer refers to a member, not to a copy. It stays usable after the lock is released only
// until that buffer is filled or parsed again, which is why BuildChecksumView keeps the lock while
// it uses the bytes.
const std::vector<uint8_t>* CMCU8Executor_V1::GetBuffer(int bufferId, uint32_t& size) {
  size = 0;
  // The memory viewer asks from the host's thread while a read may fill the raw buffer and
  // parse it again.
  auto lock = BufferLock();
  if (bufferId == BUFFER_PROGRAM) {
    if (!ctx_.IsValid()) return nullptr;
    const bool wide = ctx_.bodyInfo.ChipType == 32 || InChipGroup(ChipGroup::SERIES_V1_32BIT, ctx_.bodyInfo);
    return ctx_.ShownProgram(wide, size);
  }
  if (bufferId == BUFFER_WRITER) {
    // While the refresh flag is set, the raw bytes are parsed again on each request, so the viewer
    // sees what has arrived so far.
    if (writerRefresh_.load() != 0) ParseWriterBuffer();
    size = static_cast<uint32_t>(writerBuffer_.size());
    return &writerBufferHeader_.data;
  }
  return CProtocolExecutor::GetBuffer(bufferId, size);
}

// With a program loaded, the range comes from it, and a caller passing only first gets the
// program's start address instead of 0. Without one, it covers the longest of the writer's data
// and the chip buffers.
int CMCU8Executor_V1::GetAddressRange(uint32_t* first, uint32_t* last) {
  if (Host() == nullptr) return 0;
  auto lock = BufferLock();
  if (ctx_.IsValid()) {
    if (first == nullptr) return 1;
    if (last == nullptr) {
      *first = ctx_.body.startAddress;
      return 1;
    }
    *first = 0;
    *last = ctx_.dataSize == 0 ? 0 : ctx_.dataSize - 1;
    return 1;
  }
  size_t size = writerBufferHeader_.data.size();
  // Clamped so that a negative or too large chip count can't lead outside the buffers that are
  // looked at.
  const int chips = std::clamp(protocol_.GetChipCount(), 0, kMaxChipBuffers);
  for (int chip = 0; chip < chips; ++chip)
    size = std::max(size, chipBuffers_[static_cast<size_t>(chip)].size());
  // Nothing read yet means no range, and this also keeps size - 1 from wrapping. Data of 0x800 and
  // 0x1000 bytes gives a last address of 0xFFF.
  if (size == 0) return 0;
  if (first != nullptr) *first = 0;
  if (last != nullptr) *last = static_cast<uint32_t>(size - 1);
  return 1;
}

// ---- commands

int CMCU8Executor_V1::IsSupported(const char* command) {
  if (command == nullptr) return 0;
  for (const COMMAND& known : kCommands) {
    if (std::strcmp(command, known.name) == 0) return 1;
  }
  return CProtocolExecutor::IsSupported(command);
}

// Checks or runs one command. A command of the base class is passed on before the table is
// searched, so the base class wins for a name known to both.
int CMCU8Executor_V1::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  if (!command.isObject() || !command.isMember("cmd")) return InvalidArgument(0);
  const std::string name = JsonToString(command["cmd"]);
  if (const int refused = CommandGate(firmwareUpdated_.load() != 0); refused != 0)
    return RefuseCommand(checkOnly, refused, result);
  if (CProtocolExecutor::IsSupported(name.c_str()) != 0)
    return CProtocolExecutor::Execute(checkOnly, command, result);
  const COMMAND* found = nullptr;
  for (const COMMAND& known : kCommands) {
    if (name == known.name) found = &known;
  }
  if (found == nullptr) return RefuseCommand(checkOnly, WRITER_E_UNSUPPORTED, result);
  // A check leaves the last error and the device untouched; a result below 1 is turned into a
  // refusal in the reply.
  if (checkOnly != 0) {
    const int checked = (this->*found->run)(1, command, result);
    return checked < 1 ? CheckRefused(checked, result) : checked;
  }
  ResetError();
  // A firmware update skips the device check, so DeviceInfo() may still hold its initial values
  // when it runs. For the other commands only a cancelled read stops them here, since CheckDevice
  // gives 1 for every other outcome.
  if (found->run != &CMCU8Executor_V1::FirmUpdate) {
    const int checked = CheckDevice();
    if (checked < 1) return checked;
  }
  commandName_ = name;
  // -1 means that no buffer is receiving. It is set before and after the command, so that a buffer
  // chosen by ReadBlock doesn't stay the receiver for the next one.
  receivingBuffer_ = -1;
  const int code = (this->*found->run)(0, command, result);
  commandName_.clear();
  receivingBuffer_ = -1;
  return code;
}

// ---- device information

std::vector<uint8_t>* CMCU8Executor_V1::RawBuffer(int bufferId) {
  if (bufferId == BUFFER_WRITER) return &writerBuffer_;
  if (bufferId == BUFFER_WRITER_INFO) return &writerInfoBuffer_;
  if (bufferId == BUFFER_LOG) return &logBuffer_;
  // Chip ids are consecutive, so the distance from the first is the index: BUFFER_FIRST_CHIP + 2
  // is chipBuffers_[2]. Ids outside this range and not listed above give null.
  if (bufferId >= BUFFER_FIRST_CHIP && bufferId < BUFFER_FIRST_CHIP + BUFFER_CHIP_COUNT)
    return &chipBuffers_[static_cast<size_t>(bufferId - BUFFER_FIRST_CHIP)];
  return nullptr;
}

// Asks the writer for one kind of data and collects the reply in the given buffer. The result is
// that of RunTransfer: callers take a value above 0 as success and look at status when the failure
// has no code of its own.
int CMCU8Executor_V1::ReadBlock(uint8_t kind, int bufferId, const char* statusText, uint32_t total,
                                int* status, uint32_t timeoutMs) {
  {
    auto lock = BufferLock();
    receivingBuffer_ = bufferId;
    // Emptied before the request goes out, so the reply isn't mixed with the bytes of an earlier
    // read.
    if (std::vector<uint8_t>* buffer = RawBuffer(bufferId)) buffer->clear();
  }
  TRANSFER_CONTEXT transfer(nullptr, statusText, total);
  return RunTransfer(transfer, TRANSFER_DIRECTION::kFromWriter, [&] {
    return protocol_.ReadData(status, this, &kind, 1, &transfer,
                              timeoutMs != 0 ? timeoutMs : protocol_.Timeouts().replyMs);
  });
}

int CMCU8Executor_V1::ReadWriterInfo() {
  Message("开始读取烧录器信息...");
  int status = 0;
  const int read =
      ReadBlock(MCU8V1_DATA_DEVICE_INFO, BUFFER_WRITER_INFO, "正在读取烧录器信息...", 100, &status);
  if (read > 0) {
    Message("读取烧录器信息完成!");
    return 1;
  }
  // Bad data and a cancel have their own codes and are handled first; any other failure is
  // explained by the status the writer returned.
  if (read == WRITER_E_BAD_DATA) {
    SetErrorCode(WRITER_E_BAD_DATA);
    ReportText(WCOM_EVENT_ERROR, "通讯发生错误,请检查USB连接!");
    return WRITER_E_BAD_DATA;
  }
  if (read == WRITER_E_CANCELLED) return Failed(read, "读取烧录器信息发生错误!");
  return StatusFailed(status, "读取烧录器信息发生错误!");
}

// Reads the device information once. A failed read isn't remembered as done, so the next command
// tries again, but the result is still 1 and the command goes on.
int CMCU8Executor_V1::CheckDevice() {
  if (deviceInfoRead_ != 0) return 1;
  Message("读取设备信息...");
  const int read = ReadWriterInfo();
  // Set even when the read fails, because QueryDevInfo only needs to know that an attempt was
  // made; it returns 0 before that.
  deviceChecked_ = 1;
  if (read == WRITER_E_CANCELLED) return read;
  if (read <= 0) {
    Message("读取设备信息失败，请升级固件!");
  } else {
    deviceInfoRead_ = 1;
    bool parsed = false;
    bool empty = false;
    {
      auto lock = BufferLock();
      empty = writerInfoBuffer_.empty();
      if (!empty) parsed = ParseDeviceInfoMessage(writerInfoBuffer_, deviceInfo_) != 0;
    }
    if (empty) {
      Message("无法分析设备信息，请升级固件!");
    } else {
      if (!parsed) Message("无法分析设备信息，请更新烧录器!");
      // Read even when the parse failed, so the message below then shows whatever deviceInfo_
      // holds.
      const MCU8_DEVICE_INFO info = DeviceInfo();
      const std::string version = BcdVersionText(info.fwVersion);
      ReportFormat(WCOM_EVENT_MESSAGE, "烧录器ID: %s, 固件程序版本: %s, 时序程序版本: %s.",
                   BytesToHexString(info.writerIdBytes.data(), info.writerIdBytes.size()).c_str(),
                   version.c_str(), version.c_str());
    }
  }
  return 1;
}

int CMCU8Executor_V1::QueryDevInfo(int checkOnly, const Json::Value&, Json::Value& result) {
  if (checkOnly != 0) return 1;
  if (deviceChecked_ == 0) return 0;
  const MCU8_DEVICE_INFO info = DeviceInfo();
  const std::string firmware = BcdVersionText(info.fwVersion);
  IDeviceObj* device = GetDevice();
  result["_number"] = device != nullptr ? device->GetDeviceId() : 0u;
  result["_catalog"] = "MCU8";
  // Takes three hex digits and drops the lowest: 0x1234 is shown as "1.2.3". GetInfo gives the
  // same number in decimal.
  result["软件版本"] = FormatText("%1X.%1X.%1X", (toolNumber_ >> 12) & 0xF, (toolNumber_ >> 8) & 0xF,
                                  (toolNumber_ >> 4) & 0xF);
  result["固件版本"] = firmware;
  // One text serves both entries, as LoadTimingFile accepts a timing file only when its version
  // equals the firmware's.
  result["时序程序版本"] = firmware;
  result["Bootloader版本"] = BcdVersionText(info.bootVersion);
  result["烧录器ID"] = BytesToHexString(info.writerIdBytes.data(), info.writerIdBytes.size());
  result["_name"] = FormatText("MCU8Bit %s", firmware.c_str());
  result["_maxChipNum"] = 1;
  result["_dataAlign"] = 2;
  // The operator's stop ends a running download or read.
  result["_canBreakRW"] = 1;
  return 1;
}

int CMCU8Executor_V1::DevAttrCommand(int checkOnly, const Json::Value& request, Json::Value& result) {
  return DevAttr(checkOnly, request, result);
}

int CMCU8Executor_V1::GenerateVLNFile(int checkOnly, const Json::Value& request, Json::Value&) {
  if (checkOnly != 0) return 1;
  // Without a loaded program there is nothing to number, which is no failure.
  if (!ctx_.IsValid()) return 1;
  return GenerateSerialNumberFile(ctx_.program, request);
}

int CMCU8Executor_V1::BuildDownloadPackage(std::vector<uint8_t>& out) {
  // The namespace is needed here: the unqualified name would find this member and not the free
  // function. The callback lets the package builder fetch roll code texts from the executor.
  const int built = mcu8v1::BuildDownloadPackage(
      ctx_, [this](const char* key, int column) { return GetRollCodeText(key, column); }, out);
  // Only the error text depends on the result; the value itself goes back unchanged, so the caller
  // can still tell the two failures apart.
  if (built == 0) SetErrorText(0, mcu8v0::kUserConfigFileBad);
  if (built == kPackageWithoutImage) SetErrorText(0, "下载程序失败! HEX程序数据无法转换为芯片映像");
  return built;
}

}  // namespace velmora::mcu8v1
