// The commands that work on the program already in the writer and on its chip: write, blank
// check, verify, and reading the writer's buffer or the chip's data.
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v0/MCU8Executor.h"
#include "program/ChipGroups.h"

namespace velmora::mcu8v0 {

namespace {

// What a read brings when no program says how much the chip holds.
constexpr uint32_t kUnknownReadSize = 8196;
// The writer's status of a blank check that found data.
constexpr int kNotBlank = 4;

}  // namespace

// In check mode this answers 1 without looking at the program or the writer. Otherwise a "Write"
// script that returns non-zero takes the command over and the steps below are skipped; the
// IsHookRunning test keeps that script from being started again while a hook runs.
int CMCU8Executor::ChipWrite(int checkOnly, const Json::Value&, Json::Value&) {
  if (checkOnly != 0) return 1;
  if (IsHookRunning() == 0 && RunScriptHook("Write") != 0) return 1;
  if (const int held = RequireHeldProgram(); held < 1) return held;
  RunHook("WriteBefore");
  Message("发送烧录程序命令...");
  int status = 0;
  uint32_t value = 0;
  // Two results have to be tested in this order: a return below 1 means that the exchange failed,
  // and only after that does status tell how the write went. WriteAfter therefore runs only after
  // a successful write.
  const int written = protocol_.WriteChip(&status, &value);
  if (written < 1) return Failed(written, "发送烧录命令发生错误!");
  if (status != 0) return StatusFailed(status, "烧录程序发生错误");
  RunHook("WriteAfter");
  Message("发送烧录命令成功!");
  return 1;
}

// It needs no held program, unlike write and verify. Blank and not blank both return 1 and leave
// the result object untouched, so only the message tells them apart.
int CMCU8Executor::ChipCheckEmpty(int checkOnly, const Json::Value&, Json::Value&) {
  if (checkOnly != 0) return 1;
  Message("发送芯片查空命令...");
  int status = 0;
  const int checked = protocol_.CheckEmpty(&status);
  if (checked < 1) return Failed(checked, "芯片查空发生错误!");
  if (status == 0) {
    Message("芯片查空成功：芯片为空!");
  } else if (status == kNotBlank) {
    // A chip that holds data was checked all the same.
    Message("芯片查空成功：芯片非空!");
  } else {
    return StatusFailed(status, "芯片查空发生错误!");
  }
  return 1;
}

int CMCU8Executor::ChipVerify(int checkOnly, const Json::Value&, Json::Value&) {
  if (checkOnly != 0) return 1;
  if (const int held = RequireHeldProgram(); held < 1) return held;
  Message("发送验证芯片命令...");
  int status = 0;
  const int verified = protocol_.VerifyChip(&status);
  if (verified < 1) return Failed(verified, "验证芯片发生错误!");
  if (status != 0) return StatusFailed(status, "验证芯片发生错误!");
  Message("验证芯片成功!");
  return 1;
}

int CMCU8Executor::BufferRead(int checkOnly, const Json::Value& request, Json::Value& result) {
  const int bufferId = BufferIdFromName(JsonToString(request["channel"]).c_str());
  // A name that is no channel of this writer (-1) is a bad argument; the program (0) is no read.
  if (bufferId < 0 || bufferId >= protocol_.GetChipCount() + BUFFER_FIRST_CHIP)
    return RefuseCommand(checkOnly, WRITER_E_BAD_PARAM, result);
  if (bufferId == BUFFER_PROGRAM) return 0;
  if (checkOnly != 0) return 1;
  return bufferId == BUFFER_WRITER ? ReadWriterData(request, result)
                                   : ReadChipData(bufferId, request, result);
}

// ReadRomSpace is doubled to get the transfer size: 4096 gives 8192.
uint32_t CMCU8Executor::ReadSize() const {
  return ctx_.IsValid() ? 2 * ctx_.bodyInfo.ReadRomSpace : kUnknownReadSize;
}

// The buffer id is reported on every call, the bytes only when the request sets retdata to a
// non-zero number. A buffer that GetBuffer does not find gives an empty string, not an error.
void CMCU8Executor::PutReadData(int bufferId, const Json::Value& request, Json::Value& result) {
  result["bufferid"] = static_cast<Json::UInt>(bufferId);
  if (JsonToInt64(request["retdata"]) == 0) return;
  auto lock = BufferLock();
  uint32_t size = 0;
  const std::vector<uint8_t>* buffer = GetBuffer(bufferId, size);
  result["data"] = buffer != nullptr ? BytesToHexString(buffer->data(), buffer->size()) : std::string();
}

int CMCU8Executor::ReadWriterData(const Json::Value& request, Json::Value& result) {
  if (ctx_.bodyInfo.AllowReadWriter == 0 || InChipGroup(ChipGroup::SERIES_32BIT_READ, ctx_.bodyInfo))
    return Refused(0, "该型号不支持读取烧录器!");
  {
    // The target is chosen and emptied before the transfer starts, so nothing of an earlier read
    // stays in it. The block ends here so that the lock is not held during the transfer.
    auto lock = BufferLock();
    receivingBuffer_ = BUFFER_WRITER;
    writerBuffer_.clear();
  }
  Message("开始读取烧录器...");
  TRANSFER_CONTEXT transfer(&request, "正在读取烧录器...", ReadSize());
  int status = 0;
  const int read = protocol_.ReadWriterBuffer(this, &status, &transfer);
  // Progress is reset before the results are tested, so that a failed read clears it too.
  ReportProgress(nullptr, 0, 0);
  if (read < 1) return Failed(read, "读烧录器数据发生错误!");
  if (status != 0) return StatusFailed(status, "读烧录器数据发生错误!");
  // The configuration must be read before BuildChecksumView, which takes its frame from the
  // protocol. If this fails, the bytes just read are not put into the result.
  const int config = protocol_.ReadUserConfig();
  if (config < 1) return Failed(config, "读用户配置发生错误!");
  PutReadData(BUFFER_WRITER, request, result);
  BuildChecksumView(1);
  Message("读取烧录器完成！");
  return 1;
}

int CMCU8Executor::ReadChipData(int bufferId, const Json::Value& request, Json::Value& result) {
  if (bufferId < BUFFER_FIRST_CHIP) return 0;
  {
    auto lock = BufferLock();
    receivingBuffer_ = bufferId;
    // Chip buffers are indexed from zero, so BUFFER_FIRST_CHIP itself is element 0; the test at
    // the top keeps the index from going negative.
    chipBuffers_[static_cast<size_t>(bufferId - BUFFER_FIRST_CHIP)].clear();
  }
  Message("开始读取芯片数据...");
  const uint32_t size = ReadSize();
  TRANSFER_CONTEXT transfer(&request, "正在读取芯片数据...", size);
  int status = 0;
  // Without a valid program the protocol is given size 0, while the progress display still counts
  // towards kUnknownReadSize.
  const int read = protocol_.ReadChip(this, &status, &transfer, ctx_.IsValid() ? size : 0);
  ReportProgress(nullptr, 0, 0);
  if (read < 1) return Failed(read, "读芯片数据发生错误!");
  if (status != 0) return StatusFailed(status, "读芯片数据发生错误!");
  PutReadData(bufferId, request, result);
  BuildChecksumView(2);
  Message("读取芯片完成!");
  return 1;
}

}  // namespace velmora::mcu8v0
