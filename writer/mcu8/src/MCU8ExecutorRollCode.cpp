// "EditRollCode" of both MCU8 executors: one changed row of the host's rolling-code view,
// checked against what the code's length can count and kept in step with the program's
// "RollCode" and the executor's rolling-code record.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/JsonHelpers.h"
#include "common/LibraryBox.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/MCU8ExecutorBase.h"

namespace velmora::mcu8v0 {

namespace {

// The names down to kStep serve twice in a request: "Prop" holds one of them, and the member of
// that same name holds the new text.
constexpr char kLength[] = "滚动码长度";
constexpr char kStartAddress[] = "滚动码开始地址";
constexpr char kWriteCount[] = "烧录次数";
constexpr char kCurrentValue[] = "当前值";
constexpr char kStep[] = "步进值";
constexpr char kTwoBytes[] = "2字节";
constexpr char kCountOverflow[] = "滚动码可能会溢出,请重新设置合理的烧录次数!";

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// An unsigned number as C's strtoull reads it with base 0, without the locale: blanks, a sign,
// "0x" hexadecimal, a leading 0 octal, else decimal, up to the first character that does not
// fit; a value too large for 64 bits is the largest one.
uint64_t ParseCNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  const std::string_view rest = text.substr(at);
  // The prefix counts only with a hexadecimal digit behind it: "0x1F" is 31, while "0xZ" falls to
  // the octal case, which reads the 0 and stops at the x. "017" is 15.
  if ((rest.starts_with("0x") || rest.starts_with("0X")) && rest.size() > 2 &&
      std::isxdigit(static_cast<unsigned char>(rest[2])) != 0) {
    base = 16;
    at += 2;
  } else if (rest.starts_with("0")) {
    base = 8;
  }
  uint64_t value = 0;
  const std::from_chars_result read =
      std::from_chars(text.data() + at, text.data() + text.size(), value, base);
  if (read.ec == std::errc::result_out_of_range) return UINT64_MAX;
  // The sign wraps as in C: "-1" becomes the largest 64-bit number. Text without digits leaves
  // value at 0.
  return negative ? 0 - value : value;
}

// A decimal integer and nothing else but blanks around it.
bool ParseDecimal(std::string_view text, int64_t& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // from_chars takes a minus but no plus, so the plus is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached as well, so "12a" is refused and not read as 12.
  return read.ec == std::errc() && read.ptr == text.data() + text.size();
}

// A number of the program data's "RollCode", which is made when it is missing.
void SetNumber(Json::Value& programData, const char* name, uint32_t value) {
  // Anything that is not an object is replaced, because a member can be set only in an object.
  if (!programData.isObject()) programData = Json::Value(Json::objectValue);
  Json::Value& rollCode = programData["RollCode"];
  if (!rollCode.isObject()) rollCode = Json::Value(Json::objectValue);
  rollCode[name] = Json::UInt(value);
}

}  // namespace

// Until FinishRollCode runs, rollCode_ still holds the state before this edit. Each branch tests
// the new text against that record; a refused value is undone from it through RestoreRollCode, and
// the closing FinishRollCode then reads the record anew.
int CMCU8ExecutorBase::EditRollCode(int checkOnly, const Json::Value& request, Json::Value&) {
  if (checkOnly != 0) return 1;
  const int local = CheckLocalProgram("只有本地程序文件才能够修改滚动码!");
  if (local != 1) return local;
  Json::Value& data = context_->program.programData;
  const std::string prop = request.isObject() ? JsonToString(request["Prop"]) : std::string();
  const std::string value = prop.empty() ? std::string() : JsonToString(request[prop]);
  const bool v1 = generation_ == MCU8_GENERATION::V1;
  const ROLL_CODE& record = rollCode_;
  const bool noCode = record.bytes == 0;

  if (prop == kLength) {
    // A text that matches none of the choices leaves "bytes" as it was.
    if (value == "不设置") SetNumber(data, "bytes", 0);
    if (value == kTwoBytes) SetNumber(data, "bytes", 2);
    if (v1 && value == "重复烧录") SetNumber(data, "bytes", 1);
    if (value == "4字节") SetNumber(data, "bytes", 4);
    ROLL_CODE fresh;
    if (ReadRollCodeNow(fresh) != 0) {
      SetNumber(data, "addr", fresh.address);
      // A start value too wide for two bytes keeps its low 16 bits: 0x12345 becomes 0x2345.
      SetNumber(data, "begin",
                value == kTwoBytes && fresh.begin > 0xFFFF ? fresh.begin & 0xFFFF : fresh.begin);
      SetNumber(data, "step", fresh.step);
      context_->writeLimit = fresh.writeCount;
    }
    BuildRollCodeView();
    return FinishRollCode();
  }
  if (prop == kStartAddress) {
    if (noCode) {
      BuildRollCodeView();
      return FinishRollCode();
    }
    const uint64_t address = ParseCNumber(value);
    // The highest address is twice ProRomSpace less one, so 0x1000 allows up to 0x1FFF. The
    // product is made in 64 bits so that it cannot wrap.
    if (v1 && address > uint64_t{2} * context_->bodyInfo.ProRomSpace - 1) {
      ShowLibraryBox("滚动码起始地址溢出,请重新设置合理的起始地址!");
      RestoreRollCode();
    }
    if ((address & 1) != 0) {
      ShowLibraryBox("起始地址不能为奇数!");
      RestoreRollCode();
    }
    return FinishRollCode();
  }
  if (prop == kWriteCount) {
    if (noCode) {
      ROLL_CODE fresh;
      if (ReadRollCodeNow(fresh) != 0) {
        SetNumber(data, "addr", fresh.address);
        SetNumber(data, "begin", fresh.begin);
        SetNumber(data, "step", fresh.step);
        SetNumber(data, "bytes", record.bytes);
        context_->writeLimit = fresh.writeCount;
      }
      BuildRollCodeView();
      return FinishRollCode();
    }
    int64_t count = 0;
    // Text that is not a whole decimal number gets the same message and the same undoing as a
    // count that is too high.
    if (!ParseDecimal(value, count)) {
      ShowLibraryBox(kCountOverflow);
      RestoreRollCode();
      return FinishRollCode();
    }
    // With two bytes, begin 0xFFF0 and step 4, a count of 3 reaches 0xFFFC and passes, while 4
    // reaches 0x10000 and is refused. The sum is made in 128 bits because the typed count may fill
    // 64 bits, and the product would overflow there.
    static_cast<void>(
        RollCodeOverflows(__int128{record.begin} + __int128{record.step} * count, kCountOverflow));
    return FinishRollCode();
  }
  if (prop == kCurrentValue || prop == kStep) {
    if (noCode) {
      BuildRollCodeView();
      return FinishRollCode();
    }
    const __int128 entered = ParseCNumber(value);
    // Just one of the two numbers is new; the other one and the write count come from the record.
    // A typed current value of "-1" arrives as the largest 64-bit number and so goes past both
    // limits.
    const __int128 last = prop == kCurrentValue ? entered + __int128{record.step} * record.writeCount
                                                : __int128{record.begin} + entered * record.writeCount;
    static_cast<void>(RollCodeOverflows(last, prop == kCurrentValue
                                                  ? "滚动码可能会溢出,请重新设置合理的当前值!"
                                                  : "滚动码可能会溢出,请重新设置合理的步进值!"));
    return FinishRollCode();
  }
  if (noCode) BuildRollCodeView();
  return FinishRollCode();
}

// Fills the record it is given, so an edit can read into a local copy without disturbing
// rollCode_.
int CMCU8ExecutorBase::ReadRollCodeNow(ROLL_CODE& record) {
  // The host is asked for the view's cells, so no lock is held.
  return ReadRollCode(
      *context_, context_->writeLimit,
      [this](const char* key, int column) { return GetRollCodeText(key, column); }, record);
}

// A nonzero askedWriteCount is the count asked for before it was cut to the maximum; the user is
// told, and the read's result is returned unchanged.
int CMCU8ExecutorBase::ReadRollCodeToSend(ROLL_CODE& record) {
  const int read = ReadRollCodeNow(record);
  if (read != 0 && record.askedWriteCount != 0) {
    Message(FormatText("烧录次数%u超过滚动码可记录的%u次, 按%u次下发!", record.askedWriteCount,
                       unsigned{kMaxRollCodeWriteCount}, unsigned{kMaxRollCodeWriteCount}));
  }
  return read;
}

// The limits are 0xFFFF for two bytes and 0xFFFFFFFF for four; other lengths are not limited here.
// On overflow the old state is already restored when this returns true.
bool CMCU8ExecutorBase::RollCodeOverflows(__int128 last, const char* text) {
  const bool overflows =
      (rollCode_.bytes == 2 && last > 0xFFFF) || (rollCode_.bytes == 4 && last > 0xFFFFFFFF);
  if (!overflows) return false;
  ShowLibraryBox(text);
  RestoreRollCode();
  return true;
}

// The numbers and the write limit go back first, since the view is built from the context. It must
// run before FinishRollCode, which would otherwise read the refused text into the record.
void CMCU8ExecutorBase::RestoreRollCode() {
  Json::Value& data = context_->program.programData;
  SetNumber(data, "addr", rollCode_.address);
  SetNumber(data, "begin", rollCode_.begin);
  SetNumber(data, "step", rollCode_.step);
  SetNumber(data, "bytes", rollCode_.bytes);
  context_->writeLimit = rollCode_.writeCount;
  BuildRollCodeView();
}

// Accepted and refused edits both end here, and both answer 1: a refusal has been shown to the
// user and undone by then.
int CMCU8ExecutorBase::FinishRollCode() {
  ReadRollCodeRecord();
  return 1;
}

}  // namespace velmora::mcu8v0
