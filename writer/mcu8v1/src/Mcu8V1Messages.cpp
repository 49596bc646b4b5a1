#include "mcu8v1/Mcu8V1Messages.h"

#include <algorithm>

#include "platform/byteorder.h"
#include "platform/ticks.h"
#include "program/Checksums.h"

namespace velmora::mcu8v1 {

namespace {

// Type byte and 32-bit length.
constexpr size_t kMessageHead = 5;
// An item's tag and 32-bit length.
constexpr size_t kItemHead = 5;
// Where the value items of a device-information message and of a version record lie: the
// first one, and the distance between two.
constexpr size_t kDeviceInfoItems = 15;
constexpr size_t kDeviceInfoRecords = 51;
constexpr size_t kStatusItems = 17;
constexpr size_t kValueItemStep = 10;
// A device information's header length counts the identifier and these bytes.
constexpr uint32_t kDeviceInfoHeader = 8;
constexpr size_t kDeviceInfoIdentifier = 11;
// A buffer header's item: head, 32-bit value, trailer byte and 32-bit trailer value.
constexpr size_t kBufferHeaderMinimum = 14;

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The value of item i (tag 1 to 4) at start + 10 i: false when it does not fit.
bool ReadValueItems(std::span<const uint8_t> m, size_t start, const std::array<uint32_t*, 4>& values) {
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = start + i * kValueItemStep;
    if (at + 4 >= m.size()) return false;
    const uint8_t tag = m[at];
    if (tag >= 1 && tag <= 4) *values[tag - 1] = BigEndian32(&m[at + 1]);
  }
  return true;
}

// The end of the item at offset: the next item's offset, or the message's CRC, within the bytes.
size_t ItemEnd(std::span<const uint8_t> m, const std::map<uint32_t, uint8_t>& items,
               std::map<uint32_t, uint8_t>::const_iterator item) {
  const auto next = std::next(item);
  const uint64_t end = next != items.end() ? next->first : uint64_t{BigEndian32(&m[1])} + 1;
  return static_cast<size_t>(std::min<uint64_t>(end, m.size()));
}

}  // namespace

void BuildCommandMessage(std::vector<uint8_t>& out, std::span<const uint8_t> codes) {
  out.push_back(MCU8V1_MESSAGE_COMMAND);
  Put32(out, static_cast<uint32_t>(6 * codes.size() + 15));
  const SYSTEMTIME now = GetLocalTime();
  std::vector<uint8_t> items = {kTagTime, 0, 0, 0, 6, 0x01};
  for (const WORD part : {static_cast<WORD>(now.wYear % 100), now.wMonth, now.wDay, now.wHour, now.wMinute})
    items.push_back(static_cast<uint8_t>(part));
  for (const uint8_t code : codes) items.insert(items.end(), {kTagOperation, 0x01, 0x01, 0x01, 0x01, code});
  const uint32_t crc = Crc32(items.data(), items.size());
  out.insert(out.end(), items.begin(), items.end());
  Put32(out, crc);
}

std::map<uint32_t, uint8_t> ParseTaggedItems(std::span<const uint8_t> m) {
  std::map<uint32_t, uint8_t> items;
  if (m.size() < kMessageHead) return items;
  const uint64_t length = BigEndian32(&m[1]);
  for (uint64_t offset = kMessageHead; offset < length;) {
    if (offset + 4 >= m.size()) break;
    const uint32_t n = BigEndian32(&m[offset + 1]);
    if (n >= m.size()) break;
    items.emplace(static_cast<uint32_t>(offset), m[offset]);
    offset += uint64_t{n} + kItemHead;
  }
  return items;
}

std::vector<uint8_t> ParseTaggedMessage(std::span<const uint8_t> m, uint8_t tag) {
  if (m.size() <= 4 || m[0] != MCU8V1_MESSAGE_TAGGED) return {};
  const std::map<uint32_t, uint8_t> items = ParseTaggedItems(m);
  const auto found =
      std::find_if(items.begin(), items.end(), [tag](const auto& item) { return item.second == tag; });
  if (found == items.end()) return {};
  const size_t end = ItemEnd(m, items, found);
  if (end <= found->first) return {};
  return {m.begin() + found->first, m.begin() + static_cast<long>(end)};
}

int ParseBufferHeader(std::span<const uint8_t> m, BUFFER_HEADER& header) {
  const std::vector<uint8_t> item = ParseTaggedMessage(m, kTagProgramData);
  if (item.size() < kBufferHeaderMinimum) return 0;
  header.kind = item[0];
  header.itemLength = BigEndian32(&item[1]);
  header.value = BigEndian32(&item[5]);
  header.data.insert(header.data.end(), item.begin() + 9, item.end() - 5);
  header.trailerByte = item[item.size() - 5];
  header.trailerValue = BigEndian32(&item[item.size() - 4]);
  return 1;
}

int ParseBufferList(std::span<const uint8_t> m, std::vector<BUFFER_ENTRY>& list) {
  if (m.size() <= 4 || m[0] != MCU8V1_MESSAGE_TAGGED) return 0;
  // One item holds one entry, so a list of several entries is a run of tag-9 items.
  const std::map<uint32_t, uint8_t> items = ParseTaggedItems(m);
  auto first = std::find_if(items.begin(), items.end(),
                            [](const auto& item) { return item.second == kTagOptionList; });
  if (first == items.end()) return 0;
  auto last = first;
  while (std::next(last) != items.end() && std::next(last)->second == kTagOptionList) ++last;
  const size_t end = ItemEnd(m, items, last);
  if (end <= first->first) return 0;
  const std::span<const uint8_t> run = m.subspan(first->first, end - first->first);
  for (size_t offset = 0;;) {
    if (offset + 4 >= run.size()) return 0;
    BUFFER_ENTRY entry;
    entry.tag = run[offset];
    entry.length = BigEndian32(&run[offset + 1]);
    const size_t left = run.size() - offset - kItemHead;
    // An entry needs its sub-kind, and a sub-kind 2 entry its value too.
    if (entry.length > left || entry.length == 0) return 0;
    const uint8_t* body = &run[offset + kItemHead];
    entry.subKind = body[0];
    size_t dataStart = 1;
    if (entry.subKind == 2) {
      if (entry.length < 5) return 0;
      entry.value = BigEndian32(body + 1);
      dataStart = 5;
    }
    entry.data.assign(body + dataStart, body + entry.length);
    list.push_back(std::move(entry));
    offset += kItemHead + list.back().length;
    if (offset + 1 >= run.size()) return 1;
  }
}

int ParseDeviceInfoMessage(std::span<const uint8_t> m, MCU8_DEVICE_INFO& info) {
  if (m.size() < kDeviceInfoIdentifier || m[0] != MCU8V1_MESSAGE_DEVICE_INFO) return 0;
  const uint64_t total = BigEndian32(&m[1]);
  const uint64_t header = BigEndian32(&m[6]);
  if (total > m.size() || header > m.size() || header < kDeviceInfoHeader) return 0;
  if (header + 3 > m.size()) return 0;
  info.writerIdBytes.insert(info.writerIdBytes.end(), m.begin() + kDeviceInfoIdentifier,
                            m.begin() + static_cast<long>(header + 3));
  if (!ReadValueItems(m, header + kDeviceInfoItems,
                      {&info.tag1Version, &info.fwVersion, &info.bootVersion, &info.tag4Version})) {
    return 0;
  }
  for (uint64_t offset = header + kDeviceInfoRecords;;) {
    if (offset + 4 >= m.size()) return 0;
    const uint32_t record = BigEndian32(&m[offset]);
    const uint8_t n = m[offset + 4];
    if (offset + 6 + n > m.size()) return 0;
    // A record shorter than its own head and name would be read again, or for ever.
    if (record < 5u + n) return 0;
    info.chipNames.emplace_back(reinterpret_cast<const char*>(&m[offset + 5]), n);
    offset += record;
    if (offset > total) return 1;
  }
}

int ParseStatusMessage(std::span<const uint8_t> m, STATUS_VALUES& values) {
  if (m.empty() || m[0] != MCU8V1_MESSAGE_STATUS) return 0;
  return ReadValueItems(m, kStatusItems, {&values[0], &values[1], &values[2], &values[3]}) ? 1 : 0;
}

}  // namespace velmora::mcu8v1
