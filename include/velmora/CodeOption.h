// The records exchanged with the code-option and user-configuration editors, laid out as the
// editor libraries expect, and the signatures of those libraries' exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora {

#pragma pack(push, 1)
// A chip's code-option words: count (0 to 256) entries of address and value; entries beyond
// the count are not looked at. A count of 0 asks the editor to start from its definition file.
struct CODE_OPTION_BUFFER {
  int32_t count;
  uint32_t addresses[256];
  uint32_t values[256];
};

// A chip's user-configuration words: count entries of 16-bit address and value; the count is
// 0 when handed to the library, which sets it.
struct USER_CONFIG_RECORD {
  uint8_t count;
  uint16_t address[256];
  uint16_t value[256];
};
#pragma pack(pop)
static_assert(sizeof(CODE_OPTION_BUFFER) == 2052);
static_assert(sizeof(USER_CONFIG_RECORD) == 1025);

constexpr size_t kUserConfigRecordEntries = 256;

// The record's words lie on odd addresses: they are reached through these, never through a
// pointer or reference to them. The index is below kUserConfigRecordEntries.
inline uint16_t UserConfigAddress(const USER_CONFIG_RECORD& record, size_t index) {
  uint16_t word;
  std::memcpy(
      &word,
      reinterpret_cast<const unsigned char*>(&record) + offsetof(USER_CONFIG_RECORD, address) + 2 * index,
      sizeof word);
  return word;
}
inline uint16_t UserConfigValue(const USER_CONFIG_RECORD& record, size_t index) {
  uint16_t word;
  std::memcpy(
      &word,
      reinterpret_cast<const unsigned char*>(&record) + offsetof(USER_CONFIG_RECORD, value) + 2 * index,
      sizeof word);
  return word;
}
inline void SetUserConfigEntry(USER_CONFIG_RECORD& record, size_t index, uint16_t address, uint16_t value) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
  std::memcpy(bytes + offsetof(USER_CONFIG_RECORD, address) + 2 * index, &address, sizeof address);
  std::memcpy(bytes + offsetof(USER_CONFIG_RECORD, value) + 2 * index, &value, sizeof value);
}

}  // namespace velmora

extern "C" {
// "showcodeoption" of Drustel: (chip name, mode 1, flag 0 or 1). -1: the chip is unknown; 0 or
// 2: nothing to take over; else the chosen words are in "codeoption.ini".
typedef int32_t (*PFN_DRUSTEL_SHOWCODEOPTION)(const char* chipName, int32_t mode, int32_t flag);
// "showcodeoption" of Fennick: (chip name, base body name, buffer). -1: the chip is unknown;
// 0: nothing to take over; else the chosen words are in the buffer and in "codeoption.ini".
typedef int32_t (*PFN_FENNICK_SHOWCODEOPTION)(const char* chipName, const char* baseBodyName,
                                              velmora::CODE_OPTION_BUFFER* buffer);
// "ShowCodeOption" of Brenmoss: (chip name, buffer, language, definition file path). -1: the
// file could not be loaded, no window was shown; 1: OK, the buffer holds the edited words;
// 2: cancelled; 0: any other end, or a null chip name, buffer or language (E_INVALIDARG).
// Only OK changes the buffer.
typedef int32_t (*PFN_BRENMOSS_SHOWCODEOPTION)(const char* chipName, velmora::CODE_OPTION_BUFFER* buffer,
                                               const char* language, const char* path);
// "showcfg" of Larkspin: (body name, base body name, record). -1: no user options for the
// chip; 1: accepted, the record holds the new entries and their count; any other value:
// nothing to take over.
typedef int32_t (*PFN_LARKSPIN_SHOWCFG)(const char* bodyName, const char* baseBodyName,
                                        velmora::USER_CONFIG_RECORD* record);
}
