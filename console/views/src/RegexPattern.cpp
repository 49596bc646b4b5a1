/*
 * Owns a compiled PCRE2 pattern together with its match data, and searches byte text with it. Both
 * handles are set or both are null: Compile frees the old pair first, and a move empties its
 * source so that each handle is freed once.
 */
#include "views/RegexPattern.h"

// pcre2.h needs the width defined before it is included, to map its generic names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <utility>

namespace velmora {

namespace {

// The pairs of a 60-integer offset vector: the whole match and 19 groups.
constexpr uint32_t kOffsetPairs = 20;

}  // namespace

RegexPattern::RegexPattern(RegexPattern&& other) noexcept
    : m_code(std::exchange(other.m_code, nullptr)), m_match(std::exchange(other.m_match, nullptr)) {}

RegexPattern& RegexPattern::operator=(RegexPattern&& other) noexcept {
  if (this != &other) {
    Free();
    m_code = std::exchange(other.m_code, nullptr);
    m_match = std::exchange(other.m_match, nullptr);
  }
  return *this;
}

bool RegexPattern::Compile(std::string_view pattern) {
  Free();
  int error = 0;
  PCRE2_SIZE offset = 0;
  m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &error, &offset,
                         nullptr);
  if (m_code == nullptr) return false;
  m_match = pcre2_match_data_create(kOffsetPairs, nullptr);
  if (m_match == nullptr) {
    Free();
    return false;
  }
  // Without JIT the interpreter matches the same.
  pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
  return true;
}

// Returns 1 for a match, and zero or a negative number otherwise, leaving first and last
// unchanged.
int RegexPattern::Search(const char* text, size_t length, int* first, int* last) {
  if (m_code == nullptr || text == nullptr || length == 0) return -1;
  const int result = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text), length, 0, 0, m_match, nullptr);
  if (result <= 0) return result;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(m_match);
  if (first != nullptr) *first = static_cast<int>(offsets[0]);
  // PCRE2 gives the end as one past the match, while last is inclusive: "bc" in "abcd" has offsets
  // 1 and 3, so first is 1 and last is 2. An empty match gives last = first - 1.
  if (last != nullptr) *last = static_cast<int>(offsets[1]) - 1;
  return 1;
}

void RegexPattern::Free() {
  if (m_match != nullptr) pcre2_match_data_free(m_match);
  if (m_code != nullptr) pcre2_code_free(m_code);
  m_match = nullptr;
  m_code = nullptr;
}

}  // namespace velmora
