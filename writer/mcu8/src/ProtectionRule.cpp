/*
 * Decides from a chip's option words whether it counts as protected. CollectWords looks up the
 * words by address, and IsChipProtected requires every tested bit to pass; with no bit tested the
 * answer is no, before ProtectReserse may invert it.
 */
#include "mcu8/ProtectionRule.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora::mcu8v0 {

namespace {

constexpr int32_t kMaskBits = 16;

std::vector<uint16_t> CollectWords(const BODY_INFO& body, const CODE_OPTION_BUFFER& options) {
  const int32_t count = std::clamp<int32_t>(options.count, 0, 256);
  std::vector<uint16_t> words;
  for (const int32_t address : body.ProtectChipAddrOfWords) {
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
      if (options.addresses[i] != static_cast<uint32_t>(address)) continue;
      words.push_back(static_cast<uint16_t>(options.values[i]));
      found = true;
    }
    // An address that the options lack still yields a word, so words[k] exists for each k below.
    if (!found) words.push_back(0xFFFF);
  }
  return words;
}

}  // namespace

bool IsChipProtected(const BODY_INFO& body, const CODE_OPTION_BUFFER& options) {
  const std::vector<uint16_t> words = CollectWords(body, options);
  uint16_t mask = 1;
  bool tested = false;
  bool all = true;
  for (size_t k = 0; k < body.ProtectChipAddrOfWords.size(); ++k) {
    if (k >= body.ProtectChipBitOfAddr.size()) continue;
    const int32_t bit = body.ProtectChipBitOfAddr[k];
    // A bit number outside 0 to 15 leaves its entry untested, neither passed nor failed.
    if (bit < 0 || bit >= kMaskBits) continue;
    mask = static_cast<uint16_t>(mask << bit);
    bool bitClear = (words[k] & mask) == 0;
    // A nonzero entry here means that protection shows as a set bit instead of a clear one.
    if (k < body.EnableProtectChipBitOfValue.size() && body.EnableProtectChipBitOfValue[k] != 0)
      bitClear = !bitClear;
    tested = true;
    all = all && bitClear;
  }
  const bool isProtected = tested && all;
  return body.ProtectReserse != 0 ? !isProtected : isProtected;
}

const char* ProtectText(bool isProtected) { return isProtected ? "YES" : "NO"; }

}  // namespace velmora::mcu8v0
