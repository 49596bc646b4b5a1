// One compiled colouring pattern of the output pane and the script console (PCRE2, no
// options, compiled once, with JIT where the platform has it). Matching takes the line's bytes
// and length, so nothing is written into the text it searches.
#pragma once

#include <cstddef>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace velmora {

class RegexPattern {
 public:
  RegexPattern() = default;
  ~RegexPattern() { Free(); }
  RegexPattern(RegexPattern&& other) noexcept;
  RegexPattern& operator=(RegexPattern&& other) noexcept;
  RegexPattern(const RegexPattern&) = delete;
  RegexPattern& operator=(const RegexPattern&) = delete;

  // False, with no pattern kept, when the pattern does not compile.
  [[nodiscard]] bool Compile(std::string_view pattern);
  bool IsCompiled() const { return m_code != nullptr; }

  // Matches once from offset 0: -1 without a pattern or for an empty text; the match's result
  // when it is 0 or below (no match, an error, or more groups than the 19 its offset vector
  // holds); 1 for a match, with its first byte and its last byte (inclusive; last is first - 1
  // for an empty match).
  [[nodiscard]] int Search(const char* text, size_t length, int* first, int* last);

  void Free();

 private:
  pcre2_real_code_8* m_code = nullptr;
  pcre2_real_match_data_8* m_match = nullptr;
};

}  // namespace velmora
