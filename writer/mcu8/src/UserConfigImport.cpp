/*
 * Packs an imported configuration text into the byte stream that the version 1 block carries. The
 * second line holds the heads and the third the data, both split at commas; the first is skipped.
 * Each row becomes a two-byte address, a length byte and its data, so head "0010M" with data
 * "1234" gives 00 10 02 12 34. The results go into the context, which is reset first so that
 * nothing of an earlier import remains.
 */
#include "mcu8/UserConfigImport.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "common/TextHelpers.h"
#include "platform/settings.h"
#include "qzx/utilstr.h"

namespace velmora::mcu8v0 {

namespace {

constexpr char kProfile[] = "Portavix";
constexpr size_t kAddressDigits = 4;
// What a row's length byte can count.
constexpr size_t kMaxTextRow = 255;

void ResetImport(MCU8_DOWNLOAD_CTX& context) {
  context.userCfgStream.fill(0xFF);
  context.userCfgRowAddress.fill(0xFFFFFFFF);
  context.userCfgRowKind.fill(0xFF);
  context.userCfgStreamLength = 0;
}

// The first three lines, without the carriage return of a CR LF file.
std::vector<std::string> FirstLines(std::span<const uint8_t> text) {
  // Three lines exist even for a short text, so the caller can index them without a test.
  std::vector<std::string> lines(3);
  std::string_view rest(reinterpret_cast<const char*>(text.data()), text.size());
  for (std::string& line : lines) {
    if (rest.empty()) break;
    const size_t feed = rest.find('\n');
    line = rest.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Without the npos test, feed + 1 would wrap to 0 and the last line would be read again as the
    // next one.
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  }
  return lines;
}

// The leading hexadecimal digits of the text as a number.
uint32_t HexPrefix(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) {
    // The cast matters because isxdigit is undefined for negative char values, which bytes above
    // 0x7F can give.
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    value = value << 4 | HexDigitValue(c);
  }
  return value;
}

// The last letter chooses the byte order: M keeps it, L reverses it, and anything else marks a
// text row.
uint8_t KindOf(const std::string& head) {
  if (head.empty()) return 3;
  return head.back() == 'M' ? 1 : head.back() == 'L' ? 2 : 3;
}

// The data bytes of one row, or false when its length byte cannot tell its length.
bool RowBytes(uint8_t kind, const std::string& data, std::vector<uint8_t>& bytes) {
  const std::string_view text = data;
  if (kind == 3) {
    if (text.size() > kMaxTextRow) return false;
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return true;
  }
  // A single digit still makes one byte, where halving would give 0.
  const size_t length = text.size() == 1 ? 1 : text.size() / 2;
  if (length > kMaxTextRow) return false;
  bytes.push_back(static_cast<uint8_t>(length));
  for (size_t done = 0; done < text.size(); done += 2) {
    const size_t left = text.size() - done;
    const size_t take = left < 2 ? left : 2;
    // "M" reads pairs from the start, "L" from the end.
    const std::string_view pair = kind == 1 ? text.substr(done, take) : text.substr(left - take, take);
    bytes.push_back(static_cast<uint8_t>(HexPrefix(pair)));
  }
  return true;
}

}  // namespace

USER_CONFIG_IMPORT PackUserConfigRows(std::span<const uint8_t> text, MCU8_DOWNLOAD_CTX& context) {
  ResetImport(context);
  const std::vector<std::string> lines = FirstLines(text);
  std::vector<std::string> heads;
  std::vector<std::string> data;
  SplitString(lines[1].c_str(), ',', heads);
  SplitString(lines[2].c_str(), ',', data);
  if (heads.empty()) return USER_CONFIG_IMPORT::kNoHeads;
  if (heads.size() > kUserConfigRows) return USER_CONFIG_IMPORT::kTooLarge;
  for (size_t k = 0; k < heads.size(); ++k) {
    context.userCfgRowAddress[k] = HexPrefix(std::string_view(heads[k]).substr(0, kAddressDigits));
    context.userCfgRowKind[k] = KindOf(heads[k]);
  }
  // On a mismatch the row addresses and kinds stay filled in, but the stream length is still 0.
  if (data.size() != heads.size()) return USER_CONFIG_IMPORT::kMismatch;
  std::vector<uint8_t> stream;
  for (size_t k = 0; k < heads.size(); ++k) {
    const uint32_t address = context.userCfgRowAddress[k];
    stream.push_back(static_cast<uint8_t>(address >> 8));
    stream.push_back(static_cast<uint8_t>(address));
    // Checked after each row, so the copy below cannot overrun the context's array. A failure
    // resets the context, leaving no partial import.
    if (!RowBytes(context.userCfgRowKind[k], data[k], stream) ||
        stream.size() > context.userCfgStream.size()) {
      ResetImport(context);
      return USER_CONFIG_IMPORT::kTooLarge;
    }
  }
  std::copy(stream.begin(), stream.end(), context.userCfgStream.begin());
  context.userCfgStreamLength = static_cast<uint32_t>(stream.size());
  return USER_CONFIG_IMPORT::kPacked;
}

std::string UserConfigImportPath() {
  return GetProfileSettingString(kProfile, "UserConfig", "ImportFile", "");
}

}  // namespace velmora::mcu8v0
