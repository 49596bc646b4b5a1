/*
 * Maps the raw status codes of two writer generations to the codes the program uses, and those
 * codes to operator texts.
 */
#include "mcu8/WriterStatus.h"

namespace velmora::mcu8v0 {

namespace {

struct STATUS_TEXT {
  int code;
  const char* text;
};

constexpr STATUS_TEXT kStatusTexts[] = {
    {0, ""},
    {1, "连接错误"},
    {2, "ID错误"},
    {3, "ID擦除失败"},
    {4, "非空错误"},
    {5, "AD校验失败"},
    {6, "内部时钟校验失败"},
    {7, "看门狗时钟校验失败"},
    {8, "烧录失败"},
    {9, "读取失败"},
    {10, "校验失败"},
    {11, "时序错误"},
    {12, "烧录限制"},
    {14, "电压错误"},
    {16, "代码选项校验失败"},
    {17, "校验失败"},
    {21, "VDD 错误"},
    {22, "VPP 错误"},
    {23, "烧录文件错误"},
    {34, "烧录文件超出限制"},
    {35, "烧录滚动码超出限制"},
};

// The codes both generations pass on as they are.
bool IsKnownStatus(uint32_t status) {
  // A status outside this list becomes 1 in NormalizeWriterStatus and -1 in
  // NormalizeWriterStatusV1. Status 13, for example, reads as the connection error through the
  // first, while through the second it finds no table row and gets the fallback text below.
  return status <= 12 || status == 16 || status == 17 || status == 21 || status == 23 || status == 34 ||
         status == 35;
}

}  // namespace

int NormalizeWriterStatus(uint8_t status) { return IsKnownStatus(status) ? status : 1; }

int NormalizeWriterStatusV1(uint32_t status) { return IsKnownStatus(status) ? static_cast<int>(status) : -1; }

const char* WriterStatusText(int code) {
  for (const STATUS_TEXT& entry : kStatusTexts) {
    if (entry.code == code) return entry.text;
  }
  return "未知错误";
}

}  // namespace velmora::mcu8v0
