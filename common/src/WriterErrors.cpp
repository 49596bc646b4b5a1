/*
 * Translates error numbers into Chinese text, with one table for the writer's own codes and one
 * for system errors. Lookup scans a table and yields an empty string for an unknown code, so its
 * callers need no null check. GetErrorCodeText returns the table's text itself, while the two
 * system error functions copy it into the caller's buffer through CopyCut.
 */
#include "common/WriterErrors.h"

#include <cstring>

#include "platform/errors.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

struct CodeText {
  // 64 bits hold both the int codes and the uint32_t system errors without changing a value or its
  // sign.
  int64_t code;
  const char* text;
};

constexpr CodeText kWriterErrors[] = {
    {WRITER_E_IO_TIMEOUT, "设备IO超时"},
    {WRITER_E_IO_FAILED, "设备IO失败"},
    {WRITER_E_FAILED, "操作失败"},
    {WRITER_E_BAD_DATA, "数据格式错误"},
    {WRITER_E_CANCELLED, "用户已取消操作"},
    {WRITER_E_BAD_PARAM, "参数或操作错误"},
    {WRITER_E_UNSUPPORTED, "命令不支持"},
    {WRITER_E_BAD_COMMAND_TEXT, "无法分析命令字符串"},
    {WRITER_E_BAD_DEVICE_TYPE, "不支持的设备类型"},
    {WRITER_E_NOT_OPEN, "没有打开该设备或设备已移除"},
    {WRITER_E_NO_TARGET, "没有指定操作设备"},
    {WRITER_E_COUNT_EXHAUSTED, "烧录次数不够"},
    {WRITER_E_PROGRAM_EXPIRED, "程序已过期"},
    {WRITER_E_BAD_PROGRAM, "错误的程序数据"},
    {WRITER_E_LOGIN_REQUIRED, "需要提供用户名和密码"},
    {WRITER_E_SERVER_ERROR, "服务器返回错误"},
    {WRITER_E_BAD_REPLY, "服务器应答数据错误"},
    {WRITER_E_FIRMWARE_UPDATED, "固件程序已升级，烧录器需要重新上电."},
    {WRITER_E_BUSY, "正在执行命令"},
    {WRITER_E_NO_DATA, "无数据"},
    {WRITER_E_CANNOT_READ, "不能读"},
    {WRITER_E_CANNOT_WRITE, "不能写"},
    {WRITER_E_FIRMWARE_TOO_OLD, "烧录器版本太低"},
    {WRITER_E_FIRMWARE_TOO_NEW, "烧录器版本过高"},
};

constexpr CodeText kSystemErrors[] = {
    {ERROR_SUCCESS, "操作成功完成"},
    {ERROR_INVALID_FUNCTION, "功能不正确"},
    {ERROR_FILE_NOT_FOUND, "找不到文件"},
    {ERROR_PATH_NOT_FOUND, "找不到路径"},
    {ERROR_ACCESS_DENIED, "拒绝访问"},
    {ERROR_INVALID_HANDLE, "句柄无效"},
    {ERROR_NOT_ENOUGH_MEMORY, "内存不足"},
    {ERROR_INVALID_DATA, "数据无效"},
    {ERROR_OUTOFMEMORY, "内存不足"},
    {ERROR_NOT_READY, "设备未就绪"},
    {ERROR_WRITE_FAULT, "无法写入设备"},
    {ERROR_READ_FAULT, "无法读取设备"},
    {ERROR_GEN_FAILURE, "设备不能正常工作"},
    {ERROR_SHARING_VIOLATION, "文件正被其他程序使用"},
    {ERROR_HANDLE_EOF, "已到文件结尾"},
    {ERROR_NOT_SUPPORTED, "不支持该请求"},
    {ERROR_FILE_EXISTS, "文件已存在"},
    {ERROR_INVALID_PARAMETER, "参数错误"},
    {ERROR_BROKEN_PIPE, "管道已关闭"},
    {ERROR_INSUFFICIENT_BUFFER, "缓冲区太小"},
    {ERROR_INVALID_NAME, "名称语法不正确"},
    {ERROR_MOD_NOT_FOUND, "找不到模块"},
    {ERROR_PROC_NOT_FOUND, "找不到入口函数"},
    {ERROR_ALREADY_EXISTS, "对象已存在"},
    {ERROR_MORE_DATA, "还有更多数据"},
    {ERROR_NO_MORE_ITEMS, "没有更多数据"},
    {ERROR_OPERATION_ABORTED, "I/O 操作已中止"},
    {ERROR_IO_PENDING, "I/O 操作正在进行"},
    {ERROR_NOACCESS, "内存访问无效"},
    {ERROR_DEVICE_NOT_CONNECTED, "设备未连接"},
    {ERROR_NOT_FOUND, "找不到元素"},
    {ERROR_CANCELLED, "操作已取消"},
    {ERROR_TIMEOUT, "操作超时"},
};

template <size_t N>
const char* Lookup(const CodeText (&table)[N], int64_t code) {
  // The first match wins, so a second entry for the same code would never be used.
  for (const CodeText& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return "";
}

// Copies whole characters only, so a cut never splits one; the length of the copy.
size_t CopyCut(const char* text, char (&buffer)[128]) {
  // At most 127 bytes fit beside the terminator; a longer text is shortened.
  StrCopyN(buffer, sizeof(buffer), text, kWholeText);
  return strlen(buffer);
}

}  // namespace

// The text is a string literal: it stays valid for the whole run and must not be freed.
const char* GetErrorCodeText(int code) { return Lookup(kWriterErrors, code); }

char* FormatSystemError(uint32_t error, char (&buffer)[128]) {
  // Success gives an empty text here, although the table has an entry for it; GetSystemErrorText
  // copies that entry.
  if (error == ERROR_SUCCESS) {
    buffer[0] = '\0';
  } else {
    CopyCut(Lookup(kSystemErrors, error), buffer);
  }
  return buffer;
}

// Returns the length in bytes, not characters; 0 means the code isn't in the table.
int GetSystemErrorText(uint32_t error, char (&buffer)[128]) {
  return static_cast<int>(CopyCut(Lookup(kSystemErrors, error), buffer));
}

}  // namespace velmora
