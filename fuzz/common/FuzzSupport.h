// What the fuzz targets share: a check that stops the run, and a reader that takes choices,
// texts and bytes off the front of an input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace velmora {

// A broken promise of the code under test: stop, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// Takes an input apart from its front; past its end every take is empty or 0, so any input
// makes a run.
class CFuzzInput {
 public:
  explicit CFuzzInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  CFuzzInput(const uint8_t* data, size_t size) : bytes_(data, size) {}

  bool Empty() const { return bytes_.empty(); }
  uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const uint8_t byte = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return byte;
  }
  bool Flag() { return (Byte() & 1) != 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }
  // One of count choices (count > 0).
  size_t Pick(size_t count) { return Byte() % count; }
  // The next bytes, as many as the first byte says (at most the rest).
  std::span<const uint8_t> Piece() { return Take(Byte()); }
  std::span<const uint8_t> Take(size_t count) {
    const std::span<const uint8_t> piece = bytes_.first(std::min(count, bytes_.size()));
    bytes_ = bytes_.subspan(piece.size());
    return piece;
  }
  // A piece as a text, cut at its first zero byte so it can pass as a C text.
  std::string Text() {
    const std::span<const uint8_t> piece = Piece();
    const auto end = std::find(piece.begin(), piece.end(), uint8_t{0});
    return std::string(piece.begin(), end);
  }
  std::span<const uint8_t> Rest() { return Take(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace velmora
