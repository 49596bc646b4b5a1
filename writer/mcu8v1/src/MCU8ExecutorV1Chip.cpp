// The chip commands of a version 1 writer, which programs, blank-checks, erases and verifies
// on its own once it holds the download package: each is one command message. And the reads of
// the writer's buffer and of a chip's data.
#include <span>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v1/DownloadPackage.h"
#include "mcu8v1/MCU8Executor_V1.h"
#include "mcu8v1/Mcu8V1Messages.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v1 {

namespace {

// What a read brings when no program says how much the chip holds.
constexpr uint32_t kUnknownReadSize = 8196;
// The writer's status of a blank check that found data.
constexpr int kNotBlank = 4;
// The memory type of MTP chips, which answer a read more slowly.
constexpr int32_t kMtpMemory = 2;

using CHIP_COMMAND = CMCU8Executor_V1::CHIP_COMMAND;

const CHIP_COMMAND kWrite = {MCU8V1_OP_WRITE, "发送烧录程序命令...", "正在发送烧录程序命令...", "烧录成功!",
                             "烧录程序发生错误!"};
const CHIP_COMMAND kBlankCheck = {MCU8V1_OP_BLANK_CHECK, "发送芯片查空命令...", "正在发送芯片查空命令...",
                                  "芯片查空成功：芯片为空!", "芯片查空发生错误!"};
const CHIP_COMMAND kErase = {MCU8V1_OP_ERASE, "发送芯片擦除命令...", "正在发送擦除芯片命令...",
                             "擦除芯片成功!", "擦除芯片发生错误!"};
const CHIP_COMMAND kVerify = {MCU8V1_OP_VERIFY, "发送验证芯片命令...", "正在发送验证芯片命令...",
                              "验证芯片成功!", "验证芯片发生错误!"};

}  // namespace

int CMCU8Executor_V1::RunChipCommand(const CHIP_COMMAND& command, const Json::Value& request) {
  Message(command.startNote);
  std::vector<uint8_t> message;
  BuildCommandMessage(message, std::span<const uint8_t>(&command.operation, 1));
  int status = 0;
  const int sent = SendBlock(message, command.transferText, request, &status);
  if (sent > 0) {
    if (command.operation == MCU8V1_OP_WRITE) RunHook("WriteAfter");
    Message(command.successNote);
    return 1;
  }
  // Stopped before the command went out, or the exchange failed (the writer gone among them):
  // reported as the first generation reports it.
  if (sent < 0) return Failed(sent, command.errorText);
  // A chip that holds data was checked all the same. A failed exchange is no blank chip.
  if (command.operation == MCU8V1_OP_BLANK_CHECK && status == kNotBlank) {
    Message("芯片查空成功：芯片非空!");
    return 1;
  }
  return StatusFailed(status, command.errorText);
}

int CMCU8Executor_V1::ChipWrite(int checkOnly, const Json::Value& request, Json::Value&) {
  if (checkOnly != 0) return 1;
  if (IsHookRunning() == 0 && RunScriptHook("Write") != 0) return 1;
  if (const int held = RequireHeldProgram(); held < 1) return held;
  RunHook("WriteBefore");
  return RunChipCommand(kWrite, request);
}

int CMCU8Executor_V1::ChipCheckEmpty(int checkOnly, const Json::Value& request, Json::Value&) {
  return checkOnly != 0 ? 1 : RunChipCommand(kBlankCheck, request);
}

int CMCU8Executor_V1::ChipErase(int checkOnly, const Json::Value& request, Json::Value&) {
  return checkOnly != 0 ? 1 : RunChipCommand(kErase, request);
}

int CMCU8Executor_V1::ChipVerify(int checkOnly, const Json::Value& request, Json::Value&) {
  if (checkOnly != 0) return 1;
  if (const int held = RequireHeldProgram(); held < 1) return held;
  return RunChipCommand(kVerify, request);
}

int CMCU8Executor_V1::BufferRead(int checkOnly, const Json::Value& request, Json::Value& result) {
  const int bufferId = BufferIdFromName(JsonToString(request["channel"]).c_str());
  // A name that is no channel of this writer (-1) is a bad argument; the program (0) is no read.
  if (bufferId < 0 || bufferId >= protocol_.GetChipCount() + BUFFER_FIRST_CHIP)
    return RefuseCommand(checkOnly, WRITER_E_BAD_PARAM, result);
  if (bufferId == BUFFER_PROGRAM) return 0;
  if (checkOnly != 0) return 1;
  return bufferId == BUFFER_WRITER ? ReadWriterBuffer(request, result) : ReadChipData(request, result);
}

uint32_t CMCU8Executor_V1::ReadSize() {
  auto lock = BufferLock();
  return ctx_.IsValid() ? 2 * ctx_.bodyInfo.ReadRomSpace : kUnknownReadSize;
}

void CMCU8Executor_V1::PutReadData(int bufferId, const Json::Value& request, Json::Value& result) {
  result["bufferid"] = static_cast<Json::UInt>(bufferId);
  if (JsonToInt64(request["retdata"]) == 0) return;
  auto lock = BufferLock();
  const std::vector<uint8_t>* buffer = RawBuffer(bufferId);
  result["data"] = buffer != nullptr ? BytesToHexString(buffer->data(), buffer->size()) : std::string();
}

bool CMCU8Executor_V1::WriterBufferReadable() const {
  return ctx_.bodyInfo.AllowReadWriter != 0 && !InChipGroup(ChipGroup::SERIES_V1_32BIT, ctx_.bodyInfo);
}

bool CMCU8Executor_V1::WriterHoldsLoadedProgram() {
  std::vector<uint8_t> package;
  if (!WriterBufferReadable() || BuildDownloadPackage(package) == 0) return false;
  const std::vector<uint8_t> loaded = ParseTaggedMessage(package, PACKAGE_PROGRAM_DATA);
  if (loaded.empty()) return false;
  Message("查询烧录器中的程序...");
  Json::Value read(Json::objectValue);
  Json::Value ignored;
  if (ReadWriterBuffer(read, ignored) != 1) return false;
  auto lock = BufferLock();
  return ParseTaggedMessage(writerBuffer_, PACKAGE_PROGRAM_DATA) == loaded;
}

int CMCU8Executor_V1::ReadWriterBuffer(const Json::Value& request, Json::Value& result) {
  if (!WriterBufferReadable()) return Refused(0, "该型号不支持读取烧录器!");
  Message("开始读取烧录器...");
  const uint32_t timeout =
      ctx_.bodyInfo.MemoryType == kMtpMemory ? protocol_.Timeouts().mtpReadMs : protocol_.Timeouts().readMs;
  int status = 0;
  const int read =
      ReadBlock(MCU8V1_DATA_WRITER_BUFFER, BUFFER_WRITER, "正在读取烧录器...", ReadSize(), &status, timeout);
  if (read == WRITER_E_CANCELLED) return Failed(read, "读烧录器数据发生错误!");
  if (read <= 0) return StatusFailed(status, "读烧录器数据发生错误!");
  PutReadData(BUFFER_WRITER, request, result);
  // The view reads the writer's checksum and option blocks from the buffer just parsed.
  SetWriterRefresh(true);
  uint32_t size = 0;
  static_cast<void>(GetBuffer(BUFFER_WRITER, size));
  BuildChecksumView(1);
  SetWriterRefresh(false);
  Message("读取烧录器完成！");
  return 1;
}

int CMCU8Executor_V1::ReadChipData(const Json::Value& request, Json::Value& result) {
  const int bufferId = BufferIdFromName(JsonToString(request["channel"]).c_str());
  if (bufferId < BUFFER_FIRST_CHIP) return 0;
  Message("开始读取芯片数据...");
  const uint32_t timeout = ctx_.bodyInfo.MemoryType == kMtpMemory ? protocol_.Timeouts().mtpReadMs
                                                                  : protocol_.Timeouts().chipReadMs;
  int status = 0;
  const int read = ReadBlock(MCU8V1_DATA_CHIP, bufferId, "正在读取芯片数据...", ReadSize(), &status, timeout);
  if (read > 0) {
    PutReadData(bufferId, request, result);
    BuildChecksumView(2);
    Message("读取芯片完成!");
    return 1;
  }
  if (read == WRITER_E_BAD_DATA) {
    SetErrorCode(WRITER_E_BAD_DATA);
    ReportText(WCOM_EVENT_ERROR, "通讯发生错误,请检查USB连接!");
    return WRITER_E_BAD_DATA;
  }
  // A writer gone or a stop is what it is, as on the first generation; a refusal has its status.
  if (read < 0) return Failed(read, "读芯片数据发生错误!");
  return StatusFailed(status, "读芯片数据发生错误!");
}

}  // namespace velmora::mcu8v1
